#include "FileRead.h"

#include "OwnedHandle.h"
#include "WideText.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

int ReadChunks(std::string_view path, const std::function<void(std::string_view)>& chunk,
               bool& opened) {
  // The receiver may raise: the file closes then too.
  const TKernelHandle file(CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  opened = bool(file);
  if (!file)
    return int(GetLastError());
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.Get(), buffer.data(), DWORD(buffer.size()), &n, nullptr))
      return int(GetLastError());
    if (n == 0)
      return 0;
    chunk(std::string_view(buffer.data(), n));
  }
}

bool MapWholeFile(std::string_view path, const void*& data, std::size_t& size) {
  // Others may still replace the file by renaming a new one over it.
  const TKernelHandle file(CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER length{};
  if (!file || !GetFileSizeEx(file.Get(), &length) || length.QuadPart < 0 ||
      std::uint64_t(length.QuadPart) > SIZE_MAX)
    return false;
  size = std::size_t(length.QuadPart);
  if (size == 0)
    return true; // a mapping of nothing cannot be made: an empty view
  // The view keeps the mapping, and the mapping the file: both handles may go.
  const TKernelHandle mapping(
      CreateFileMappingW(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  data = mapping ? MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0) : nullptr;
  return data != nullptr;
}

void UnmapWholeFile(const void* data, std::size_t) {
  UnmapViewOfFile(data);
}

} // namespace platform

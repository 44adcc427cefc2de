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

TMappedFile::TMappedFile(std::string_view path) {
  // Others may still replace the file by renaming a new one over it.
  const TKernelHandle file(CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
      std::uint64_t(size.QuadPart) > SIZE_MAX)
    return;
  FSize = std::size_t(size.QuadPart);
  FMapped = true;
  if (FSize == 0)
    return; // a mapping of nothing cannot be made: an empty view
  // The view keeps the mapping, and the mapping the file: both handles may go.
  const TKernelHandle mapping(
      CreateFileMappingW(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  void* data = mapping ? MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0) : nullptr;
  if (!data) {
    FSize = 0;
    FMapped = false;
    return;
  }
  FData = data;
}

void TMappedFile::Unmap() {
  if (FData)
    UnmapViewOfFile(FData);
  FData = nullptr;
  FSize = 0;
  FMapped = false;
}

} // namespace platform

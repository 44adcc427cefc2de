/*
 * File writing for copies; each TFileHandle is a Windows HANDLE cast back here. CopyFileInto reads
 * the source in 1 MiB pieces and writes them all into the target. It hands each piece to an
 * optional observer and reports the bytes copied against the size read at open. It returns a
 * Unix-style mode and the source's last-write time.
 */
#include "FileCopy.h"

#include "Errors.h"
#include "OwnedHandle.h"
#include "WideText.h"

#include <vector>

namespace platform {

bool EmptyFile(TFileHandle file) {
  const HANDLE handle = reinterpret_cast<HANDLE>(file);
  LARGE_INTEGER start{};
  // Truncates by moving to offset 0 and cutting the file there; the pointer stays at 0 for the
  // writes that follow.
  return SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

bool WriteAll(TFileHandle file, std::string_view data) {
  while (!data.empty()) {
    // A write that takes zero bytes is treated as a failure, so the loop cannot spin forever.
    const DWORD step = DWORD(std::min<std::size_t>(data.size(), 1 << 30));
    DWORD written = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(file), data.data(), step, &written, nullptr) ||
        written == 0)
      return false;
    data.remove_prefix(written);
  }
  return true;
}

TCopiedFile CopyFileInto(std::string_view source, TFileHandle target, const TCopyProgress& progress,
                         const std::function<void(std::string_view)>& seen) {
  // The share flags let other processes keep writing, renaming or deleting the source during the
  // copy.
  const TKernelHandle file(CreateFileW(WidePath(source).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file)
    RaiseLastOSError(int(GetLastError()));
  const HANDLE in = file.Get();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(in, &info))
    RaiseLastOSError(int(GetLastError()));
  // The total is the size at open; if the file grows meanwhile, the copy runs to end of file and
  // copied can pass total.
  const std::uint64_t total = std::uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  std::vector<char> buffer(1 << 20);
  std::uint64_t copied = 0;
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(in, buffer.data(), DWORD(buffer.size()), &n, nullptr))
      RaiseLastOSError(int(GetLastError()));
    if (n == 0)
      break;
    if (!WriteAll(target, std::string_view(buffer.data(), n)))
      RaiseLastOSError(int(GetLastError()));
    if (seen)
      seen(std::string_view(buffer.data(), n));
    copied += n;
    if (progress)
      progress(copied, total);
  }
  // Windows keeps no permission bits: a read-only file is the one thing to carry over.
  const unsigned mode = info.dwFileAttributes & FILE_ATTRIBUTE_READONLY ? 0444 : 0666;
  return {mode, InstantFromFileTime(info.ftLastWriteTime)};
}

} // namespace platform

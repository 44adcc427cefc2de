#include "FileRead.h"

#include "Errors.h"
#include "OwnedFd.h"
#include "Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
// 0 when the whole file was read; otherwise the error, and whether the file was opened at all.
int ReadChunks(std::string_view path, const std::function<void(std::string_view)>& chunk,
               bool& opened) {
  const TFd file(open(ToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC));
  opened = bool(file);
  if (!file)
    return errno;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t n = read(file.Get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno;
    if (n == 0)
      return 0;
    chunk(std::string_view(buffer.data(), std::size_t(n)));
  }
}
} // namespace

bool ReadFileChunks(std::string_view path, const std::function<void(std::string_view)>& chunk) {
  bool opened = false;
  ReadChunks(path, chunk, opened);
  return opened;
}

void ReadFileWhole(std::string_view path, const std::function<void(std::string_view)>& chunk) {
  bool opened = false;
  if (const int error = ReadChunks(path, chunk, opened))
    RaiseLastOSError(error);
}

} // namespace platform

/*
 * Reads a file either as a stream of 64 KiB chunks handed to a callback or as one read-only
 * private mapping of a regular file. A mapping made by MapWholeFile is released with
 * UnmapWholeFile and the same size.
 */
#include "FileRead.h"

#include "OwnedFd.h"
#include "Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

// Returns 0 at end of file, otherwise the errno of the failing open or read; `opened` tells the
// two apart.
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

bool MapWholeFile(std::string_view path, const void*& data, std::size_t& size) {
  const TFd file(open(ToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!file || fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  size = std::size_t(st.st_size);
  // data is left untouched here, so the caller sees an empty file by size alone.
  if (size == 0)
    return true; // nothing to map: an empty view
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.Get(), 0);
  if (mapped == MAP_FAILED)
    return false;
  data = mapped;
  return true;
}

void UnmapWholeFile(const void* data, std::size_t size) {
  munmap(const_cast<void*>(data), size);
}

} // namespace platform

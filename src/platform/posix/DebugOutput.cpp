/*
 * Opens the debug log for appending, setting an oversized log aside first; messages for a debugger
 * go nowhere.
 */
#include "Errors.h"
#include "SystemDebugOutput.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

void SendToDebugger(std::string_view) {} // debuggers here read standard error

std::FILE* OpenDebugLog(const std::string& path) {
  struct stat existing {};
  // Over 8 MiB the log is renamed to ".old", replacing any earlier one, and a fresh file is
  // started.
  if (stat(path.c_str(), &existing) == 0 && existing.st_size > (8 << 20))
    std::rename(path.c_str(), (path + ".old").c_str());
  // O_NOFOLLOW makes the open fail when the path is a symbolic link.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0640);
  std::FILE* file = fd >= 0 ? fdopen(fd, "a") : nullptr;
  if (!file) {
    const int error = errno;
    if (fd >= 0)
      close(fd);
    throw EOSError(error, path + ": " + SystemErrorMessage(error));
  }
  return file;
}

} // namespace platform

#include "DebugOutput.h"
#include "Errors.h"
#include "SystemDebugOutput.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

void SendToDebugger(std::string_view) {} // debuggers here read standard error

void AppendDebugOutputTo(const std::string& path) {
  struct stat existing {};
  if (stat(path.c_str(), &existing) == 0 && existing.st_size > (8 << 20))
    std::rename(path.c_str(), (path + ".old").c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0640);
  if (fd < 0)
    throw EOSError(errno, path + ": " + SystemErrorMessage(errno));
  dup2(fd, STDERR_FILENO);
  close(fd);
}

} // namespace platform

#include "Paths.h"
#include "SystemActivityLog.h"

#include <cstdlib>
#include <spdlog/sinks/rotating_file_sink.h>
#include <syslog.h>

namespace platform {

// The XDG base directory rule: an absolute $XDG_STATE_HOME, else ~/.local/state.
std::string DefaultActivityLogFolder() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread writes the environment
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/')
    return std::string(state) + "/norvane";
  // NOLINTNEXTLINE(concurrency-mt-unsafe): as above
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] == '/' ? home : "/tmp") + "/.local/state/norvane";
}

std::shared_ptr<spdlog::sinks::sink> OpenRotatingSink(const std::string& path, std::size_t bytes,
                                                      std::size_t files) {
  return std::make_shared<spdlog::sinks::rotating_file_sink_mt>(ToNativePath(path), bytes, files);
}

void ReportToSystemLog(std::string_view text) {
  syslog(LOG_USER | LOG_ERR, "norvane: %.*s", int(text.size()), text.data());
}

} // namespace platform

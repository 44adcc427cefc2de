#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace spdlog::sinks {
class sink;
}

namespace platform {

// The system's side of the activity log: its default folder, a rotating file sink opened by the
// system's own name for the path, and the system's log.
std::string DefaultActivityLogFolder();
std::shared_ptr<spdlog::sinks::sink> OpenRotatingSink(const std::string& path, std::size_t bytes,
                                                      std::size_t files);
void ReportToSystemLog(std::string_view text);

} // namespace platform

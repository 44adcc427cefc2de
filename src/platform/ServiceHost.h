#pragma once
#include <functional>
#include <string>

namespace platform {

// Runs `serve` as the system service `name` when the service manager started this program
// (Windows's service control manager), and as a plain program otherwise (here, where systemd
// starts services as plain programs and ends them with a signal). When the manager asks the
// service to stop, `stop` is called on another thread, and `serve` is to return. Returns what
// `serve` returned.
int RunService(const std::string& name, const std::function<int()>& serve,
               const std::function<void()>& stop);

} // namespace platform

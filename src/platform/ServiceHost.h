#pragma once
#include <functional>
#include <string>

namespace platform {

// Runs `serve` as the system service `name`, for the service manager that started this program
// (Windows's service control manager; here systemd starts services as plain programs and ends
// them with a signal, so `serve` simply runs). When the manager asks the service to stop, `stop`
// is called on another thread, and `serve` is to return. Returns what `serve` returned, or 1
// when no service manager answers.
int RunService(const std::string& name, const std::function<int()>& serve,
               const std::function<void()>& stop);

} // namespace platform

/*
 * Runs serve directly and returns its result, ignoring the other arguments.
 */
#include "ServiceHost.h"

namespace platform {

int RunService(const std::string&, const std::function<int()>& serve,
               const std::function<void()>&) {
  return serve();
}

} // namespace platform

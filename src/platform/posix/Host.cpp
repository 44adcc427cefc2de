#include "Host.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0)
    return {};
  return name;
}

namespace {
std::string AskUserName() {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return std::to_string(geteuid());
  return found->pw_name;
}

} // namespace

// Asked once: a process keeps its account, and each click's log line needs it.
std::string UserName() {
  static const std::string name = AskUserName();
  return name;
}

} // namespace platform

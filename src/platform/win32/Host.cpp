#include "Host.h"

#include "WideText.h"

#include <windows.h>

namespace platform {

std::string HostName() {
  wchar_t name[256] = {};
  DWORD size = DWORD(std::size(name));
  if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, name, &size))
    return {};
  return Narrow(std::wstring_view(name, size));
}

namespace {
std::string AskUserName() {
  wchar_t name[257] = {};
  DWORD size = DWORD(std::size(name));
  if (!GetUserNameW(name, &size) || size == 0)
    return {};
  return Narrow(std::wstring_view(name, size - 1));
}

} // namespace

// Asked once: a process keeps its account, and each click's log line needs it.
std::string UserName() {
  static const std::string name = AskUserName();
  return name;
}

} // namespace platform

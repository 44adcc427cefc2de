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

std::string UserName() {
  wchar_t name[257] = {};
  DWORD size = DWORD(std::size(name));
  if (!GetUserNameW(name, &size) || size == 0)
    return {};
  return Narrow(std::wstring_view(name, size - 1));
}

} // namespace platform

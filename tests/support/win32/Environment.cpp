#include "Environment.h"

#include "WideText.h"

#include <cstdlib>

namespace testing_support {

// The system's block is what CreateProcess hands on; the C runtime's copy serves getenv here.
void SetVariable(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(platform::Widen(name).c_str(), platform::Widen(value).c_str());
  _putenv_s(name.c_str(), value.c_str());
}

void RemoveVariable(const std::string& name) {
  SetEnvironmentVariableW(platform::Widen(name).c_str(), nullptr);
  _putenv_s(name.c_str(), ""); // an empty value takes it out of the runtime's copy
}

// Read from the system's block: the runtime's narrow copy would mangle what its code page lacks.
std::optional<std::string> Variable(const std::string& name) {
  const std::wstring wide = platform::Widen(name);
  SetLastError(ERROR_SUCCESS);
  const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0)
    return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string>("");
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(wide.c_str(), value.data(), size));
  return platform::Narrow(value);
}

} // namespace testing_support

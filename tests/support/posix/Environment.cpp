#include "Environment.h"

#include <cstdlib>

namespace testing_support {

void SetVariable(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

void RemoveVariable(const std::string& name) {
  unsetenv(name.c_str());
}

std::optional<std::string> Variable(const std::string& name) {
  if (const char* value = std::getenv(name.c_str()))
    return std::string(value);
  return std::nullopt;
}

} // namespace testing_support

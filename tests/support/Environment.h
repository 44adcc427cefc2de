#pragma once
#include <optional>
#include <string>
#include <utility>

namespace testing_support {

// Sets a variable of this process's environment, which the programs it starts inherit.
void SetVariable(const std::string& name, const std::string& value);
// Takes the variable out of the environment altogether (not the same as an empty value).
void RemoveVariable(const std::string& name);
// None when the environment lacks the variable.
std::optional<std::string> Variable(const std::string& name);

// A variable a test changes, put back as it found it (its value, or its absence) when the test
// ends, however it ends: the cases after it in the same process see the environment they were
// given.
class TScopedVariable {
public:
  // Only keeps the variable for restoring: a helper the test calls may set it.
  explicit TScopedVariable(std::string name) : FName(std::move(name)), FSaved(Variable(FName)) {}
  TScopedVariable(std::string name, const std::string& value) : TScopedVariable(std::move(name)) {
    Set(value);
  }
  ~TScopedVariable() {
    if (FSaved)
      SetVariable(FName, *FSaved);
    else
      RemoveVariable(FName);
  }
  TScopedVariable(const TScopedVariable&) = delete;
  TScopedVariable& operator=(const TScopedVariable&) = delete;

  void Set(const std::string& value) { SetVariable(FName, value); }
  void Remove() { RemoveVariable(FName); }

private:
  std::string FName;
  std::optional<std::string> FSaved;
};

} // namespace testing_support

/*
 * Console helpers: arguments are read again from the process's UTF-16 command line instead of
 * argv, and console output is switched to UTF-8.
 */
#include "CommandLine.h"

#include "WideText.h"

#include <shellapi.h>

namespace platform {

std::vector<std::string> CommandLineArguments(int, char*[]) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  // Starting at 1 skips the program's own name; if the split fails, the list stays empty.
  for (int i = 1; wide && i < count; ++i)
    arguments.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return arguments;
}

void UseUtf8Console() {
  SetConsoleOutputCP(CP_UTF8);
}

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

} // namespace platform

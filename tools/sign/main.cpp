#include "CommandLine.h"
#include "SharedLibrary.h"
#include "SignCommand.h"

#include <chrono>
#include <iostream>

int main(int argc, char* argv[]) {
  platform::RestrictLibrarySearch();
  platform::UseUtf8Console();
  const auto command = TSignCommand::Parse(platform::CommandLineArguments(argc, argv));
  if (!command) {
    std::cerr << SignUsage;
    return ExitSignUsage;
  }
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  return RunSign(*command, now, std::cout, std::cerr);
}

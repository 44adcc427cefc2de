#include "CommandLine.h"
#include "DebugOutput.h"
#include "HttpGet.h"
#include "Paths.h"
#include "SharedLibrary.h"
#include "UpdateCommand.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char* argv[]) {
  platform::RestrictLibrarySearch();
  platform::UseUtf8Console();
  SetHttpProgram("Norvane-Update");
  auto command = TUpdateCommand::Parse(platform::CommandLineArguments(argc, argv));
  if (!command) {
    std::cerr << UpdateUsage;
    return ExitUsage;
  }
  // A person watching sees the files arrive; a log or a pipe gets the lines alone.
  command->ProgressLine = platform::StandardOutputIsTerminal();
  // The download trace is for whoever asks for it, not for an administrator's terminal.
  const char* debug =
      std::getenv("NORVANE_DEBUG"); // NOLINT(concurrency-mt-unsafe): before any thread
  platform::EnableDebugOutput(command->Verbose || (debug && *debug && std::string(debug) != "0"));
  return RunUpdate(*command, platform::CurrentExecutablePath(), std::cout, std::cerr);
}

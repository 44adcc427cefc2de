// norvane-service [--dir FOLDER]: the update service of an installation IT owns. It brings the
// installation at FOLDER (the folder of this program when not given) up to date for whoever
// asks at the endpoint: the one the service manager passes, or its own.
#include "CommandLine.h"
#include "DebugOutput.h"
#include "LocalChannel.h"
#include "Paths.h"
#include "SharedLibrary.h"
#include "UpdateService.h"

#include <iostream>

int main(int argc, char** argv) {
  platform::RestrictLibrarySearch();
  const std::vector<std::string> arguments = platform::CommandLineArguments(argc, argv);
  std::string folder;
  if (arguments.size() == 2 && arguments[0] == "--dir")
    folder = arguments[1];
  else if (arguments.empty())
    folder = platform::ExtractFilePath(platform::CurrentExecutablePath());
  else {
    std::cerr << "usage: norvane-service [--dir FOLDER]\n";
    return 64;
  }
  try {
    if (!platform::DirectoryExists(folder))
      throw std::runtime_error(folder + ": no such folder");
    const std::string endpoint = platform::UpdateServiceEndpoint();
    platform::TLocalListener listener(endpoint);
    TUpdateService service(folder);
    platform::WriteDebugString("serving " + service.Folder() + " at " +
                               (listener.Inherited() ? "the endpoint passed on" : endpoint));
    service.Serve(listener);
  } catch (const std::exception& e) {
    std::cerr << "norvane-service: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}

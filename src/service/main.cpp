// norvane-service [--service] [--dir FOLDER] [--log FILE]: the update service of an installation
// IT owns. It brings the installation at FOLDER (the folder of this program when not given) up
// to date for whoever asks at the endpoint: the one the service manager passes, or its own. Its
// log goes to standard error (systemd's journal), or to the end of FILE (Windows, where a
// service has none). --service: started by Windows's service control manager, which it then
// answers; without it, a plain program.
#include "CommandLine.h"
#include "DebugOutput.h"
#include "LocalChannel.h"
#include "Paths.h"
#include "ServiceHost.h"
#include "SharedLibrary.h"
#include "UpdateService.h"

#include <iostream>
#include <mutex>

namespace {
constexpr const char* ServiceName = "NorvaneUpdate";
constexpr const char* Usage = "usage: norvane-service [--service] [--dir FOLDER] [--log FILE]\n";
} // namespace

int main(int argc, char** argv) {
  platform::RestrictLibrarySearch();
  const std::vector<std::string> arguments = platform::CommandLineArguments(argc, argv);
  std::string folder = platform::ExtractFilePath(platform::CurrentExecutablePath()), log;
  bool managed = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--service") {
      managed = true;
    } else if (i + 1 < arguments.size() && (arguments[i] == "--dir" || arguments[i] == "--log")) {
      (arguments[i] == "--dir" ? folder : log) = arguments[i + 1];
      ++i;
    } else {
      std::cerr << Usage;
      return 64;
    }
  }
  std::mutex lock;
  platform::TLocalListener* listening = nullptr;
  bool stopping = false;
  const auto serve = [&]() -> int {
    try {
      if (!log.empty())
        platform::AppendDebugOutputTo(log);
      if (!platform::DirectoryExists(folder))
        throw std::runtime_error(folder + ": no such folder");
      const std::string endpoint = platform::UpdateServiceEndpoint();
      platform::TLocalListener listener(endpoint);
      TUpdateService service(folder);
      {
        std::lock_guard guard(lock);
        if (stopping)
          return 0;
        listening = &listener;
      }
      ServiceLog("serving " + service.Folder() + " at " +
                 (listener.Inherited() ? "the endpoint passed on" : endpoint));
      service.Serve(listener);
      std::lock_guard guard(lock);
      listening = nullptr;
    } catch (const std::exception& e) {
      ServiceLog(std::string("norvane-service: ") + e.what());
      return 1;
    }
    return 0;
  };
  const auto stop = [&] {
    std::lock_guard guard(lock);
    stopping = true;
    if (listening)
      listening->Stop();
  };
  return managed ? platform::RunService(ServiceName, serve, stop) : serve();
}

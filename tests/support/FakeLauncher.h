#pragma once
#include "MenuController.h"

#include <string>
#include <vector>

namespace testing_support {

// The launcher's outside world for a test: the errors it would show, the pages it would open
// and the programs it starts (for real: they leave their marks) are kept; the mail service
// answers `MailResult`.
struct FakeLauncher {
  std::vector<std::string> Errors, Opened, Started;
  int MailResult = 0; // sent

  // For a launcher whose program lies in `folder` (ending in a separator).
  TLauncherEnvironment Environment(const std::string& folder) {
    TLauncherEnvironment environment;
    environment.ProgramPath = folder + "norvane";
    environment.ShowError = [this](const std::string& text) { Errors.push_back(text); };
    environment.OpenURL = [this](const std::string& url) {
      Opened.push_back(url);
      return true;
    };
    environment.SendMail = [this](const std::string&) { return MailResult; };
    environment.StartProgram = [this](const std::string& path, const auto& startupInfo,
                                      auto& processInformation) {
      Started.push_back(path);
      return platform::StartProgram(path, startupInfo, processInformation);
    };
    return environment;
  }
};

} // namespace testing_support

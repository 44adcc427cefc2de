#pragma once
#include "FilesUpdater.h"
#include "LocalChannel.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The update service that answers for the installation at `ALocalPath`, greeted and ready for a
// request; nothing when none does, and `AWhy` says why (for the log).
std::optional<platform::TLocalChannel> OpenUpdateService(const std::string& ALocalPath,
                                                         std::string& AWhy);

// The engine for an installation: the update service brings the files when one answers for the
// folder (an installation IT owns), the process itself otherwise (a folder the user owns); the
// log says which. Same contract as TFilesUpdater::New.
IFilesUpdaterPtr NewInstallationUpdater(const std::string& ALocalPath,
                                        const std::string& ARemotePath, const std::string& AURL,
                                        TThreadMethod AOnTerminate, TUpdateOptions AOptions = {});

// Asks the service for the remote-support tool, on the calling thread; `AProgress` hears how far
// the copy is, in thousandths. False when no service answers for the folder; raises the
// service's refusal (a tool that does not match the signed manifest).
bool AskServiceForSupportTool(const std::string& ALocalPath,
                              const std::function<void(int)>& AProgress);

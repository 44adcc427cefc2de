/*
 * Brings the remote-support tool into the installation and turns mail result codes into messages.
 * CopySupportTool picks the source with SupportSourceOf. A shared-folder copy goes through
 * PrepareSupportCopy and then a checked copy, against the signed manifest entry when keys are set.
 * A server fetch runs the updater with an observer that collects failures. On both paths a
 * manifest refusal is raised as EContentMismatch, and other failures are only logged.
 */
#include "SupportActions.h"

#include "ActivityLog.h"
#include "DebugOutput.h"
#include "FileTimes.h"
#include "FilesUpdater.h"
#include "ManifestGate.h"
#include "Paths.h"
#include "ReplacementFile.h"

#include <map>

std::string MailResultText(int code) {
  static const std::map<int, const char*> texts = {
      {1, "The user canceled one of the dialog boxes; no message was sent."},
      {2, "One or more unspecified errors occurred; no message was sent."},
      {3, "There was no default logon, and the user failed to log on successfully when the logon "
          "dialog box was displayed. No message was sent."},
      {5, "There was insufficient memory to proceed. No message was sent."},
      {9, "There were too many file attachments; no message was sent."},
      {10, "There were too many recipients; no message was sent."},
      {11, "The specified attachment was not found. No message was sent."},
      {12, "The specified attachment could not be open; no message was sent."},
      {14, "A recipient did not appear in the address list; no message was sent."},
      {15, "The type of a recipient was not MAPI_TO, MAPI_CC, or MAPI_BCC. No message was sent."},
      {18, "The text in the message was too large to sent; the message was not sent."},
      {21, "A recipient matched more than one of the recipient descriptor structures and "
           "MAPI_DIALOG was not set. No message was sent."},
  };
  const auto found = texts.find(code);
  // Codes missing from the table, 0 included, give an empty string.
  return found == texts.end() ? std::string() : found->second;
}

bool PrepareSupportCopy(const std::string& ASourceFolder, const std::string& ADestFolder,
                        const std::string& AFile) {
  const std::string source = ASourceFolder + AFile;
  const std::string dest = ADestFolder + AFile;
  // Returns false when the source is missing and true when the destination is missing. When both
  // exist, matching ages return false.
  if (!platform::FileExists(source))
    return false;
  if (!platform::FileExists(dest))
    return true;
  if (platform::PackedFileAge(source) == platform::PackedFileAge(dest))
    return false;
  // A tool that runs cannot be replaced (Windows): it is started as it is, no copy, no prompt.
  try {
    platform::EnsureReplaceable(dest);
  } catch (const std::exception&) {
    return false;
  }
  return true; // the differing copy stays until the new one is whole: the copy replaces it
}

TSupportSource SupportSourceOf(const TLauncherConfiguration& AConfig) {
  // A url made only of blanks counts as unset. For example, FUrl "  " with FRemotePath "\\" gives
  // None.
  if (AConfig.FUrl.find_first_not_of(" \t") != std::string::npos)
    return TSupportSource::Server;
  if (AConfig.FRemotePath != "\\")
    return TSupportSource::Folder;
  return TSupportSource::None;
}

namespace {
// Refusals of what the hospital signed stop the tool; anything else keeps the old one.
bool IsRefusal(const std::string& AReason) {
  // Matches by substring, so a reason that wraps one of these messages in more text still counts
  // as a refusal.
  return AReason.find(SDoesNotMatchManifest) != std::string::npos ||
         AReason.find(SNotVerified) != std::string::npos ||
         AReason.find(SNotInManifest) != std::string::npos;
}

void CopyFromFolder(const TLauncherConfiguration& AConfig, const std::string& ADestFolder,
                    const std::string& AFile, const std::function<void(int)>& AProgress) {
  if (!PrepareSupportCopy(AConfig.FRemotePath, ADestFolder, AFile))
    return;
  std::optional<TManifestFile> entry;
  // The manifest entry is looked up only when keys are configured. Without keys, entry stays empty
  // when it is passed to CopyChecked.
  if (TManifestGate::Guards(AConfig.FPublicKeys))
    entry = TManifestGate(CreateFileSource(AConfig.FLocalPath, AConfig.FRemotePath, ""),
                          AConfig.FLocalPath, AConfig.FPublicKeys, AConfig.FInstallation, false)
                .Require(AFile);
  try {
    TManifestGate::CopyChecked(AConfig.FRemotePath + AFile, ADestFolder + AFile, entry,
                               [&](std::uint64_t copied, std::uint64_t total) {
                                 // Progress is in thousandths, so 512 of 2048 bytes gives 250. A
                                 // zero total reports nothing and avoids dividing by zero.
                                 if (total > 0 && AProgress)
                                   AProgress(int(copied * 1000 / total));
                               });
  } catch (const EContentMismatch&) {
    // Manifest mismatches go on to the caller, and any other error is only logged.
    throw;
  } catch (const std::exception& e) {
    platform::LogWarning("the support tool was not copied: " + AFile + ": " + e.what());
  }
}

// Fetched as a module is, into the installation: by its listed age, and signed when keys are set.
void FetchFromServer(const TLauncherConfiguration& AConfig, const std::string& ADestFolder,
                     const std::string& AFile, const std::function<void(int)>& AProgress) {
  // Keeps the last failure reason the updater reports and forwards byte progress in thousandths.
  // Progress refers to AProgress, which lives for the whole call.
  struct TFailure final : IUpdateObserver {
    explicit TFailure(const std::function<void(int)>& AProgress) : Progress(AProgress) {}
    const std::function<void(int)>& Progress;
    std::string Reason;
    void FileFailed(const std::string&, const std::string& AReason) override { Reason = AReason; }
    void FileProgress(const std::string&, std::uint64_t ADone, std::uint64_t ATotal) override {
      if (Progress && ATotal > 0)
        Progress(int(ADone * 1000 / ATotal));
    }
  } failure(AProgress);
  TUpdateOptions options;
  options.Observer = &failure;
  options.TrustedKeys = AConfig.FPublicKeys;
  options.Installation = AConfig.FInstallation;
  try {
    UpdateAndWait(ADestFolder, AConfig.FRemotePath, AConfig.FUrl, AFile, std::move(options));
  } catch (const std::exception& e) {
    // A thrown error is handled like a reported failure and overwrites any reason already
    // recorded.
    failure.Reason = e.what();
  }
  if (failure.Reason.empty())
    return;
  // Only reasons that contain a manifest refusal message are raised. Anything else, such as a
  // server that cannot be reached, is logged and the function returns.
  if (IsRefusal(failure.Reason))
    throw EContentMismatch(failure.Reason);
  platform::LogWarning("the support tool was not fetched: " + AFile + ": " + failure.Reason);
}
} // namespace

void CopySupportTool(const TLauncherConfiguration& AConfig, const std::string& ADestFolder,
                     const std::string& AFile, const std::function<void(int)>& AProgress) {
  // Each source returns from its own case, and None does nothing.
  switch (SupportSourceOf(AConfig)) {
  case TSupportSource::None:
    return;
  case TSupportSource::Folder:
    CopyFromFolder(AConfig, ADestFolder, AFile, AProgress);
    return;
  case TSupportSource::Server:
    FetchFromServer(AConfig, ADestFolder, AFile, AProgress);
    return;
  }
}

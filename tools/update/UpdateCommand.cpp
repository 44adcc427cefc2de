#include "UpdateCommand.h"

#include "Configuration.h"
#include "Errors.h"
#include "FilesUpdater.h"
#include "Lock.h"
#include "MainThread.h"
#include "ManifestGate.h"
#include "Paths.h"
#include "ServiceClient.h"
#include "SharedFiles.h"

#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <ostream>
#include <utility>

std::optional<TUpdateCommand> TUpdateCommand::Parse(const std::vector<std::string>& arguments) {
  TUpdateCommand command;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (argument == "--dir" && hasValue)
      command.Dir = arguments[++i];
    else if (argument == "--module" && hasValue)
      command.Module = arguments[++i];
    else if (argument == "--no-shared")
      command.Shared = false;
    else if (argument == "--dry-run")
      command.DryRun = true;
    else if (argument == "--verbose")
      command.Verbose = true;
    else if (argument == "--check")
      command.Check = true;
    else if (argument == "--list-shared" && arguments.size() == 1)
      command.ListShared = true;
    else if ((argument == "--help" || argument == "-h") && arguments.size() == 1)
      command.Help = true;
    else
      return std::nullopt;
  }
  if (command.Check && (!command.Module.empty() || !command.Shared || command.DryRun))
    return std::nullopt;
  return command;
}

namespace {
// One line per file, written whole even when several fetches end at once.
// A relative name at the start of `text`, written with the system's separator.
std::string Native(const std::string& text, const std::string& name) {
  return platform::ToNativePath(name) + text.substr(name.size());
}

class TReport final : public IUpdateObserver {
public:
  TReport(std::ostream& out, bool dryRun, bool progressLine)
      : FOut(out), FDryRun(dryRun), FProgressLine(progressLine) {}

  // "  3/12 files, 12.4 of 60.0 MiB" over itself, at most ten times a second.
  void FileProgress(const std::string& name, std::uint64_t done, std::uint64_t total) override {
    if (!FProgressLine)
      return;
    std::lock_guard guard(FLock);
    auto& [fileDone, fileTotal] = FBytes[name];
    fileDone = done;
    if (total)
      fileTotal = total;
    const auto now = std::chrono::steady_clock::now();
    if (now - FDrawn < std::chrono::milliseconds(100))
      return;
    FDrawn = now;
    std::uint64_t received = 0, expected = 0;
    for (const auto& [file, bytes] : FBytes) {
      received += bytes.first;
      expected += bytes.second;
    }
    char line[96];
    std::snprintf(line, sizeof line, "\r  %d/%d files, %.1f of %.1f MiB\033[K",
                  FFetched + FUpToDate + FFailed, FScheduledSeen, double(received) / (1 << 20),
                  double(expected) / (1 << 20));
    FOut << line << std::flush;
    FLineShown = true;
  }
  void FileScheduled(const std::string& name) override {
    {
      std::lock_guard guard(FLock);
      ++FScheduledSeen;
    }
    ScheduledLine(name);
  }

  void ScheduledLine(const std::string& name) {
    if (FDryRun)
      Line("would fetch  " + Native(name, name), FScheduled);
  }
  void FileFetched(const std::string& name) override {
    Line("fetched  " + Native(name, name), FFetched);
  }
  void FileUpToDate(const std::string& name) override {
    Line("up to date  " + Native(name, name), FUpToDate);
  }
  // A reason that names the file already ("X does not match ...") is not prefixed again.
  void FileFailed(const std::string& name, const std::string& reason) override {
    const bool named = reason.rfind(name + " ", 0) == 0 || reason.rfind(name + ":", 0) == 0;
    Line("failed   " + (named ? Native(reason, name) : Native(name, name) + ": " + reason),
         FFailed);
  }

  int Summary() {
    std::lock_guard guard(FLock);
    if (std::exchange(FLineShown, false))
      FOut << "\r\033[K";
    if (FDryRun) {
      FOut << FScheduled << " to fetch" << std::endl;
      return ExitAllFetched;
    }
    FOut << FFetched << " fetched, ";
    if (FUpToDate)
      FOut << FUpToDate << " up to date, ";
    FOut << FFailed << " failed" << std::endl;
    return FFailed ? ExitSomeFailed : ExitAllFetched;
  }

private:
  void Line(const std::string& text, int& counter) {
    std::lock_guard guard(FLock);
    ++counter;
    if (std::exchange(FLineShown, false))
      FOut << "\r\033[K"; // the progress line gives way, and comes back with the next bytes
    FOut << text << '\n';
  }

  std::ostream& FOut;
  const bool FDryRun;
  const bool FProgressLine;
  platform::TLock FLock;
  int FScheduled = 0, FFetched = 0, FUpToDate = 0, FFailed = 0, FScheduledSeen = 0;
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> FBytes;
  std::chrono::steady_clock::time_point FDrawn{};
  bool FLineShown = false;
};

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}

std::string ReadWhole(IFileSource& source, const char* name, std::size_t maxBytes) {
  std::string text;
  source.ReadCentralFile(
      name, maxBytes, [&](std::string_view chunk) { text.append(chunk); }, std::nullopt);
  return text;
}

// For IT's monitoring: the central manifest verified as a workstation would, and how long it
// has left.
int CheckManifest(const TLauncherConfiguration& config, std::ostream& out, std::ostream& err) {
  if (!TManifestGate::Guards(config.FPublicKeys)) {
    err << "norvane-update: Norvane.ini names no key (\"Chave Publica\"): nothing to check"
        << std::endl;
    return ExitListingFailed;
  }
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  std::optional<TManifest> manifest;
  try {
    const auto source = CreateFileSource(config.FLocalPath, config.FRemotePath, config.FUrl);
    const std::string text = ReadWhole(*source, ManifestFileName, MaxManifestBytes);
    const std::string signature = ReadWhole(*source, ManifestSignatureName, MaxSignatureBytes);
    manifest = VerifyManifest(text, signature, ParseTrustedKeys(config.FPublicKeys),
                              std::numeric_limits<std::int64_t>::min(), std::nullopt,
                              config.FInstallation);
  } catch (const std::exception& e) {
    err << "norvane-update: " << e.what() << std::endl;
    return ExitListingFailed;
  }
  const std::int64_t left = manifest->Expires() - now;
  const std::string expires = FormatUtcInstant(manifest->Expires());
  if (left <= 0) {
    err << "norvane-update: the signed manifest, serial " << manifest->Serial() << ", expired at "
        << expires << ": sign the central installation again" << std::endl;
    return ExitManifestExpiring;
  }
  out << "the signed manifest, serial " << manifest->Serial() << ", expires at " << expires << " ("
      << left / 86400 << " days left)" << std::endl;
  if (left < ExpiryWarningSeconds) {
    err << "norvane-update: the signed manifest expires at " << expires
        << ", in less than 7 days: sign the central installation again" << std::endl;
    return ExitManifestExpiring;
  }
  return ExitAllFetched;
}
} // namespace

std::string ModuleNameProblem(const std::string& name) {
  if (platform::IsRootedName(name))
    return "is not a relative name";
  if (platform::HasInvalidPathChars(name))
    return platform::SInvalidPathChars;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = name.find_first_of("\\/", start);
    const std::string part = name.substr(start, end - start);
    if (part == "..")
      return "leads out of the installation";
    if (part.empty() || part == ".")
      return "is not a plain file name";
    if (end == std::string::npos)
      return {};
    start = end + 1;
  }
}

int RunUpdate(const TUpdateCommand& command, const std::string& executablePath, std::ostream& out,
              std::ostream& err) {
  if (command.Help) {
    out << UpdateUsage;
    return ExitAllFetched;
  }
  if (command.ListShared) {
    for (const char* name : SharedFiles)
      out << name << '\n';
    return ExitAllFetched;
  }
  // The engine writes the module where its name leads: only a name inside the installation.
  if (const std::string problem = ModuleNameProblem(command.Module);
      !command.Module.empty() && !problem.empty()) {
    err << "norvane-update: --module " << command.Module << ": " << problem << std::endl;
    return ExitUsage;
  }
  const std::string dir = command.Dir.empty() ? platform::ExtractFilePath(executablePath)
                                              : platform::IncludeTrailingBackslash(command.Dir);
  if (!platform::DirectoryExists(dir)) {
    err << "norvane-update: " << platform::ToNativePath(dir) << ": no such folder" << std::endl;
    return ExitListingFailed;
  }
  // The launcher's own reading of Norvane.ini, as if it ran from DIR.
  const TLauncherConfiguration config = LoadLauncherConfiguration(dir + "norvane");
  if (config.FRemotePath == "\\" && IsBlank(config.FUrl)) {
    err << "norvane-update: " << platform::ToNativePath(dir)
        << "Norvane.ini names no central installation (\"Local Exe\" or \"url\")" << std::endl;
    return ExitListingFailed;
  }
  if (command.Check)
    return CheckManifest(config, out, err);
  // The launcher makes the report folder when it starts; a download from a server needs it.
  try {
    if (!command.DryRun)
      EnsureReportFolder(config.FLocalPath);
  } catch (const std::exception& e) {
    err << "norvane-update: " << e.what() << std::endl;
    return ExitListingFailed;
  }
  auto mainThread = std::make_shared<platform::TMainThreadQueue>();
  TReport report(out, command.DryRun, command.ProgressLine);
  bool finished = false;
  try {
    NewInstallationUpdater(
        config.FLocalPath, config.FRemotePath, config.FUrl, [&] { finished = true; },
        {&report, command.DryRun, {}, mainThread, config.FPublicKeys, config.FInstallation})
        ->Execute(command.Module, command.Shared);
  } catch (const std::exception& e) {
    err << "norvane-update: " << e.what() << std::endl;
    return ExitListingFailed;
  }
  while (!finished)
    mainThread->WaitAndProcess(std::chrono::milliseconds(100));
  return report.Summary();
}

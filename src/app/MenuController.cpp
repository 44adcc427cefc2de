#include "MenuController.h"

#include "ActivityLog.h"
#include "Caption.h"
#include "ClerkMessages.h"
#include "DebugOutput.h"
#include "Errors.h"
#include "FileRead.h"
#include "FilesUpdater.h"
#include "Host.h"
#include "ManifestGate.h"
#include "MenuLayout.h"
#include "Paths.h"
#include "ServiceClient.h"
#include "Shell.h"
#include "SupportActions.h"
#include "SystemFileRemoval.h"
#include "TextCase.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// Hears each file of a request on the engine's threads: the module's own failure for the clerk,
// the counts and reasons for IT's log.
struct TUpdateRequest::TReport final : IUpdateObserver {
  TReport(std::string AModule, std::shared_ptr<TUpdateProgress> AProgress)
      : Module(std::move(AModule)), Progress(std::move(AProgress)) {}
  void FileScheduled(const std::string& AFileName) override { Progress->Scheduled(AFileName); }
  void FileProgress(const std::string& AFileName, std::uint64_t ADone,
                    std::uint64_t ATotal) override {
    Progress->Bytes(AFileName, ADone, ATotal);
  }
  void FileUpToDate(const std::string& AFileName) override { Progress->Ended(AFileName); }
  void FileFetched(const std::string& AFileName) override {
    Progress->Ended(AFileName);
    std::lock_guard guard(Lock);
    ++Fetched;
  }
  void FileFailed(const std::string& AFileName, const std::string& AReason) override {
    Progress->Ended(AFileName);
    std::lock_guard guard(Lock);
    Failures += (Failures.empty() ? "" : "; ") + AFileName + ": " + AReason;
    ++Failed;
    if (!Module.empty() && platform::SameTextIgnoringCase(AFileName, Module))
      Reason = AReason;
  }
  std::string Said() {
    std::lock_guard guard(Lock);
    return Reason;
  }
  bool AnyFailed() {
    std::lock_guard guard(Lock);
    return Failed > 0;
  }
  std::string Counts() {
    std::lock_guard guard(Lock);
    std::string text = std::to_string(Fetched) + " fetched, " + std::to_string(Failed) + " failed";
    return Failures.empty() ? text : text + " (" + Failures + ")";
  }
  const std::string Module;
  const std::shared_ptr<TUpdateProgress> Progress;
  std::mutex Lock;
  std::string Reason, Failures;
  int Fetched = 0, Failed = 0;
};

// What a listing that failed leaves for the main thread, found out on the worker.
struct TListingEnd {
  std::exception_ptr Failure;
  std::string Reason;
  bool InstalledCopyStarts = false; // IT lets it, and the copy is one this desk verified
};

namespace {
// On a worker: the module's installed copy may stand in for the central one when it is there
// and, with keys, byte for byte what the last accepted manifest lists.
bool InstalledCopyStartable(const TLauncherConfiguration& AConfig, const std::string& AModule) {
  if (AConfig.FOnCentralFailure != TCentralFailurePolicy::StartInstalled || AModule.empty() ||
      !platform::FileExists(platform::JoinPath(AConfig.FLocalPath, AModule)))
    return false;
  return !TManifestGate::Guards(AConfig.FPublicKeys) ||
         TManifestGate::MatchesAccepted(AConfig.FLocalPath, AModule);
}

std::string SourceName(const TLauncherConfiguration& AConfig) {
  if (AConfig.FUrl.find_first_not_of(" \t") != std::string::npos)
    return "server " + AConfig.FUrl;
  return "folder " + platform::ToNativePath(AConfig.FRemotePath);
}
} // namespace

void OpenLauncherLog() {
  try {
    platform::OpenActivityLog(platform::DefaultActivityLogPath());
    platform::LogInfo("the launcher " NORVANE_SUITE_VERSION " starts for " + platform::UserName() +
                      " on " + platform::HostName());
  } catch (const std::exception& e) {
    platform::WriteDebugString(std::string("no log for IT: ") + e.what());
  }
}

TMenuController::TMenuController(IMenuView& view, TLauncherEnvironment environment)
    : FView(view), FEnvironment(std::move(environment)) {}

TMenuController::~TMenuController() = default;

void TMenuController::RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const ESaidToClerk& e) {
    platform::LogFailure(std::string("shown to the clerk: ") + e.what());
    FEnvironment.ShowError(e.what());
  } catch (const std::exception& e) {
    ShowError(NoticeForFailure(e.what()));
  }
}

void TMenuController::ShowError(const TClerkNotice& ANotice) {
  platform::LogFailure("shown to the clerk: " + ANotice.LogLine());
  FEnvironment.ShowError(ANotice.Text(platform::ActivityLogPath()));
}

void TMenuController::ShowFailure(const TClerkNotice& ANotice) {
  platform::LogFailure("shown to the clerk: " + ANotice.LogLine());
  FView.ShowFailure(ANotice.Text(platform::ActivityLogPath()));
}

void TMenuController::LoadConfiguration() {
  FConfiguration = LoadLauncherConfiguration(FEnvironment.ProgramPath);
  FwCaminhoServidor = FConfiguration.FRemotePath;
  FView.SetCaption(StartupCaption);
  FView.SetWaitProgress([progress = FProgress] { return progress->Now(); });
  EnsureReportFolder(FConfiguration.FLocalPath);
}

void TMenuController::RequestModule(const std::string& AModuleName, bool AAdditionalFiles) {
  FSelectedModule = platform::JoinPath(FConfiguration.FLocalPath, AModuleName);
  RequestUpdate(AModuleName, AAdditionalFiles, FSelectedModule,
                &TMenuController::ModuleUpdateFinished);
}

void TMenuController::StartUpUpdate() {
  RequestUpdate("", true, "", &TMenuController::UpdateFinished);
}

// Said at start and for a missing module: an installation nobody configured explains itself.
std::string TMenuController::NoCentralInstallationText() const {
  return TClerkNotice{TClerkMessage::NotConfigured,
                      platform::JoinPath(FConfiguration.FLocalPath, ConfigurationFileName),
                      {}}
      .Text();
}

bool TMenuController::SourceConfigured() const {
  const auto blank = FConfiguration.FUrl.find_first_not_of(" \t") == std::string::npos;
  return FConfiguration.FRemotePath != "\\" || !blank;
}

// Each request carries its own module and start; the panel stays while any request runs.
void TMenuController::RequestUpdate(const std::string& AModuleName, bool AAdditionalFiles,
                                    const std::string& ASelectedModule, TCompletion AOnTerminate) {
  TUpdateRequest request{ASelectedModule, {}, nullptr};
  request.ModuleName = AModuleName;
  request.Report = std::make_shared<TUpdateRequest::TReport>(AModuleName, FProgress);
  if (!SourceConfigured()) {
    platform::LogWarning(NoCentralInstallationText());
    // No central installation to update from ("\" would mean the root of the disk).
    if (AOnTerminate == &TMenuController::ModuleUpdateFinished) {
      StartModule(ASelectedModule, NoCentralInstallationText(), true);
      return;
    }
    if (FRunningRequests == 0)
      FView.HideWaitPanel();
    FView.ShowWarning(NoCentralInstallationText());
    return;
  }
  // A module whose request still runs is started by that request: a second click adds none.
  request.ModuleKey = platform::AnsiUpperCase(AModuleName);
  if (!AModuleName.empty() && !FRunningModules.insert(request.ModuleKey).second)
    return;
  ++FRunningRequests;
  try {
    ShowWaitPanel(request);
    TUpdateOptions options;
    options.Observer = request.Report.get(); // the completion below keeps it alive
    options.TrustedKeys = FConfiguration.FPublicKeys;
    options.Installation = FConfiguration.FInstallation;
    const IFilesUpdaterPtr engine = NewInstallationUpdater(
        FConfiguration.FLocalPath, FConfiguration.FRemotePath, FConfiguration.FUrl,
        [this, alive = std::weak_ptr<bool>(FAlive), request, AOnTerminate] {
          if (alive.lock())
            RunHandler([&] { (this->*AOnTerminate)(request); });
        },
        options);
    StartListing(engine, AModuleName, AAdditionalFiles, request);
  } catch (...) {
    RequestFailed(request);
    throw;
  }
}

// The listing may wait half a minute for a silent server: it runs off the main thread, which
// keeps the window and its icon alive. Its failure comes back to the main thread, in order.
void TMenuController::StartListing(const IFilesUpdaterPtr& AEngine, const std::string& AModuleName,
                                   bool AAdditionalFiles, const TUpdateRequest& ARequest) {
  auto end = std::make_shared<TListingEnd>();
  auto listing = std::make_shared<ITasksPtr>();
  *listing = TTasksList::New()
                 ->Run([AEngine, AModuleName, AAdditionalFiles, end, config = FConfiguration] {
                   try {
                     AEngine->Execute(AModuleName, AAdditionalFiles);
                   } catch (const std::exception& e) {
                     end->Failure = std::current_exception();
                     end->Reason = e.what();
                     end->InstalledCopyStarts = InstalledCopyStartable(config, AModuleName);
                   } catch (...) {
                     end->Failure = std::current_exception();
                   }
                 })
                 ->AWait([this, alive = std::weak_ptr<bool>(FAlive), end, listing, ARequest] {
                   const ITasksPtr done = std::move(*listing); // the list goes once this has run
                   if (!alive.lock() || !end->Failure)
                     return;
                   RequestFailed(ARequest);
                   LogUpdate(ARequest, end->Reason);
                   if (end->InstalledCopyStarts)
                     RunHandler([&] { StartInstalledCopy(ARequest, end->Reason); });
                   else
                     RunHandler([&] { std::rethrow_exception(end->Failure); });
                 });
}

// IT chose that a clinic keeps working: the copy verified here starts, and the clerk and the log
// learn what could not be checked.
void TMenuController::StartInstalledCopy(const TUpdateRequest& ARequest,
                                         const std::string& AReason) {
  const TClerkNotice cause = NoticeForFailure(AReason);
  platform::LogWarning("started the installed copy of " + ARequest.ModuleName +
                       ", not checked against the central installation: " + AReason);
  Start(ARequest.SelectedModule);
  FView.ShowWarning(TClerkNotice{TClerkMessage::InstalledCopyStarted, cause.What(), AReason}.Text(
      platform::ActivityLogPath()));
}

// One line a request for IT: who, from where, what came and what failed, how long it took.
void TMenuController::LogUpdate(const TUpdateRequest& ARequest, const std::string& AFailure) const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - ARequest.Started);
  std::string line =
      "update of " +
      (ARequest.ModuleName.empty() ? std::string("the shared files") : ARequest.ModuleName) +
      " for " + platform::UserName() + " from " + SourceName(FConfiguration) + ": ";
  line += AFailure.empty() ? ARequest.Report->Counts() : "the listing failed: " + AFailure;
  line += ", " + std::to_string(elapsed.count()) + " ms";
  if (AFailure.empty() && !ARequest.Report->AnyFailed())
    platform::LogInfo(line);
  else
    platform::LogWarning(line);
}

// No completion comes for a request that failed: with nothing else running the panel goes,
// and the error box says why.
void TMenuController::RequestFailed(const TUpdateRequest& ARequest) {
  FRunningModules.erase(ARequest.ModuleKey);
  if (--FRunningRequests == 0)
    FView.HideWaitPanel();
}

void TMenuController::ShowWaitPanel(TUpdateRequest& ARequest) {
  if (FRunningRequests == 1) // the first of the requests that run now: a count of its own
    FProgress->Reset();
  FStart = platform::Now();
  ARequest.Started = std::chrono::steady_clock::now();
  FView.ShowWaitPanel();
}

void TMenuController::UpdateFinished(const TUpdateRequest& ARequest) {
  FRunningModules.erase(ARequest.ModuleKey);
  if (--FRunningRequests <= 0) {
    FRunningRequests = 0;
    FView.HideWaitPanel();
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - ARequest.Started);
  FView.SetCaption(UpdateCaption(elapsed.count()));
  LogUpdate(ARequest, {});
}

void TMenuController::ModuleUpdateFinished(const TUpdateRequest& ARequest) {
  UpdateFinished(ARequest);
  StartModule(ARequest.SelectedModule, ARequest.Report ? ARequest.Report->Said() : "");
}

bool TMenuController::Start(const std::string& APath) {
  if (FEnvironment.StartProgram)
    return FEnvironment.StartProgram(APath, StartupInfo, ProcessInformation);
  return platform::StartProgram(APath, StartupInfo, ProcessInformation);
}

void TMenuController::StartModule(const std::string& APath, const std::string& AFailure,
                                  bool AFailureSaid) {
  if (platform::FileExists(APath)) {
    if (!Start(APath)) // a module that will not start shows nothing; IT's log says so
      platform::LogWarning(APath + " could not be started");
    return;
  }
  if (AFailure.empty() || AFailureSaid) {
    platform::LogFailure("shown to the clerk: not installed: " + APath);
    FView.ShowModuleNotInstalled(AFailure.empty() ? APath : APath + "\r\n" + AFailure);
    return;
  }
  TClerkNotice notice = NoticeForFailure(AFailure);
  platform::LogFailure("shown to the clerk: " + APath + ": " + notice.LogLine());
  // Refused bytes are no missing module: the error icon, and the file named for IT.
  if (notice.Message == TClerkMessage::FileRefused ||
      notice.Message == TClerkMessage::NotVerified) {
    notice.Detail = platform::ToNativePath(APath) + ": " + notice.Detail;
    FEnvironment.ShowError(notice.Text(platform::ActivityLogPath()));
    return;
  }
  // Why, in the clerk's words, on the lines after the path; the detail on one of its own.
  FView.ShowModuleNotInstalled(APath + "\r\n" + notice.Text(platform::ActivityLogPath()));
}

void TMenuController::ZoneClicked(TZoneAction AAction, const TModuleOptions::TModuleInfo& AModule) {
  switch (AAction) {
  case TZoneAction::Module:
    RequestModule(AModule.FModuleName, AModule.FAdditionalFiles);
    return;
  case TZoneAction::Checagem:
    OpenChecagem();
    return;
  case TZoneAction::Painel:
    OpenPainel();
    return;
  case TZoneAction::RemoteSupport:
    StartRemoteSupport();
    return;
  case TZoneAction::Email:
    SendSupportMail();
    return;
  }
}

void TMenuController::OpenChecagem() {
  if (!FEnvironment.OpenURL(FConfiguration.wLocalChecagem))
    ShowFailure({TClerkMessage::PageNotOpened, FConfiguration.wLocalChecagem,
                 "no program opened " + FConfiguration.wLocalChecagem});
}

void TMenuController::OpenPainel() {
  if (!FEnvironment.OpenURL(FConfiguration.wLocalPainel))
    ShowFailure({TClerkMessage::PageNotOpened, FConfiguration.wLocalPainel,
                 "no program opened " + FConfiguration.wLocalPainel});
}

// What a worker found out for the support tool's copy, before the main thread makes it.
struct TMenuController::TSupportCopy {
  std::string Source, Dest, File;
  std::atomic<int> Permille{0}; // how far the copy is
  std::exception_ptr Failure{}; // why it is refused
};

// The tool goes to the launcher's own folder, which is where it is then looked for.
void TMenuController::StartRemoteSupport() {
  RunHandler([this] {
    CopyFileFromServer(FwCaminhoServidor, platform::ExtractFilePath(FEnvironment.ProgramPath),
                       RemoteSupportToolName);
  });
}

// One copy at a time: a second click while the tool is copied finds it still on its way. The
// share may be slow, and with a key its manifest is up to 64 MiB: a worker reads both, and copies,
// while the menu shows how far it is.
void TMenuController::CopyFileFromServer(const std::string& ASourceFolder,
                                         const std::string& ADestFolder, const std::string& AFile) {
  if (FCopying)
    return;
  FCopying = true;
  auto copy = std::make_shared<TSupportCopy>();
  copy->Source = ASourceFolder;
  copy->Dest = ADestFolder;
  copy->File = AFile;
  auto list = std::make_shared<ITasksPtr>();
  try {
    FView.BeginCopyProgress([copy] { return copy->Permille.load(); });
    *list = TTasksList::New()
                ->Run([copy, config = FConfiguration] {
                  try {
                    CopySupportToolFor(*copy, config);
                  } catch (...) {
                    copy->Failure = std::current_exception();
                  }
                })
                ->AWait([this, alive = std::weak_ptr<bool>(FAlive), copy, list] {
                  const ITasksPtr done = std::move(*list); // the list goes once this has run
                  if (alive.lock())
                    RunHandler([&] { FinishSupportCopy(*copy); });
                });
  } catch (...) {
    FCopying = false;
    FView.EndCopyProgress();
    throw;
  }
}

// On the worker. A program every desk may start is taken only as the hospital signed it; any
// other failure keeps the old tool, which is started as it is.
void TMenuController::CopySupportToolFor(TSupportCopy& ACopy,
                                         const TLauncherConfiguration& AConfig) {
  if (SupportSourceOf(AConfig) == TSupportSource::None)
    return;
  // An installation IT owns is written by its update service only.
  if (AskServiceForSupportTool(AConfig.FLocalPath,
                               [&](int permille) { ACopy.Permille = permille; }))
    return;
  CopySupportTool(AConfig, ACopy.Dest, ACopy.File,
                  [&](int permille) { ACopy.Permille = permille; });
}

void TMenuController::FinishSupportCopy(const TSupportCopy& ACopy) {
  FCopying = false;
  FView.EndCopyProgress();
  if (ACopy.Failure)
    std::rethrow_exception(ACopy.Failure); // refused: the old tool stays, nothing starts
  const std::string target = ACopy.Dest + ACopy.File;
  // "Fecha…" chosen while the tool was copied ends the program: nothing is started then.
  if (Fwfecha)
    return;
  if (!platform::FileExists(target)) {
    const bool configured = SupportSourceOf(FConfiguration) != TSupportSource::None;
    ShowFailure(
        {configured ? TClerkMessage::SupportToolMissing : TClerkMessage::SupportNotConfigured,
         {},
         configured ? platform::ToNativePath(target) + " is not there"
                    : "Norvane.ini sets neither \"Local Exe\" nor \"url\""});
    return;
  }
  if (!Start(target))
    ShowFailure({TClerkMessage::SupportToolNotStarted,
                 {},
                 platform::ToNativePath(target) + " could not be started"});
}

// No mail program is no cancelled mail: the clerk is told to write from elsewhere.
void TMenuController::SendSupportMail() {
  const int result = FEnvironment.SendMail(SupportMailAddress);
  if (result == platform::NoMailProgram)
    ShowFailure({TClerkMessage::NoMailProgram, {}, "no simple-mail service on this computer"});
  else if (result != 0)
    ShowFailure({TClerkMessage::MailNotSent,
                 {},
                 MailResultText(result).empty() ? "simple-mail result " + std::to_string(result)
                                                : MailResultText(result)});
}

TCloseAction TMenuController::OnCloseRequested(bool AByUser) const {
  if (Fwfecha || !AByUser)
    return TCloseAction::Quit;
  return FTrayIconCriado ? TCloseAction::Hide : TCloseAction::Minimise;
}

TTrayAction TMenuController::OnTrayGesture(TTrayGesture AGesture) const {
  switch (AGesture) {
  case TTrayGesture::DoubleClick:
    return TTrayAction::Restore;
  case TTrayGesture::RightButton:
    return TTrayAction::PopUpMenu;
  case TTrayGesture::Other:
    break;
  }
  return TTrayAction::None;
}

TScreenPoint TMenuController::TrayMenuPoint(int screenWidth, int screenHeight) {
  return {screenWidth - TrayMenuInset, screenHeight - TrayMenuInset};
}

bool TMenuController::OnShown() {
  if (FShownOnce)
    return false;
  FShownOnce = true;
  return true;
}

void TMenuController::OnStartUpTick() {
  RunHandler([this] {
    StartUpUpdate();
    for (int index = 0; index < 2; ++index)
      if (const auto logo = LoadLogo(index))
        FView.ShowLogo(index, *logo);
  });
}

// Anyone may replace a logo file: whatever is wrong with it keeps the old picture.
std::optional<TRasterImage> TMenuController::LoadLogo(int index) const {
  try {
    const std::string path = platform::JoinPath(FConfiguration.FLocalPath, LogoFiles[index]);
    if (!platform::FileExists(path))
      return std::nullopt;
    std::string bytes;
    struct TTooLarge {};
    const bool read = platform::ReadFileChunks(path, [&](std::string_view chunk) {
      if (bytes.size() + chunk.size() > MaxLogoFileBytes)
        throw TTooLarge{}; // the rest is not read
      bytes.append(chunk);
    });
    if (!read)
      return std::nullopt;
    return DecodeJpeg(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  } catch (...) {
    return std::nullopt;
  }
}

#include "MenuController.h"

#include "Caption.h"
#include "DebugOutput.h"
#include "FileRead.h"
#include "FilesUpdater.h"
#include "ManifestGate.h"
#include "MenuLayout.h"
#include "Paths.h"
#include "ServiceClient.h"
#include "SupportActions.h"
#include "SystemFileRemoval.h"
#include "TextCase.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// Listens for the module's own fetch among the request's files.
struct TUpdateRequest::TModuleFailure final : IUpdateObserver {
  explicit TModuleFailure(std::string AModule) : Module(std::move(AModule)) {}
  void FileFailed(const std::string& AFileName, const std::string& AReason) override {
    if (!platform::SameTextIgnoringCase(AFileName, Module))
      return;
    std::lock_guard guard(Lock);
    Reason = AReason;
  }
  std::string Said() {
    std::lock_guard guard(Lock);
    return Reason;
  }
  const std::string Module;
  std::mutex Lock;
  std::string Reason;
};

TMenuController::TMenuController(IMenuView& view, TLauncherEnvironment environment)
    : FView(view), FEnvironment(std::move(environment)) {}

TMenuController::~TMenuController() = default;

void TMenuController::RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    FEnvironment.ShowError(e.what());
  }
}

void TMenuController::LoadConfiguration() {
  FConfiguration = LoadLauncherConfiguration(FEnvironment.ProgramPath);
  FwCaminhoServidor = FConfiguration.FRemotePath;
  FView.SetCaption(StartupCaption);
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
  return "O arquivo " + platform::JoinPath(FConfiguration.FLocalPath, ConfigurationFileName) +
         " n\u00e3o indica a instala\u00e7\u00e3o central.\r\nInforme na se\u00e7\u00e3o "
         "[Servidor] a chave \"Local Exe\" (a pasta compartilhada) ou a chave \"url\" (o "
         "servidor de arquivos).";
}

bool TMenuController::SourceConfigured() const {
  const auto blank = FConfiguration.FUrl.find_first_not_of(" \t") == std::string::npos;
  return FConfiguration.FRemotePath != "\\" || !blank;
}

// Each request carries its own module and start; the panel stays while any request runs.
void TMenuController::RequestUpdate(const std::string& AModuleName, bool AAdditionalFiles,
                                    const std::string& ASelectedModule, TCompletion AOnTerminate) {
  TUpdateRequest request{ASelectedModule, {}, nullptr};
  if (!AModuleName.empty())
    request.Failure = std::make_shared<TUpdateRequest::TModuleFailure>(AModuleName);
  if (!SourceConfigured()) {
    // No central installation to update from ("\" would mean the root of the disk).
    if (AOnTerminate == &TMenuController::ModuleUpdateFinished) {
      StartModule(ASelectedModule, NoCentralInstallationText());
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
    options.Observer = request.Failure.get(); // the completion below keeps it alive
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
  auto failure = std::make_shared<std::exception_ptr>();
  auto listing = std::make_shared<ITasksPtr>();
  *listing = TTasksList::New()
                 ->Run([AEngine, AModuleName, AAdditionalFiles, failure] {
                   try {
                     AEngine->Execute(AModuleName, AAdditionalFiles);
                   } catch (...) {
                     *failure = std::current_exception();
                   }
                 })
                 ->AWait([this, alive = std::weak_ptr<bool>(FAlive), failure, listing, ARequest] {
                   const ITasksPtr done = std::move(*listing); // the list goes once this has run
                   if (!alive.lock() || !*failure)
                     return;
                   RequestFailed(ARequest);
                   RunHandler([&] { std::rethrow_exception(*failure); });
                 });
}

// No completion comes for a request that failed: with nothing else running the panel goes,
// and the error box says why.
void TMenuController::RequestFailed(const TUpdateRequest& ARequest) {
  FRunningModules.erase(ARequest.ModuleKey);
  if (--FRunningRequests == 0)
    FView.HideWaitPanel();
}

void TMenuController::ShowWaitPanel(TUpdateRequest& ARequest) {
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
}

void TMenuController::ModuleUpdateFinished(const TUpdateRequest& ARequest) {
  UpdateFinished(ARequest);
  StartModule(ARequest.SelectedModule, ARequest.Failure ? ARequest.Failure->Said() : "");
}

void TMenuController::Start(const std::string& APath) {
  if (FEnvironment.StartProgram)
    FEnvironment.StartProgram(APath, StartupInfo, ProcessInformation);
  else
    platform::StartProgram(APath, StartupInfo, ProcessInformation);
}

void TMenuController::StartModule(const std::string& APath, const std::string& AFailure) {
  if (platform::FileExists(APath)) {
    Start(APath); // a failure shows nothing
    return;
  }
  // The reason on a line of its own, for the clerk to read to IT.
  FView.ShowModuleNotInstalled(AFailure.empty() ? APath : APath + "\r\n" + AFailure);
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
  FEnvironment.OpenURL(FConfiguration.wLocalChecagem);
}

void TMenuController::OpenPainel() {
  FEnvironment.OpenURL(FConfiguration.wLocalPainel);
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
                ->Run([copy, keys = FConfiguration.FPublicKeys, local = FConfiguration.FLocalPath,
                       installation = FConfiguration.FInstallation] {
                  try {
                    CopySupportToolFor(*copy, local, keys, installation);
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
void TMenuController::CopySupportToolFor(TSupportCopy& ACopy, const std::string& ALocalPath,
                                         const std::string& AKeys,
                                         const std::string& AInstallation) {
  // An installation IT owns is written by its update service only.
  if (AskServiceForSupportTool(ALocalPath, [&](int permille) { ACopy.Permille = permille; }))
    return;
  CopySupportTool(ACopy.Source, ACopy.Dest, ACopy.File, ALocalPath, AKeys, AInstallation,
                  [&](int permille) { ACopy.Permille = permille; });
}

void TMenuController::FinishSupportCopy(const TSupportCopy& ACopy) {
  FCopying = false;
  FView.EndCopyProgress();
  if (ACopy.Failure)
    std::rethrow_exception(ACopy.Failure); // refused: the old tool stays, nothing starts
  const std::string target = ACopy.Dest + ACopy.File;
  // "Fecha…" chosen while the tool was copied ends the program: nothing is started then.
  if (!Fwfecha && platform::FileExists(target))
    Start(target);
}

void TMenuController::SendSupportMail() {
  const int result = FEnvironment.SendMail(SupportMailAddress);
  if (result != 0)
    FView.ShowMailFailure(MailResultText(result));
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

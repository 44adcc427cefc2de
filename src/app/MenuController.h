#pragma once
#include "Configuration.h"
#include "DateTime.h"
#include "MenuLayout.h"
#include "ModuleOptions.h"
#include "PictureDecoder.h"
#include "Process.h"
#include "UpdateProgress.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

// What the launcher needs from the outside world; tests put their own pieces in.
struct TLauncherEnvironment {
  std::string ProgramPath;                           // the launcher's own file
  std::function<void(const std::string&)> ShowError; // the standard error box
  std::function<bool(const std::string&)> OpenURL;   // the shell's "open"
  std::function<int(const std::string&)> SendMail;   // the simple-mail service
  // Starts a module or the support tool; platform::StartProgram when not given.
  std::function<bool(const std::string&, const platform::TStartupInfo&,
                     platform::TProcessInformation&)>
      StartProgram;
};

// The menu window as the controller drives it; each system's shell draws it.
class IMenuView {
public:
  virtual ~IMenuView() = default;
  // The waiting panel, animated; the listing runs off the main thread meanwhile.
  virtual void ShowWaitPanel() = 0;
  virtual void HideWaitPanel() = 0;
  // Where the panel reads how far the files are (from a timer of its own while it shows): the
  // count and bytes and a bar beside its label and indicator.
  virtual void SetWaitProgress(std::function<TWaitProgress()> AProgress) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  // The suite's information dialog saying "Módulo não instalado." and `what` (the path, and on
  // a third line why its fetch failed, when it did); returns once it is closed.
  virtual void ShowModuleNotInstalled(const std::string& what) = 0;
  // The suite's error dialog ("Falha") with `text`: the mail, a page or the support tool failed.
  virtual void ShowFailure(const std::string& text) = 0;
  // The suite's warning dialog ("Aviso") with `text`; returns once it is closed.
  virtual void ShowWarning(const std::string& text) = 0;
  // A progress window titled "Copiando Arquivos" with a bar and no names, the menu usable
  // meanwhile; `permille` says how far the copy on a worker is (0 to 1000) whenever asked. A shell
  // may wait half a second first, so that small files copy unseen. Until EndCopyProgress.
  virtual void BeginCopyProgress(std::function<int()> permille) = 0;
  virtual void EndCopyProgress() = 0;
  // A logo read from the installation folder in place of logo `index` (0 or 1).
  virtual void ShowLogo(int index, const TRasterImage& picture) = 0;
};

// Opens this user's log for IT where the system keeps such logs; one that cannot be opened is
// said on the debug channel, and the launcher goes on without it.
void OpenLauncherLog();

// How long the launcher's end waits for work still under way (a download's last piece, a
// completion's thread) before the process ends it.
inline constexpr std::chrono::milliseconds BackgroundPatience{2000};

// What closing the menu window comes to.
enum class TCloseAction {
  Quit,     // the menu's "close" was chosen: the launcher ends
  Hide,     // off the screen and the task bar: the notification icon brings it back
  Minimise, // no icon to come back through
};

// What a gesture on the notification icon comes to.
enum class TTrayAction { None, Restore, PopUpMenu };

// What the notification icon reports, in each shell's own terms.
enum class TTrayGesture { DoubleClick, RightButton, Other };

// Texts the menu window shows.
inline constexpr const char* ModuleNotInstalledFormat = "M\u00f3dulo n\u00e3o instalado.\r\n%s";
inline constexpr const char* CopyProgressTitle = "Copiando Arquivos";

// The replaceable logos in the installation folder, in the order of their pictures.
inline constexpr const char* LogoFiles[2] = {"ImgAldeno1.jpg", "ImgAldeno2.jpg"};
// A logo file larger than this is refused, never read in part.
inline constexpr std::uint64_t MaxLogoFileBytes = 64u << 20;

struct TScreenPoint {
  int X = 0, Y = 0;
  bool operator==(const TScreenPoint&) const = default;
};

// One update request: what it will start afterwards and when it began.
struct TUpdateRequest {
  std::string SelectedModule; // empty for the start-up update
  std::chrono::steady_clock::time_point Started;
  // What the engine's threads tell of each file: the module's own failure, counts for the log.
  struct TReport;
  std::shared_ptr<TReport> Report;
  std::string ModuleKey{}; // the module's name upper-cased; empty for the start-up update
  std::string ModuleName{};
};

class IFilesUpdater;

// What the menu window does, without a toolkit: the update-then-start requests with their
// waiting panel and caption, the start-up update, and the four support actions.
class TMenuController {
public:
  TMenuController(IMenuView& view, TLauncherEnvironment environment);
  ~TMenuController();
  TMenuController(const TMenuController&) = delete;
  TMenuController& operator=(const TMenuController&) = delete;

  // Runs a handler the way the windowing layer does: an error leaving it goes to the error box.
  void RunHandler(const std::function<void()>& handler);

  // The creation handler's part: Norvane.ini beside the program, the start-up caption, the
  // report folder.
  void LoadConfiguration();

  void RequestModule(const std::string& AModuleName, bool AAdditionalFiles);
  void StartUpUpdate(); // the shared files only; nothing is started afterwards

  // The window's gestures, decided here so that every shell answers them alike.
  void SetTrayIconCriado(bool created) { FTrayIconCriado = created; }
  bool TrayIconCriado() const { return FTrayIconCriado; }
  void QuitChosen() { Fwfecha = true; } // the menu's "close": the next close really quits
  void ResetQuit() { Fwfecha = false; }
  // Only the user's own close (the close button, Alt+F4) keeps the launcher in the notification
  // area: a program asking it to close (an installer, the Restart Manager, taskkill) ends it.
  TCloseAction OnCloseRequested(bool AByUser = true) const;
  // A minimised launcher leaves the task bar when its icon can bring it back.
  bool HideWhenMinimised() const { return FTrayIconCriado; }
  TTrayAction OnTrayGesture(TTrayGesture AGesture) const;
  // Where the icon's menu opens: this far from the screen's bottom-right corner.
  static TScreenPoint TrayMenuPoint(int screenWidth, int screenHeight);
  // True on the first showing only, when the start-up tick is to be timed; restoring from the
  // icon is no new start.
  bool OnShown();
  // The start-up update, then the logos from the installation folder.
  void OnStartUpTick();
  // Logo `index` from the installation folder; nothing when it is missing, too large or not a
  // whole picture (the embedded one stays).
  std::optional<TRasterImage> LoadLogo(int index) const;

  // A click on a zone of the layout: what its action does, with the module the shell's table
  // gives the zone (the empty record for none). Both shells come here.
  void ZoneClicked(TZoneAction AAction, const TModuleOptions::TModuleInfo& AModule);
  void OpenChecagem();
  void OpenPainel();
  // The share is looked at, the signed manifest read and the tool copied off the main thread,
  // which shows the copy's progress and then starts the tool.
  void StartRemoteSupport();
  bool SupportCopyRunning() const { return FCopying; }
  void SendSupportMail();

  const TLauncherConfiguration& Configuration() const { return FConfiguration; }
  const std::string& wCaminhoServidor() const { return FwCaminhoServidor; }
  const std::string& SelectedModule() const { return FSelectedModule; }
  int RunningRequests() const { return FRunningRequests; }

private:
  using TCompletion = void (TMenuController::*)(const TUpdateRequest&);

  void RequestUpdate(const std::string& AModuleName, bool AAdditionalFiles,
                     const std::string& ASelectedModule, TCompletion AOnTerminate);
  void StartListing(const std::shared_ptr<IFilesUpdater>& AEngine, const std::string& AModuleName,
                    bool AAdditionalFiles, const TUpdateRequest& ARequest);
  void RequestFailed(const TUpdateRequest& ARequest);
  void ShowWaitPanel(TUpdateRequest& ARequest);
  void UpdateFinished(const TUpdateRequest& ARequest);
  void ModuleUpdateFinished(const TUpdateRequest& ARequest);
  bool Start(const std::string& APath);
  // `AFailureSaid`: the failure is the clerk's text already.
  void StartModule(const std::string& APath, const std::string& AFailure = {},
                   bool AFailureSaid = false);
  void StartInstalledCopy(const TUpdateRequest& ARequest, const std::string& AReason);
  void LogUpdate(const TUpdateRequest& ARequest, const std::string& AFailure) const;
  bool SourceConfigured() const;
  std::string NoCentralInstallationText() const;
  // The error box, the failure dialog: the clerk's text from the catalogue, and a log line.
  void ShowError(const struct TClerkNotice& ANotice);
  void ShowFailure(const struct TClerkNotice& ANotice);
  struct TSupportCopy;
  void CopyFileFromServer(const std::string& ASourceFolder, const std::string& ADestFolder,
                          const std::string& AFile);
  static void CopySupportToolFor(TSupportCopy& ACopy, const TLauncherConfiguration& AConfig);
  void FinishSupportCopy(const TSupportCopy& ACopy);

  IMenuView& FView;
  TLauncherEnvironment FEnvironment;
  TLauncherConfiguration FConfiguration;
  std::string FwCaminhoServidor;
  std::string FSelectedModule;
  platform::TDateTime FStart = 0.0;
  int FRunningRequests = 0;
  std::set<std::string> FRunningModules; // upper-cased names of the modules requests run for
  // The files of the requests that run, for the waiting panel; the engines' threads write it.
  std::shared_ptr<TUpdateProgress> FProgress = std::make_shared<TUpdateProgress>();
  bool FCopying = false; // the remote-support tool is being copied
  bool FTrayIconCriado = false;
  bool Fwfecha = false;
  bool FShownOnce = false;
  platform::TStartupInfo StartupInfo = platform::TStartupInfo::NormalWindow();
  platform::TProcessInformation ProcessInformation;
  // Completions that arrive after the window has gone find it gone.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

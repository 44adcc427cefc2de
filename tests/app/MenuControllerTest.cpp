#include "MenuController.h"

#include "ClerkMessages.h"
#include "EmbeddedArtwork.h"
#include "Environment.h"
#include "FakeLauncher.h"
#include "FileCopy.h"
#include "FilesUpdater.h"
#include "Installation.h"
#include "MainLoop.h"
#include "Paths.h"
#include "ProbeProgram.h"
#include "SignedManifest.h"
#include "SupportActions.h"
#include "TestSigningKey.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <regex>
#include <thread>

using namespace testing_support;

namespace {
// Records what the controller asks of the window, in order.
struct FakeView : IMenuView {
  std::vector<std::string> Calls;
  std::function<void()> DuringCopy; // as the copy's progress window opens
  std::function<int()> Permille;
  void ShowWaitPanel() override { Calls.push_back("show panel"); }
  void HideWaitPanel() override { Calls.push_back("hide panel"); }
  void SetWaitProgress(std::function<TWaitProgress()> AProgress) override {
    Progress = std::move(AProgress);
  }
  std::function<TWaitProgress()> Progress;
  void SetCaption(const std::string& caption) override { Calls.push_back("caption " + caption); }
  void ShowModuleNotInstalled(const std::string& path) override {
    Calls.push_back("not installed " + path);
  }
  void ShowFailure(const std::string& text) override { Calls.push_back("failure " + text); }
  void ShowWarning(const std::string& text) override { Calls.push_back("warning " + text); }
  void BeginCopyProgress(std::function<int()> permille) override {
    Calls.push_back("copy progress");
    Permille = std::move(permille);
    if (DuringCopy)
      DuringCopy();
  }
  void EndCopyProgress() override { Calls.push_back("copy ended"); }
  void ShowLogo(int index, const TRasterImage& picture) override {
    Calls.push_back("logo " + std::to_string(index) + " " + std::to_string(picture.Width) + "x" +
                    std::to_string(picture.Height));
  }
};

struct Controller : ::testing::Test, FakeLauncher {
  TScopedVariable ProbeMarker{"NORVANE_PROBE_MARKER"}; // PlaceProbe points it into this test
  TempDir Central, Local;
  FakeView View;
  std::shared_ptr<platform::TMainThreadQueue> Main = std::make_shared<platform::TMainThreadQueue>();
  std::unique_ptr<TMenuController> Menu;

  void SetUp() override { platform::SetMainThread(Main); }
  void TearDown() override {
    Menu.reset();
    platform::SetMainThread(nullptr);
  }

  TMenuController& Open(const std::string& ini) {
    Local.Write("Norvane.ini", ini);
    Menu = std::make_unique<TMenuController>(View, Environment(Local.Folder()));
    Menu->LoadConfiguration();
    View.Calls.clear();
    return *Menu;
  }
  TMenuController& OpenOnCentralFolder() {
    return Open("[Servidor]\nLocal Exe=" + Utf8(Central.Path()) + "\n");
  }

  bool WaitIdle() {
    return RunMainLoopUntil(*Main, [&] { return Menu->RunningRequests() == 0; });
  }
  // The support tool's click: its worker, then its copy and start on the main thread.
  bool SupportTool(TMenuController& menu) {
    menu.StartRemoteSupport();
    return RunMainLoopUntil(*Main, [&] { return !menu.SupportCopyRunning(); });
  }

  // A central module that leaves a marker when it runs.
  std::filesystem::path CentralModule(const std::string& name) {
    return PlaceProbe(Central.Path(), Local.Path(), name);
  }
};

bool WaitForFile(const std::filesystem::path& path) {
  for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return std::filesystem::exists(path);
}

// What the clerk reads for `AMessage`, with IT's detail (no log is open in these tests).
std::string Said(TClerkMessage AMessage, const std::string& ADetail) {
  return TClerkNotice{AMessage, {}, ADetail}.Text();
}

const std::regex UpdateCaption("caption Norvane - Marund Tempo do update : \\d\\d:\\d\\d\\.\\d{3}");
} // namespace

TEST_F(Controller, AModuleIsFetchedThenStartedAndThePanelAndCaptionFollowTheRequest) {
  const auto marker = CentralModule("Treasury.exe");
  auto& menu = OpenOnCentralFolder();
  menu.RequestModule("Treasury.exe", false);
  EXPECT_EQ(View.Calls, std::vector<std::string>{"show panel"});
  EXPECT_EQ(menu.RunningRequests(), 1);
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(View.Calls.size(), 3u);
  EXPECT_EQ(View.Calls[1], "hide panel");
  EXPECT_TRUE(std::regex_match(View.Calls[2], UpdateCaption)) << View.Calls[2];
  EXPECT_EQ(menu.SelectedModule(), Local.Folder() + "Treasury.exe");
  EXPECT_TRUE(WaitForFile(marker)); // started from its fetched copy
  EXPECT_EQ(AgeOf(Local / "Treasury.exe"), Age(2));
  EXPECT_TRUE(Errors.empty());
}

TEST_F(Controller, AModuleMissingEverywhereIsReportedWithItsFullPath) {
  auto& menu = OpenOnCentralFolder();
  menu.RequestModule("Missing.exe", false);
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(View.Calls.size(), 4u);
  EXPECT_EQ(View.Calls[3], "not installed " + Local.Folder() + "Missing.exe\r\n" +
                               Said(TClerkMessage::NotInCentral, SNotInCentralInstallation));
}

TEST_F(Controller, TheStartUpUpdateOnlyFetchesTheSharedFiles) {
  Place(Central, "central.ini", "settings", Age(3));
  auto& menu = OpenOnCentralFolder();
  menu.StartUpUpdate();
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(View.Calls.size(), 3u);
  EXPECT_TRUE(std::regex_match(View.Calls[2], UpdateCaption));
  EXPECT_EQ(ReadAll(Local / "central.ini"), "settings");
}

// The panel stays while any request runs; the caption measures each request from its own start.
TEST_F(Controller, OverlappingRequestsKeepThePanelUntilTheLastEnds) {
  Place(Central, "central.ini", "settings", Age(3));
  auto& menu = OpenOnCentralFolder();
  menu.StartUpUpdate();
  menu.RequestModule("Missing.exe", true);
  EXPECT_EQ(menu.RunningRequests(), 2);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(std::count(View.Calls.begin(), View.Calls.end(), "hide panel"), 1);
  EXPECT_NE(std::find(View.Calls.begin(), View.Calls.end(),
                      "not installed " + Local.Folder() + "Missing.exe\r\n" +
                          Said(TClerkMessage::NotInCentral, SNotInCentralInstallation)),
            View.Calls.end());
}

// The error box says why; a panel left spinning would say work goes on.
TEST_F(Controller, AListingThatFailsHidesThePanelAndStartsNothing) {
  auto& menu = Open("[Servidor]\nLocal Exe=" + Utf8(Central / "gone") + "\n");
  menu.RequestModule("Treasury.exe", false); // the listing runs off the main thread
  EXPECT_EQ(menu.RunningRequests(), 1);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(View.Calls, (std::vector<std::string>{"show panel", "hide panel"}));
  EXPECT_EQ(Errors, std::vector<std::string>{Said(TClerkMessage::CentralFolderMissing,
                                                  "The specified path was not found")});
}

// A second click on a module whose request still runs adds no request of its own.
TEST_F(Controller, ASecondClickOnARunningModuleAddsNoRequest) {
  const auto marker = CentralModule("Treasury.exe");
  auto& menu = OpenOnCentralFolder();
  menu.RequestModule("Treasury.exe", false);
  menu.RequestModule("treasury.exe", false); // the same module, clicked again
  EXPECT_EQ(menu.RunningRequests(), 1);
  menu.StartUpUpdate(); // another request goes on as ever
  EXPECT_EQ(menu.RunningRequests(), 2);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(std::count(View.Calls.begin(), View.Calls.end(), "show panel"), 2);
  EXPECT_TRUE(WaitForFile(marker));
  menu.RequestModule("Treasury.exe", false); // once ended, a click starts a request again
  EXPECT_EQ(menu.RunningRequests(), 1);
  ASSERT_TRUE(WaitIdle());
}

TEST_F(Controller, ACompletionAfterTheWindowHasGoneDoesNothing) {
  Place(Central, "central.ini", "settings", Age(3));
  OpenOnCentralFolder().StartUpUpdate();
  Menu.reset();
  int handed = 0; // the listing's completion and the engine's, both come
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (handed < 2 && std::chrono::steady_clock::now() < deadline)
    handed += Main->WaitAndProcess(std::chrono::milliseconds(10));
  EXPECT_EQ(handed, 2);
  EXPECT_EQ(View.Calls, std::vector<std::string>{"show panel"});
}

TEST_F(Controller, SupportActionsOpenThePagesMailAndCopyTheToolOnce) {
  auto& menu = Open("[Servidor]\nLocal Exe=" + Utf8(Central.Path()) +
                    "\nChecagem=http://h/c\nPainel=http://h/p\n");
  menu.OpenChecagem();
  menu.OpenPainel();
  EXPECT_EQ(Opened, (std::vector<std::string>{"http://h/c", "http://h/p"})); // as configured

  menu.SendSupportMail();
  MailResult = 1;
  menu.SendSupportMail();
  EXPECT_EQ(View.Calls, std::vector<std::string>{
                            "failure " + Said(TClerkMessage::MailNotSent, MailResultText(1))});

  // A second click while the tool is copied finds the copy on its way.
  View.Calls.clear();
  Place(Central, RemoteSupportToolName, "tool", Age(4));
  View.DuringCopy = [&] { menu.StartRemoteSupport(); };
  ASSERT_TRUE(SupportTool(menu));
  // Copied, but no program: the clerk learns that no tool opened.
  EXPECT_EQ(View.Calls,
            (std::vector<std::string>{
                "copy progress", "copy ended",
                "failure " + Said(TClerkMessage::SupportToolNotStarted,
                                  platform::ToNativePath(Local.Folder() + RemoteSupportToolName) +
                                      " could not be started")}));
  EXPECT_EQ(ReadAll(Local / RemoteSupportToolName), "tool");
  EXPECT_EQ(View.Permille(), 1000);
}

// Every zone of the layout does what its action says; both shells hand their clicks here.
TEST_F(Controller, EachZoneOfTheLayoutDoesWhatItsActionSays) {
  auto& menu = Open("[Servidor]\nLocal Exe=" + Utf8(Central.Path()) +
                    "\nChecagem=http://h/c\nPainel=http://h/p\n");
  MailResult = 1;
  for (const TMenuPicture& picture : MenuPictures) {
    if (picture.IsLogo())
      continue;
    Opened.clear();
    View.Calls.clear();
    menu.ZoneClicked(picture.Action, picture.Module
                                         ? TModuleOptions::TModuleInfo(picture.Module, true)
                                         : TModuleOptions::TModuleInfo());
    switch (picture.Action) {
    case TZoneAction::Module:
      EXPECT_EQ(menu.SelectedModule(), Local.Folder() + picture.Module) << picture.Name;
      EXPECT_EQ(menu.RunningRequests(), 1) << picture.Name;
      ASSERT_TRUE(WaitIdle()) << picture.Name;
      break;
    case TZoneAction::Checagem:
      EXPECT_EQ(Opened, std::vector<std::string>{"http://h/c"}) << picture.Name;
      break;
    case TZoneAction::Painel:
      EXPECT_EQ(Opened, std::vector<std::string>{"http://h/p"}) << picture.Name;
      break;
    case TZoneAction::RemoteSupport:
      EXPECT_TRUE(menu.SupportCopyRunning()) << picture.Name;
      ASSERT_TRUE(RunMainLoopUntil(*Main, [&] { return !menu.SupportCopyRunning(); }));
      break;
    case TZoneAction::Email:
      EXPECT_EQ(View.Calls, std::vector<std::string>{"failure " + Said(TClerkMessage::MailNotSent,
                                                                       MailResultText(1))})
          << picture.Name;
      break;
    }
  }
}

// Both shells answer the window's gestures from these answers alone.
TEST_F(Controller, DecidesWhatClosingMinimisingAndTheIconsGesturesDo) {
  auto& menu = Open("");
  struct Case {
    bool tray, quitChosen;
    TCloseAction close;
  };
  for (const Case& c :
       {Case{true, false, TCloseAction::Hide}, Case{false, false, TCloseAction::Minimise},
        Case{true, true, TCloseAction::Quit}, Case{false, true, TCloseAction::Quit}}) {
    menu.SetTrayIconCriado(c.tray);
    menu.ResetQuit();
    if (c.quitChosen)
      menu.QuitChosen();
    EXPECT_EQ(menu.OnCloseRequested(), c.close) << c.tray << c.quitChosen;
    // Another program's close (an installer, the Restart Manager) ends the launcher.
    EXPECT_EQ(menu.OnCloseRequested(false), TCloseAction::Quit) << c.tray << c.quitChosen;
    EXPECT_EQ(menu.HideWhenMinimised(), c.tray);
  }
  EXPECT_EQ(menu.OnTrayGesture(TTrayGesture::DoubleClick), TTrayAction::Restore);
  EXPECT_EQ(menu.OnTrayGesture(TTrayGesture::RightButton), TTrayAction::PopUpMenu);
  EXPECT_EQ(menu.OnTrayGesture(TTrayGesture::Other), TTrayAction::None);
  EXPECT_EQ(TMenuController::TrayMenuPoint(1280, 800), (TScreenPoint{1260, 780}));
  // Only the first showing starts the start-up tick; a restore from the icon is no new start.
  EXPECT_TRUE(menu.OnShown());
  EXPECT_FALSE(menu.OnShown());
}

TEST_F(Controller, ALogoFileIsShownOnlyWhenItIsAWholePictureOfAFittingSize) {
  const std::string jpeg(reinterpret_cast<const char*>(PhotographJpeg.Data), PhotographJpeg.Size);
  struct Case {
    const char* what;
    std::optional<std::string> bytes;
    bool shown;
  };
  const Case cases[] = {
      {"missing", std::nullopt, false},
      {"a picture", jpeg, true},
      {"cut short", jpeg.substr(0, jpeg.size() / 2), false},
      {"no picture", std::string("not a picture"), false},
      // Never decoded from its first part, however well that part reads.
      {"too large", jpeg + std::string(MaxLogoFileBytes, '\0'), false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Local / LogoFiles[1]);
    if (c.bytes)
      Local.Write(LogoFiles[1], *c.bytes);
    auto& menu = Open("");
    const auto logo = menu.LoadLogo(1);
    EXPECT_EQ(logo.has_value(), c.shown) << c.what;
    menu.OnStartUpTick(); // nothing central to update from: the panel goes, the logos follow
    ASSERT_GE(View.Calls.size(), 2u);
    EXPECT_EQ(View.Calls[1].rfind("warning ", 0), 0u) << View.Calls[1];
    View.Calls.erase(View.Calls.begin() + 1);
    std::vector<std::string> expected{"hide panel"};
    if (c.shown)
      expected.push_back("logo 1 302x184");
    EXPECT_EQ(View.Calls, expected) << c.what;
  }
  EXPECT_TRUE(Errors.empty());
}

// Installed without "Local Exe" or "url": the start says which keys of which file to fill in,
// and a module that is not there says it again, rather than a bare "Módulo não instalado.".
TEST_F(Controller, AnInstallationWithoutACentralOneSaysWhichKeysToFillIn) {
  for (const char* ini : {"", "[Servidor]\nurl=  \nLocal Exe=\n"}) {
    auto& menu = Open(ini);
    const std::string said = "O arquivo " + Local.Folder() +
                             "Norvane.ini n\u00e3o indica a instala\u00e7\u00e3o central.\r\n"
                             "Informe na se\u00e7\u00e3o [Servidor] a chave \"Local Exe\" (a pasta "
                             "compartilhada) ou a chave \"url\" (o servidor de arquivos).";
    menu.StartUpUpdate();
    EXPECT_EQ(View.Calls, (std::vector<std::string>{"hide panel", "warning " + said})) << ini;
    View.Calls.clear();
    menu.RequestModule("Treasury.exe", true);
    EXPECT_EQ(View.Calls, (std::vector<std::string>{"not installed " + Local.Folder() +
                                                    "Treasury.exe\r\n" + said}))
        << ini;
  }
}

TEST_F(Controller, ASupportCopyThatFailsKeepsTheToolAndFechaCancelsItsStart) {
  auto& menu = OpenOnCentralFolder();
  Local.Write(RemoteSupportToolName, "old tool");
  platform::SetFileAge(Utf8(Local / RemoteSupportToolName), Age(1));
  // The central tool goes as the copy begins: the old one must stay whole.
  Place(Central, RemoteSupportToolName, "new tool", Age(4));
  View.DuringCopy = [&] { std::filesystem::remove(Central / RemoteSupportToolName); };
  ASSERT_TRUE(SupportTool(menu));
  EXPECT_EQ(ReadAll(Local / RemoteSupportToolName), "old tool");

  // "Fecha…" while the tool is copied: the launcher ends, the tool is not started.
  const auto marker = CentralModule(RemoteSupportToolName);
  Started.clear();
  View.DuringCopy = [&] { menu.QuitChosen(); };
  ASSERT_TRUE(SupportTool(menu));
  EXPECT_EQ(menu.OnCloseRequested(), TCloseAction::Quit);
  EXPECT_TRUE(Started.empty());
  // The same without "Fecha…" starts it.
  menu.ResetQuit();
  View.DuringCopy = nullptr;
  ASSERT_TRUE(SupportTool(menu));
  EXPECT_TRUE(WaitForFile(marker));
}

// With a key, the support tool every desk starts is brought in only as the hospital signed it;
// whatever is refused keeps the old tool and starts nothing, and the box says why.
TEST_F(Controller, ASignedInstallationsSupportToolIsCopiedOnlyAsSigned) {
  const std::string tool = RemoteSupportToolName;
  const struct {
    const char* What;
    bool Signed, Listed, AlteredAfterSigning;
    std::string Error; // the detail's beginning; empty: copied and started
    TClerkMessage Said = TClerkMessage::NotVerified;
  } cases[] = {
      {"signed", true, true, false, ""},
      {"altered after signing", true, true, true, tool + " " + SDoesNotMatchManifest,
       TClerkMessage::FileRefused},
      {"not listed", true, false, false, tool + ": " + SNotInManifest},
      {"not signed", false, false, false, SNotVerified},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(Central.Path());
    std::filesystem::create_directories(Central.Path());
    std::filesystem::remove(Local / tool);
    const auto marker = CentralModule(tool);
    std::filesystem::remove(marker);
    Local.Write(tool, "old tool");
    platform::SetFileAge(Utf8(Local / tool), Age(1));
    if (c.Signed) {
      const std::string bytes = ReadAll(Central / tool);
      std::vector<TManifestFile> files{{"central.ini", 1, platform::Sha256Of("x")}};
      if (c.Listed)
        files.push_back({tool, bytes.size(), platform::Sha256Of(bytes)});
      const std::string text = TManifest::Write(1, 4'000'000'000, files);
      Central.Write(ManifestFileName, text);
      Central.Write(ManifestSignatureName,
                    platform::SignP256(*platform::P256PrivateKeyOf(Pkcs8Key), text));
    }
    if (c.AlteredAfterSigning) {
      std::filesystem::resize_file(Central / tool, std::filesystem::file_size(Central / tool) - 1);
      platform::SetFileAge(Utf8(Central / tool), Age(2));
    }
    Errors.clear();
    Started.clear();
    ASSERT_TRUE(SupportTool(Open("[Servidor]\nLocal Exe=" + Utf8(Central.Path()) +
                                 "\nChave Publica=" + PublicKey + "\n")));
    // No work file of the copy; the started tool may be writing its own marker meanwhile.
    for (const auto& entry : std::filesystem::directory_iterator(Local.Path()))
      EXPECT_TRUE(entry.path().filename().string().rfind(tool + ".", 0) != 0 ||
                  entry.path().filename().string().rfind(tool + ".ran", 0) == 0)
          << c.What << ": " << entry.path();
    if (c.Error.empty()) {
      EXPECT_TRUE(Errors.empty()) << c.What << ": " << Errors.front();
      EXPECT_EQ(ReadAll(Local / tool), ReadAll(Central / tool)) << c.What;
      EXPECT_TRUE(WaitForFile(marker)) << c.What;
      continue;
    }
    ASSERT_EQ(Errors.size(), 1u) << c.What;
    EXPECT_EQ(Errors[0].rfind(ClerkText(c.Said).What, 0), 0u) << c.What << ": " << Errors[0];
    EXPECT_NE(Errors[0].find("\r\nDetalhe: " + c.Error), std::string::npos) << c.What;
    EXPECT_EQ(ReadAll(Local / tool), "old tool") << c.What;
    EXPECT_TRUE(Started.empty()) << c.What;
  }
}

// The clerk reads the reason to IT: the dialog keeps its two lines and adds it on a third.
TEST_F(Controller, AModuleWhoseFetchFailedSaysWhyOnAThirdLine) {
  Place(Central, "Treasury.exe", "t", Age(1));
  std::filesystem::create_directory(Local / "Treasury.exe"); // where the module must go
  auto& menu = OpenOnCentralFolder();
  menu.RequestModule("Treasury.exe", false);
  ASSERT_TRUE(WaitIdle());
  ASSERT_FALSE(View.Calls.empty());
  const std::string shown = View.Calls.back();
  const std::string twoLines = "not installed " + Local.Folder() + "Treasury.exe\r\n";
  EXPECT_EQ(shown.rfind(twoLines, 0), 0u) << shown;
  // Why in the clerk's words, then the system's reason on a line of its own.
  const std::string why = shown.substr(twoLines.size());
  EXPECT_TRUE(std::any_of(ClerkCatalogue().begin(), ClerkCatalogue().end(),
                          [&](const TClerkText& text) { return why.rfind(text.What, 0) == 0; }))
      << shown;
  EXPECT_NE(why.find("\r\n\r\nDetalhe: "), std::string::npos) << shown;
}

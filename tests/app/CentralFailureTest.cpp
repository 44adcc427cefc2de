// What a module click comes to when the central installation fails it, by IT's choice, and what
// the clerk and IT's log are told.
#include "ActivityLog.h"
#include "ClerkMessages.h"
#include "Environment.h"
#include "FakeLauncher.h"
#include "FileRead.h"
#include "Installation.h"
#include "MainLoop.h"
#include "ManifestGate.h"
#include "MenuController.h"
#include "ProbeProgram.h"
#include "RunningFileServer.h"
#include "SignedManifest.h"
#include "SupportActions.h"
#include "TestHttpServer.h"
#include "TestSigningKey.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

using namespace testing_support;

namespace {
struct FakeView : IMenuView {
  std::vector<std::string> Warnings, Failures, NotInstalled;
  void ShowWaitPanel() override {}
  void HideWaitPanel() override {}
  void SetWaitProgress(std::function<TWaitProgress()>) override {}
  void SetCaption(const std::string&) override {}
  void ShowModuleNotInstalled(const std::string& text) override { NotInstalled.push_back(text); }
  void ShowFailure(const std::string& text) override { Failures.push_back(text); }
  void ShowWarning(const std::string& text) override { Warnings.push_back(text); }
  void BeginCopyProgress(std::function<int()> APermille) override { Permille = APermille; }
  std::function<int()> Permille;
  void EndCopyProgress() override {}
  void ShowLogo(int, const TRasterImage&) override {}
};

enum class TSource { FolderMissing, ServerDown, ListingRefused, ManifestExpired };

struct CentralFailure : ::testing::Test, FakeLauncher {
  TScopedVariable ProbeMarker{"NORVANE_PROBE_MARKER"}; // PlaceProbe points it into this test
  TempDir Central, Local, Logs;
  FakeView View;
  std::shared_ptr<platform::TMainThreadQueue> Main = std::make_shared<platform::TMainThreadQueue>();
  std::unique_ptr<TMenuController> Menu;
  TestHttpServer Refusing;

  void SetUp() override {
    platform::SetMainThread(Main);
    Refusing.Server.Get(
        ".*", [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
    Refusing.Start();
    platform::OpenActivityLog(Utf8(Logs / "norvane.log"));
  }
  void TearDown() override {
    Menu.reset();
    platform::CloseActivityLog();
    platform::SetMainThread(nullptr);
  }

  TMenuController& Open(const std::string& ini) {
    Local.Write("Norvane.ini", "[Servidor]\n" + ini);
    Menu = std::make_unique<TMenuController>(View, Environment(Local.Folder()));
    Menu->LoadConfiguration();
    return *Menu;
  }
  bool Click(TMenuController& menu, const std::string& module) {
    menu.RequestModule(module, false);
    return RunMainLoopUntil(*Main, [&] { return menu.RunningRequests() == 0; });
  }
  // A signed central installation holding `module`, its manifest expiring at `expires`.
  void Sign(const std::string& module, std::uint64_t serial, std::int64_t expires) {
    const std::string bytes = ReadAll(Central / module);
    const std::string text =
        TManifest::Write(serial, expires, {{module, bytes.size(), platform::Sha256Of(bytes)}});
    Central.Write(ManifestFileName, text);
    Central.Write(ManifestSignatureName,
                  platform::SignP256(*platform::P256PrivateKeyOf(Pkcs8Key), text));
    platform::SetFileAge(Utf8(Central / ManifestFileName), Age(int(serial) + 5));
  }
  // A central module that leaves a marker beside the installation when it runs.
  std::filesystem::path CentralModule(const std::string& AName) {
    return PlaceProbe(Central.Path(), Local.Path(), AName);
  }
  std::string LogText() {
    platform::CloseActivityLog(); // flushed
    std::string text;
    platform::ReadFileChunks(Utf8(Logs / "norvane.log"), [&](std::string_view c) { text += c; });
    platform::OpenActivityLog(Utf8(Logs / "norvane.log"));
    return text;
  }
};

bool Exists(const std::filesystem::path& path) {
  for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return std::filesystem::exists(path);
}
} // namespace

// Source state × installed × policy: started with a warning naming the cause, or boxed.
TEST_F(CentralFailure, AnInstalledCopyStartsOnlyWhenITSaysSo) {
  const std::string module = "Treasury.exe";
  const struct {
    TSource Source;
    TClerkMessage Cause;
  } sources[] = {
      {TSource::FolderMissing, TClerkMessage::CentralFolderMissing},
      {TSource::ServerDown, TClerkMessage::ServerUnreachable},
      {TSource::ListingRefused, TClerkMessage::ServerRefused},
      {TSource::ManifestExpired, TClerkMessage::ManifestExpired},
  };
  for (const auto& source : sources) {
    for (const bool installed : {false, true}) {
      for (const char* policy : {"", "Bloquear", "Iniciar"}) {
        const std::string row =
            std::to_string(int(source.Source)) + (installed ? " installed " : " ") + policy;
        std::filesystem::remove_all(Local.Path());
        std::filesystem::create_directories(Local.Path());
        std::filesystem::remove_all(Central.Path());
        std::filesystem::create_directories(Central.Path());
        Errors.clear();
        View = {};
        const auto marker = CentralModule(module);
        std::string ini = "Falha Central=" + std::string(policy) + "\n";
        if (source.Source == TSource::ManifestExpired) {
          // Verified here once, under a manifest that has expired since.
          ini += "Local Exe=" + Utf8(Central.Path()) + "\nChave Publica=" + PublicKey + "\n";
          Sign(module, 1, 4'000'000'000);
          if (installed) {
            ASSERT_TRUE(Click(Open(ini), module)) << row;
            ASSERT_TRUE(Exists(marker)) << row; // written by the started copy, in its time
          }
          std::filesystem::remove(marker);
          Sign(module, 2, 1'000'000'000);
        } else if (installed) {
          std::filesystem::copy_file(ProbeProgram(), Local / module);
        }
        if (source.Source == TSource::FolderMissing)
          ini += "Local Exe=" + Utf8(Central / "gone") + "\n";
        if (source.Source == TSource::ServerDown)
          ini += "url=http://127.0.0.1:" + std::to_string(ClosedPort()) + "\n";
        if (source.Source == TSource::ListingRefused)
          ini += "url=" + Refusing.Base() + "\n";
        ASSERT_TRUE(Click(Open(ini), module)) << row;
        const bool starts = installed && std::string(policy) == "Iniciar";
        if (starts) {
          EXPECT_TRUE(Exists(marker)) << row;
          EXPECT_TRUE(Errors.empty()) << row;
          ASSERT_EQ(View.Warnings.size(), 1u) << row;
          const std::string& warned = View.Warnings[0];
          EXPECT_EQ(warned.rfind("A instala\u00e7\u00e3o central n\u00e3o p\u00f4de ser "
                                 "consultada",
                                 0),
                    0u)
              << row << ": " << warned;
          std::string cause = ClerkText(source.Cause).What;
          cause = cause.substr(0, cause.find("%s"));
          EXPECT_NE(warned.find("Motivo: " + cause), std::string::npos) << row << ": " << warned;
          continue;
        }
        EXPECT_FALSE(std::filesystem::exists(marker)) << row;
        EXPECT_TRUE(View.Warnings.empty()) << row;
        ASSERT_EQ(Errors.size(), 1u) << row;
        std::string what = ClerkText(source.Cause).What;
        what = what.substr(0, what.find("%s"));
        EXPECT_EQ(Errors[0].rfind(what, 0), 0u) << row << ": " << Errors[0];
        EXPECT_NE(Errors[0].find("\r\nRegistro: " + Utf8(Logs / "norvane.log")), std::string::npos)
            << row;
      }
    }
  }
}

// With keys, the copy that stands in must be the one this desk verified.
TEST_F(CentralFailure, ACopyNeverVerifiedOrChangedSinceNeverStarts) {
  const std::string module = "Treasury.exe";
  const auto marker = CentralModule(module);
  const std::string ini = "Falha Central=Iniciar\nLocal Exe=" + Utf8(Central / "gone") +
                          "\nChave Publica=" + PublicKey + "\n";
  // Never verified: put there by hand.
  std::filesystem::copy_file(ProbeProgram(), Local / module);
  ASSERT_TRUE(Click(Open(ini), module));
  EXPECT_TRUE(Started.empty());
  EXPECT_EQ(Errors.size(), 1u);
  EXPECT_FALSE(TManifestGate::MatchesAccepted(Local.Folder(), module));

  // Verified, then changed on this disk.
  std::filesystem::remove(Local / module);
  Sign(module, 1, 4'000'000'000);
  ASSERT_TRUE(Click(
      Open("Local Exe=" + Utf8(Central.Path()) + "\nChave Publica=" + PublicKey + "\n"), module));
  ASSERT_TRUE(Exists(marker));
  EXPECT_TRUE(TManifestGate::MatchesAccepted(Local.Folder(), module));
  std::filesystem::remove(marker);
  // A new file in its place: the started copy may still run, and a running program is not
  // written over.
  std::filesystem::remove(Local / module);
  Local.Write(module, "changed");
  EXPECT_FALSE(TManifestGate::MatchesAccepted(Local.Folder(), module));
  Errors.clear();
  ASSERT_TRUE(Click(Open(ini), module));
  EXPECT_EQ(Errors.size(), 1u);
  EXPECT_TRUE(View.Warnings.empty());
}

// IT reads afterwards who asked, from where, what came and why a clerk saw a box.
TEST_F(CentralFailure, TheLogSaysWhatHappenedAndTheBoxWhereItIs) {
  const std::string gone = Utf8(Central / "gone");
  ASSERT_TRUE(Click(Open("Local Exe=" + gone + "\n"), "Treasury.exe"));
  const std::string log = LogText();
  EXPECT_NE(log.find("update of Treasury.exe for "), std::string::npos) << log;
  EXPECT_NE(log.find("the listing failed: The specified path was not found"), std::string::npos)
      << log;
  EXPECT_NE(log.find("shown to the clerk: central-folder-missing: The specified path was not "
                     "found"),
            std::string::npos)
      << log;
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("Registro: " + Utf8(Logs / "norvane.log")), std::string::npos);

  // A fetch that worked is one line too, with its counts.
  Place(Central, "central.ini", "settings", Age(3));
  Open("Local Exe=" + Utf8(Central.Path()) + "\n").StartUpUpdate();
  ASSERT_TRUE(RunMainLoopUntil(*Main, [&] { return Menu->RunningRequests() == 0; }));
  EXPECT_NE(LogText().find("update of the shared files for "), std::string::npos);
  EXPECT_NE(LogText().find(": 1 fetched, 0 failed, "), std::string::npos) << LogText();
}

// Remote support with a file server only: the tool comes from it, as the modules do; with no
// source at all, the clerk is told so and nothing is looked for elsewhere.
TEST_F(CentralFailure, RemoteSupportWithUrlOnlyFetchesTheToolFromTheServer) {
  RunningFileServer server(Utf8(Central.Path()));
  const auto marker = CentralModule(RemoteSupportToolName);
  auto& menu = Open("url=" + server.Base() + "\n");
  menu.StartRemoteSupport();
  ASSERT_TRUE(RunMainLoopUntil(*Main, [&] { return !menu.SupportCopyRunning(); }));
  EXPECT_TRUE(Exists(marker));
  EXPECT_EQ(View.Permille(), 1000); // the copy's window followed the download
  EXPECT_EQ(ReadAll(Local / RemoteSupportToolName), ReadAll(Central / RemoteSupportToolName));
  EXPECT_TRUE(View.Failures.empty());

  std::filesystem::remove(Local / RemoteSupportToolName);
  auto& unconfigured = Open("");
  unconfigured.StartRemoteSupport();
  ASSERT_TRUE(RunMainLoopUntil(*Main, [&] { return !unconfigured.SupportCopyRunning(); }));
  ASSERT_EQ(View.Failures.size(), 1u);
  EXPECT_EQ(View.Failures[0].rfind(ClerkText(TClerkMessage::SupportNotConfigured).What, 0), 0u)
      << View.Failures[0];
}

// A full disk, or anything else, while the accepted manifest is recorded: the run goes on, the
// module starts, and IT's log says what was not written.
TEST_F(CentralFailure, AnAcceptedRecordThatCannotBeWrittenIsAWarningNotAStop) {
  const std::string module = "Treasury.exe";
  const auto marker = CentralModule(module);
  Sign(module, 1, 4'000'000'000);
  std::filesystem::create_directory(Local / AcceptedManifestName); // no file takes its place
  ASSERT_TRUE(Click(
      Open("Local Exe=" + Utf8(Central.Path()) + "\nChave Publica=" + PublicKey + "\n"), module));
  EXPECT_TRUE(Exists(marker));
  EXPECT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_NE(LogText().find(std::string(AcceptedManifestName) + " was not written: "),
            std::string::npos);
}

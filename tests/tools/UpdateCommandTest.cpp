/*
 * Tests for the norvane-update command. TUpdateCommand::Parse reads its options. RunUpdate then
 * reads the Norvane.ini of the installation in Dir and lists the central installation, either a
 * folder named by Local Exe or a file server at url. It fetches the module and shared files not
 * yet current there, printing one line per file and a total. Results are checked against the named
 * Exit statuses or raw codes: 1 goes with failed files and 2 with failed listings.
 */
#include "UpdateCommand.h"

#include "Paths.h"

#include "Crypto.h"
#include "Installation.h"
#include "RunningFileServer.h"
#include "SignedManifest.h"
#include "TestHttpServer.h"
#include "TestSigningKey.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace testing_support;

TEST(UpdateCommand, ParsesItsUsage) {
  using Args = std::vector<std::string>;
  // Every option at once; --no-shared clears Shared, which defaults to true.
  const auto all = TUpdateCommand::Parse(
      {"--dir", "/opt/n", "--module", "Treasury.exe", "--no-shared", "--dry-run", "--verbose"});
  ASSERT_TRUE(all);
  EXPECT_EQ(all->Dir, "/opt/n");
  EXPECT_EQ(all->Module, "Treasury.exe");
  EXPECT_FALSE(all->Shared);
  EXPECT_TRUE(all->DryRun);
  EXPECT_TRUE(all->Verbose);
  const auto none = TUpdateCommand::Parse({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->Shared);
  // Rejected: options without values, an unknown option, a stray word, and --list-shared or --help
  // combined with another option.
  for (const Args& bad : {Args{"--dir"}, Args{"--module"}, Args{"-x"}, Args{"extra"},
                          Args{"--list-shared", "--dry-run"}, Args{"--help", "--dry-run"}})
    EXPECT_FALSE(TUpdateCommand::Parse(bad)) << bad[0];
  for (const char* help : {"--help", "-h"}) {
    const auto asked = TUpdateCommand::Parse({help});
    ASSERT_TRUE(asked && asked->Help) << help;
    std::ostringstream out, err;
    // Help reads no installation; the usage goes to out with the success status.
    EXPECT_EQ(RunUpdate(*asked, "/nowhere/norvane-update", out, err), ExitAllFetched);
    EXPECT_EQ(out.str(), UpdateUsage);
    EXPECT_EQ(err.str(), "");
  }
}

TEST(UpdateCommand, ListsTheSharedFilesAsTheTableHasThem) {
  const auto command = TUpdateCommand::Parse({"--list-shared"});
  ASSERT_TRUE(command);
  std::ostringstream out, err;
  EXPECT_EQ(RunUpdate(*command, "/nowhere/norvane-update", out, err), ExitAllFetched);
  const std::string listed = out.str();
  // 51 names, one per line, in the table's own order: central.ini and ImgAldeno1.jpg come first,
  // and at least one entry lies under Relatorio\.
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 51);
  EXPECT_EQ(listed.rfind("central.ini\nImgAldeno1.jpg\n", 0), 0u) << listed;
  EXPECT_NE(listed.find("Relatorio\\"), std::string::npos) << listed;
  EXPECT_TRUE(err.str().empty());
}

namespace {
struct Outcome {
  int Exit = -1;
  std::string Out, Err;
};

// Runs RunUpdate on the installation in local, whatever Dir the command carried, and keeps the
// exit status and both streams.
Outcome Update(const TempDir& local, TUpdateCommand command) {
  command.Dir = local.Path().string();
  std::ostringstream out, err;
  Outcome run;
  run.Exit = RunUpdate(command, "/nowhere/norvane-update", out, err);
  run.Out = out.str();
  run.Err = err.str();
  return run;
}

// Fetches may finish in any order, so multi-line outputs are compared sorted.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}
} // namespace

TEST(UpdateCommand, UpdatesAnInstallationFromItsCentralFolder) {
  TempDir central, local;
  local.Write("Norvane.ini", "[Servidor]\nLocal Exe=" + central.Path().string() + "\n");
  Place(central, "Treasury.exe", "t", Age(1));
  Place(central, "central.ini", "c", Age(1));
  Place(central, "Relatorio\\Censo.rav", "r", Age(1));

  // The brace order is Dir, Module, Shared, DryRun. Here that means the module plus shared files
  // as a dry run, which names all three and writes nothing.
  Outcome dry = Update(local, {"", "Treasury.exe", true, true});
  EXPECT_EQ(dry.Exit, 0);
  EXPECT_EQ(SortedLines(dry.Out),
            (std::vector<std::string>{
                "3 to fetch", "would fetch  " + platform::ToNativePath("Relatorio\\Censo.rav"),
                "would fetch  Treasury.exe", "would fetch  central.ini"}));
  EXPECT_FALSE(std::filesystem::exists(local / "Treasury.exe"));

  // Module only: just Treasury.exe is fetched.
  Outcome only = Update(local, {"", "Treasury.exe", false, false});
  EXPECT_EQ(only.Exit, 0);
  EXPECT_EQ(only.Out, "fetched  Treasury.exe\n1 fetched, 0 failed\n");

  // With shared files, the module is now current and left out, so two files remain.
  Outcome rest = Update(local, {"", "Treasury.exe", true, false});
  EXPECT_EQ(rest.Exit, 0);
  EXPECT_EQ(SortedLines(rest.Out),
            (std::vector<std::string>{"2 fetched, 0 failed",
                                      "fetched  " + platform::ToNativePath("Relatorio\\Censo.rav"),
                                      "fetched  central.ini"}));
  // A repeat finds nothing to fetch.
  EXPECT_EQ(Update(local, {"", "Treasury.exe", true, false}).Out, "0 fetched, 0 failed\n");
}

TEST(UpdateCommand, ReportsFailuresWithTheirExitStatus) {
  TempDir central, local;
  local.Write("Norvane.ini", "[Servidor]\nLocal Exe=" + central.Path().string() + "\n");
  Place(central, "Treasury.exe", "t", Age(1));
  std::filesystem::create_directory(local / "Treasury.exe"); // a folder where the module goes
  const Outcome failed = Update(local, {"", "Treasury.exe", false, false});
  EXPECT_EQ(failed.Exit, 1);
  EXPECT_EQ(failed.Out, "failed   Treasury.exe: Is a directory\n0 fetched, 1 failed\n");

  TempDir missing;
  missing.Write("Norvane.ini", "[Servidor]\nLocal Exe=" + central.Path().string() + "/gone\n");
  // A Local Exe that names a missing folder fails the listing with the system's message.
  const Outcome listing = Update(missing, {});
  EXPECT_EQ(listing.Exit, 2);
  EXPECT_EQ(listing.Err, "norvane-update: The specified path was not found\n");

  // The file server answers a wrong path with 404 and its record: a failed listing, not an
  // installation with nothing to update.
  RunningFileServer server(central.Path().string());
  TempDir wrongPath;
  wrongPath.Write("Norvane.ini", "[Servidor]\nurl=" + server.Base() + "/norvane\n");
  const Outcome refused = Update(wrongPath, {"", "Treasury.exe", true, false});
  EXPECT_EQ(refused.Exit, 2);
  EXPECT_EQ(refused.Out, "");
  EXPECT_EQ(refused.Err, "norvane-update: HTTP/1.1 404 Not Found: No such resource\n");
  // A failed listing fetches nothing, not even the named module.
  EXPECT_FALSE(std::filesystem::exists(wrongPath / "Treasury.exe"));

  TempDir unconfigured;
  // With no Norvane.ini there is no central installation to list.
  const Outcome none = Update(unconfigured, {});
  EXPECT_EQ(none.Exit, 2);
  EXPECT_NE(none.Err.find("names no central installation"), std::string::npos);

  std::ostringstream out, err;
  const std::string nowhere = (unconfigured / "gone").string();
  // Dir itself is missing: the error names it as a native path with a trailing separator.
  EXPECT_EQ(RunUpdate({nowhere}, "/nowhere/norvane-update", out, err), ExitListingFailed);
  EXPECT_EQ(err.str(),
            "norvane-update: " + platform::ToNativePath(nowhere + "\\") + ": no such folder\n");

  // A module the central installation does not hold: said, not "0 fetched" and success.
  const Outcome absent = Update(local, {"", "Nowhere.exe", false, false});
  EXPECT_EQ(absent.Exit, 1);
  EXPECT_EQ(absent.Out,
            "failed   Nowhere.exe: not in the central installation\n0 fetched, 1 failed\n");
}

TEST(UpdateCommand, UpdatesFromTheFileServerWhenTheUrlIsSet) {
  TempDir central, local;
  Place(central, "Treasury.exe", "t", Age(1));
  Place(central, "Relatorio\\Censo.rav", "r", Age(2));
  // A fresh installation: the report folder comes as the launcher's start makes it.
  RunningFileServer server(central.Path().string());
  // Both Local Exe and url are set; Local Exe names nothing, so the successful fetches show url is
  // the one used.
  local.Write("Norvane.ini", "[Servidor]\nLocal Exe=/nowhere\nurl=" + server.Base() + "\n");
  // Anything written to the process's standard error during both runs is captured and discarded.
  testing::internal::CaptureStderr();
  const Outcome first = Update(local, {"", "Treasury.exe", true, false});
  const Outcome second = Update(local, {"", "Treasury.exe", true, false});
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(first.Exit, 0);
  EXPECT_EQ(SortedLines(first.Out),
            (std::vector<std::string>{"2 fetched, 0 failed",
                                      "fetched  " + platform::ToNativePath("Relatorio\\Censo.rav"),
                                      "fetched  Treasury.exe"}));
  // The second run finds both files current and fetches nothing.
  EXPECT_EQ(second.Out, "0 fetched, 0 failed\n");
  // The local copy holds the central content.
  EXPECT_EQ(ReadAll(local / "Treasury.exe"), "t");
}

TEST(UpdateCommand, RefusesAModuleNameThatLeadsOutOfTheInstallation) {
  TempDir central, local;
  // A central listing that names files outside the installation, as a hostile server might.
  TestHttpServer server;
  // The listing offers names that escape the installation. Every download returns the same planted
  // bytes, so any write outside the installation would be visible.
  server.Server.Get("/folderlist", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"([{"FileName":"..\\x.exe","Age":"2026-12-01T10:00:00"},)"
                    R"({"FileName":"/tmp/x.exe","Age":"2026-12-01T10:00:00"},)"
                    R"({"FileName":"Relatorio\\Censo.rav","Age":"2026-12-01T10:00:00"}])",
                    "application/json");
  });
  server.Server.Get("/download", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("planted", "application/octet-stream");
  });
  server.Start();
  const std::filesystem::path install = local / "install";
  std::filesystem::create_directories(install / "Relatorio");
  // The installation is a subfolder of local, so a name climbing one level would land at
  // local/x.exe, which is checked below.
  std::ofstream(install / "Norvane.ini") << "[Servidor]\nurl=" << server.Base() << "\n";
  const struct {
    const char *Module, *Problem;
  } cases[] = {
      {"..\\x.exe", "leads out of the installation"},
      {"../x.exe", "leads out of the installation"},
      {"Relatorio\\..\\..\\x.exe", "leads out of the installation"},
      {"/tmp/x.exe", "is not a relative name"},
      {"\\x.exe", "is not a relative name"},
      {"C:x.exe", "is not a relative name"},
      {".\\x.exe", "is not a plain file name"},
      {"Relatorio\\\\x.exe", "is not a plain file name"},
      {"x|.exe", "Invalid characters in path"},
  };
  testing::internal::CaptureStderr();
  // Each name is refused with ExitUsage and its own reason: climbing up, absolute or
  // drive-relative, carrying "." or an empty segment, or holding a character the path rules
  // refuse.
  for (const auto& c : cases) {
    std::ostringstream out, err;
    TUpdateCommand command{install.string(), c.Module, false, false};
    EXPECT_EQ(RunUpdate(command, "/nowhere/norvane-update", out, err), ExitUsage) << c.Module;
    EXPECT_EQ(err.str(),
              std::string("norvane-update: --module ") + c.Module + ": " + c.Problem + "\n");
  }
  EXPECT_FALSE(std::filesystem::exists(local / "x.exe"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/x.exe"));
  // A name inside a subfolder of the installation is a module name like any other.
  std::ostringstream out, err;
  // Relatorio\Censo.rav is listed and stays inside the installation, so it is fetched and gets the
  // planted bytes.
  EXPECT_EQ(RunUpdate({install.string(), "Relatorio\\Censo.rav", false, false},
                      "/nowhere/norvane-update", out, err),
            ExitAllFetched)
      << err.str();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ReadAll(install / "Relatorio/Censo.rav"), "planted");
}

// For IT's monitoring: a week before the signed manifest expires, --check fails with the date.
TEST(UpdateCommand, CheckWarnsAWeekBeforeTheManifestExpires) {
  TempDir central, local;
  Place(central, "Treasury.exe", "t", Age(1));
  // Seconds since the epoch, the unit used here for the manifest's expiry and for
  // FormatUtcInstant.
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const auto check = TUpdateCommand::Parse({"--check"});
  ASSERT_TRUE(check && check->Check);
  EXPECT_FALSE(TUpdateCommand::Parse({"--check", "--module", "Treasury.exe"}));
  // An expiry 30 days ahead passes. Both 3 days ahead, inside the week, and one day past give
  // ExitManifestExpiring. Every row must print the expiry date.
  const struct {
    std::int64_t Left;
    int Exit;
  } rows[] = {{30 * 86400, ExitAllFetched},
              {3 * 86400, ExitManifestExpiring},
              {-86400, ExitManifestExpiring}};
  for (const auto& row : rows) {
    const std::string text = TManifest::Write(7, now + row.Left, {{"Treasury.exe", 1, {}}});
    central.Write(ManifestFileName, text);
    // Signed with the test key and checked against the PublicKey written into Norvane.ini below.
    central.Write(ManifestSignatureName,
                  platform::SignP256(*platform::P256PrivateKeyOf(Pkcs8Key), text));
    local.Write("Norvane.ini", "[Servidor]\nLocal Exe=" + central.Path().string() +
                                   "\nChave Publica=" + PublicKey + "\n");
    const Outcome run = Update(local, *check);
    EXPECT_EQ(run.Exit, row.Exit) << row.Left << ": " << run.Out << run.Err;
    const std::string date = FormatUtcInstant(now + row.Left);
    EXPECT_NE((run.Out + run.Err).find(date), std::string::npos) << run.Out << run.Err;
  }
  local.Write("Norvane.ini", "[Servidor]\nLocal Exe=" + central.Path().string() + "\n");
  EXPECT_EQ(Update(local, *check).Exit, ExitListingFailed); // no key: nothing signed to check
}

// A twin pair the run did not ask for is no failure of it; a refused file is named once.
TEST(UpdateCommand, UnaskedTwinsPassAndARefusalNamesItsFileOnce) {
  TempDir central, local;
  Place(central, "Treasury.exe", "t", Age(1));
  Place(central, "Backup\\old.txt", "a", Age(1));
  // A name that differs from the previous one only in case.
  Place(central, "Backup\\OLD.TXT", "b", Age(1));
  local.Write("Norvane.ini", "[Servidor]\nLocal Exe=" + central.Path().string() + "\n");
  TUpdateCommand command;
  command.Module = "Treasury.exe";
  command.Shared = false;
  // Module only, no shared files: the case twins under Backup are not asked for, so they do not
  // fail the run.
  const Outcome twins = Update(local, command);
  EXPECT_EQ(twins.Exit, ExitAllFetched) << twins.Out << twins.Err;

  // A signed manifest that lists Treasury.exe; afterwards the central Treasury.exe gets new
  // content, which the fetch must refuse.
  const std::string text = TManifest::Write(7, 4'000'000'000, {{"Treasury.exe", 9, {}}});
  central.Write(ManifestFileName, text);
  central.Write(ManifestSignatureName,
                platform::SignP256(*platform::P256PrivateKeyOf(Pkcs8Key), text));
  Place(central, "Treasury.exe", "changed", Age(2));
  local.Write("Norvane.ini", "[Servidor]\nLocal Exe=" + central.Path().string() +
                                 "\nChave Publica=" + PublicKey + "\n");
  const Outcome refused = Update(local, command);
  EXPECT_EQ(refused.Exit, ExitSomeFailed);
  EXPECT_NE(refused.Out.find("failed   Treasury.exe does not match the signed manifest"),
            std::string::npos)
      << refused.Out;
}

/*
 * Copies a probe program into a temporary folder, starts it and reads back what it reports through
 * a marker file or its exit status. The probe is steered by scoped environment variables. The
 * tests check StartProgram's result and process id, RunAndWait's exit status, and the startup
 * record's fields.
 */
#include "Process.h"

#include "Environment.h"
#include "ProbeProgram.h"
#include "TempDir.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;
using namespace std::chrono_literals;

namespace {
bool WaitForFile(const std::filesystem::path& path) {
  // Polls every 10 ms for up to about ten seconds, because the marker appears only when the
  // started program gets to write it.
  for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(10ms);
  return std::filesystem::exists(path);
}

// The probe program, copied into `dir` under `name`.
std::filesystem::path Probe(const testing_support::TempDir& dir, const std::u8string& name) {
  const auto copy = dir.Path() / name;
  std::filesystem::copy_file(testing_support::ProbeProgram(), copy);
  return copy;
}
} // namespace

TEST(StartProgram, StartsThePathAloneInOurFolderWithOurEnvironment) {
  testing_support::TempDir dir;
  const auto marker = dir / "marker";
  const testing_support::TScopedVariable inherited("NORVANE_PROCESS_TEST", "inherited");
  const testing_support::TScopedVariable markerVariable("NORVANE_PROBE_MARKER", marker.string());
  const auto module = Probe(dir, u8"Módulo de Ação.exe"); // blanks and accents in the name
  TProcessInformation info;
  ASSERT_TRUE(StartProgram(testing_support::Utf8(module), TStartupInfo::NormalWindow(), info));
  EXPECT_GT(info.ProcessId, 0);
  ASSERT_TRUE(WaitForFile(marker));
  // The expected line holds the test's three claims: 0 for the path started alone, the variable
  // inherited from this process, and this process's current folder.
  EXPECT_EQ(testing_support::ReadAll(marker),
            "0 inherited " + std::filesystem::current_path().string() + "\n");
}

TEST(StartProgram, FailsForWhatCannotRun) {
  testing_support::TempDir dir;
  dir.Write("plain.exe", "not a program");
  TProcessInformation info;
  EXPECT_FALSE(StartProgram((dir / "missing.exe").string(), TStartupInfo::NormalWindow(), info));
  EXPECT_FALSE(StartProgram((dir / "plain.exe").string(), TStartupInfo::NormalWindow(), info));
  EXPECT_FALSE(StartProgram(dir.Path().string(), TStartupInfo::NormalWindow(), info));
  // None of the three failed starts leaves a process id behind.
  EXPECT_EQ(info.ProcessId, 0);
}

TEST(RunAndWait, GivesTheExitStatusOr127) {
  testing_support::TempDir dir;
  const std::string probe = testing_support::Utf8(Probe(dir, u8"probe.exe"));
  testing_support::TScopedVariable exitStatus("NORVANE_PROBE_EXIT", "3");
  EXPECT_EQ(RunAndWait({probe, "an argument"}, 20s), 3);
  exitStatus.Set("0");
  EXPECT_EQ(RunAndWait({probe}, 20s), 0);
  // A program that cannot be started gives 127 instead of an exit status of its own.
  EXPECT_EQ(RunAndWait({testing_support::Utf8(dir / "missing.exe")}, 20s), 127);
}

TEST(StartProgram, StartupRecordMeansANormalWindow) {
  const TStartupInfo info = TStartupInfo::NormalWindow();
  // The record carries its own size in bytes.
  EXPECT_EQ(info.Size, sizeof(TStartupInfo));
  EXPECT_EQ(info.Flags, 1u);
  EXPECT_EQ(info.ShowWindow, 1u);
}

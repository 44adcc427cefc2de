#include "ActivityLog.h"

#include "DebugOutput.h"
#include "FileRead.h"
#include "Paths.h"
#include "TempDir.h"
#include "TextCase.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {
std::string Read(const std::filesystem::path& path) {
  std::string text;
  platform::ReadFileChunks(path.string(), [&](std::string_view chunk) { text += chunk; });
  return text;
}
} // namespace

// IT reads one line each, with its level; past its size the log moves aside and goes on, three
// older files kept.
TEST(ActivityLog, WritesLevelledLinesAndRotatesWithinItsBound) {
  TempDir dir;
  const auto path = dir / "state" / "norvane" / "norvane.log";
  platform::OpenActivityLog(path.string()); // its folder made
  EXPECT_EQ(platform::ActivityLogPath(), path.string());
  platform::LogInfo("an update");
  platform::LogWarning("a fetch failed");
  platform::LogFailure("shown to the clerk: server-refused");
  platform::CloseActivityLog();
  const std::string text = Read(path);
  for (const char* line : {"info    [", "warning [", "error   ["})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
  EXPECT_NE(text.find("] shown to the clerk: server-refused"), std::string::npos) << text;
  EXPECT_EQ(platform::ActivityLogPath(), "");
  platform::LogInfo("nowhere"); // no log open: no failure either

  platform::OpenActivityLog(path.string());
  const std::string line(1000, 'x');
  platform::EnableDebugOutput(false); // the debugger's copy of each line is not wanted here
  for (int i = 0; i < 5000; ++i)      // about 5 MB
    platform::LogInfo(line);
  platform::EnableDebugOutput(true);
  platform::CloseActivityLog();
  std::uintmax_t total = 0;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
    total += entry.file_size();
    ++files;
  }
  EXPECT_EQ(files, 4);
  EXPECT_LE(total, 4u * ((1u << 20) + 2048));
}

TEST(ActivityLog, LivesWhereTheSystemKeepsAUsersLogs) {
  const std::string path = platform::DefaultActivityLogPath();
  EXPECT_EQ(path, platform::ToNativePath(path)); // one kind of separator
  // Windows's folder is "Norvane", as its other programs' folders are named.
  EXPECT_TRUE(platform::SameTextIgnoringCase(path.substr(path.size() - 19),
                                             platform::ToNativePath("norvane\\norvane.log")))
      << path;
}

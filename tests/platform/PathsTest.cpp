/*
 * Pins how JoinPath joins and checks backslash-style paths on any system, and which characters
 * make it throw EError. It also covers how trailing separators and folder parts are read, and how
 * ForceDirectories and the existence checks behave in a real temporary folder.
 */
#include "Paths.h"

#include "Errors.h"
#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace platform;

TEST(Paths, JoinsTheSuitesWay) {
  struct Case {
    const char *folder, *name, *expected;
  } cases[] = {
      {"", "FrontDesk.exe", "FrontDesk.exe"},
      {"C:\\Norvane", "", "C:\\Norvane"},
      {"C:\\Norvane", "a.exe", "C:\\Norvane\\a.exe"},
      {"C:\\Norvane\\", "a.exe", "C:\\Norvane\\a.exe"},
      {"/opt/norvane/", "a.exe", "/opt/norvane/a.exe"},
      {"/opt/norvane", "Relatorio\\r.rav", "/opt/norvane\\Relatorio\\r.rav"},
      {"C:", "a.exe", "C:a.exe"},
      {"C:\\Norvane", "\\a.exe", "\\a.exe"},
      {"C:\\Norvane", "/a.exe", "/a.exe"},
      {"C:\\Norvane", "D:\\a.exe", "D:\\a.exe"},
      {"C:\\Norvane", "d:a.exe", "d:a.exe"},
      {"C:\\Norvane", "1:a.exe", "C:\\Norvane\\1:a.exe"},
      {"\\", "a.exe", "\\a.exe"},
  };
  // The cases show the rule. An absolute or drive-qualified name replaces the folder. A backslash
  // is added only when the folder is not empty and does not already end in a backslash, slash or
  // colon. A drive needs a letter, so "1:a.exe" is joined as a plain name.
  for (const auto& c : cases)
    EXPECT_EQ(JoinPath(c.folder, c.name), c.expected) << c.folder << " + " << c.name;
}

TEST(Paths, RejectsInvalidCharactersWhenChecking) {
  const char* bad[] = {"a<b",
                       "a>b",
                       "a\"b",
                       "a|b",
                       "a\tb",
                       "a\rb",
                       "a\nb",
                       "a\x01"
                       "b"};
  for (const char* text : bad) {
    EXPECT_THROW(
        {
          try {
            JoinPath("C:\\Norvane", text);
          } catch (const EError& e) {
            EXPECT_STREQ(e.what(), "Invalid characters in path");
            // Rethrown so that EXPECT_THROW still sees the EError once its message has been
            // checked.
            throw;
          }
        },
        EError)
        << text;
    EXPECT_THROW(JoinPath(text, "a.exe"), EError) << text;
    // Passing false switches off the check that rejected this same folder just above.
    EXPECT_NO_THROW(JoinPath(text, "a.exe", false)) << text;
  }
  // Wildcards and accented letters are not among the rejected characters.
  EXPECT_NO_THROW(JoinPath("C:\\Pasta*?", "Relatório ção.exe"));
}

TEST(Paths, TrailingBackslashAndFolderPart) {
  EXPECT_EQ(IncludeTrailingBackslash(""), "\\");
  EXPECT_EQ(IncludeTrailingBackslash("\\\\srv\\share"), "\\\\srv\\share\\");
  EXPECT_EQ(IncludeTrailingBackslash("\\\\srv\\share\\"), "\\\\srv\\share\\");
  // A trailing forward slash does not count here, so a backslash is still appended.
  EXPECT_EQ(IncludeTrailingBackslash("/srv/share/"), "/srv/share/\\");
  EXPECT_EQ(ExtractFilePath("/opt/norvane/norvane"), "/opt/norvane/");
  EXPECT_EQ(ExtractFilePath("C:\\Norvane\\Norvane.exe"), "C:\\Norvane\\");
  EXPECT_EQ(ExtractFilePath("C:Norvane.exe"), "C:");
  EXPECT_EQ(ExtractFilePath("Norvane.exe"), "");
  // The system's own separator between folders.
  EXPECT_EQ(ToNativePath("/srv/share/\\Relatorio\\a.rav"),
            std::filesystem::path::preferred_separator == '/' ? "/srv/share//Relatorio/a.rav"
                                                              : "\\srv\\share\\\\Relatorio\\a.rav");
}

TEST(Paths, ForceDirectoriesCreatesEveryMissingLevel) {
  testing_support::TempDir dir;
  const std::string deep = dir.Folder() + "a\\b\\c";
  ForceDirectories(deep);
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_NO_THROW(ForceDirectories(deep));
  dir.Write("file", "x");
  // A level that already exists as a file cannot become a folder, and that surfaces as EOSError.
  EXPECT_THROW(ForceDirectories(dir.Folder() + "file\\sub"), EOSError);
}

TEST(Paths, ExistenceDistinguishesFilesFromFolders) {
  testing_support::TempDir dir;
  dir.Write("Relatorio/a.rav", "x");
  // The file was written with '/' and is found through a backslash path, so backslashes act as
  // separators on every system.
  EXPECT_TRUE(FileExists(dir.Folder() + "Relatorio\\a.rav"));
  EXPECT_FALSE(FileExists(dir.Folder() + "Relatorio"));
  EXPECT_TRUE(DirectoryExists(dir.Folder() + "Relatorio"));
  EXPECT_FALSE(FileExists(""));
}

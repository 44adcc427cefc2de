/*
 * Checks how LoadLauncherConfiguration reads the ini file in a temporary folder and derives the
 * remote folder and the page addresses, falling back to defaults when the file or its keys are
 * absent. It also checks how EnsureReportFolder creates the report folder, or raises a Portuguese
 * error when a file stands in its place. LoadWith writes the ini only when given one, so a null
 * pointer exercises the no-file case.
 */
#include "Configuration.h"

#include "Errors.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {
TLauncherConfiguration LoadWith(const testing_support::TempDir& dir, const std::string* ini) {
  if (ini)
    dir.Write("Norvane.ini", *ini);
  // The configuration is loaded through a file name inside the folder, and FLocalPath is expected
  // to come back as the folder itself.
  return LoadLauncherConfiguration(dir.Folder() + "norvane");
}
} // namespace

TEST(LoadConfiguration, DerivesFoldersAndAddresses) {
  struct Case {
    const char* name;
    std::optional<std::string> ini;
    // These are the expected remote folder, the two page addresses and the url; an empty url means
    // none was configured.
    std::string remote, checagem, painel, url;
  } cases[] = {
      {"no file", std::nullopt, "\\", "http://127.0.0.1:8789/$/start/",
       "http://127.0.0.1:8789/?m=P", ""},
      {"folder without backslash", "[Servidor]\nLocal Exe=\\\\srv\\norvane\n", "\\\\srv\\norvane\\",
       "http://127.0.0.1:8789/$/start/", "http://127.0.0.1:8789/?m=P", ""},
      {"folder with backslash kept", "[Servidor]\nLocal Exe=\\\\srv\\n\\\n", "\\\\srv\\n\\",
       "http://127.0.0.1:8789/$/start/", "http://127.0.0.1:8789/?m=P", ""},
      {"slash gets a backslash after it", "[Servidor]\nLocal Exe=/srv/norvane/\n",
       "/srv/norvane/\\", "http://127.0.0.1:8789/$/start/", "http://127.0.0.1:8789/?m=P", ""},
      {"url of blanks kept with its blanks", "[Servidor]\nurl=\"   \"\n", "\\",
       "http://127.0.0.1:8789/$/start/", "http://127.0.0.1:8789/?m=P", "   "},
      {"empty Checagem", "[Servidor]\nChecagem=\nPainel=http://p/\n", "\\", "", "http://p/", ""},
      {"odd case and spacing", "[sErViDoR]\n  local EXE  =  /c  \n URL = http://h:8080 \n", "/c\\",
       "http://127.0.0.1:8789/$/start/", "http://127.0.0.1:8789/?m=P", "http://h:8080"},
  };
  for (const auto& c : cases) {
    testing_support::TempDir dir;
    // &*c.ini passes the optional's string; the pointer stays valid because c outlives the call.
    const auto config = LoadWith(dir, c.ini ? &*c.ini : nullptr);
    EXPECT_EQ(config.FLocalPath, dir.Folder()) << c.name;
    EXPECT_EQ(config.FRemotePath, c.remote) << c.name;
    EXPECT_EQ(config.wLocalChecagem, c.checagem) << c.name;
    EXPECT_EQ(config.wLocalPainel, c.painel) << c.name;
    EXPECT_EQ(config.FUrl, c.url) << c.name;
  }
}

TEST(LoadConfiguration, LongValuesAreCutAndNothingIsWritten) {
  testing_support::TempDir dir;
  // 5000 characters exceed the read limit, so the expected remote path keeps 2047 of them and then
  // gains the trailing backslash, as the short values do.
  const std::string ini = "[Servidor]\nLocal Exe=" + std::string(5000, 'p') + "\n";
  const auto config = LoadWith(dir, &ini);
  EXPECT_EQ(config.FRemotePath, std::string(2047, 'p') + "\\");
  // The file must read back byte for byte, so loading never rewrites or normalises it.
  EXPECT_EQ(testing_support::ReadAll(dir / "Norvane.ini"), ini);
}

TEST(ReportFolder, IsCreatedOnceAndAFileInTheWayIsAnError) {
  testing_support::TempDir dir;
  // The first call creates the folder; the second must find it and leave the file placed inside
  // untouched.
  EnsureReportFolder(dir.Folder());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Relatorio"));
  dir.Write("Relatorio/keep.rav", "x");
  EXPECT_NO_THROW(EnsureReportFolder(dir.Folder()));
  EXPECT_TRUE(std::filesystem::exists(dir / "Relatorio/keep.rav"));

  testing_support::TempDir other;
  // A plain file with the folder's name blocks creation, which must surface as platform::EError
  // carrying the clerk's text.
  other.Write("Relatorio", "a file");
  try {
    EnsureReportFolder(other.Folder());
    FAIL() << "no error";
  } catch (const platform::EError& e) {
    EXPECT_STREQ(e.what(), "Não Criou o Diretório Relatorio. Contacte o Norvane.");
  }
}

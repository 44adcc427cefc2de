/*
 * Checks the two steps that carry a package's settings into the ini file. ParsePackageSettings
 * turns KEY=value| arguments into key changes plus a previous folder. ApplySettingChanges rewrites
 * those keys in the file's bytes while keeping its encoding and line ends. Bom16 and Utf16 let the
 * expected UTF-16 bytes be written from readable ASCII. Each rewrite is then loaded through
 * platform::TIniProfile to confirm that a reader sees exactly the values given.
 */
#include "PackageSettings.h"

#include "IniProfile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {
// The byte-order mark that opens a little-endian UTF-16 file.
const std::string Bom16 = "\xFF\xFE";

// Each byte is followed by a zero byte, which is correct only for ASCII input, so accented letters
// are appended to the result as explicit byte pairs.
std::string Utf16(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}
} // namespace

TEST(PackageSettings, ReadsWhatThePackagePasses) {
  // Upper-case names map to the ini's own key spelling and the spaces before the bar are trimmed;
  // an empty value drops the key from Changes, a value of only spaces yields a change without a
  // value, and PREVIOUS becomes PreviousFolder rather than a change.
  const auto parsed =
      ParsePackageSettings({"URL=http://s:8780 |", "LOCALEXE=C:\\Central\\|", "PUBLICKEY=|",
                            "CHECAGEM= |", "PREVIOUS=C:\\Antiga\\ |"});
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->Changes.size(), 3u); // PUBLICKEY was left out: its key stays
  EXPECT_EQ(parsed->Changes[0].Key, "url");
  EXPECT_EQ(parsed->Changes[0].Value, "http://s:8780");
  EXPECT_EQ(parsed->Changes[1].Key, "Local Exe");
  EXPECT_EQ(parsed->Changes[1].Value, "C:\\Central\\");
  EXPECT_EQ(parsed->Changes[2].Key, "Checagem");
  EXPECT_EQ(parsed->Changes[2].Value, std::nullopt); // given blank: the default comes back
  EXPECT_EQ(parsed->PreviousFolder, "C:\\Antiga\\");

  // In order, these lack the closing bar, use a lower-case name, use an unknown name, lack the
  // equals sign, and carry line breaks that would inject a new section.
  for (const std::vector<std::string>& malformed :
       std::vector<std::vector<std::string>>{{"URL=http://s"},
                                             {"url=http://s|"},
                                             {"PORTA=80|"},
                                             {"URL|"},
                                             {"URL=http://s\r\n[Outra]\r\nx=1|"}})
    EXPECT_FALSE(ParsePackageSettings(malformed)) << malformed[0];
}

// Each file keeps its encoding, its line ends and every line the package does not change; the
// reader then finds exactly the values the package gave.
TEST(PackageSettings, ChangesOnlyTheirKeysInTheFilesOwnEncoding) {
  const std::string accented = "C:\\Instala\xC3\xA7\xC3\xA3o\\"; // "Instalação" in UTF-8
  // url has no value and so is removed; the other two keys are set, and the accented value checks
  // that every encoding stores the same letters.
  const std::vector<TSettingChange> changes{
      {"url", std::nullopt}, {"Local Exe", accented}, {"Painel", "http://p/"}};
  // Existing keys keep their place and spelling when set, cleared keys are dropped from every
  // [Servidor] section, new keys follow the first section's last key, and a missing section is
  // added at the end, after a line end if the file lacked one.
  struct Case {
    const char* name;
    std::string before, after;
  } cases[] = {
      {"a new file is UTF-16", "",
       Bom16 + Utf16("[Servidor]\r\nLocal Exe=C:\\Instala") + "\xE7\0\xE3\0"s +
           Utf16("o\\\r\nPainel=http://p/\r\n")},
      {"UTF-8 with other sections and LF ends",
       "[Outra]\nurl=fica\n[Servidor]\nURL = http://velho\nlocal exe=x\n\n[Fim]\nk=\xC3\xA9\n",
       "[Outra]\nurl=fica\n[Servidor]\nlocal exe=" + accented +
           "\nPainel=http://p/\n\n[Fim]\nk=\xC3\xA9\n"},
      {"UTF-8 with its mark", "\xEF\xBB\xBF[Servidor]\r\nurl=x\r\n",
       "\xEF\xBB\xBF[Servidor]\r\nLocal Exe=" + accented + "\r\nPainel=http://p/\r\n"},
      {"Western stays Western", "[Servidor]\r\nChecagem=S\xE3o\r\n",
       "[Servidor]\r\nChecagem=S\xE3o\r\nLocal Exe=C:\\Instala\xE7\xE3o\\\r\nPainel=http://p/\r\n"},
      {"UTF-16 keeps other keys", Bom16 + Utf16("[servidor]\r\nurl=x\r\nNome Instalacao=H\r\n"),
       Bom16 + Utf16("[servidor]\r\nNome Instalacao=H\r\nLocal Exe=C:\\Instala") + "\xE7\0\xE3\0"s +
           Utf16("o\\\r\nPainel=http://p/\r\n")},
      {"the section repeated: a key cleared in both, set in the first, which Windows reads",
       "[Servidor]\nurl=a\n[Servidor]\nurl=b\nPainel=velho\n",
       "[Servidor]\nLocal Exe=" + accented + "\nPainel=http://p/\n[Servidor]\nPainel=velho\n"},
      {"no section and no last line end", "[Outra]\nx=1",
       "[Outra]\nx=1\n[Servidor]\nLocal Exe=" + accented + "\nPainel=http://p/\n"},
  };
  for (const Case& c : cases) {
    const std::string after = ApplySettingChanges(c.before, changes);
    EXPECT_EQ(after, c.after) << c.name;
    testing_support::TempDir dir;
    dir.Write("Norvane.ini", after);
    const auto ini = platform::TIniProfile::Load(dir.Folder() + "Norvane.ini");
    EXPECT_EQ(ini.ReadString("Servidor", "url", "<none>"), "<none>") << c.name;
    EXPECT_EQ(ini.ReadString("Servidor", "Local Exe", ""), accented) << c.name;
    EXPECT_EQ(ini.ReadString("Servidor", "Painel", ""), "http://p/") << c.name;
  }
}

// A Western file meets a letter the code page lacks: it becomes UTF-16, nothing is lost.
TEST(PackageSettings, AWesternFileTakesAnyLetterByBecomingUtf16) {
  // The new value holds a letter the single-byte code page lacks, so the whole file, old text
  // included, is rewritten as marked UTF-16, and the old accented byte is followed by a zero byte.
  const std::string after =
      ApplySettingChanges("[Servidor]\r\nChecagem=S\xE3o\r\n", {{"Painel", "\xCE\xA9"}}); // Ω
  EXPECT_EQ(after, Bom16 + Utf16("[Servidor]\r\nChecagem=S") + "\xE3\0"s + Utf16("o\r\nPainel=") +
                       "\xA9\x03"s + Utf16("\r\n"));
}

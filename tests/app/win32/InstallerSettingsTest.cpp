#include "InstallerSettings.h"

#include "TempDir.h"
#include "WideText.h"

#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <fstream>

namespace {
std::string Setting(const testing_support::TempDir& dir, const wchar_t* key) {
  wchar_t value[256] = {};
  const std::wstring ini = (dir / "Norvane.ini").wstring();
  GetPrivateProfileStringW(L"Servidor", key, L"<none>", value, 256, ini.c_str());
  return platform::Narrow(value);
}

struct TAllowed {
  DWORD Mask = 0;
  BYTE Flags = 0;
};

// What `acl` allows `who`, summed over its entries.
TAllowed AllowedTo(PACL acl, PSID who) {
  TAllowed allowed;
  for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (GetAce(acl, i, reinterpret_cast<void**>(&ace)) &&
        ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
        EqualSid(reinterpret_cast<PSID>(&ace->SidStart), who)) {
      allowed.Mask |= ace->Mask;
      allowed.Flags |= ace->Header.AceFlags;
    }
  }
  return allowed;
}

// ... the built-in group `rid`.
TAllowed AllowedTo(PACL acl, DWORD rid) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID group = nullptr;
  AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, rid, 0, 0, 0, 0, 0, 0, &group);
  const TAllowed allowed = AllowedTo(acl, group);
  FreeSid(group);
  return allowed;
}

// ... the account or group whose SID `text` spells.
TAllowed AllowedTo(PACL acl, const std::string& text) {
  PSID sid = nullptr;
  if (!ConvertStringSidToSidA(text.c_str(), &sid))
    return {};
  const TAllowed allowed = AllowedTo(acl, sid);
  LocalFree(sid);
  return allowed;
}
} // namespace

namespace {
constexpr wchar_t RecordKey[] = L"Software\\Norvane\\Tests\\InstallerSettings";

// The package's calls as they reach the launcher, beside a file noted where a test's own key is.
struct TPackage {
  TPackage() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, RecordKey); }
  ~TPackage() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, RecordKey); }
  int Run(const testing_support::TempDir& dir, std::vector<std::string> arguments) const {
    return RunInstallerCommand(arguments, (dir / "norvane.exe").string(), RecordKey).value_or(-1);
  }
};

std::string Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

// An upgrade's launcher marks the settings kept before the older package's removal runs, which
// then leaves them (Wine's installer does not tell that removal it is part of an upgrade); a
// property given blank clears its key; the file the package created goes at the last removal.
TEST(InstallerSettings, AnUpgradeKeepsTheSettingsAndAnUninstallTakesThem) {
  const TPackage package;
  testing_support::TempDir dir;
  EXPECT_EQ(package.Run(dir, {"--write-ini", "URL=http://servidor:8780 |",
                              "LOCALEXE=C:\\Central\\|", "PUBLICKEY=|", "PREVIOUS=|"}),
            0);
  EXPECT_EQ(Setting(dir, L"url"), "http://servidor:8780");
  EXPECT_EQ(Setting(dir, L"Local Exe"), "C:\\Central\\");
  WritePrivateProfileStringW(L"Servidor", L"Painel", L"http://painel/",
                             (dir / "Norvane.ini").wstring().c_str());

  EXPECT_EQ(package.Run(dir, {"--keep-ini"}), 0);
  EXPECT_EQ(package.Run(dir, {"--remove-ini"}),
            0); // the older package's removal, within the upgrade
  EXPECT_EQ(Setting(dir, L"Painel"), "http://painel/");
  EXPECT_EQ(package.Run(dir, {"--write-ini", "URL=|", "PUBLICKEY=|"}), 0); // given nothing
  EXPECT_EQ(Setting(dir, L"url"), "http://servidor:8780");
  EXPECT_EQ(package.Run(dir, {"--write-ini", "URL= |", "PUBLICKEY=MFkwEw== |"}), 0);
  EXPECT_EQ(Setting(dir, L"url"), "<none>"); // given blank: the shared folder is the source
  EXPECT_EQ(Setting(dir, L"Chave Publica"), "MFkwEw==");
  EXPECT_EQ(Setting(dir, L"Painel"), "http://painel/");

  EXPECT_EQ(package.Run(dir, {"--remove-ini"}), 0); // a later uninstall
  EXPECT_FALSE(std::filesystem::exists(dir / "Norvane.ini"));
  EXPECT_FALSE(std::filesystem::exists(dir / "Norvane.ini.keep"));
  for (const std::vector<std::string>& malformed :
       std::vector<std::vector<std::string>>{{"--keep-ini", "x"},
                                             {"--grant-users", "x"},
                                             {"--remove-ini", "x"},
                                             {"--write-ini", "URL=http://s"},
                                             {"--write-ini", "PORTA=80|"}})
    EXPECT_EQ(package.Run(dir, malformed), 64) << malformed[1];
  EXPECT_FALSE(std::filesystem::exists(dir / "Norvane.ini"));
}

// IT's own Norvane.ini, there before the package: its encoding and other sections stay, and
// removing the package leaves it.
TEST(InstallerSettings, ANorvaneIniThePackageDidNotCreateStays) {
  const TPackage package;
  testing_support::TempDir dir;
  const std::string own = "[Servidor]\r\nLocal Exe=\\\\velho\\\r\n[Relat\xC3\xB3rios]\r\nk=1\r\n";
  dir.Write("Norvane.ini", own);
  EXPECT_EQ(package.Run(dir, {"--write-ini", "LOCALEXE=\\\\servidor\\Instala\xC3\xA7\xC3\xA3o\\|"}),
            0);
  const std::string changed = Bytes(dir / "Norvane.ini");
  EXPECT_EQ(changed, "[Servidor]\r\nLocal Exe=\\\\servidor\\Instala\xC3\xA7\xC3\xA3o\\\r\n"
                     "[Relat\xC3\xB3rios]\r\nk=1\r\n");
  EXPECT_EQ(package.Run(dir, {"--remove-ini"}), 0);
  EXPECT_EQ(Bytes(dir / "Norvane.ini"), changed);
}

// The package runs as SYSTEM in a folder clerks may write: a Norvane.ini linked to a file only
// administrators read is not copied into one every clerk reads, nor is that file changed.
TEST(InstallerSettings, ANorvaneIniLinkedElsewhereIsNeitherReadNorWritten) {
  const TPackage package;
  testing_support::TempDir dir, elsewhere;
  elsewhere.Write("secret.txt", "[Servidor]\r\nsenha=1234\r\n");
  ASSERT_TRUE(CreateHardLinkW((dir / "Norvane.ini").wstring().c_str(),
                              (elsewhere / "secret.txt").wstring().c_str(), nullptr));
  EXPECT_EQ(package.Run(dir, {"--write-ini", "URL=http://s:8780|"}), 1);
  EXPECT_EQ(Bytes(elsewhere / "secret.txt"), "[Servidor]\r\nsenha=1234\r\n");
  EXPECT_EQ(Bytes(dir / "Norvane.ini"), "[Servidor]\r\nsenha=1234\r\n"); // the link, untouched
  EXPECT_FALSE(std::filesystem::exists(dir / "Norvane.ini.new"));
}

// Upgraded into another folder: the package's own file moves there, IT's is copied and stays.
TEST(InstallerSettings, AnUpgradeIntoAnotherFolderBringsTheSettings) {
  const TPackage package;
  for (const bool packages : {true, false}) {
    testing_support::TempDir before, after;
    if (packages)
      EXPECT_EQ(package.Run(before, {"--write-ini", "URL=http://s:8780|"}), 0);
    else
      before.Write("Norvane.ini", "[Servidor]\r\nurl=http://s:8780\r\n");
    const std::string previous = "PREVIOUS=" + before.Folder() + "|";
    EXPECT_EQ(package.Run(after, {"--write-ini", "PAINEL=http://p/|", previous}), 0);
    EXPECT_EQ(Setting(after, L"url"), "http://s:8780") << packages;
    EXPECT_EQ(Setting(after, L"Painel"), "http://p/") << packages;
    EXPECT_EQ(std::filesystem::exists(before / "Norvane.ini"), !packages);
    EXPECT_EQ(package.Run(after, {"--remove-ini"}), 0);
    EXPECT_FALSE(std::filesystem::exists(after / "Norvane.ini")) << packages;
  }
}

// Wine keeps no access lists on its files: the lists are checked as built.
TEST(InstallerSettings, TheFolderIsTheUsersToModifyAndTheLauncherTheAdministrators) {
  PACL folder = InstallationFolderAcl(nullptr);
  ASSERT_TRUE(folder);
  const TAllowed users = AllowedTo(folder, DOMAIN_ALIAS_RID_USERS);
  const DWORD modify = FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | FILE_READ_DATA | FILE_EXECUTE;
  EXPECT_EQ(users.Mask & modify, modify);
  EXPECT_EQ(users.Flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
            OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
  LocalFree(folder);

  PACL launcher = LauncherAcl();
  ASSERT_TRUE(launcher);
  const TAllowed clerks = AllowedTo(launcher, DOMAIN_ALIAS_RID_USERS);
  EXPECT_EQ(clerks.Mask & (FILE_READ_DATA | FILE_EXECUTE), DWORD(FILE_READ_DATA | FILE_EXECUTE));
  EXPECT_EQ(clerks.Mask & (FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC), 0u);
  EXPECT_NE(AllowedTo(launcher, DOMAIN_ALIAS_RID_ADMINS).Mask & GENERIC_ALL, 0u);
  LocalFree(launcher);
}

// Windows's own service SIDs, as `sc showsid` names them.
TEST(InstallerSettings, AServicesSidIsTheHashOfItsName) {
  EXPECT_EQ(ServiceSid("TrustedInstaller"),
            "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464");
  EXPECT_EQ(ServiceSid("trustedinstaller"), ServiceSid("TrustedInstaller"));
}

TEST(InstallerSettings, UnderTheServiceOnlyTheServiceWritesTheFolder) {
  const std::string service = ServiceSid(UpdateServiceName);
  PACL folder = ServiceFolderAcl(service);
  ASSERT_TRUE(folder);
  const DWORD inherited = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  const DWORD writes = FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER;
  const TAllowed clerks = AllowedTo(folder, DOMAIN_ALIAS_RID_USERS);
  EXPECT_EQ(clerks.Mask & (FILE_READ_DATA | FILE_EXECUTE), DWORD(FILE_READ_DATA | FILE_EXECUTE));
  EXPECT_EQ(clerks.Mask & writes, 0u);
  EXPECT_EQ(clerks.Flags & inherited, inherited);
  const TAllowed updater = AllowedTo(folder, service);
  EXPECT_EQ(updater.Mask & (FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE),
            DWORD(FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE));
  // Without the right to delete the folder's children it cannot replace the programs there.
  EXPECT_EQ(updater.Mask & (FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER), 0u);
  EXPECT_EQ(updater.Flags & inherited, inherited);
  EXPECT_EQ(AllowedTo(folder, "S-1-3-4").Mask, DWORD(READ_CONTROL)); // owners gain nothing
  EXPECT_NE(AllowedTo(folder, DOMAIN_ALIAS_RID_ADMINS).Mask & GENERIC_ALL, 0u);
  PACL launcher = LauncherAcl();
  EXPECT_EQ(AllowedTo(launcher, service).Mask, 0u);
  LocalFree(launcher);
  LocalFree(folder);
}

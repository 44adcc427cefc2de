#include "InstallerSettings.h"

#include "TempDir.h"
#include "WideText.h"

#include <gtest/gtest.h>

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

// What `acl` allows the built-in group `rid`, summed over its entries.
TAllowed AllowedTo(PACL acl, DWORD rid) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID group = nullptr;
  AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, rid, 0, 0, 0, 0, 0, 0, &group);
  TAllowed allowed;
  for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (GetAce(acl, i, reinterpret_cast<void**>(&ace)) &&
        ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
        EqualSid(reinterpret_cast<PSID>(&ace->SidStart), group)) {
      allowed.Mask |= ace->Mask;
      allowed.Flags |= ace->Header.AceFlags;
    }
  }
  FreeSid(group);
  return allowed;
}
} // namespace

// An upgrade's launcher marks the settings kept before the older package's removal runs, which
// then leaves them (Wine's installer does not tell that removal it is part of an upgrade).
TEST(InstallerSettings, AnUpgradeKeepsTheSettingsAndAnUninstallTakesThem) {
  testing_support::TempDir dir;
  const std::string program = (dir / "norvane.exe").string();
  const auto run = [&](std::vector<std::string> arguments) {
    return RunInstallerCommand(arguments, program).value_or(-1);
  };
  EXPECT_EQ(run({"--write-ini", "http://servidor:8780 ", "C:\\Central\\ "}), 0);
  EXPECT_EQ(Setting(dir, L"url"), "http://servidor:8780");
  EXPECT_EQ(Setting(dir, L"Local Exe"), "C:\\Central\\");
  WritePrivateProfileStringW(L"Servidor", L"Painel", L"http://painel/",
                             (dir / "Norvane.ini").wstring().c_str());

  EXPECT_EQ(run({"--keep-ini"}), 0);
  EXPECT_EQ(run({"--remove-ini"}), 0); // the older package's removal, within the upgrade
  EXPECT_EQ(Setting(dir, L"Painel"), "http://painel/");
  EXPECT_EQ(run({"--write-ini", " ", " ", " "}), 0); // the newer package, given nothing
  EXPECT_EQ(Setting(dir, L"url"), "http://servidor:8780");
  EXPECT_EQ(Setting(dir, L"Painel"), "http://painel/");
  EXPECT_EQ(run({"--write-ini", " ", " ", "MFkwEw== "}), 0); // a key, the rest kept
  EXPECT_EQ(Setting(dir, L"Chave Publica"), "MFkwEw==");
  EXPECT_EQ(Setting(dir, L"url"), "http://servidor:8780");

  EXPECT_EQ(run({"--remove-ini"}), 0); // a later uninstall
  EXPECT_FALSE(std::filesystem::exists(dir / "Norvane.ini"));
  EXPECT_FALSE(std::filesystem::exists(dir / "Norvane.ini.keep"));
  EXPECT_EQ(run({"--keep-ini", "x"}), 64);
  EXPECT_EQ(run({"--grant-users", "x"}), 64);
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

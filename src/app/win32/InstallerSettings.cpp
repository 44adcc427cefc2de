#include "InstallerSettings.h"

#include "Configuration.h"
#include "OwnedHandle.h"
#include "PackageSettings.h"
#include "Paths.h"
#include "WideText.h"

#include <aclapi.h>
#include <vector>

namespace {

// Beyond this a Norvane.ini is no settings file, and the package leaves it alone.
constexpr std::size_t MaxSettingsBytes = 4 * 1024 * 1024;
constexpr wchar_t RecordValue[] = L"Settings";

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  wchar_t fullA[MAX_PATH * 4], fullB[MAX_PATH * 4];
  return GetFullPathNameW(a.c_str(), DWORD(std::size(fullA)), fullA, nullptr) &&
         GetFullPathNameW(b.c_str(), DWORD(std::size(fullB)), fullB, nullptr) &&
         CompareStringOrdinal(fullA, -1, fullB, -1, TRUE) == CSTR_EQUAL;
}

// Which Norvane.ini the package created (so that removal takes that one and no other), kept
// where only administrators write.
std::wstring CreatedSettings(const wchar_t* recordKey) {
  wchar_t value[MAX_PATH * 4] = {};
  DWORD size = sizeof value;
  return RegGetValueW(HKEY_LOCAL_MACHINE, recordKey, RecordValue, RRF_RT_REG_SZ, nullptr, value,
                      &size) == ERROR_SUCCESS
             ? value
             : L"";
}

bool RecordCreated(const wchar_t* recordKey, const std::wstring& path) {
  return RegSetKeyValueW(HKEY_LOCAL_MACHINE, recordKey, RecordValue, REG_SZ, path.c_str(),
                         DWORD((path.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// The package runs as SYSTEM in a folder clerks may write: a Norvane.ini that is a link (to a
// file only administrators may read, say) is not read into a file everyone reads.
std::optional<std::string> ReadSettings(const std::wstring& path) {
  const platform::TKernelHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                 nullptr, OPEN_EXISTING,
                                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file || !GetFileInformationByHandle(file.Get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || info.nNumberOfLinks != 1 ||
      info.nFileSizeHigh != 0 || info.nFileSizeLow > MaxSettingsBytes)
    return std::nullopt;
  std::string bytes(info.nFileSizeLow, '\0');
  DWORD read = 0;
  if (!bytes.empty() && (!ReadFile(file.Get(), bytes.data(), DWORD(bytes.size()), &read, nullptr) ||
                         read != bytes.size()))
    return std::nullopt;
  return bytes;
}

// A whole new file or none: the launcher may read it while the package runs. The work file is
// made new, never opened through a link a clerk left in its place.
bool ReplaceSettings(const std::wstring& path, const std::string& bytes) {
  const std::wstring work = path + L".new";
  DeleteFileW(work.c_str());
  {
    const platform::TKernelHandle file(CreateFileW(work.c_str(), GENERIC_WRITE, 0, nullptr,
                                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!file || !WriteFile(file.Get(), bytes.data(), DWORD(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !FlushFileBuffers(file.Get())) {
      DeleteFileW(work.c_str());
      return false;
    }
  }
  if (MoveFileExW(work.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  DeleteFileW(work.c_str());
  return false;
}

struct TSid {
  PSID Sid = nullptr;
  TSid(DWORD first, DWORD second) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    AllocateAndInitializeSid(&nt, second ? 2 : 1, first, second, 0, 0, 0, 0, 0, 0, &Sid);
  }
  ~TSid() {
    if (Sid)
      FreeSid(Sid);
  }
  TSid(const TSid&) = delete;
  TSid& operator=(const TSid&) = delete;
};

EXPLICIT_ACCESSW Grant(const TSid& who, DWORD rights, DWORD inheritance) {
  EXPLICIT_ACCESSW access{};
  access.grfAccessPermissions = rights;
  access.grfAccessMode = GRANT_ACCESS;
  access.grfInheritance = inheritance;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_GROUP;
  access.Trustee.ptstrName = static_cast<LPWSTR>(who.Sid);
  return access;
}

PACL BuildAcl(std::vector<EXPLICIT_ACCESSW> entries, PACL existing) {
  PACL acl = nullptr;
  return SetEntriesInAclW(ULONG(entries.size()), entries.data(), existing, &acl) == ERROR_SUCCESS
             ? acl
             : nullptr;
}

// Sets `acl` on `path`; a protected list no longer takes what the folder above hands down.
bool SetAcl(const std::wstring& path, PACL acl, bool isProtected) {
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION | (isProtected ? PROTECTED_DACL_SECURITY_INFORMATION : 0);
  const bool ok =
      acl && SetNamedSecurityInfoW(const_cast<LPWSTR>(path.c_str()), SE_FILE_OBJECT, what, nullptr,
                                   nullptr, acl, nullptr) == ERROR_SUCCESS;
  LocalFree(acl);
  return ok;
}

bool GrantUsers(const std::string& programPath) {
  const std::wstring folder = platform::WidePath(platform::ExtractFilePath(programPath));
  PACL existing = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &existing, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  const bool ok = SetAcl(folder, InstallationFolderAcl(existing), false);
  LocalFree(descriptor);
  return ok && SetAcl(platform::WidePath(programPath), LauncherAcl(), true);
}

} // namespace

// The launcher writes modules, shared files and Relatorio beside itself for whichever clerk is
// logged on, so the folder is the Users group's to modify. The launcher itself, which starts
// for every account at log-on, stays the administrators' alone.
PACL InstallationFolderAcl(PACL existing) {
  const TSid users(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS);
  if (!users.Sid)
    return nullptr;
  const DWORD modify = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
  return BuildAcl({Grant(users, modify, SUB_CONTAINERS_AND_OBJECTS_INHERIT)}, existing);
}

PACL LauncherAcl() {
  const TSid users(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS);
  const TSid administrators(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS);
  const TSid system(SECURITY_LOCAL_SYSTEM_RID, 0);
  if (!users.Sid || !administrators.Sid || !system.Sid)
    return nullptr;
  return BuildAcl({Grant(administrators, GENERIC_ALL, NO_INHERITANCE),
                   Grant(system, GENERIC_ALL, NO_INHERITANCE),
                   Grant(users, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, NO_INHERITANCE)},
                  nullptr);
}

namespace {
// An upgrade into another folder brings the settings along: the older package's own file moves,
// one IT put there is copied and stays.
bool BringSettingsAlong(const std::wstring& path, const std::string& previousFolder,
                        const wchar_t* recordKey) {
  if (previousFolder.empty())
    return true;
  const std::wstring previous = platform::WidePath(
      platform::IncludeTrailingBackslash(previousFolder) + ConfigurationFileName);
  DeleteFileW((previous + L".keep").c_str()); // the mark the upgrade left there is spent
  if (SamePath(previous, path) || Exists(path) || !Exists(previous))
    return true;
  const bool packages = SamePath(CreatedSettings(recordKey), previous);
  const auto settings = ReadSettings(previous);
  if (!settings || !ReplaceSettings(path, *settings) || !RecordCreated(recordKey, path))
    return false;
  if (packages)
    DeleteFileW(previous.c_str());
  return true;
}

int WriteSettings(const TPackageSettings& settings, const std::wstring& path,
                  const wchar_t* recordKey) {
  DeleteFileW((path + L".keep").c_str()); // the upgrade is through; a later removal decides
  if (!BringSettingsAlong(path, settings.PreviousFolder, recordKey))
    return 1;
  if (settings.Changes.empty())
    return 0; // nothing given: a Norvane.ini already there stays as it is
  const bool existed = Exists(path);
  const auto before = existed ? ReadSettings(path) : std::string();
  if (!before || !ReplaceSettings(path, ApplySettingChanges(*before, settings.Changes)))
    return 1;
  return existed || RecordCreated(recordKey, path) ? 0 : 1;
}

int RemoveSettings(const std::wstring& path, const wchar_t* recordKey) {
  if (DeleteFileW((path + L".keep").c_str()))
    return 0; // the upgrade that marked it installs the next launcher beside it
  if (!SamePath(CreatedSettings(recordKey), path))
    return 0; // IT's own file, there before the package: it stays
  if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
    return 1;
  RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, recordKey, RecordValue);
  return 0;
}
} // namespace

std::optional<int> RunInstallerCommand(const std::vector<std::string>& arguments,
                                       const std::string& programPath, const wchar_t* recordKey) {
  if (arguments.empty())
    return std::nullopt;
  const std::wstring path =
      platform::WidePath(platform::ExtractFilePath(programPath) + ConfigurationFileName);
  const std::string& command = arguments[0];
  const bool alone = arguments.size() == 1;
  if (command == "--keep-ini") {
    if (!alone)
      return 64;
    if (!Exists(path))
      return 0;
    return platform::TKernelHandle(CreateFileW((path + L".keep").c_str(), GENERIC_WRITE, 0, nullptr,
                                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))
               ? 0
               : 1;
  }
  if (command == "--remove-ini")
    return alone ? RemoveSettings(path, recordKey) : 64;
  if (command == "--grant-users")
    return alone ? (GrantUsers(programPath) ? 0 : 1) : 64;
  if (command != "--write-ini")
    return std::nullopt;
  // An installer's call never starts the window.
  const auto settings =
      ParsePackageSettings(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
  return settings ? WriteSettings(*settings, path, recordKey) : 64;
}

#include "InstallerSettings.h"

#include "Configuration.h"
#include "OwnedHandle.h"
#include "PackageSettings.h"
#include "Paths.h"
#include "WideText.h"

#include <aclapi.h>
#include <bcrypt.h>
#include <sddl.h>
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
  bool Local = false; // made by ConvertStringSidToSidW, which wants LocalFree
  TSid(DWORD first, DWORD second) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    AllocateAndInitializeSid(&nt, second ? 2 : 1, first, second, 0, 0, 0, 0, 0, 0, &Sid);
  }
  explicit TSid(const std::string& text) : Local(true) {
    ConvertStringSidToSidW(platform::Widen(text).c_str(), &Sid);
  }
  ~TSid() {
    if (Sid && Local)
      LocalFree(Sid);
    else if (Sid)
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

// Starts the service and waits until it runs: a service that cannot start fails the package.
// Wine's service manager does not see a service the installer created until its next start (as
// after a restart): there, one it does not know is left to start with the system.
bool StartUpdateService() {
  const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager)
    return false;
  const SC_HANDLE service = OpenServiceW(manager, platform::Widen(UpdateServiceName).c_str(),
                                         SERVICE_START | SERVICE_QUERY_STATUS);
  const DWORD openError = service ? NO_ERROR : GetLastError();
  bool running = false;
  if (service &&
      (StartServiceW(service, 0, nullptr) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING)) {
    for (int tries = 0; tries < 300 && !running; ++tries) {
      SERVICE_STATUS status{};
      if (!QueryServiceStatus(service, &status) || status.dwCurrentState == SERVICE_STOPPED)
        break;
      running = status.dwCurrentState == SERVICE_RUNNING;
      if (!running)
        Sleep(100);
    }
  }
  if (service)
    CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return running || openError == ERROR_SERVICE_DOES_NOT_EXIST;
}

// Only the update service writes the installation: the folder hands its SID modify rights down
// to what it fetches, and nothing to Users but reading and running (the package tells the
// service manager to put that SID in the service's token). The programs and Norvane.ini stay the
// administrators' alone; without the right to delete the folder's children (modify has none)
// the service cannot replace them either.
bool SecureForService(const std::string& programPath) {
  const std::string writer = ServiceSid(UpdateServiceName);
  if (writer.empty())
    return false;
  const std::string folder = platform::ExtractFilePath(programPath);
  const std::wstring settings = platform::WidePath(folder + ConfigurationFileName);
  if (!Exists(settings) && !ReplaceSettings(settings, ""))
    return false;
  // The launcher wants the report folder at start, and a clerk can no longer make it.
  const std::wstring reports = platform::WidePath(folder + ReportFolderName);
  if (!CreateDirectoryW(reports.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return false;
  if (!SetAcl(platform::WidePath(folder), ServiceFolderAcl(writer), true))
    return false;
  for (const std::string& own : {programPath, folder + UpdateServiceProgram})
    if (Exists(platform::WidePath(own)) && !SetAcl(platform::WidePath(own), LauncherAcl(), true))
      return false;
  return SetAcl(settings, LauncherAcl(), true) && StartUpdateService();
}

} // namespace

std::string ServiceSid(const std::string& serviceName) {
  std::wstring upper = platform::Widen(serviceName);
  CharUpperBuffW(upper.data(), DWORD(upper.size()));
  unsigned char digest[20] = {};
  BCRYPT_ALG_HANDLE sha1 = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  const bool hashed = BCryptOpenAlgorithmProvider(&sha1, BCRYPT_SHA1_ALGORITHM, nullptr, 0) == 0 &&
                      BCryptCreateHash(sha1, &hash, nullptr, 0, nullptr, 0, 0) == 0 &&
                      BCryptHashData(hash, reinterpret_cast<PUCHAR>(upper.data()),
                                     ULONG(upper.size() * sizeof(wchar_t)), 0) == 0 &&
                      BCryptFinishHash(hash, digest, sizeof digest, 0) == 0;
  if (hash)
    BCryptDestroyHash(hash);
  if (sha1)
    BCryptCloseAlgorithmProvider(sha1, 0);
  if (!hashed)
    return {};
  std::string sid = "S-1-5-80";
  for (int word = 0; word < 5; ++word) {
    const unsigned long value = digest[word * 4] | (digest[word * 4 + 1] << 8) |
                                (digest[word * 4 + 2] << 16) |
                                (static_cast<unsigned long>(digest[word * 4 + 3]) << 24);
    sid += "-" + std::to_string(value);
  }
  return sid;
}

PACL ServiceFolderAcl(const std::string& serviceSid) {
  const TSid users(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS);
  const TSid administrators(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS);
  const TSid system(SECURITY_LOCAL_SYSTEM_RID, 0);
  const TSid service(serviceSid);
  // A clerk's files from the per-user form are still that clerk's: owning them must not give
  // back the right to change their lists.
  const TSid ownerRights("S-1-3-4");
  if (!users.Sid || !administrators.Sid || !system.Sid || !service.Sid || !ownerRights.Sid)
    return nullptr;
  const DWORD modify = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
  return BuildAcl(
      {Grant(administrators, GENERIC_ALL, SUB_CONTAINERS_AND_OBJECTS_INHERIT),
       Grant(system, GENERIC_ALL, SUB_CONTAINERS_AND_OBJECTS_INHERIT),
       Grant(users, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, SUB_CONTAINERS_AND_OBJECTS_INHERIT),
       Grant(service, modify, SUB_CONTAINERS_AND_OBJECTS_INHERIT),
       Grant(ownerRights, READ_CONTROL, SUB_CONTAINERS_AND_OBJECTS_INHERIT)},
      nullptr);
}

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
  if (command == "--secure-for-service")
    return alone ? (SecureForService(programPath) ? 0 : 1) : 64;
  if (command != "--write-ini")
    return std::nullopt;
  // An installer's call never starts the window.
  const auto settings =
      ParsePackageSettings(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
  return settings ? WriteSettings(*settings, path, recordKey) : 64;
}

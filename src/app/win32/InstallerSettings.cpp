#include "InstallerSettings.h"

#include "Configuration.h"
#include "OwnedHandle.h"
#include "Paths.h"
#include "WideText.h"

#include <aclapi.h>
#include <vector>

namespace {
constexpr wchar_t Section[] = L"Servidor";

// A new file starts as UTF-16 so the system's writer keeps every letter of a path.
bool CreateUnicodeFile(const std::wstring& path) {
  const platform::TKernelHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file)
    return GetLastError() == ERROR_FILE_EXISTS;
  const unsigned char mark[2] = {0xFF, 0xFE};
  DWORD written = 0;
  return WriteFile(file.Get(), mark, sizeof mark, &written, nullptr) && written == sizeof mark;
}

// The package puts a blank before each closing quote, so that a folder's trailing backslash
// does not escape the quote; the blanks go here.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string()
                                    : text.substr(first, text.find_last_not_of(' ') - first + 1);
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

bool WriteValue(const std::wstring& path, const wchar_t* key, const std::string& value) {
  return value.empty() ||
         WritePrivateProfileStringW(Section, key, platform::Widen(value).c_str(), path.c_str());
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

std::optional<int> RunInstallerCommand(const std::vector<std::string>& arguments,
                                       const std::string& programPath) {
  if (arguments.empty())
    return std::nullopt;
  const std::wstring path =
      platform::WidePath(platform::ExtractFilePath(programPath) + ConfigurationFileName);
  const std::wstring kept = path + L".keep";
  if (arguments[0] == "--keep-ini") {
    if (arguments.size() != 1)
      return 64;
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
      return 0;
    return platform::TKernelHandle(CreateFileW(kept.c_str(), GENERIC_WRITE, 0, nullptr,
                                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))
               ? 0
               : 1;
  }
  if (arguments[0] == "--remove-ini") {
    if (arguments.size() != 1)
      return 64;
    if (DeleteFileW(kept.c_str()))
      return 0; // the upgrade that marked it installs the next launcher beside it
    return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : 1;
  }
  if (arguments[0] == "--grant-users")
    return arguments.size() != 1 ? 64 : GrantUsers(programPath) ? 0 : 1;
  if (arguments[0] != "--write-ini")
    return std::nullopt;
  if (arguments.size() != 3 && arguments.size() != 4)
    return 64;               // an installer's call never starts the window
  DeleteFileW(kept.c_str()); // the upgrade is through; a later removal takes the file
  const std::string url = Trimmed(arguments[1]);
  const std::string localExe = Trimmed(arguments[2]);
  const std::string publicKey = arguments.size() == 4 ? Trimmed(arguments[3]) : "";
  if (url.empty() && localExe.empty() && publicKey.empty())
    return 0; // nothing given: a Norvane.ini already there stays as it is
  const bool ok = CreateUnicodeFile(path) && WriteValue(path, L"url", url) &&
                  WriteValue(path, L"Local Exe", localExe) &&
                  WriteValue(path, L"Chave Publica", publicKey);
  return ok ? 0 : 1;
}

#include "Paths.h"

#include "Errors.h"
#include "OwnedHandle.h"
#include "WideText.h"

#include <algorithm>

namespace platform {

std::string ToNativePath(std::string_view path) {
  std::string native(path);
  std::replace(native.begin(), native.end(), '/', '\\');
  return native;
}

namespace {
DWORD Attributes(std::string_view path) {
  return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(WidePath(path).c_str());
}
} // namespace

bool FileExists(std::string_view path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(std::string_view path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void ForceDirectories(std::string_view path) {
  std::string native = ToNativePath(path);
  while (native.size() > 3 && native.back() == '\\')
    native.pop_back();
  if (native.empty() || DirectoryExists(native))
    return;
  const auto slash = native.find_last_of('\\');
  if (slash != std::string::npos && slash > 0 && native[slash - 1] != ':')
    ForceDirectories(native.substr(0, slash));
  // Another fetch may create the same folder at the same moment.
  if (!CreateDirectoryW(Widen(native).c_str(), nullptr)) {
    const DWORD error = GetLastError();
    if (!(error == ERROR_ALREADY_EXISTS && DirectoryExists(native)))
      RaiseLastOSError(int(error));
  }
}

bool CreateDir(std::string_view path) {
  return CreateDirectoryW(WidePath(path).c_str(), nullptr) != 0;
}

bool SetCurrentFolder(std::string_view path) {
  return SetCurrentDirectoryW(WidePath(path).c_str()) != 0;
}

// Folders under the profile are the account's own already; a junction does not count.
bool EnsurePrivateFolder(std::string_view path) {
  const std::wstring wide = WidePath(path);
  CreateDirectoryW(wide.c_str(), nullptr);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::string CurrentExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (n == 0)
      return {};
    if (n < buffer.size())
      return Narrow(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::uint64_t> FreeDiskBytes(std::string_view path) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(WidePath(path).c_str(), &available, nullptr, nullptr))
    return std::nullopt;
  return std::uint64_t(available.QuadPart);
}

// A folder link cannot be replaced in one step here (MoveFileEx replaces no folder, and a
// link that is gone for a moment would fail the workstations meanwhile): the file server runs
// on Linux, where the link is repointed.
void RepointLink(std::string_view link, std::string_view) {
  throw EError(std::string(link) + ": a release is published on the file server's own machine "
                                   "(norvane-sign there), not from Windows");
}

std::optional<std::string> ResolvedPath(std::string_view path) {
  // Opened for nothing but its name; a folder needs backup semantics to be opened at all.
  const TKernelHandle file(
      CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file)
    return std::nullopt;
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(file.Get(), name.data(), DWORD(name.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0)
      return std::nullopt;
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(length + 1);
  }
  // "\\?\C:\..." and "\\?\UNC\server\share\..." as the other calls spell them.
  if (name.starts_with(L"\\\\?\\UNC\\"))
    name = L"\\\\" + name.substr(8);
  else if (name.starts_with(L"\\\\?\\"))
    name = name.substr(4);
  return Narrow(name);
}

} // namespace platform

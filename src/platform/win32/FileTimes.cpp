/*
 * Reads and sets a file's last-write time, converting between FILETIME, TInstant and the local
 * TDateTime age.
 */
#include "FileTimes.h"

#include "OwnedHandle.h"
#include "WideText.h"

namespace platform {

TDateTime GetFileAge(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // An empty path, a missing file or a folder all give MissingAge.
  if (path.empty() || !GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return MissingAge;
  return LocalAgeFromInstant(InstantFromFileTime(data.ftLastWriteTime));
}

std::optional<TInstant> GetFileWritten(TFileHandle file) {
  FILETIME written{};
  if (!GetFileTime(reinterpret_cast<HANDLE>(file), nullptr, nullptr, &written))
    return std::nullopt;
  return InstantFromFileTime(written);
}

bool SetFileAge(TFileHandle file, TDateTime age) {
  const auto instant = InstantFromLocalAge(age);
  // A local age that maps to no instant leaves the file untouched and returns false.
  if (!instant)
    return false;
  const FILETIME written = FileTimeFromInstant(*instant);
  // The null creation and access arguments leave those two times unchanged.
  return SetFileTime(reinterpret_cast<HANDLE>(file), nullptr, nullptr, &written) != 0;
}

bool SetFileAge(std::string_view path, TDateTime age) {
  // Write-attribute access is enough for setting times; backup semantics lets folders be opened
  // too.
  const TKernelHandle file(CreateFileW(WidePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                       nullptr));
  return file && SetFileAge(reinterpret_cast<TFileHandle>(file.Get()), age);
}

} // namespace platform

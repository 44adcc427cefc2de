/*
 * Debug output: text goes to an attached debugger, or is appended to a log file that refuses links
 * and is moved aside to one ".old" copy once it grows past 8 MiB.
 */
#include "Errors.h"
#include "SystemDebugOutput.h"

#include "WideText.h"

namespace platform {

void SendToDebugger(std::string_view text) {
  OutputDebugStringW(Widen(text).c_str());
}

std::FILE* OpenDebugLog(const std::string& path) {
  const std::wstring wide = WidePath(path);
  WIN32_FILE_ATTRIBUTE_DATA existing{};
  if (GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &existing)) {
    if (existing.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
      throw EError(path + ": a link, not a log");
    // 8u << 20 is 8,388,608 bytes; a nonzero high word means 4 GiB or more. If the move fails, the
    // file is appended to as it stands.
    if (existing.nFileSizeHigh != 0 || existing.nFileSizeLow > (8u << 20))
      MoveFileExW(wide.c_str(), (wide + L".old").c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  std::FILE* file = _wfopen(wide.c_str(), L"ab");
  if (!file)
    throw EOSError(int(GetLastError()), path + ": " + SystemErrorMessage(int(GetLastError())));
  return file;
}

} // namespace platform

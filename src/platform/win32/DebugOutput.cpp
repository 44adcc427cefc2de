#include "DebugOutput.h"
#include "Errors.h"
#include "SystemDebugOutput.h"

#include "WideText.h"

#include <cstdio>

namespace platform {

void SendToDebugger(std::string_view text) {
  OutputDebugStringW(Widen(text).c_str());
}

void AppendDebugOutputTo(const std::string& path) {
  const std::wstring wide = WidePath(path);
  WIN32_FILE_ATTRIBUTE_DATA existing{};
  if (GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &existing) &&
      (existing.nFileSizeHigh != 0 || existing.nFileSizeLow > (8u << 20)))
    MoveFileExW(wide.c_str(), (wide + L".old").c_str(), MOVEFILE_REPLACE_EXISTING);
  // The folder is IT's and the service's; a link left in the file's place is refused.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    throw EError(path + ": a link, not a log");
  if (!_wfreopen(wide.c_str(), L"ab", stderr))
    throw EOSError(int(GetLastError()), path + ": " + SystemErrorMessage(int(GetLastError())));
  setvbuf(stderr, nullptr, _IONBF, 0);
}

} // namespace platform

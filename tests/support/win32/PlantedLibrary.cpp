// A library planted beside a program under the name of a system one: when loaded it appends its
// own path to the file NORVANE_PLANTED_MARK names.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH)
    return TRUE;
  wchar_t mark[1024], self[1024];
  if (!GetEnvironmentVariableW(L"NORVANE_PLANTED_MARK", mark, 1024) ||
      !GetModuleFileNameW(instance, self, 1024))
    return TRUE;
  HANDLE file = CreateFileW(mark, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return TRUE;
  char line[2048];
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, self, -1, line, sizeof line - 1, nullptr, nullptr);
  if (length > 0) {
    line[length - 1] = '\n';
    DWORD written = 0;
    WriteFile(file, line, DWORD(length), &written, nullptr);
  }
  CloseHandle(file);
  return TRUE;
}

// What a user or IT sees on a workstation that X and Linux cannot show: Wine draws child windows
// into their parent, Windows' own "not responding" is a question only Windows answers, and
// resources are read through Windows' calls.
//   workstation_probe version FILE  "MAJOR.MINOR.BUILD.REVISION icon manifest" of a program
//   workstation_probe panel        "shown" or "hidden": the "Aguarde Atualizando" panel
//   workstation_probe responding   "yes" if the menu's thread takes a message within a second
//   workstation_probe error        the text of the launcher's error box
//   workstation_probe ok           presses the error box's OK
//   workstation_probe close        asks the launcher to close, as taskkill and installers do
//   workstation_probe endsession   ends the session for it, as the Restart Manager does
// The other commands exit 1 when there is no launcher window (or no error box, for error and ok).
#include <windows.h>

#include <cstdio>
#include <string>

namespace {
std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

HWND Launcher() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND window, LPARAM into) -> BOOL {
        if (ClassOf(window).rfind(L"NorvaneMenu.", 0) != 0)
          return TRUE;
        *reinterpret_cast<HWND*>(into) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The message box the launcher owns: a dialog of the system's class.
HWND ErrorBox(HWND launcher) {
  struct Search {
    HWND Owner, Found;
  } search{launcher, nullptr};
  EnumWindows(
      [](HWND window, LPARAM into) -> BOOL {
        auto* s = reinterpret_cast<Search*>(into);
        if (ClassOf(window) != L"#32770" || GetWindow(window, GW_OWNER) != s->Owner ||
            !IsWindowVisible(window))
          return TRUE;
        s->Found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

void Print(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(size > 0 ? size - 1 : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), size, nullptr, nullptr);
  std::printf("%s\n", bytes.c_str());
}
} // namespace

std::wstring Wide(const char* text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(size > 0 ? size - 1 : 0, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size);
  return wide;
}

int Version(const std::wstring& file) {
  DWORD ignored = 0;
  std::string data(GetFileVersionInfoSizeW(file.c_str(), &ignored), '\0');
  VS_FIXEDFILEINFO* info = nullptr;
  UINT size = 0;
  if (data.empty() || !GetFileVersionInfoW(file.c_str(), 0, DWORD(data.size()), data.data()) ||
      !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &size))
    return 1;
  std::printf("%lu.%lu.%lu.%lu", info->dwFileVersionMS >> 16, info->dwFileVersionMS & 0xFFFF,
              info->dwFileVersionLS >> 16, info->dwFileVersionLS & 0xFFFF);
  HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module && FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14))) // RT_GROUP_ICON
    std::printf(" icon");
  if (module && FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) // RT_MANIFEST
    std::printf(" manifest");
  std::printf("\n");
  return 0;
}

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "version" && argc == 3)
    return Version(Wide(argv[2]));
  HWND launcher = Launcher();
  if (!launcher)
    return 1;
  if (what == "panel") {
    HWND panel = FindWindowExW(launcher, nullptr, L"NorvaneWaitPanel", nullptr);
    Print(panel && IsWindowVisible(panel) ? L"shown" : L"hidden");
    return 0;
  }
  if (what == "responding") {
    DWORD_PTR result = 0;
    const bool answered =
        SendMessageTimeoutW(launcher, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) != 0;
    Print(answered ? L"yes" : L"no");
    return 0;
  }
  if (what == "close") {
    PostMessageW(launcher, WM_CLOSE, 0, 0);
    return 0;
  }
  if (what == "endsession") {
    DWORD_PTR agreed = 0;
    SendMessageTimeoutW(launcher, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_ABORTIFHUNG,
                        5000, &agreed);
    Print(agreed ? L"agreed" : L"refused");
    SendMessageTimeoutW(launcher, WM_ENDSESSION, agreed != 0, ENDSESSION_CLOSEAPP, SMTO_ABORTIFHUNG,
                        5000, nullptr);
    return 0;
  }
  HWND box = ErrorBox(launcher);
  if (!box)
    return 1;
  if (what == "error") {
    // The box's text is its one static control with text in it.
    std::wstring text;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t buffer[4096] = {};
      if (ClassOf(child) == L"Static" && GetWindowTextW(child, buffer, 4096) > 0)
        text = buffer;
    }
    Print(text);
    return 0;
  }
  if (what == "ok") {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return 0;
  }
  return 2;
}

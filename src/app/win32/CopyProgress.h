#pragma once
#include <functional>
#include <string>
#include <windows.h>

// The support tool's copy window: its title over a bar, no names. It follows the copy
// on a timer and shows itself half a second after it was opened, so small files copy unseen.
namespace copy_progress {

// `permille` (0 to 1000) is asked on the window's timer.
HWND Open(HWND owner, const std::wstring& title, std::function<int()> permille);
void Close(HWND window);

} // namespace copy_progress

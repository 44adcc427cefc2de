#pragma once
#include <windows.h>

// The task bar button's progress (ITaskbarList3): the same bar the waiting panel shows, seen
// while the menu is behind another window. Asked for on the window's own thread; a system
// without it (or a button not yet made) shows nothing, and nothing fails.
class TTaskbarProgress {
public:
  TTaskbarProgress() = default;
  ~TTaskbarProgress();
  TTaskbarProgress(const TTaskbarProgress&) = delete;
  TTaskbarProgress& operator=(const TTaskbarProgress&) = delete;

  void Show(HWND window, int permille);
  void Clear(HWND window);

private:
  struct ITaskbarList3* List();
  struct ITaskbarList3* FList = nullptr;
  bool FTried = false;
  bool FComStarted = false;
};

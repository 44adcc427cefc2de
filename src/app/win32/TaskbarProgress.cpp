/*
 * Gets the taskbar list interface once, on first use, and drives a window's taskbar progress bar
 * through it. Show and Clear do nothing when the interface cannot be had. The destructor releases
 * the interface and balances the COM start.
 */
#include "TaskbarProgress.h"

#include <shobjidl.h>

TTaskbarProgress::~TTaskbarProgress() {
  if (FList)
    FList->Release();
  if (FComStarted)
    CoUninitialize();
}

ITaskbarList3* TTaskbarProgress::List() {
  if (FTried)
    return FList;
  // Set before the attempt, so a failed creation is not tried again on each later call.
  FTried = true;
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Only a successful initialise is balanced by CoUninitialize in the destructor.
  FComStarted = SUCCEEDED(com);
  ITaskbarList3* list = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_ITaskbarList3, reinterpret_cast<void**>(&list)))) {
    if (SUCCEEDED(list->HrInit()))
      FList = list;
    else
      list->Release();
  }
  return FList;
}

void TTaskbarProgress::Show(HWND window, int permille) {
  if (ITaskbarList3* list = List()) {
    list->SetProgressState(window, TBPF_NORMAL);
    // The value is out of 1000, so a permille of 250 fills a quarter of the bar.
    list->SetProgressValue(window, ULONGLONG(permille), 1000);
  }
}

void TTaskbarProgress::Clear(HWND window) {
  if (ITaskbarList3* list = List())
    list->SetProgressState(window, TBPF_NOPROGRESS);
}

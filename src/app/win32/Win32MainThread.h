#pragma once
#include "Event.h"
#include "Lock.h"
#include "MainThread.h"

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <windows.h>

// Hands a call to the thread that made this object through a message-only window and blocks
// until it has run there, so a completion may open a modal dialog before the waiting thread
// goes on (a modal loop dispatches the message too). Once closed it takes no more calls, and
// those still waiting are released unrun: no thread waits for a loop that has ended.
class TWin32MainThread final : public platform::IMainThread {
public:
  TWin32MainThread();
  ~TWin32MainThread() override;
  TWin32MainThread(const TWin32MainThread&) = delete;
  TWin32MainThread& operator=(const TWin32MainThread&) = delete;

  void Synchronize(const std::function<void()>& call) override;
  // After the message loop: no call runs any more.
  void Close();

private:
  struct TRequest {
    const std::function<void()>* Call;
    std::exception_ptr Error;
    platform::TEvent Done;
  };
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Run(std::uint64_t id);

  HWND FWindow = nullptr;
  platform::TLock FLock;
  std::map<std::uint64_t, std::shared_ptr<TRequest>> FPending; // by the id their message carries
  std::uint64_t FNextId = 0;
  bool FClosed = false;
};

#pragma once
#include "MainThread.h"

#include <atomic>

// Hands a call to the Qt application's thread and blocks until it has run there, so a
// completion may open a modal dialog before the waiting thread goes on. Once closed it takes no
// more calls, and those still waiting are released unrun: no thread waits for a loop that has
// ended.
class TQtMainThread final : public platform::IMainThread {
public:
  void Synchronize(const std::function<void()>& call) override;
  // After the event loop, on the application's thread: no call runs any more.
  void Close();

private:
  std::atomic<bool> FClosed{false};
};

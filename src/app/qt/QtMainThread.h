#pragma once
#include "MainThread.h"

#include <QObject>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

// Hands a call to the Qt application's thread and blocks until it has run there, so a
// completion may open a modal dialog before the waiting thread goes on. Once closed it takes no
// more calls, and those still waiting are released unrun: no thread waits for a loop that has
// ended. The calls pass through a queue of our own: Qt only wakes the application's thread, so
// every hand-over is one a thread checker sees.
class TQtMainThread final : public QObject, public platform::IMainThread {
  Q_OBJECT

public:
  void Synchronize(const std::function<void()>& call) override;
  // After the event loop, on the application's thread: no call runs any more.
  void Close();

private:
  struct TRequest {
    const std::function<void()>* Call;
    std::exception_ptr Error;
    bool Ran = false, Done = false;
  };
  Q_INVOKABLE void Drain();

  std::mutex FLock;
  std::condition_variable FDone;
  std::deque<std::shared_ptr<TRequest>> FPending;
  bool FClosed = false;
};

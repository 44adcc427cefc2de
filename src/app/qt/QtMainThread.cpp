/*
 * Runs calls on the Qt application's thread for other threads. Synchronize queues a request, posts
 * a queued Drain, and blocks on the condition variable until the request is marked Done. Drain
 * runs queued calls one at a time with the lock released, so a call may open a nested event loop.
 * Close marks every queued request Done but not Ran, which wakes its waiter with an exception.
 */
#include "QtMainThread.h"

#include <stdexcept>

namespace {
// The same message is used for a call refused because the queue is closed and for one released
// unrun by Close.
constexpr const char* Refused = "the main thread takes no more calls";
}

void TQtMainThread::Synchronize(const std::function<void()>& call) {
  auto request = std::make_shared<TRequest>();
  // A pointer to the caller's function is enough because Synchronize does not return until the
  // request is Done.
  request->Call = &call;
  {
    std::lock_guard guard(FLock);
    if (FClosed)
      throw std::runtime_error(Refused);
    FPending.push_back(request);
  }
  // Each request posts its own Drain. A Drain that finds the queue already emptied by an earlier
  // one, or by a nested loop, just returns.
  QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
  std::unique_lock guard(FLock);
  FDone.wait(guard, [&] { return request->Done; });
  // Done without Ran means Close released the request before it could run.
  if (!request->Ran)
    throw std::runtime_error(Refused);
  if (request->Error)
    std::rethrow_exception(request->Error);
}

void TQtMainThread::Drain() {
  for (;;) {
    std::shared_ptr<TRequest> request;
    {
      std::lock_guard guard(FLock);
      // After Close, no queued call runs, even if a Drain event is still delivered.
      if (FClosed || FPending.empty())
        return;
      // Only one request is taken per turn, and the lock is released before the call. A modal loop
      // opened inside the call can then run a further Drain for the requests behind it.
      request = std::move(FPending.front());
      FPending.pop_front();
    }
    try {
      (*request->Call)(); // may open a modal dialog, whose loop drains the calls after it
    } catch (...) {
      request->Error = std::current_exception();
    }
    std::lock_guard guard(FLock);
    request->Ran = request->Done = true;
    FDone.notify_all();
  }
}

void TQtMainThread::Close() {
  std::lock_guard guard(FLock);
  FClosed = true;
  // The shared pointers keep each request alive for its waiting thread after the queue is cleared.
  for (const auto& request : FPending)
    request->Done = true;
  FPending.clear();
  FDone.notify_all();
}

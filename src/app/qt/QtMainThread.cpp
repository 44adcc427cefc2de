#include "QtMainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <stdexcept>

namespace {
constexpr const char* Refused = "the main thread takes no more calls";
}

void TQtMainThread::Synchronize(const std::function<void()>& call) {
  if (FClosed)
    throw std::runtime_error(Refused);
  std::exception_ptr error;
  bool ran = false;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [&] {
        if (FClosed)
          return;
        ran = true;
        try {
          call();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (!ran)
    throw std::runtime_error(Refused);
  if (error)
    std::rethrow_exception(error);
}

void TQtMainThread::Close() {
  FClosed = true;
  // The calls queued already are delivered now, and return at once without running.
  QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}

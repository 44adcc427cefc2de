/*
 * Runs calls on the creating thread. Synchronize stores a request under a fresh id in a locked
 * map, posts that id to a message-only window and blocks on the request's event. Procedure hands
 * the id to Run on the window's thread, which removes the request, runs the call, keeps any
 * exception and signals the event. Close empties the map under the same lock and fails every
 * waiter, so each request is finished by Run or by Close, never both.
 */
#include "Win32MainThread.h"

#include "WindowClass.h"

#include <mutex>
#include <stdexcept>

namespace {
constexpr wchar_t ClassName[] = L"NorvaneMainThread";
constexpr UINT RunCall = WM_APP + 1;
constexpr char Refused[] = "The main thread takes no more calls";
} // namespace

TWin32MainThread::TWin32MainThread() {
  RegisterWindowClass({.Name = ClassName, .Procedure = Procedure});
  FWindow = CreateWindowExW(0, ClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  if (FWindow)
    SetWindowLongPtrW(FWindow, GWLP_USERDATA, LONG_PTR(this));
}

TWin32MainThread::~TWin32MainThread() {
  Close();
  if (FWindow)
    DestroyWindow(FWindow);
}

LRESULT CALLBACK TWin32MainThread::Procedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
  auto* self = reinterpret_cast<TWin32MainThread*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message != RunCall || !self)
    return DefWindowProcW(window, message, wParam, lParam);
  self->Run(std::uint64_t(wParam));
  return 0;
}

void TWin32MainThread::Run(std::uint64_t id) {
  std::shared_ptr<TRequest> request;
  {
    std::lock_guard guard(FLock);
    const auto found = FPending.find(id);
    if (found == FPending.end())
      return; // released by Close
    request = std::move(found->second);
    FPending.erase(found);
  }
  try {
    (*request->Call)();
  } catch (...) {
    request->Error = std::current_exception();
  }
  request->Done.Set();
}

void TWin32MainThread::Synchronize(const std::function<void()>& call) {
  const auto request = std::make_shared<TRequest>();
  // Only the address is kept; the caller's function lives long enough because Synchronize blocks
  // until Done is set.
  request->Call = &call;
  std::uint64_t id = 0;
  {
    std::lock_guard guard(FLock);
    if (FClosed || !FWindow)
      throw std::runtime_error(Refused);
    id = FNextId++;
    FPending.emplace(id, request);
  }
  // On a failed post the request is withdrawn before throwing, so no entry stays behind for a
  // waiter that has already left.
  if (!PostMessageW(FWindow, RunCall, WPARAM(id), 0)) {
    std::lock_guard guard(FLock);
    FPending.erase(id);
    throw std::runtime_error(Refused);
  }
  request->Done.Wait();
  if (request->Error)
    std::rethrow_exception(request->Error);
}

void TWin32MainThread::Close() {
  std::map<std::uint64_t, std::shared_ptr<TRequest>> released;
  {
    std::lock_guard guard(FLock);
    FClosed = true;
    // Swapped out under the lock and signalled outside it; a RunCall message that arrives later
    // finds no entry and returns.
    released.swap(FPending);
  }
  for (auto& [id, request] : released) {
    request->Error = std::make_exception_ptr(std::runtime_error(Refused));
    request->Done.Set();
  }
}

/*
 * Builds TLock and TCondition on std::mutex and std::condition_variable, which are
 * placement-constructed into each object's FNative byte storage and destroyed explicitly. Their
 * lock, unlock and try_lock let std::unique_lock<TLock> drive a TLock. TCondition waits directly
 * on the TLock's native mutex.
 */
#include "Lock.h"

#include <condition_variable>
#include <new>

namespace platform {

namespace {
std::mutex& Native(unsigned char* storage) {
  // std::launder is needed because the object was created by placement new inside a byte array.
  return *std::launder(reinterpret_cast<std::mutex*>(storage));
}
std::condition_variable& NativeCondition(unsigned char* storage) {
  return *std::launder(reinterpret_cast<std::condition_variable*>(storage));
}
static_assert(sizeof(std::mutex) <= 64 && sizeof(std::condition_variable) <= 64);
} // namespace

TLock::TLock() {
  new (FNative) std::mutex;
}
TLock::~TLock() {
  Native(FNative).~mutex();
}
void TLock::lock() {
  Native(FNative).lock();
}
void TLock::unlock() {
  Native(FNative).unlock();
}
bool TLock::try_lock() {
  return Native(FNative).try_lock();
}

TCondition::TCondition() {
  new (FNative) std::condition_variable;
}
TCondition::~TCondition() {
  NativeCondition(FNative).~condition_variable();
}
void TCondition::notify_one() {
  NativeCondition(FNative).notify_one();
}
void TCondition::notify_all() {
  NativeCondition(FNative).notify_all();
}

void TCondition::wait(std::unique_lock<TLock>& guard) {
  // The caller's guard already holds the mutex, so adopt_lock wraps it without locking it again.
  std::unique_lock native(Native(guard.mutex()->FNative), std::adopt_lock);
  NativeCondition(FNative).wait(native);
  // release leaves the mutex locked, so ownership returns to the caller's guard exactly as it was
  // before the wait.
  native.release();
}

void TCondition::WaitAtMost(std::unique_lock<TLock>& guard, std::chrono::milliseconds timeout) {
  std::unique_lock native(Native(guard.mutex()->FNative), std::adopt_lock);
  // Returns on timeout, on notification or spuriously, without saying which; callers recheck their
  // condition.
  NativeCondition(FNative).wait_for(native, timeout);
  native.release();
}

} // namespace platform

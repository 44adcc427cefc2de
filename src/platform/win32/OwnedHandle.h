#pragma once
#include <windows.h>

#include <utility>

namespace platform {

// An owner of one of the system's handles: it is released on every path out of its scope,
// an exception's too.
template <class TKind> class TOwned {
public:
  using THandle = typename TKind::THandle;

  TOwned() = default;
  explicit TOwned(THandle handle) : FHandle(handle) {}
  ~TOwned() { Reset(); }
  TOwned(TOwned&& other) noexcept : FHandle(other.Release()) {}
  TOwned& operator=(TOwned&& other) noexcept {
    if (this != &other)
      Reset(other.Release());
    return *this;
  }
  TOwned(const TOwned&) = delete;
  TOwned& operator=(const TOwned&) = delete;

  THandle Get() const { return FHandle; }
  explicit operator bool() const { return TKind::Valid(FHandle); }
  THandle Release() { return std::exchange(FHandle, TKind::None()); }
  void Reset(THandle handle = TKind::None()) {
    if (TKind::Valid(FHandle))
      TKind::Close(FHandle);
    FHandle = handle;
  }

private:
  THandle FHandle = TKind::None();
};

// Kernel objects: files, events, processes. Their functions fail with either null or
// INVALID_HANDLE_VALUE, by function: both are none.
struct TKernelHandleKind {
  using THandle = HANDLE;
  static HANDLE None() { return INVALID_HANDLE_VALUE; }
  static bool Valid(HANDLE handle) { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
  static void Close(HANDLE handle) { CloseHandle(handle); }
};

// A folder search of FindFirstFileExW.
struct TFindHandleKind {
  using THandle = HANDLE;
  static HANDLE None() { return INVALID_HANDLE_VALUE; }
  static bool Valid(HANDLE handle) { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
  static void Close(HANDLE handle) { FindClose(handle); }
};

using TKernelHandle = TOwned<TKernelHandleKind>;
using TFindHandle = TOwned<TFindHandleKind>;

} // namespace platform

#pragma once
#include <string>

namespace platform {

// A shared library loaded when first needed (LoadLibrary on Windows, dlopen here), so that a
// program pays for a large library and its dependencies only on the paths that use it.
class TSharedLibrary {
public:
  // Raises with the loader's message when the library cannot be loaded.
  explicit TSharedLibrary(const std::string& name);
  ~TSharedLibrary();
  TSharedLibrary(const TSharedLibrary&) = delete;
  TSharedLibrary& operator=(const TSharedLibrary&) = delete;

  // Raises when the library has no such symbol.
  void* Symbol(const char* name) const;

private:
  void* FHandle = nullptr;
};

// From now on the system's libraries come from the system folder only (System32 on Windows),
// never from the program's folder or the current one, where another account may have put a
// library of the same name. First thing in main; nothing to do here, where libraries are found
// by the loader's own paths.
void RestrictLibrarySearch();

} // namespace platform

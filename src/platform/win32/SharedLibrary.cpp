/*
 * Loads a library from the system folder only and looks up its exports. Each failure becomes an
 * EError rather than a null result, and the library is freed with the object.
 */
#include "SharedLibrary.h"

#include "Errors.h"
#include "WideText.h"

namespace platform {

TSharedLibrary::TSharedLibrary(const std::string& name) {
  FHandle = LoadLibraryExW(Widen(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!FHandle)
    throw EError(SystemErrorMessage(int(GetLastError())));
}

TSharedLibrary::~TSharedLibrary() {
  FreeLibrary(static_cast<HMODULE>(FHandle));
}

void* TSharedLibrary::Symbol(const char* name) const {
  auto* symbol = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(FHandle), name));
  if (!symbol)
    throw EError(std::string("Missing symbol ") + name);
  return symbol;
}

void RestrictLibrarySearch() {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

} // namespace platform

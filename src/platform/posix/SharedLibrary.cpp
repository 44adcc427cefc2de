/*
 * Loads a library with dlopen, closes it on destruction and looks up symbols; both failures throw
 * EError.
 */
#include "SharedLibrary.h"

#include "Errors.h"

#include <dlfcn.h>

namespace platform {

TSharedLibrary::TSharedLibrary(const std::string& name) {
  // RTLD_LOCAL keeps this library's symbols from resolving libraries loaded later.
  FHandle = dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!FHandle) {
    const char* error = dlerror(); // NOLINT(concurrency-mt-unsafe): glibc keeps it per thread
    throw EError(error ? error : "Cannot load " + name);
  }
}

TSharedLibrary::~TSharedLibrary() {
  dlclose(FHandle);
}

void* TSharedLibrary::Symbol(const char* name) const {
  void* symbol = dlsym(FHandle, name);
  // A symbol whose value is null is reported as missing.
  if (!symbol)
    throw EError(std::string("Missing symbol ") + name);
  return symbol;
}

void RestrictLibrarySearch() {}

} // namespace platform

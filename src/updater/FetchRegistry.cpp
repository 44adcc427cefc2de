#include "FetchRegistry.h"

// Fetches still running when the program ends release their claims after the exit handlers
// have run: the registry is never destroyed.
TFetchRegistry& TFetchRegistry::Instance() {
  static TFetchRegistry* const registry = new TFetchRegistry;
  return *registry;
}

TFetchRegistry::TClaim::TClaim(TFetchRegistry& registry, std::string path)
    : FRegistry(registry), FPath(std::move(path)) {
  std::unique_lock guard(FRegistry.FLock);
  FRegistry.FReleased.wait(guard, [this] { return FRegistry.FBusy.insert(FPath).second; });
}

TFetchRegistry::TClaim::~TClaim() {
  {
    std::lock_guard guard(FRegistry.FLock);
    FRegistry.FBusy.erase(FPath);
  }
  FRegistry.FReleased.notify_all();
}

// Feeds arbitrary request targets to the file server's target decoding, name normalisation and
// safe-path resolution over a small tree with links that lead inside and out. Nothing it
// resolves may lie outside the tree; normal spellings must be normal.
#include "RequestTarget.h"
#include "SafePath.h"
#include "Wildcard.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

fs::path Base;

const TRootFolder& Tree() {
  static const TRootFolder* const root = [] {
    char folder[] = "/tmp/norvane-fuzz-XXXXXX";
    const fs::path base = Base = mkdtemp(folder);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(Base, ignored);
    });
    fs::create_directories(base / "root/Relatorio/sub");
    fs::create_directories(base / "outside");
    for (const char* file : {"root/central.ini", "root/Relatorio/Ficha.rav", "outside/secret"})
      std::fclose(std::fopen((base / file).c_str(), "w"));
    fs::create_directory_symlink("../outside", base / "root/out");
    fs::create_directory_symlink("..", base / "root/Relatorio/up");
    fs::create_symlink(base / "outside/secret", base / "root/abs");
    fs::create_symlink("loop", base / "root/loop");
    return new TRootFolder((base / "root").string());
  }();
  return *root;
}

void Check(bool condition) {
  if (!condition)
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TTarget target(text);
  for (const char* name : {"folder", "file", "mask"}) {
    const std::string value = target.Param(name);
    const std::string normal = NormalRelative(value);
    Check(NormalRelative(normal) == normal);
    const TResolved resolved = Tree().Resolve(value, TWant::Any);
    if (resolved.Check == TPathCheck::Found) {
      // Below the root, link-free: no "..", not absolute, never through the link that leads out.
      const std::string path = "/" + resolved.Relative + "/";
      Check(resolved.Relative.empty() ||
            (path.find("/../") == std::string::npos && resolved.Relative.front() != '/'));
      Check(path.rfind("/out/", 0) != 0 && path.rfind("/abs/", 0) != 0);
    }
    const std::string mask = NormalMask(value);
    Check(NormalMask(mask) == mask);
    Check(MatchesMask("Ficha.rav", value) == MatchesMask("Ficha.rav", mask));
  }
  (void)UrlPath(text);
  return 0;
}

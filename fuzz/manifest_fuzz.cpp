// Bytes as a central manifest, read before its signature is checked: the streaming reader takes
// the same text whatever pieces it comes in, and what it takes the JSON reader reads alike. The
// trusted-keys and instant readers alongside. Crashes, hangs, sanitizer reports and any
// disagreement are bugs.
#include "SignedManifest.h"
#include "TextCase.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {
bool Same(const TManifestFile& a, const TManifestFile& b) {
  return a.Name == b.Name && a.Size == b.Size && a.Sha256 == b.Sha256 && a.WrittenMs == b.WrittenMs;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TManifestReader whole;
  whole.Feed(text);
  const bool taken = whole.Finish();
  // In two pieces cut anywhere, keeping one name only: the same verdict and digest.
  const std::size_t cut = size ? data[0] % (size + 1) : 0;
  TManifestReader pieces(std::unordered_set<std::string>{"A.EXE"});
  pieces.Feed(text.substr(0, cut));
  pieces.Feed(text.substr(cut));
  const auto digest = platform::Sha256Of(text);
  if (pieces.Finish() != taken || pieces.Digest() != digest || whole.Digest() != digest)
    std::abort();
  if (taken) {
    const TManifest& read = whole.Manifest();
    TManifest json;
    try {
      json = TManifest::ParseJson(text);
    } catch (const platform::EError&) {
      std::abort(); // the tool's layout is JSON too
    }
    if (json.Serial() != read.Serial() || json.Expires() != read.Expires() ||
        json.Installation() != read.Installation() || json.Files().size() != read.Files().size())
      std::abort();
    for (std::size_t i = 0; i < read.Files().size(); ++i) {
      const TManifestFile& file = read.Files()[i];
      const TManifestFile* found = read.Find(file.Name);
      if (!Same(file, json.Files()[i]) || (found && !Same(*found, file)))
        std::abort();
    }
    for (const TManifestFile& kept : pieces.Manifest().Files())
      if (platform::AnsiUpperCase(kept.Name) != "A.EXE")
        std::abort();
  } else {
    try {
      TManifest::Parse(text);
    } catch (const platform::EError&) {
    }
  }
  try {
    ParseTrustedKeys(text);
  } catch (const platform::EError&) {
  }
  if (const auto seconds = ParseUtcInstant(text))
    if (ParseUtcInstant(FormatUtcInstant(*seconds)) != seconds)
      std::abort();
  if (const auto milliseconds = ParseUtcInstantMs(text))
    if (ParseUtcInstantMs(FormatUtcInstantMs(*milliseconds)) != milliseconds)
      std::abort();
  return 0;
}

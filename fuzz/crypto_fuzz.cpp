// Bytes as the key and signature forms a workstation and norvane-sign read: base64, DER public
// keys, PEM private keys and DER signatures. Whatever is taken is taken in its one strict form:
// a signature read back writes the very bytes it was read from, base64 decodes to what encodes
// it. Crashes, sanitizer reports and a form taken loosely are bugs.
#include "Crypto.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {
void ReadAsKeyAndSignature(std::string_view bytes) {
  if (const auto key = platform::P256PublicKeyOf(bytes))
    (void)platform::VerifyP256(*key, "a manifest", bytes);
  (void)platform::P256PrivateKeyOf(bytes);
  if (const auto raw = platform::RawSignatureOf(bytes))
    if (platform::DerSignatureOf(*raw) != bytes)
      std::abort(); // DER has one form: another was taken
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ReadAsKeyAndSignature(text);
  if (const auto decoded = platform::DecodeBase64(text)) {
    if (platform::DecodeBase64(platform::EncodeBase64(*decoded)) != decoded)
      std::abort();
    ReadAsKeyAndSignature(*decoded);
  }
  return 0;
}

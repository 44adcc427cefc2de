/*
 * Loads libcrypto on first use, binds the functions it needs into one table, and builds three
 * services on it: SHA-256 hashing, verifying ECDSA P-256 signatures in DER form, and signing with
 * a raw 32-byte secret. Every call goes through the table returned by Lib(), including the
 * deleters that free keys and contexts. Keys arrive as fixed-size coordinates or secrets and are
 * wrapped into DER with the constant prefixes before the library parses them. TSha256 needs Update
 * any number of times and then one Final. Hashing and signing errors throw EError with the
 * library's error text, while verification returns false and leaves no error queued.
 */
#include "Crypto.h"

#include "Errors.h"
#include "SharedLibrary.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace platform {

namespace {
// libcrypto is loaded when first needed: a run that verifies nothing (no key configured) does
// not pay for loading and relocating it at every start.
struct TLibCrypto {
  // Each field has the exact type of the libcrypto function of the same name, so the cast in Bind
  // yields a pointer with the header's declared signature.
  decltype(&::ERR_clear_error) ERR_clear_error;
  decltype(&::ERR_error_string_n) ERR_error_string_n;
  decltype(&::ERR_get_error) ERR_get_error;
  decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex;
  decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex;
  decltype(&::EVP_DigestSign) EVP_DigestSign;
  decltype(&::EVP_DigestSignInit) EVP_DigestSignInit;
  decltype(&::EVP_DigestUpdate) EVP_DigestUpdate;
  decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free;
  decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new;
  decltype(&::EVP_PKEY_CTX_new) EVP_PKEY_CTX_new;
  decltype(&::EVP_PKEY_CTX_free) EVP_PKEY_CTX_free;
  decltype(&::EVP_PKEY_CTX_set_signature_md) EVP_PKEY_CTX_set_signature_md;
  decltype(&::EVP_PKEY_free) EVP_PKEY_free;
  decltype(&::EVP_PKEY_verify) EVP_PKEY_verify;
  decltype(&::EVP_PKEY_verify_init) EVP_PKEY_verify_init;
  decltype(&::EVP_sha256) EVP_sha256;
  decltype(&::d2i_PUBKEY) d2i_PUBKEY;
  decltype(&::d2i_PrivateKey) d2i_PrivateKey;
};

// F is deduced from the field, so a name bound to a field of another function's type would be
// called with the wrong signature.
template <class F> void Bind(const TSharedLibrary& library, F& function, const char* name) {
  function = reinterpret_cast<F>(library.Symbol(name));
}

const TLibCrypto& Lib() {
  // Never unloaded, like libcurl, which may share it.
  static const TSharedLibrary* const library = new TSharedLibrary("libcrypto.so.3");
  // A function-local static is built once, even when several threads call Lib() first at the same
  // time, so the table is filled exactly once.
  static const TLibCrypto lib = [] {
    TLibCrypto lib{};
    Bind(*library, lib.ERR_clear_error, "ERR_clear_error");
    Bind(*library, lib.ERR_error_string_n, "ERR_error_string_n");
    Bind(*library, lib.ERR_get_error, "ERR_get_error");
    Bind(*library, lib.EVP_DigestFinal_ex, "EVP_DigestFinal_ex");
    Bind(*library, lib.EVP_DigestInit_ex, "EVP_DigestInit_ex");
    Bind(*library, lib.EVP_DigestSign, "EVP_DigestSign");
    Bind(*library, lib.EVP_DigestSignInit, "EVP_DigestSignInit");
    Bind(*library, lib.EVP_DigestUpdate, "EVP_DigestUpdate");
    Bind(*library, lib.EVP_MD_CTX_free, "EVP_MD_CTX_free");
    Bind(*library, lib.EVP_MD_CTX_new, "EVP_MD_CTX_new");
    Bind(*library, lib.EVP_PKEY_CTX_new, "EVP_PKEY_CTX_new");
    Bind(*library, lib.EVP_PKEY_CTX_free, "EVP_PKEY_CTX_free");
    Bind(*library, lib.EVP_PKEY_CTX_set_signature_md, "EVP_PKEY_CTX_set_signature_md");
    Bind(*library, lib.EVP_PKEY_free, "EVP_PKEY_free");
    Bind(*library, lib.EVP_PKEY_verify, "EVP_PKEY_verify");
    Bind(*library, lib.EVP_PKEY_verify_init, "EVP_PKEY_verify_init");
    Bind(*library, lib.EVP_sha256, "EVP_sha256");
    Bind(*library, lib.d2i_PUBKEY, "d2i_PUBKEY");
    Bind(*library, lib.d2i_PrivateKey, "d2i_PrivateKey");
    return lib;
  }();
  return lib;
}
} // namespace

namespace {
// ERR_get_error takes the oldest queued error; clearing the rest afterwards keeps stale errors out
// of the next report. The text is cut to fit the 256-byte buffer.
[[noreturn]] void RaiseLibraryError(const char* what) {
  char text[256] = {};
  Lib().ERR_error_string_n(Lib().ERR_get_error(), text, sizeof text);
  Lib().ERR_clear_error();
  throw EError(std::string(what) + ": " + text);
}

// Keys and digest contexts are freed through the bound functions, like every other call into the
// library.
struct TKeyFree {
  void operator()(EVP_PKEY* key) const { Lib().EVP_PKEY_free(key); }
};
struct TContextFree {
  void operator()(EVP_MD_CTX* context) const { Lib().EVP_MD_CTX_free(context); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;
using TContext = std::unique_ptr<EVP_MD_CTX, TContextFree>;

// A 27-byte header put before the point: PublicKeyOf appends X then Y, 32 bytes each.
constexpr std::uint8_t SpkiPrefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                       0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                       0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};
// Sec1Prefix, the 32-byte secret and Sec1Curve, in that order, make the private key DER that
// SignP256 parses.
constexpr std::uint8_t Sec1Prefix[] = {0x30, 0x31, 0x02, 0x01, 0x01, 0x04, 0x20};
constexpr std::uint8_t Sec1Curve[] = {0xa0, 0x0a, 0x06, 0x08, 0x2a, 0x86,
                                      0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};

TKey PublicKeyOf(const TP256PublicKey& key) {
  std::string der(reinterpret_cast<const char*>(SpkiPrefix), sizeof SpkiPrefix);
  der.append(reinterpret_cast<const char*>(key.X.data()), 32);
  der.append(reinterpret_cast<const char*>(key.Y.data()), 32);
  auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  TKey result(Lib().d2i_PUBKEY(nullptr, &bytes, long(der.size())));
  Lib().ERR_clear_error(); // a point off the curve is no key: the caller hears "not verified"
  return result;
}
} // namespace

// One digest context per hasher, held behind FState.
struct TSha256::TState {
  TContext Context{Lib().EVP_MD_CTX_new()};
};

TSha256::TSha256() : FState(std::make_unique<TState>()) {
  if (!FState->Context ||
      Lib().EVP_DigestInit_ex(FState->Context.get(), Lib().EVP_sha256(), nullptr) != 1)
    RaiseLibraryError("SHA-256");
}

TSha256::~TSha256() = default;

void TSha256::Update(std::string_view bytes) {
  if (Lib().EVP_DigestUpdate(FState->Context.get(), bytes.data(), bytes.size()) != 1)
    RaiseLibraryError("SHA-256");
}

// SHA-256 always writes 32 bytes; any other size is treated as failure so a partly filled digest
// is never returned. After Final the context is finished, so hashing more needs a new TSha256.
TSha256Digest TSha256::Final() {
  TSha256Digest digest{};
  unsigned size = 0;
  if (Lib().EVP_DigestFinal_ex(FState->Context.get(), digest.data(), &size) != 1 || size != 32)
    RaiseLibraryError("SHA-256");
  return digest;
}

bool VerifyP256(const TP256PublicKey& key, const TSha256Digest& digest,
                std::string_view derSignature) {
  // Only what every system reads the same: the strict DER form.
  if (!RawSignatureOf(derSignature))
    return false;
  const TKey publicKey = PublicKeyOf(key);
  if (!publicKey)
    return false;
  // EVP_PKEY_verify checks the signature against the digest given, without hashing it again;
  // setting SHA-256 tells it which digest that is.
  const std::unique_ptr<EVP_PKEY_CTX, decltype(TLibCrypto::EVP_PKEY_CTX_free)> context(
      Lib().EVP_PKEY_CTX_new(publicKey.get(), nullptr), Lib().EVP_PKEY_CTX_free);
  const bool valid = context && Lib().EVP_PKEY_verify_init(context.get()) == 1 &&
                     Lib().EVP_PKEY_CTX_set_signature_md(context.get(), Lib().EVP_sha256()) == 1 &&
                     Lib().EVP_PKEY_verify(
                         context.get(), reinterpret_cast<const unsigned char*>(derSignature.data()),
                         derSignature.size(), digest.data(), digest.size()) == 1;
  // Failed checks queue errors; cleared so that a later RaiseLibraryError reports only its own
  // failure.
  Lib().ERR_clear_error();
  return valid;
}

std::string SignP256(const TP256PrivateKey& key, std::string_view message) {
  // The secret alone as SEC 1; the library derives the public point.
  std::string der(reinterpret_cast<const char*>(Sec1Prefix), sizeof Sec1Prefix);
  der.append(reinterpret_cast<const char*>(key.D.data()), 32);
  der.append(reinterpret_cast<const char*>(Sec1Curve), sizeof Sec1Curve);
  auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  const TKey privateKey(Lib().d2i_PrivateKey(EVP_PKEY_EC, nullptr, &bytes, long(der.size())));
  if (!privateKey)
    RaiseLibraryError("the key");
  const TContext context(Lib().EVP_MD_CTX_new());
  std::size_t size = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(message.data());
  // The first EVP_DigestSign, with no output buffer, only reports the largest signature size.
  if (!context ||
      Lib().EVP_DigestSignInit(context.get(), nullptr, Lib().EVP_sha256(), nullptr,
                               privateKey.get()) != 1 ||
      Lib().EVP_DigestSign(context.get(), nullptr, &size, data, message.size()) != 1)
    RaiseLibraryError("signing");
  std::string signature(size, '\0');
  if (Lib().EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                           data, message.size()) != 1)
    RaiseLibraryError("signing");
  // A DER signature can come out shorter than the size first reported, so the string is cut to the
  // length the second call wrote.
  signature.resize(size);
  return signature;
}

} // namespace platform

/*
 * SHA-256 hashing and ECDSA P-256 signing and verifying through Windows CNG. Algorithm providers
 * are opened lazily, once per process, in function statics. Keys are imported on each call from a
 * blob that KeyBlob builds and are destroyed by TKeyHandle. TSha256 wraps one hash object: Update
 * may be called any number of times, then Final. Signatures cross this interface in DER form and
 * are turned to and from CNG's raw 64 bytes by RawSignatureOf and DerSignatureOf. A failing status
 * becomes an EError that carries the status in hex.
 */
#include "Crypto.h"

#include "Errors.h"

#include <windows.h>

#include <algorithm>
#include <bcrypt.h>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {

namespace {
bool Succeeded(NTSTATUS status) {
  // Negative NTSTATUS values are errors; warning and informational values count as success.
  return status >= 0;
}

[[noreturn]] void RaiseStatus(const char* what, NTSTATUS status) {
  char code[16];
  // Eight zero-padded hex digits plus "0x" and the terminator fit the 16 bytes.
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
  throw EError(std::string(what) + ": CNG status " + code);
}

// Providers are opened once and shared: CNG's algorithm handles are safe across threads.
BCRYPT_ALG_HANDLE Provider(LPCWSTR algorithm) {
  BCRYPT_ALG_HANDLE handle = nullptr;
  const NTSTATUS status = BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, 0);
  if (!Succeeded(status))
    RaiseStatus("opening the algorithm", status);
  return handle;
}

BCRYPT_ALG_HANDLE Sha256Provider() {
  // A throwing initialisation leaves the static unset, so the next call tries to open the provider
  // again.
  static const BCRYPT_ALG_HANDLE handle = Provider(BCRYPT_SHA256_ALGORITHM);
  return handle;
}

BCRYPT_ALG_HANDLE EcdsaProvider() {
  static const BCRYPT_ALG_HANDLE handle = Provider(BCRYPT_ECDSA_P256_ALGORITHM);
  return handle;
}

struct TKeyHandle {
  BCRYPT_KEY_HANDLE Handle = nullptr;
  ~TKeyHandle() {
    if (Handle)
      BCryptDestroyKey(Handle);
  }
};

// BCRYPT_ECCKEY_BLOB, then X, Y and (private blobs only) D.
std::vector<UCHAR> KeyBlob(ULONG magic, const TP256PublicKey& point, const std::uint8_t* d) {
  // The header is followed by 32 bytes for each coordinate: 64 for a public blob, 96 with D for a
  // private one.
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + (d ? 96 : 64));
  const BCRYPT_ECCKEY_BLOB header{magic, 32};
  std::memcpy(blob.data(), &header, sizeof header);
  UCHAR* at = blob.data() + sizeof header;
  std::memcpy(at, point.X.data(), 32);
  std::memcpy(at + 32, point.Y.data(), 32);
  if (d)
    std::memcpy(at + 64, d, 32);
  return blob;
}
} // namespace

struct TSha256::TState {
  BCRYPT_HASH_HANDLE Hash = nullptr;
  ~TState() {
    if (Hash)
      BCryptDestroyHash(Hash);
  }
};

TSha256::TSha256() : FState(std::make_unique<TState>()) {
  const NTSTATUS status =
      BCryptCreateHash(Sha256Provider(), &FState->Hash, nullptr, 0, nullptr, 0, 0);
  if (!Succeeded(status))
    RaiseStatus("SHA-256", status);
}

TSha256::~TSha256() = default;

void TSha256::Update(std::string_view bytes) {
  while (!bytes.empty()) {
    // ULONG lengths force chunks of at most 2^30 bytes; 3 GiB of input takes three calls.
    const ULONG step = ULONG(std::min<std::size_t>(bytes.size(), 1u << 30));
    const NTSTATUS status = BCryptHashData(
        FState->Hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), step, 0);
    if (!Succeeded(status))
      RaiseStatus("SHA-256", status);
    bytes.remove_prefix(step);
  }
}

TSha256Digest TSha256::Final() {
  TSha256Digest digest{};
  const NTSTATUS status = BCryptFinishHash(FState->Hash, digest.data(), ULONG(digest.size()), 0);
  if (!Succeeded(status))
    RaiseStatus("SHA-256", status);
  return digest;
}

bool VerifyP256(const TP256PublicKey& key, const TSha256Digest& digest,
                std::string_view derSignature) {
  // Malformed DER counts as not verified and raises nothing.
  const auto raw = RawSignatureOf(derSignature);
  if (!raw)
    return false;
  std::vector<UCHAR> blob = KeyBlob(BCRYPT_ECDSA_PUBLIC_P256_MAGIC, key, nullptr);
  TKeyHandle handle;
  // A point off the curve is no key: not verified.
  if (!Succeeded(BCryptImportKeyPair(EcdsaProvider(), nullptr, BCRYPT_ECCPUBLIC_BLOB,
                                     &handle.Handle, blob.data(), ULONG(blob.size()), 0)))
    return false;
  // Copied because CNG takes non-const buffers.
  TSha256Digest hashed = digest;
  auto signature = *raw;
  return Succeeded(BCryptVerifySignature(handle.Handle, nullptr, hashed.data(),
                                         ULONG(hashed.size()), signature.data(),
                                         ULONG(signature.size()), 0));
}

std::string SignP256(const TP256PrivateKey& key, std::string_view message) {
  // CNG imports a private key only with its public point.
  if (!key.Public)
    throw EError("the key does not carry its public point");
  std::vector<UCHAR> blob = KeyBlob(BCRYPT_ECDSA_PRIVATE_P256_MAGIC, *key.Public, key.D.data());
  TKeyHandle handle;
  NTSTATUS status = BCryptImportKeyPair(EcdsaProvider(), nullptr, BCRYPT_ECCPRIVATE_BLOB,
                                        &handle.Handle, blob.data(), ULONG(blob.size()), 0);
  // The private scalar is wiped from the blob right after import, whether the import succeeded or
  // not, before any raise.
  SecureZeroMemory(blob.data(), blob.size());
  if (!Succeeded(status))
    RaiseStatus("the key", status);
  // The message itself is hashed here, whereas VerifyP256 takes a digest.
  TSha256Digest digest = Sha256Of(message);
  std::array<std::uint8_t, 64> raw{};
  ULONG size = 0;
  status = BCryptSignHash(handle.Handle, nullptr, digest.data(), ULONG(digest.size()), raw.data(),
                          ULONG(raw.size()), &size, 0);
  // Any size other than 64 bytes is treated as a failure even if the status is success; the
  // message then shows a zero status.
  if (!Succeeded(status) || size != raw.size())
    RaiseStatus("signing", status);
  return DerSignatureOf(raw);
}

} // namespace platform

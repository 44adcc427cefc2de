#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// SHA-256 and ECDSA on the NIST P-256 curve with the system's own library: OpenSSL's libcrypto
// here, CNG (bcrypt) on Windows. Keys and signatures in the forms the `openssl` command writes.
namespace platform {

using TSha256Digest = std::array<std::uint8_t, 32>;

// A SHA-256 fed piece by piece, as the bytes pass.
class TSha256 {
public:
  TSha256();
  ~TSha256();
  TSha256(const TSha256&) = delete;
  TSha256& operator=(const TSha256&) = delete;
  void Update(std::string_view bytes);
  // The digest of everything fed; the object is spent after it.
  TSha256Digest Final();

private:
  struct TState;
  std::unique_ptr<TState> FState;
};

TSha256Digest Sha256Of(std::string_view bytes);

// The public point of a P-256 key: the DER SubjectPublicKeyInfo `openssl ec -pubout` writes
// (id-ecPublicKey, prime256v1, an uncompressed point). Nothing for any other key.
struct TP256PublicKey {
  std::array<std::uint8_t, 32> X, Y;
};
std::optional<TP256PublicKey> P256PublicKeyOf(std::string_view subjectPublicKeyInfo);

// The parts of a P-256 private key in PEM: "EC PRIVATE KEY" (SEC 1, as `openssl ecparam
// -genkey` writes it) or "PRIVATE KEY" (PKCS #8). Nothing for any other text or key.
struct TP256PrivateKey {
  std::array<std::uint8_t, 32> D;
  std::optional<TP256PublicKey> Public; // when the key carries it
};
std::optional<TP256PrivateKey> P256PrivateKeyOf(std::string_view pem);

// An ECDSA signature as DER (SEQUENCE of the INTEGERs r and s, as OpenSSL writes it) and as the
// 64 bytes r || s (as CNG takes it). Nothing for text that is no such signature.
std::optional<std::array<std::uint8_t, 64>> RawSignatureOf(std::string_view der);
std::string DerSignatureOf(const std::array<std::uint8_t, 64>& raw);

// True when `derSignature` is an ECDSA P-256 signature of SHA-256(`message`) by `key`; the
// second form takes the digest, for a caller that needs it too.
bool VerifyP256(const TP256PublicKey& key, std::string_view message, std::string_view derSignature);
bool VerifyP256(const TP256PublicKey& key, const TSha256Digest& digest,
                std::string_view derSignature);

// The DER signature of SHA-256(`message`) by `key`; the public point is derived when the key
// lacks it. Raises the library's message when it cannot sign.
std::string SignP256(const TP256PrivateKey& key, std::string_view message);

// Base64 (RFC 4648, padding optional, blanks ignored); nothing for any other character.
std::optional<std::string> DecodeBase64(std::string_view text);
std::string EncodeBase64(std::string_view bytes);

std::string HexOf(const TSha256Digest& digest);

} // namespace platform

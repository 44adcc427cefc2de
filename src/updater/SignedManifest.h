#pragma once
#include "Crypto.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The central installation's signed manifest: what each file of a release is (size and
// SHA-256), with a serial that only grows and an instant after which it is no longer taken.
inline constexpr const char* ManifestFileName = "norvane-manifest.json";
inline constexpr const char* ManifestSignatureName = "norvane-manifest.sig";
// In the local installation: the serial and digest of the newest manifest accepted there.
inline constexpr const char* AcceptedManifestName = "norvane-manifest.accepted";
inline constexpr const char* SNotVerified = "The central installation could not be verified";
inline constexpr const char* SNotInManifest = "not in the signed manifest";
inline constexpr const char* SDoesNotMatchManifest = "does not match the signed manifest";
// Read whole into memory: a hundred thousand files take some 15 MB.
inline constexpr std::size_t MaxManifestBytes = 64u << 20;
inline constexpr std::size_t MaxSignatureBytes = 4096;

struct TManifestFile {
  std::string Name; // relative, with '\'
  std::uint64_t Size = 0;
  platform::TSha256Digest Sha256{};
};

class TManifest {
public:
  // Raises "norvane-manifest.json cannot be read: …" for text that is no manifest.
  static TManifest Parse(std::string_view text);

  // The manifest's exact text: one file a line, in the order given.
  static std::string Write(std::uint64_t serial, std::int64_t expires,
                           const std::vector<TManifestFile>& files);

  std::uint64_t Serial() const { return FSerial; }
  std::int64_t Expires() const { return FExpires; } // seconds since 1970, UTC
  // The file by its relative name, in any letter case; nothing for a name not listed, or listed
  // in two spellings.
  const TManifestFile* Find(std::string_view name) const;
  std::size_t Count() const { return FFiles.size(); }

private:
  std::uint64_t FSerial = 0;
  std::int64_t FExpires = 0;
  std::map<std::string, TManifestFile> FFiles; // by the upper-cased name
  std::vector<std::string> FTwins;
};

// "Chave Publica" of Norvane.ini: base64 DER public keys separated by commas. Raises when one is
// no P-256 public key.
std::vector<platform::TP256PublicKey> ParseTrustedKeys(std::string_view configured);

struct TAcceptedManifest {
  std::uint64_t Serial = 0;
  platform::TSha256Digest Digest{};
};

// Checks the manifest's signature against the keys, its expiry against `now` (seconds since
// 1970) and its serial against the one accepted before; raises the reason it is refused.
TManifest VerifyManifest(std::string_view text, std::string_view signature,
                         const std::vector<platform::TP256PublicKey>& keys, std::int64_t now,
                         const std::optional<TAcceptedManifest>& accepted);

// The newest manifest the installation at `localPath` accepted; nothing when none was (or the
// record cannot be read).
std::optional<TAcceptedManifest> ReadAcceptedManifest(const std::string& localPath);
// Records `accepted` unless a newer one was recorded meanwhile (by another process); durable
// before it returns. Raises the system's error.
void RememberAcceptedManifest(const std::string& localPath, const TAcceptedManifest& accepted);

// "2026-12-11T14:00:00Z" and back; nothing for other text.
std::optional<std::int64_t> ParseUtcInstant(std::string_view text);
std::string FormatUtcInstant(std::int64_t seconds);

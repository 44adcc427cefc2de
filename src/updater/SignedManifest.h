#pragma once
#include "Crypto.h"
#include "DateTime.h"
#include "Errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The central installation's signed manifest: what each file of a release is (size and
// SHA-256), with a serial that only grows and an instant after which it is no longer taken.
inline constexpr const char* ManifestFileName = "norvane-manifest.json";
inline constexpr const char* ManifestSignatureName = "norvane-manifest.sig";
// In the local installation: the serial and digest of the newest manifest accepted there, and a
// copy of its text.
inline constexpr const char* AcceptedManifestName = "norvane-manifest.accepted";
inline constexpr const char* KeptManifestName = "norvane-manifest.kept";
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
  // When it was last written, in milliseconds since 1970 UTC: a central file listed with another
  // age is not the signed one, and is refused before it is fetched.
  std::optional<std::int64_t> WrittenMs{};
};

// True when a listed age (a clock time, of whatever zone the listing speaks) can be the instant
// `writtenMs`: equal but for a whole number of quarter hours within the zones' range.
bool CanBeWrittenAt(platform::TDateTime listed, std::int64_t writtenMs);

class TManifest {
public:
  // Raises "norvane-manifest.json cannot be read: …" for text that is no manifest.
  static TManifest Parse(std::string_view text);
  // Any JSON layout of the same members (a manifest edited by hand): what Parse falls back to
  // when the text is not the tool's layout. Raises as Parse.
  static TManifest ParseJson(std::string_view text);

  // The manifest's exact text: one file a line, in the order given.
  // `installation`: the name of the installation it is for (norvane-sign --name); empty: none.
  static std::string Write(std::uint64_t serial, std::int64_t expires,
                           const std::vector<TManifestFile>& files,
                           std::string_view installation = {});

  std::uint64_t Serial() const { return FSerial; }
  std::int64_t Expires() const { return FExpires; } // seconds since 1970, UTC
  const std::vector<TManifestFile>& Files() const { return FFiles; }
  // The installation it was signed for; nothing when it names none.
  const std::optional<std::string>& Installation() const { return FInstallation; }
  // The file by its relative name, in any letter case; nothing for a name not listed, or listed
  // in two spellings.
  const TManifestFile* Find(std::string_view name) const;

private:
  friend class TManifestReader;
  void Add(TManifestFile file);

  std::uint64_t FSerial = 0;
  std::optional<std::string> FInstallation;
  std::int64_t FExpires = 0;
  std::vector<TManifestFile> FFiles;
  // By the upper-cased name; a name listed in two spellings maps to no file.
  std::unordered_map<std::string, std::size_t> FIndex;
};

// Reads a manifest in the layout Write makes as its bytes arrive, one line at a time, and
// keeps only the files a run may fetch: a large tree's manifest is never held whole, and a run
// that fetches nothing costs one pass over it. Its digest is taken on the way.
class TManifestReader {
public:
  // Keeps the files whose upper-cased names are in `wanted`; every file without it.
  explicit TManifestReader(std::optional<std::unordered_set<std::string>> wanted = std::nullopt);
  void Feed(std::string_view bytes);
  // True when all that was fed is the tool's layout, whole; a manifest laid out otherwise (edited
  // by hand) is for Parse.
  bool Finish();
  TManifest& Manifest() { return FManifest; }
  platform::TSha256Digest Digest() { return FHash.Final(); }

private:
  bool Line(std::string_view line);

  std::optional<std::unordered_set<std::string>> FWanted;
  std::vector<bool> FWantedLengths; // of the wanted ASCII names
  platform::TSha256 FHash;
  TManifest FManifest;
  std::string FPartial;                    // a line begun in one piece and ended in a later one
  std::string FName, FKey, FSha, FWritten; // reused from line to line
  enum class TStep { Open, Serial, Expires, Files, FirstFile, File, Close, Brace, End, Wrong };
  TStep FStep = TStep::Open;
};

// A manifest whose signature is not by a configured key (or not of these bytes).
class ESignatureMismatch : public platform::EError {
public:
  using platform::EError::EError;
};

// "Chave Publica" of Norvane.ini: base64 DER public keys separated by commas. Raises when one is
// no P-256 public key.
std::vector<platform::TP256PublicKey> ParseTrustedKeys(std::string_view configured);

struct TAcceptedManifest {
  std::uint64_t Serial = 0;
  platform::TSha256Digest Digest{};
  // Where a copy of the manifest is kept: when it expires, and the age the central listing gave
  // its file then. A run that lists the same age uses the copy instead of reading it again.
  std::int64_t Expires = 0;
  std::optional<platform::TDateTime> CentralAge{};
};

// Checks the manifest's signature against the keys, its expiry against `now` (seconds since
// 1970), its serial against the one accepted before and, when the workstation is given the name
// of its installation ("Nome Instalacao"), that it was signed for that one: one key signing two
// installations cannot have one swapped for the other. Raises the reason it is refused.
TManifest VerifyManifest(std::string_view text, std::string_view signature,
                         const std::vector<platform::TP256PublicKey>& keys, std::int64_t now,
                         const std::optional<TAcceptedManifest>& accepted,
                         std::string_view installation = {});
// The same for a manifest read already, by its digest.
void VerifyManifest(const TManifest& manifest, const platform::TSha256Digest& digest,
                    std::string_view signature, const std::vector<platform::TP256PublicKey>& keys,
                    std::int64_t now, const std::optional<TAcceptedManifest>& accepted,
                    std::string_view installation = {});

// The newest manifest the installation at `localPath` accepted; nothing when none was (or the
// record cannot be read).
std::optional<TAcceptedManifest> ReadAcceptedManifest(const std::string& localPath);
// Records `accepted` unless a newer one was recorded meanwhile (by another process), or the same
// one with what its copy needs; durable before it returns. Raises the system's error.
void RememberAcceptedManifest(const std::string& localPath, const TAcceptedManifest& accepted);
// Keeps the text of a manifest just accepted (durable; before it is remembered with its age).
void KeepManifest(const std::string& localPath, std::string_view text);
// The kept manifest, with the files of `wanted` (see TManifestReader), when its text is the one
// `accepted` names; nothing when it is missing or not that text.
std::optional<TManifest> ReadKeptManifest(const std::string& localPath,
                                          const TAcceptedManifest& accepted,
                                          std::optional<std::unordered_set<std::string>> wanted);

// "2026-12-11T14:00:00.123Z" (milliseconds since 1970) and back; nothing for other text.
std::optional<std::int64_t> ParseUtcInstantMs(std::string_view text);
std::string FormatUtcInstantMs(std::int64_t milliseconds);

// "2026-12-11T14:00:00Z" and back; nothing for other text.
std::optional<std::int64_t> ParseUtcInstant(std::string_view text);
std::string FormatUtcInstant(std::int64_t seconds);

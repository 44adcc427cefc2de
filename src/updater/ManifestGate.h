#pragma once
#include "FileCopy.h"
#include "FileSource.h"
#include "RemoteList.h"
#include "SignedManifest.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// Bytes that are not the signed ones.
class EContentMismatch : public platform::EError {
public:
  using platform::EError::EError;
};

// Follows a fetch's bytes as they are written and holds them against the signed manifest, so
// nothing is read twice.
class TContentCheck {
public:
  explicit TContentCheck(const TFetch& AFetch);
  // What the copy or download shows each piece to; nothing when no manifest guards the fetch.
  std::function<void(std::string_view)> Observer();
  // The pieces shown so far are void: the file is written again from its start.
  void Restart();
  // Raises EContentMismatch "<name> does not match the signed manifest" unless the bytes were
  // the signed ones.
  void Verify();

private:
  const TFetch& FFetch;
  std::optional<platform::TSha256> FHash;
  std::uint64_t FSize = 0;
};

// The one way in for a signed installation: the configured keys, the manifest this installation
// accepted and the copy of it kept here, the central manifest read with its signature (asked
// once more when the two are of different signings) and the check of each file's bytes. The
// engine, the support tool and norvane-sign come through here.
class TManifestGate {
public:
  // Whether "Chave Publica" names any key: without one, nothing is checked.
  static bool Guards(std::string_view AKeys);

  // Raises "The central installation could not be verified: …" for keys that are no P-256 keys.
  // `AKeep`: what is accepted is recorded, and kept, in the installation at `ALocalPath`.
  TManifestGate(std::shared_ptr<IFileSource> ASource, std::string ALocalPath,
                std::string_view AKeys, std::string AInstallation, bool AKeep);

  // Lists the central installation into `AList`. The manifest and its signature are read and
  // checked on threads of their own meanwhile, unless the copy kept here stands for the listed
  // one. `AWanted`: the upper-cased names a run may fetch; only their entries are kept.
  void List(TRemoteList& AList, std::unordered_set<std::string> AWanted);
  // The verified manifest, from the kept copy on first need. Raises as List.
  const TManifest& Manifest();

  // The signed entry of the central file `AFileName`, for a copy made outside an update (the
  // support tool): the manifest read and checked as an update would, nothing recorded. Raises
  // "The central installation could not be verified: …" or "<name>: not in the signed manifest".
  TManifestFile Require(const std::string& AFileName);

  // Copies `ASource` over `ATarget` as the platform's copy does, once its bytes are `AEntry`'s
  // (any bytes without an entry); raises EContentMismatch "<name> does not match the signed
  // manifest", or the system's error, and leaves the target otherwise.
  static void CopyChecked(const std::string& ASource, const std::string& ATarget,
                          const std::optional<TManifestFile>& AEntry,
                          const platform::TCopyProgress& AProgress = {});

  // Whether the installed file `AFileName` is, byte for byte, what the manifest last accepted
  // here lists (its kept copy read): a copy never verified, or changed since, is not.
  static bool MatchesAccepted(const std::string& ALocalPath, const std::string& AFileName);

  // A manifest signed by `AKey` and laid out as norvane-sign writes it, read without being
  // parsed as a whole; raises why it is not one.
  static TManifest ReadSignedBy(std::string_view AText, std::string_view ASignature,
                                const platform::TP256PublicKey& AKey);

private:
  struct TRead;
  struct TText;
  struct TBytes;
  void Accept(bool AListed);
  TRead ReadInTurn(std::optional<platform::TDateTime> AManifestAge,
                   std::optional<platform::TDateTime> ASignatureAge) const;
  void ReadSignature(TText& AInto, std::optional<platform::TDateTime> AAge) const;
  void ReadManifest(TBytes& AInto, std::optional<platform::TDateTime> AAge) const;
  TRead Verified(TBytes& ABytes, const TText& ASignature,
                 std::optional<platform::TDateTime> AManifestAge) const;
  std::optional<platform::TDateTime> CentralAge(const char* AName) const;

  const std::shared_ptr<IFileSource> FSource;
  const std::string FLocalPath;
  const std::string FInstallation;
  const bool FKeep;
  std::vector<platform::TP256PublicKey> FKeys;
  std::unordered_set<std::string> FWanted;
  TRemoteList* FList = nullptr;                   // the listing of the run, once it has come
  std::optional<TManifest> FManifest;             // the verified one
  std::optional<TAcceptedManifest> FKeptManifest; // or this one's kept copy, not read yet
};

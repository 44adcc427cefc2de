#include "ManifestGate.h"

#include "ActivityLog.h"
#include "DebugOutput.h"
#include "Errors.h"
#include "FileRead.h"
#include "HttpGet.h"
#include "Paths.h"
#include "TextCase.h"

#include <chrono>
#include <exception>
#include <thread>

TContentCheck::TContentCheck(const TFetch& AFetch) : FFetch(AFetch) {
  if (FFetch.Signed)
    FHash.emplace();
}

std::function<void(std::string_view)> TContentCheck::Observer() {
  if (!FHash)
    return {};
  return [this](std::string_view bytes) {
    FSize += bytes.size();
    FHash->Update(bytes);
  };
}

void TContentCheck::Restart() {
  if (FHash)
    FHash.emplace();
  FSize = 0;
}

void TContentCheck::Verify() {
  if (FHash && (FSize != FFetch.Signed->Size || FHash->Final() != FFetch.Signed->Sha256))
    throw EContentMismatch(FFetch.FileName + " " + SDoesNotMatchManifest);
}

// What went wrong reading a central file is kept as text, so that no error object crosses
// threads; empty when it was read whole.
struct TManifestGate::TText {
  std::string Text, Error;
};

struct TManifestGate::TBytes {
  TManifestReader Reader;
  std::string Text; // as read, when it is to be kept
  std::optional<platform::TDateTime> Age;
  std::string Error;
};

struct TManifestGate::TRead {
  std::optional<TManifest> Manifest;
  platform::TSha256Digest Digest{};
  std::string Text;
  std::optional<platform::TDateTime> Age; // of the manifest read, when its source says
  std::string Error;
  bool SignatureMismatch = false;
};

namespace {
std::string ReadPieces(IFileSource& ASource, const char* AName, std::size_t AMaxBytes,
                       const std::function<void(std::string_view)>& AChunk,
                       std::optional<platform::TDateTime> AAge,
                       std::optional<platform::TDateTime>* AReadAge = nullptr) {
  try {
    const std::optional<platform::TDateTime> age =
        ASource.ReadCentralFile(AName, AMaxBytes, AChunk, AAge);
    if (AReadAge)
      *AReadAge = age;
    return {};
  } catch (const std::exception& e) {
    return std::string(AName) + ": " + e.what();
  }
}

[[noreturn]] void NotVerified(const std::string& AReason) {
  platform::WriteDebugString(std::string(SNotVerified) + ": " + AReason);
  throw platform::EError(std::string(SNotVerified) + ": " + AReason);
}

std::int64_t SecondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}
} // namespace

bool TManifestGate::Guards(std::string_view AKeys) {
  return AKeys.find_first_not_of(" \t") != std::string_view::npos;
}

TManifestGate::TManifestGate(std::shared_ptr<IFileSource> ASource, std::string ALocalPath,
                             std::string_view AKeys, std::string AInstallation, bool AKeep)
    : FSource(std::move(ASource)), FLocalPath(std::move(ALocalPath)),
      FInstallation(std::move(AInstallation)), FKeep(AKeep) {
  try {
    FKeys = ParseTrustedKeys(AKeys);
  } catch (const std::exception& e) {
    NotVerified(e.what());
  }
}

// A release's manifest is read and checked once: while the central listing gives its file the
// age it had then, the copy kept here stands for it, and is read only when something is to be
// fetched. A click that fetches nothing then costs the listing alone.
void TManifestGate::List(TRemoteList& AList, std::unordered_set<std::string> AWanted) {
  FWanted = std::move(AWanted);
  FList = &AList;
  const std::optional<TAcceptedManifest> accepted = ReadAcceptedManifest(FLocalPath);
  SetHttpAcceptedSerial(accepted ? std::optional(accepted->Serial) : std::nullopt);
  if (!accepted) {
    Accept(false);
    return;
  }
  FSource->FillRemoteList(AList);
  if (accepted->CentralAge && CentralAge(ManifestFileName) == accepted->CentralAge &&
      accepted->Expires > SecondsNow())
    FKeptManifest = accepted;
  else
    Accept(true);
}

const TManifest& TManifestGate::Manifest() {
  if (!FManifest && FKeptManifest) {
    FManifest = ReadKeptManifest(FLocalPath, *FKeptManifest, FWanted);
    FKeptManifest.reset();
    if (!FManifest) // the copy is gone or damaged: the central one, checked again
      Accept(true);
  }
  if (!FManifest)
    NotVerified("nothing was listed");
  return *FManifest;
}

std::optional<platform::TDateTime> TManifestGate::CentralAge(const char* AName) const {
  if (!FList)
    return std::nullopt;
  const std::optional<TRemoteFile> listed = FList->Find(platform::AnsiUpperCase(AName));
  if (!listed || listed->Twin())
    return std::nullopt;
  return listed->Age();
}

// Unless `AListed`, the manifest and its signature are read while this thread lists: a first run
// costs no extra round trip. Read before the listing came, the two name no version: what was read
// is accepted, but kept as the copy of the listed manifest only when its source says it is of the
// listed age (a cache may have held an older one); otherwise the next run reads it by that age.
void TManifestGate::Accept(bool AListed) {
  const std::optional<platform::TDateTime> manifestAge =
      AListed ? CentralAge(ManifestFileName) : std::nullopt;
  const std::optional<platform::TDateTime> signatureAge =
      AListed ? CentralAge(ManifestSignatureName) : std::nullopt;
  TText signature;
  TBytes bytes{TManifestReader(FWanted), {}, {}, {}};
  std::exception_ptr raised[2]; // what a read could not even say as text
  {
    const std::jthread signatureRead([&] {
      try {
        ReadSignature(signature, signatureAge);
      } catch (...) {
        raised[0] = std::current_exception();
      }
    });
    const std::jthread manifestRead([&] {
      try {
        ReadManifest(bytes, manifestAge);
      } catch (...) {
        raised[1] = std::current_exception();
      }
    });
    if (!AListed)
      FSource->FillRemoteList(*FList); // the two reads are joined however this ends
  }
  for (const std::exception_ptr& error : raised)
    if (error)
      std::rethrow_exception(error);
  TRead result = Verified(bytes, signature, manifestAge);
  // Signed again while the two were read (a slow link reads a large manifest for seconds): the
  // manifest of one signing and the signature of the other. Asked once more before refusing.
  if (result.SignatureMismatch)
    result = ReadInTurn(manifestAge, signatureAge);
  if (!result.Error.empty())
    NotVerified(result.Error);
  FManifest = std::move(result.Manifest);
  if (!FKeep)
    return;
  // Remembered before anything is fetched: a manifest put back later is refused whatever
  // becomes of this run. The copy is written first: a record with an age says it is there.
  const std::optional<platform::TDateTime> listed = CentralAge(ManifestFileName);
  const std::optional<platform::TDateTime> age =
      AListed || (result.Age && result.Age == listed) ? listed : std::nullopt;
  try {
    if (age)
      KeepManifest(FLocalPath, result.Text);
    RememberAcceptedManifest(FLocalPath,
                             {FManifest->Serial(), result.Digest, FManifest->Expires(), age});
    SetHttpAcceptedSerial(FManifest->Serial());
  } catch (const std::exception& e) {
    // A full disk must not stop every start: the serial accepted before still guards this
    // installation, and this manifest is checked again next time.
    platform::LogWarning(std::string(AcceptedManifestName) + " was not written: " + e.what());
  }
}

// The signature, then the manifest, one after the other.
TManifestGate::TRead
TManifestGate::ReadInTurn(std::optional<platform::TDateTime> AManifestAge,
                          std::optional<platform::TDateTime> ASignatureAge) const {
  TText signature;
  ReadSignature(signature, ASignatureAge);
  TBytes bytes{TManifestReader(FWanted), {}, {}, {}};
  ReadManifest(bytes, AManifestAge);
  return Verified(bytes, signature, AManifestAge);
}

void TManifestGate::ReadSignature(TText& AInto, std::optional<platform::TDateTime> AAge) const {
  AInto.Error = ReadPieces(
      *FSource, ManifestSignatureName, MaxSignatureBytes,
      [&](std::string_view chunk) { AInto.Text.append(chunk); }, AAge);
}

// Fed to the reader as it arrives: only the wanted entries are held.
void TManifestGate::ReadManifest(TBytes& AInto, std::optional<platform::TDateTime> AAge) const {
  AInto.Error = ReadPieces(
      *FSource, ManifestFileName, MaxManifestBytes,
      [&](std::string_view chunk) {
        AInto.Reader.Feed(chunk);
        if (FKeep)
          AInto.Text.append(chunk);
      },
      AAge, &AInto.Age);
}

TManifestGate::TRead
TManifestGate::Verified(TBytes& ABytes, const TText& ASignature,
                        std::optional<platform::TDateTime> AManifestAge) const {
  TRead result;
  result.Age = ABytes.Age;
  result.Error = ABytes.Error.empty() ? ASignature.Error : ABytes.Error;
  if (!result.Error.empty())
    return result;
  try {
    const std::optional<TAcceptedManifest> accepted = ReadAcceptedManifest(FLocalPath);
    const std::int64_t now = SecondsNow();
    result.Digest = ABytes.Reader.Digest();
    if (ABytes.Reader.Finish()) {
      VerifyManifest(ABytes.Reader.Manifest(), result.Digest, ASignature.Text, FKeys, now, accepted,
                     FInstallation);
      result.Manifest = std::move(ABytes.Reader.Manifest());
      result.Text = std::move(ABytes.Text);
      return result;
    }
    // Laid out by some other hand: read again whole, and verified as read then.
    TText text;
    text.Error = ReadPieces(
        *FSource, ManifestFileName, MaxManifestBytes,
        [&](std::string_view chunk) { text.Text.append(chunk); }, AManifestAge);
    if (!text.Error.empty()) {
      result.Error = text.Error;
      return result;
    }
    result.Manifest =
        VerifyManifest(text.Text, ASignature.Text, FKeys, now, accepted, FInstallation);
    result.Digest = platform::Sha256Of(text.Text);
    if (FKeep)
      result.Text = std::move(text.Text);
  } catch (const ESignatureMismatch& e) {
    result.Error = e.what();
    result.SignatureMismatch = true;
  } catch (const std::exception& e) {
    result.Error = e.what();
  }
  return result;
}

TManifestFile TManifestGate::Require(const std::string& AFileName) {
  FWanted = {platform::AnsiUpperCase(AFileName)};
  TRead result = ReadInTurn(std::nullopt, std::nullopt);
  if (!result.Error.empty())
    NotVerified(result.Error);
  const TManifestFile* entry = result.Manifest->Find(AFileName);
  if (!entry) {
    platform::WriteDebugString(AFileName + ": " + SNotInManifest);
    throw platform::EError(AFileName + ": " + SNotInManifest);
  }
  return *entry;
}

void TManifestGate::CopyChecked(const std::string& ASource, const std::string& ATarget,
                                const std::optional<TManifestFile>& AEntry,
                                const platform::TCopyProgress& AProgress) {
  const std::string name =
      AEntry ? AEntry->Name : ATarget.substr(platform::ExtractFilePath(ATarget).size());
  const TFetch fetch{name, name, 0.0, AEntry};
  TContentCheck check(fetch);
  platform::CopyFileWithProgress(ASource, ATarget, AProgress, check.Observer(),
                                 [&] { check.Verify(); });
}

TManifest TManifestGate::ReadSignedBy(std::string_view AText, std::string_view ASignature,
                                      const platform::TP256PublicKey& AKey) {
  if (ASignature.size() > MaxSignatureBytes || !platform::VerifyP256(AKey, AText, ASignature))
    throw platform::EError("is not signed by this key");
  TManifestReader reader;
  reader.Feed(AText);
  if (!reader.Finish())
    throw platform::EError("is not laid out as this tool writes it");
  return std::move(reader.Manifest());
}

bool TManifestGate::MatchesAccepted(const std::string& ALocalPath, const std::string& AFileName) {
  try {
    const std::optional<TAcceptedManifest> accepted = ReadAcceptedManifest(ALocalPath);
    if (!accepted)
      return false;
    const std::optional<TManifest> kept = ReadKeptManifest(
        ALocalPath, *accepted, std::unordered_set{platform::AnsiUpperCase(AFileName)});
    const TManifestFile* entry = kept ? kept->Find(AFileName) : nullptr;
    if (!entry)
      return false;
    platform::TSha256 hash;
    std::uint64_t size = 0;
    const bool read = platform::ReadFileChunks(platform::JoinPath(ALocalPath, AFileName),
                                               [&](std::string_view chunk) {
                                                 size += chunk.size();
                                                 hash.Update(chunk);
                                               });
    return read && size == entry->Size && hash.Final() == entry->Sha256;
  } catch (const std::exception& e) {
    platform::WriteDebugString(AFileName + " could not be checked: " + e.what());
    return false;
  }
}

#include "FilesUpdater.h"

#include "DebugOutput.h"
#include "Errors.h"
#include "FetchRegistry.h"
#include "FileCopy.h"
#include "FileTimes.h"
#include "HttpGet.h"
#include "Paths.h"
#include "ReplacementFile.h"
#include "SharedFiles.h"
#include "TextCase.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <unordered_set>

IFilesUpdaterPtr TFilesUpdater::New(const std::string& ALocalPath, const std::string& ARemotePath,
                                    const std::string& AURL, TThreadMethod AOnTerminate,
                                    TUpdateOptions AOptions) {
  return std::make_shared<TFilesUpdater>(ALocalPath, ARemotePath, AURL, std::move(AOnTerminate),
                                         std::move(AOptions));
}

TFilesUpdater::TFilesUpdater(std::string ALocalPath, std::string ARemotePath, std::string AURL,
                             TThreadMethod AOnTerminate, TUpdateOptions AOptions)
    : FURL(std::move(AURL)), FLocalPath(std::move(ALocalPath)), FRemotePath(std::move(ARemotePath)),
      FOnTerminate(std::move(AOnTerminate)), FOptions(std::move(AOptions)) {
  FSource = FOptions.Source ? FOptions.Source : CreateFileSource(FLocalPath, FRemotePath, FURL);
}

void TFilesUpdater::Execute(const std::string& AModuleName, bool AAdditionalFiles) {
  FSelf = shared_from_this();
  FUnfinished = 1; // this call's own, until every fetch has been handed out
  try {
    FTasks = FOptions.MainThread ? TTasksList::New(FOptions.MainThread) : TTasksList::New();
    FillLocalList(AModuleName, AAdditionalFiles);
    if (FOptions.TrustedKeys.find_first_not_of(" \t") != std::string::npos)
      FillRemoteListVerified();
    else
      FSource->FillRemoteList(FRemoteList);
    CompareLists();
  } catch (...) {
    FetchEnded();
    FSelf.reset(); // no completion will come for this call
    throw;
  }
  FetchEnded();
  FTasks->AWait([this] {
    NotifyTerminate();
    const auto last = std::move(FSelf); // may destroy the engine and its task list
  });
}

void TFilesUpdater::FillLocalList(const std::string& AModuleName, bool AAdditionalFiles) {
  FLocalList.clear();
  FModuleName = AModuleName;
  if (!AModuleName.empty())
    AddLocalFile(AModuleName);
  if (AAdditionalFiles)
    for (const char* name : SharedFiles)
      AddLocalFile(name);
}

void TFilesUpdater::AddLocalFile(const std::string& AFileName) {
  const std::string path = platform::JoinPath(FLocalPath, AFileName);
  FLocalList.emplace_back(AFileName, platform::GetFileAge(path));
}

// Names that differ only in letter case are left out, both of them, and said as failed: a stray
// pair must not stop every module, nor pass unnoticed.
void TFilesUpdater::ReportTwins() {
  for (const auto& [first, second] : FRemoteList.Twins()) {
    const std::string message =
        std::string(platform::SDuplicatesNotAllowed) + ": " + first + " and " + second;
    platform::WriteDebugString(message);
    if (FOptions.Observer) {
      FOptions.Observer->FileFailed(first, message);
      FOptions.Observer->FileFailed(second, message);
    }
  }
}

// A shared file the central installation lacks is normal; the module asked for is not: whoever
// asked learns why nothing came.
void TFilesUpdater::ReportModuleNotCentral(const std::string& AFileName) {
  if (FOptions.Observer)
    FOptions.Observer->FileFailed(AFileName, SNotInCentralInstallation);
}

namespace {
// What went wrong reading a central file, as text, so that no error object crosses threads;
// nothing when it was read whole.
std::string ReadCentral(IFileSource& ASource, const char* AName, std::size_t AMaxBytes,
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

struct TCentralText {
  std::string Text, Error;
};

TCentralText ReadCentralText(IFileSource& ASource, const char* AName, std::size_t AMaxBytes,
                             std::optional<platform::TDateTime> AAge) {
  TCentralText read;
  read.Error = ReadCentral(
      ASource, AName, AMaxBytes, [&](std::string_view chunk) { read.Text.append(chunk); }, AAge);
  return read;
}

struct TVerifiedManifest {
  std::optional<TManifest> Manifest;
  platform::TSha256Digest Digest{};
  std::string Text;                       // as read, when asked to keep it
  std::optional<platform::TDateTime> Age; // of the manifest read, when its source says
  std::string Error;
  bool SignatureMismatch = false;
};

// Reads the manifest as it arrives, keeping only the files named in `AWanted`, and verifies it.
TVerifiedManifest ReadVerifiedManifest(IFileSource& ASource,
                                       std::unordered_set<std::string> AWanted,
                                       const std::shared_future<TCentralText>& ASignature,
                                       const std::vector<platform::TP256PublicKey>& AKeys,
                                       const std::string& AInstallation,
                                       const std::string& ALocalPath, bool AKeepText,
                                       std::optional<platform::TDateTime> AAge) {
  TVerifiedManifest result;
  TManifestReader reader(std::move(AWanted));
  result.Error = ReadCentral(
      ASource, ManifestFileName, MaxManifestBytes,
      [&](std::string_view chunk) {
        reader.Feed(chunk);
        if (AKeepText)
          result.Text.append(chunk);
      },
      AAge, &result.Age);
  const TCentralText& signature = ASignature.get();
  if (result.Error.empty())
    result.Error = signature.Error;
  if (!result.Error.empty())
    return result;
  try {
    const std::optional<TAcceptedManifest> accepted = ReadAcceptedManifest(ALocalPath);
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    platform::TSha256Digest digest = reader.Digest();
    if (reader.Finish()) {
      VerifyManifest(reader.Manifest(), digest, signature.Text, AKeys, now, accepted,
                     AInstallation);
      result.Manifest = std::move(reader.Manifest());
    } else {
      // Laid out by some other hand: read again whole, and verified as read then.
      const TCentralText text = ReadCentralText(ASource, ManifestFileName, MaxManifestBytes, AAge);
      if (!text.Error.empty()) {
        result.Error = text.Error;
        return result;
      }
      result.Manifest =
          VerifyManifest(text.Text, signature.Text, AKeys, now, accepted, AInstallation);
      digest = platform::Sha256Of(text.Text);
      if (AKeepText)
        result.Text = text.Text;
    }
    result.Digest = digest;
  } catch (const ESignatureMismatch& e) {
    result.Error = e.what();
    result.SignatureMismatch = true;
  } catch (const std::exception& e) {
    result.Error = e.what();
  }
  return result;
}

// The signature, then the manifest, one after the other.
TVerifiedManifest ReadVerifiedManifestInTurn(IFileSource& ASource,
                                             std::unordered_set<std::string> AWanted,
                                             const std::vector<platform::TP256PublicKey>& AKeys,
                                             const std::string& AInstallation,
                                             const std::string& ALocalPath, bool AKeepText,
                                             std::optional<platform::TDateTime> AManifestAge,
                                             std::optional<platform::TDateTime> ASignatureAge) {
  std::promise<TCentralText> signature;
  signature.set_value(
      ReadCentralText(ASource, ManifestSignatureName, MaxSignatureBytes, ASignatureAge));
  return ReadVerifiedManifest(ASource, std::move(AWanted), signature.get_future().share(), AKeys,
                              AInstallation, ALocalPath, AKeepText, AManifestAge);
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

// A release's manifest is read and checked once: while the central listing gives its file the
// age it had then, the copy kept here stands for it, and is read only when something is to be
// fetched. A click that fetches nothing then costs the listing alone.
void TFilesUpdater::FillRemoteListVerified() {
  try {
    FKeys = ParseTrustedKeys(FOptions.TrustedKeys);
  } catch (const std::exception& e) {
    NotVerified(e.what());
  }
  const std::optional<TAcceptedManifest> accepted = ReadAcceptedManifest(FLocalPath);
  SetHttpAcceptedSerial(accepted ? std::optional(accepted->Serial) : std::nullopt);
  if (!accepted) {
    AcceptCentralManifest(false);
    return;
  }
  FSource->FillRemoteList(FRemoteList);
  if (accepted->CentralAge && CentralManifestAge() == accepted->CentralAge &&
      accepted->Expires > SecondsNow())
    FKeptManifest = accepted;
  else
    AcceptCentralManifest(true);
}

std::optional<platform::TDateTime> TFilesUpdater::CentralManifestAge() const {
  return CentralAge(ManifestFileName);
}

std::optional<platform::TDateTime> TFilesUpdater::CentralAge(const char* AName) const {
  const std::optional<TRemoteFile> listed = FRemoteList.Find(platform::AnsiUpperCase(AName));
  if (!listed || listed->Twin())
    return std::nullopt;
  return listed->Age();
}

std::unordered_set<std::string> TFilesUpdater::WantedNames() const {
  std::unordered_set<std::string> wanted;
  for (const TFileInfoDTO& local : FLocalList)
    wanted.insert(platform::AnsiUpperCase(local.FileName()));
  return wanted;
}

// The manifest and its signature come, and are checked, on threads of their own while this one
// lists (unless `AListed`): a first run costs no extra round trip.
// Read before the listing came, the two name no version: what was read is accepted, but kept as
// the copy of the listed manifest only when its source says it is of the listed age (a cache may
// have held an older one); otherwise the next run reads it again by its listed age.
void TFilesUpdater::AcceptCentralManifest(bool AListed) {
  const std::optional<platform::TDateTime> manifestAge =
      AListed ? CentralManifestAge() : std::nullopt;
  const std::optional<platform::TDateTime> signatureAge =
      AListed ? CentralAge(ManifestSignatureName) : std::nullopt;
  const std::shared_future<TCentralText> signature =
      std::async(std::launch::async, [source = FSource, signatureAge] {
        return ReadCentralText(*source, ManifestSignatureName, MaxSignatureBytes, signatureAge);
      }).share();
  const bool keep = !FOptions.DryRun;
  auto verified =
      std::async(std::launch::async,
                 [source = FSource, wanted = WantedNames(), signature, keys = FKeys,
                  name = FOptions.Installation, local = FLocalPath, keep, manifestAge]() mutable {
                   return ReadVerifiedManifest(*source, std::move(wanted), signature, keys, name,
                                               local, keep, manifestAge);
                 });
  if (!AListed)
    FSource->FillRemoteList(FRemoteList);
  TVerifiedManifest result = verified.get();
  // Signed again while the two were read (a slow link reads a large manifest for seconds): the
  // manifest of one signing and the signature of the other. Asked once more before refusing.
  if (result.SignatureMismatch)
    result = ReadVerifiedManifestInTurn(*FSource, WantedNames(), FKeys, FOptions.Installation,
                                        FLocalPath, keep, manifestAge, signatureAge);
  if (!result.Error.empty())
    NotVerified(result.Error);
  FManifest = std::move(result.Manifest);
  if (!keep)
    return;
  // Remembered before anything is fetched: a manifest put back later is refused whatever
  // becomes of this run. The copy is written first: a record with an age says it is there.
  // Read before the listing came, it stands for the listed manifest only when its source says
  // it is of the listed age.
  const std::optional<platform::TDateTime> listed = CentralManifestAge();
  const std::optional<platform::TDateTime> age =
      AListed || (result.Age && result.Age == listed) ? listed : std::nullopt;
  try {
    if (age)
      KeepManifest(FLocalPath, result.Text);
    RememberAcceptedManifest(FLocalPath,
                             {FManifest->Serial(), result.Digest, FManifest->Expires(), age});
    SetHttpAcceptedSerial(FManifest->Serial());
  } catch (const std::exception& e) {
    NotVerified(std::string(AcceptedManifestName) + ": " + e.what());
  }
}

// The verified manifest, read from the kept copy on first need; nothing without keys.
const TManifest* TFilesUpdater::Manifest() {
  if (!FManifest && FKeptManifest) {
    FManifest = ReadKeptManifest(FLocalPath, *FKeptManifest, WantedNames());
    FKeptManifest.reset();
    if (!FManifest) // the copy is gone or damaged: the central one, checked again
      AcceptCentralManifest(true);
  }
  return FManifest ? &*FManifest : nullptr;
}

void TFilesUpdater::CompareLists() {
  ReportTwins();
  std::set<std::string> scheduled; // the shared table names two files twice: fetch each once
  for (const TFileInfoDTO& local : FLocalList) {
    const std::string key = platform::AnsiUpperCase(local.FileName());
    std::optional<TRemoteFile> central = FRemoteList.Find(key);
    if (central && central->Twin())
      central.reset();
    else if (!central && !FModuleName.empty() && &local == &FLocalList.front())
      ReportModuleNotCentral(local.FileName());
    // The age AddLocalFile read says the file is there unless it is MissingAge, which a
    // central age can be too.
    const bool missing = local.Age() == platform::MissingAge &&
                         !platform::FileExists(platform::JoinPath(FLocalPath, local.FileName()));
    if (!central || (!missing && local.Age() == platform::StampedLocalAge(central->Age())) ||
        !scheduled.insert(key).second)
      continue;
    TFetch fetch{local.FileName(), std::string(central->FileName()), central->Age(), {}};
    if (const TManifest* manifest = Manifest()) {
      const TManifestFile* listed = manifest->Find(fetch.RemoteName);
      if (!listed) {
        ReportNotSigned(fetch.FileName);
        continue;
      }
      fetch.Signed = *listed;
      // Copied but not yet signed (IT publishes): the listed file is not the signed one, and
      // fetching it would only end in its refusal.
      if (listed->WrittenMs && !CanBeWrittenAt(fetch.Age, *listed->WrittenMs)) {
        ReportSignedOtherwise(fetch.FileName);
        continue;
      }
    }
    AddTask(std::move(fetch));
  }
}

void TFilesUpdater::ReportSignedOtherwise(const std::string& AFileName) {
  platform::WriteDebugString(AFileName + " " + SDoesNotMatchManifest);
  if (FOptions.Observer)
    FOptions.Observer->FileFailed(AFileName, AFileName + " " + SDoesNotMatchManifest);
}

// A central file the manifest does not list is no part of the release: never fetched, and said.
void TFilesUpdater::ReportNotSigned(const std::string& AFileName) {
  platform::WriteDebugString(AFileName + ": " + SNotInManifest);
  if (FOptions.Observer)
    FOptions.Observer->FileFailed(AFileName, SNotInManifest);
}

void TFilesUpdater::AddTask(TFetch AFetch) {
  if (FOptions.Observer)
    FOptions.Observer->FileScheduled(AFetch.FileName);
  if (FOptions.DryRun)
    return;
  // The engine stays alive through FSelf until every task has ended.
  ++FUnfinished;
  try {
    FTasks->Run([this, fetch = std::move(AFetch)] {
      const TFetchEnd end{*this};
      UpdateFile(fetch);
    });
  } catch (...) {
    FetchEnded();
    throw;
  }
}

// The last to end, a fetch on the pool or the call that handed them out, makes every
// replacement durable before the completion tells the owner: never the main thread's disk wait.
void TFilesUpdater::FetchEnded() {
  if (--FUnfinished == 0)
    FlushFetchedFolders();
}

void TFilesUpdater::UpdateFile(const TFetch& AFetch) {
  try {
    const std::string local = platform::JoinPath(FLocalPath, AFetch.FileName);
    const auto key = std::filesystem::path(platform::ToNativePath(local)).lexically_normal();
    TFetchRegistry::TClaim claim(TFetchRegistry::Instance(), key.string());
    // Another engine may have fetched this file since the lists were compared (it may even be
    // fetching it now: the claim waited for it).
    const bool upToDate = IsUpToDate(local, AFetch.Age);
    if (!upToDate)
      platform::EnsureReplaceable(local); // a program in use fails now, not after its download
    const bool fetched = !upToDate && FSource->UpdateFile(AFetch);
    if (fetched) {
      std::lock_guard guard(FFetchedLock);
      FFetchedFolders.insert(platform::ExtractFilePath(local));
    }
    if (FOptions.Observer) {
      if (fetched)
        FOptions.Observer->FileFetched(AFetch.FileName);
      else
        FOptions.Observer->FileUpToDate(AFetch.FileName);
    }
  } catch (const std::exception& e) {
    if (FOptions.Observer)
      FOptions.Observer->FileFailed(AFetch.FileName, e.what());
    throw; // the task list drops it; the completion runs all the same
  }
}

void TFilesUpdater::FlushFetchedFolders() {
  std::lock_guard guard(FFetchedLock);
  for (const std::string& folder : FFetchedFolders)
    try {
      platform::FlushFolder(folder);
    } catch (const std::exception&) {
      // The files are complete in place; should the rename not last, the old copy comes back
      // with its old age and is fetched again.
    }
  FFetchedFolders.clear();
}

void TFilesUpdater::NotifyTerminate() {
  if (FOnTerminate)
    FOnTerminate();
}

TManifestFile SignedCentralEntry(const std::string& ALocalPath, const std::string& ARemotePath,
                                 const std::string& AKeys, const std::string& AFileName,
                                 const std::string& AInstallation) {
  std::vector<platform::TP256PublicKey> keys;
  try {
    keys = ParseTrustedKeys(AKeys);
  } catch (const std::exception& e) {
    NotVerified(e.what());
  }
  const std::shared_ptr<IFileSource> source = CreateFileSource(ALocalPath, ARemotePath, "");
  const std::string key = platform::AnsiUpperCase(AFileName);
  TVerifiedManifest result = ReadVerifiedManifestInTurn(
      *source, {key}, keys, AInstallation, ALocalPath, false, std::nullopt, std::nullopt);
  if (!result.Error.empty())
    NotVerified(result.Error);
  const TManifestFile* entry = result.Manifest->Find(AFileName);
  if (!entry) {
    platform::WriteDebugString(AFileName + ": " + SNotInManifest);
    throw platform::EError(AFileName + ": " + SNotInManifest);
  }
  return *entry;
}

void CopySignedFile(const std::string& ASource, const std::string& ATarget,
                    const TManifestFile& AEntry) {
  const TFetch fetch{AEntry.Name, AEntry.Name, 0.0, AEntry};
  TContentCheck check(fetch);
  platform::CopyFileWithProgress(ASource, ATarget, {}, check.Observer(), [&] { check.Verify(); });
}

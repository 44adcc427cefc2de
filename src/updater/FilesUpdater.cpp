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
    if (TManifestGate::Guards(FOptions.TrustedKeys))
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

// Names that differ only in letter case are left out, both of them, and said as failed where
// asked for: a stray pair must not stop every module, nor pass unnoticed.
void TFilesUpdater::ReportTwins() {
  const std::unordered_set<std::string> wanted = WantedNames();
  for (const auto& [first, second] : FRemoteList.Twins()) {
    std::string message = platform::SDuplicatesNotAllowed;
    message.append(": ").append(first).append(" and ").append(second);
    platform::WriteDebugString(message);
    // A failure of this run only when it asked for that name.
    if (FOptions.Observer && wanted.contains(platform::AnsiUpperCase(first))) {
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

void TFilesUpdater::FillRemoteListVerified() {
  FGate.emplace(FSource, FLocalPath, FOptions.TrustedKeys, FOptions.Installation, !FOptions.DryRun);
  FGate->List(FRemoteList, WantedNames());
}

std::unordered_set<std::string> TFilesUpdater::WantedNames() const {
  std::unordered_set<std::string> wanted;
  for (const TFileInfoDTO& local : FLocalList)
    wanted.insert(platform::AnsiUpperCase(local.FileName()));
  return wanted;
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
    if (FGate) {
      const TManifestFile* listed = FGate->Manifest().Find(fetch.RemoteName);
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
  if (FOptions.Observer) {
    FOptions.Observer->FileScheduled(AFetch.FileName);
    if (AFetch.Signed) // its size is known before it comes
      FOptions.Observer->FileProgress(AFetch.FileName, 0, AFetch.Signed->Size);
  }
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

// A fetch's bytes as its observer hears them: at most every 100 ms, and when whole.
std::function<void(std::uint64_t, std::uint64_t)>
TFilesUpdater::ProgressFor(const std::string& AFileName, IUpdateObserver& AObserver) {
  auto last = std::make_shared<std::chrono::steady_clock::time_point>();
  return [&AObserver, AFileName, last](std::uint64_t ADone, std::uint64_t ATotal) {
    const auto now = std::chrono::steady_clock::now();
    if (now - *last < std::chrono::milliseconds(100) && (ATotal == 0 || ADone < ATotal))
      return;
    *last = now;
    AObserver.FileProgress(AFileName, ADone, ATotal);
  };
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
    bool fetched = false;
    if (!upToDate) {
      TFetch fetch = AFetch;
      if (FOptions.Observer)
        fetch.Progress = ProgressFor(AFetch.FileName, *FOptions.Observer);
      fetched = FSource->UpdateFile(fetch);
    }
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

void UpdateAndWait(const std::string& ALocalPath, const std::string& ARemotePath,
                   const std::string& AURL, const std::string& AModuleName,
                   TUpdateOptions AOptions) {
  auto queue = std::make_shared<platform::TMainThreadQueue>();
  AOptions.MainThread = queue;
  bool finished = false;
  TFilesUpdater::New(
      ALocalPath, ARemotePath, AURL, [&] { finished = true; }, std::move(AOptions))
      ->Execute(AModuleName, false);
  while (!finished)
    queue->WaitAndProcess(std::chrono::seconds(1));
}

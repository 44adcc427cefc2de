#include "ServerSource.h"

#include "DebugOutput.h"
#include "Errors.h"
#include "FileCopy.h"
#include "FileTimes.h"
#include "ManifestGate.h"
#include "Norvane.RESTClient.FileList.h"
#include "Paths.h"
#include "ReplacementFile.h"

void TServerSource::FillRemoteListFromServer(TRemoteList& ARemoteList) {
  ARemoteList.Clear();
  TRESTClientFileList listing(FURL);
  listing.KeptListingFolder = FLocalPath;
  // An error answer (a wrong path's 404 with its record) is no empty installation: updating
  // nothing and starting stale modules would hide it. It is said with the server's words, also
  // when its body is no record.
  try {
    listing.Execute("\\", "*.*", true);
  } catch (const platform::EError&) {
    if (listing.HttpStatus() < 300)
      throw;
  }
  if (listing.HttpStatus() >= 300) {
    const TFileInfoErrorDTO& record = listing.Error();
    const std::string said = !record.Detail().empty() ? record.Detail() : record.Error();
    throw platform::EError(listing.StatusLine() + (said.empty() ? "" : ": " + said));
  }
  // Each record is freed once listed: the listing is never held twice.
  TFileInfoDTOArray files = listing.ReleaseFiles();
  ARemoteList.Reserve(files.size());
  for (auto& file : files)
    if (file) {
      ARemoteList.Add(file->FileName(), file->Age());
      file.reset();
    }
}

// The local record's spelling goes to the server, which matches names without regard to case.
// The download lands in a work file beside the target and replaces it only when complete.
bool TServerSource::UpdateFileFromServer(const TFetch& AFetch) {
  const std::string local = platform::JoinPath(FLocalPath, AFetch.FileName);
  if (!platform::DirectoryExists(platform::ExtractFilePath(local)))
    throw platform::EError(platform::SPathNotFound);
  platform::TReplacementFile replacement(local);
  if (replacement.Waited() && IsUpToDate(local, AFetch.Age))
    return false;
  platform::WriteDebugString(std::string(92, '>') + AFetch.FileName);
  std::string reason;
  TContentCheck check(AFetch);
  const std::string folder = platform::ExtractFilePath(local);
  TRESTClientDownload::TDownloadOptions options{.Seen = check.Observer(),
                                                .Restart = [&check] { check.Restart(); },
                                                .Folder = folder,
                                                .Age = AFetch.Age};
  if (AFetch.Progress)
    options.Progress = [&AFetch](std::uint64_t written, std::optional<std::uint64_t> whole) {
      AFetch.Progress(written, whole ? *whole : AFetch.Signed ? AFetch.Signed->Size : 0);
    };
  // A body past the signed size is not the signed file: it is cut off there, and said so.
  if (AFetch.Signed)
    options.Known = {AFetch.Signed->Size, AFetch.FileName + " " + SDoesNotMatchManifest};
  // Resumed or not, the file is checked whole against the manifest before it takes its place.
  if (!TRESTClientDownload(FURL).DownloadTo(AFetch.FileName, replacement.Handle(), reason, options))
    throw platform::EError(reason);
  check.Verify();
  replacement.Commit(AFetch.Age, platform::CopyPermissions(AFetch.FileName, 0644),
                     platform::TReplacementFile::TFolderFlush::ByCaller);
  return true;
}

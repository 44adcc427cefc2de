#include "FolderSource.h"

#include "DirectoryScan.h"
#include "Errors.h"
#include "FileCopy.h"
#include "FileRead.h"
#include "FileTimes.h"
#include "ManifestGate.h"
#include "Paths.h"
#include "ReplacementFile.h"

namespace {
constexpr std::size_t TypicalCentralFiles = 16384;
// The file server's listing limits: links between sibling folders can make a small tree list
// without end, four times more names every two levels.
constexpr std::size_t MaxNames = 1'000'000;
constexpr std::size_t MaxNameBytes = 64u << 20;
} // namespace

void TFolderSource::FillRemoteListFromFolder(TRemoteList& ARemoteList) {
  ARemoteList.Clear();
  // Room for a typical installation at once; what goes unused is never touched.
  ARemoteList.Reserve(TypicalCentralFiles);
  const std::string root = platform::IncludeTrailingBackslash(FRemotePath);
  std::size_t bytes = 0;
  platform::ScanFiles(root, [&](std::string_view relative, const platform::TInstant& written) {
    bytes += relative.size();
    if (ARemoteList.Count() >= MaxNames || bytes > MaxNameBytes)
      throw platform::EError("The central folder " + FRemotePath + " lists more than " +
                             std::to_string(MaxNames) + " files or " +
                             std::to_string(MaxNameBytes >> 20) +
                             " MiB of names (links that lead to folders listed already?)");
    ARemoteList.Add(relative, written);
  });
}

// The central file is read by the spelling the scan found (file systems may tell case apart);
// the local file keeps the local spelling.
bool TFolderSource::UpdateFileFromFolder(const TFetch& AFetch) {
  const std::string central = platform::JoinPath(FRemotePath, AFetch.RemoteName);
  const std::string local = platform::JoinPath(FLocalPath, AFetch.FileName);
  platform::ForceDirectories(platform::ExtractFilePath(local));
  platform::TReplacementFile replacement(local);
  // Another process fetched it while we waited for its work file: nothing left to do.
  if (replacement.Waited() && IsUpToDate(local, AFetch.Age))
    return false;
  TContentCheck check(AFetch);
  const platform::TCopiedFile copied =
      platform::CopyFileInto(central, replacement.Handle(), AFetch.Progress, check.Observer());
  check.Verify();
  replacement.Commit(AFetch.Age, platform::CopyPermissions(AFetch.FileName, copied.Mode),
                     platform::TReplacementFile::TFolderFlush::ByCaller);
  return true;
}

std::optional<platform::TDateTime>
TFolderSource::ReadCentralFile(const std::string& ARemoteName, std::size_t AMaxBytes,
                               const std::function<void(std::string_view)>& AChunk,
                               std::optional<platform::TDateTime>) {
  std::size_t read = 0;
  const std::string path = platform::JoinPath(FRemotePath, ARemoteName);
  // The same age before and after: the bytes are of that version.
  const platform::TDateTime before = platform::GetFileAge(path);
  platform::ReadFileWhole(path, [&](std::string_view chunk) {
    if ((read += chunk.size()) > AMaxBytes)
      throw platform::EError("larger than " + std::to_string(AMaxBytes >> 20) + " MiB");
    AChunk(chunk);
  });
  const platform::TDateTime after = platform::GetFileAge(path);
  if (before == platform::MissingAge || before != after)
    return std::nullopt;
  return after;
}

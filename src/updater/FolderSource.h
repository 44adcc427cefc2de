/*
 * Serves the central installation from a shared folder: listing scans it into the remote list,
 * fetches copy each file into a local replacement checked against the manifest, and reads keep a
 * file's age only when unchanged.
 */
#pragma once
#include "FileSource.h"

// The central installation as a shared folder.
class TFolderSource final : public IFileSource {
public:
  TFolderSource(std::string ALocalPath, std::string ARemotePath)
      : FLocalPath(std::move(ALocalPath)), FRemotePath(std::move(ARemotePath)) {}

  void FillRemoteList(TRemoteList& ARemoteList) override { FillRemoteListFromFolder(ARemoteList); }
  bool UpdateFile(const TFetch& AFetch) override { return UpdateFileFromFolder(AFetch); }
  std::optional<platform::TDateTime>
  ReadCentralFile(const std::string& ARemoteName, std::size_t AMaxBytes,
                  const std::function<void(std::string_view)>& AChunk,
                  std::optional<platform::TDateTime> AAge) override;

  // Public as well; the overrides above only forward to these two.
  void FillRemoteListFromFolder(TRemoteList& ARemoteList);
  bool UpdateFileFromFolder(const TFetch& AFetch);

private:
  const std::string FLocalPath;
  const std::string FRemotePath;
};

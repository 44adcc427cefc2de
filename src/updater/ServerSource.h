/*
 * Serves an installation from the file server at FURL into the folder FLocalPath. The listing and
 * single-file updates go to the two public methods. A central file is read in chunks straight from
 * the server, up to AMaxBytes, with no local copy.
 */
#pragma once
#include "FileSource.h"
#include "Norvane.RESTClient.FileList.h"

// The central installation behind the file server at a base URL.
class TServerSource final : public IFileSource {
public:
  TServerSource(std::string ALocalPath, std::string AURL)
      : FLocalPath(std::move(ALocalPath)), FURL(std::move(AURL)) {}

  void FillRemoteList(TRemoteList& ARemoteList) override { FillRemoteListFromServer(ARemoteList); }
  bool UpdateFile(const TFetch& AFetch) override { return UpdateFileFromServer(AFetch); }
  std::optional<platform::TDateTime>
  ReadCentralFile(const std::string& ARemoteName, std::size_t AMaxBytes,
                  const std::function<void(std::string_view)>& AChunk,
                  std::optional<platform::TDateTime> AAge) override {
    // AAge is passed through to DownloadChunks, and the age it returns is the method's result.
    return TRESTClientDownload(FURL).DownloadChunks(ARemoteName, AMaxBytes, AChunk, AAge);
  }

  void FillRemoteListFromServer(TRemoteList& ARemoteList);
  bool UpdateFileFromServer(const TFetch& AFetch);

private:
  const std::string FLocalPath;
  const std::string FURL;
};

#pragma once
#include "FileHandle.h"
#include "HttpGet.h"
#include "Norvane.JSon.DTO.FileList.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The file server's folder listing: one GET, answered with JSON file records.
class TRESTClientFileList {
public:
  explicit TRESTClientFileList(const std::string& AURL);

  // Sends the listing request and reads the answer; true when the error record's status is 0.
  // Raises "REST request failed: %s" when no answer came, "Protocol field is empty" for a blank
  // URL, the status line for a status of 500 or above, and the JSON reader's errors.
  bool Execute(const std::string& AFolder, const std::string& AMask, bool ARecursive);

  int Count() const { return int(FFiles.size()); }
  // The record at AIndex, or null outside 0 .. Count - 1.
  const TFileInfoDTO* Items(int AIndex) const;
  const TFileInfoErrorDTO& Error() const { return *FError; }
  // The last answer's HTTP status and status line ("HTTP/1.1 404 Not Found"); 0 and empty
  // before one came.
  long HttpStatus() const { return FHttpStatus; }
  const std::string& StatusLine() const { return FStatusLine; }
  // Hands the records over to the caller, leaving Count at 0: a large listing then need not be
  // held twice while the caller files it away.
  TFileInfoDTOArray ReleaseFiles() { return std::move(FFiles); }

  // The request's time-outs (30 s each), and 30 s for the whole of it: a listing holds a click.
  THttpTimeouts Timeouts{.Whole = std::chrono::seconds(30)};
  // Where the last listing read is kept (beside the installation), to be asked for again only
  // when it changed; empty: kept nowhere.
  std::string KeptListingFolder;

private:
  std::string FURL;
  bool FIgnoreKept = false; // the kept listing passed its check but could not be read
  long FHttpStatus = 0;
  std::string FStatusLine;
  std::unique_ptr<TFileInfoErrorDTO> FError;
  TFileInfoDTOArray FFiles;
};

// One file from the file server into a local file.
// A body that states no length is taken up to this much.
inline constexpr std::uint64_t UnannouncedMaxBytes = std::uint64_t(4) << 30;
// ... and never so far that the disk it lands on keeps less than this free.
inline constexpr std::uint64_t UnannouncedMarginBytes = std::uint64_t(512) << 20;

class TRESTClientDownload {
public:
  explicit TRESTClientDownload(const std::string& AURL) : FBaseURL(AURL) {}

  // True when a file exists at ALocalFileName afterwards. A failed transfer leaves no local file
  // and returns false; only a failure to remove it raises, and a file that another download
  // holds, which is left alone.
  bool Download(const std::string& ARemoteFileName, const std::string& ALocalFileName);

  // The same with the transfer on a thread of its own; the caller's events are processed
  // every 300 ms while it waits.
  bool ThreadedDownload(const std::string& ARemoteFileName, const std::string& ALocalFileName,
                        const std::function<void()>& AProcessMessages = {});

  // The transfer alone, streamed into an open file as it arrives; on failure `AReason` says why.
  // A server that sends more than the file can be is cut off and the download fails: more than
  // `Known` bytes (what the caller knows the file is, said as its `Said`), more than the length
  // the answer states, or, when it states none, more than UnannouncedMaxBytes or than would leave
  // UnannouncedMarginBytes free on the disk of `Folder` (where the file lands). A transfer cut
  // off resumes where it stopped (a range request that holds only for the same version).
  struct TKnownSize {
    std::uint64_t Bytes;
    std::string Said;
  };
  struct TDownloadOptions {
    // Shown each piece as it is written.
    std::function<void(std::string_view)> Seen{};
    // The pieces shown so far no longer count: the file is written again from its start.
    std::function<void()> Restart{};
    std::optional<TKnownSize> Known{};
    std::string_view Folder{};
    // The age the listing gave the file: the address names that version (so every cache keeps
    // each version apart), and bytes the server says are of another are refused.
    std::optional<platform::TDateTime> Age{};
    // Bytes written so far, and the whole file's size once the answer says it.
    std::function<void(std::uint64_t, std::optional<std::uint64_t>)> Progress{};
  };
  bool DownloadTo(const std::string& ARemoteFileName, platform::TFileHandle AFile,
                  std::string& AReason, const TDownloadOptions& AOptions) const;
  bool DownloadTo(const std::string& ARemoteFileName, platform::TFileHandle AFile,
                  std::string& AReason) const {
    return DownloadTo(ARemoteFileName, AFile, AReason, TDownloadOptions());
  }

  // A file handed to `AChunk` piece by piece as it arrives, within the listing's time; raises the
  // answer's status line, the transport's message, or says the file is larger than `AMaxBytes`.
  // `AAge` as for DownloadTo. The age the server says the bytes have, when it says.
  std::optional<platform::TDateTime>
  DownloadChunks(const std::string& ARemoteFileName, std::size_t AMaxBytes,
                 const std::function<void(std::string_view)>& AChunk,
                 std::optional<platform::TDateTime> AAge = std::nullopt) const;

  THttpTimeouts Timeouts;
  // A transfer cut off resumes this many times, after this pause, doubled each time (a link
  // that dropped is often back a moment later).
  int MaxResumes = 3;
  std::chrono::milliseconds ResumePause = DefaultResumePause;
  // What a new client's ResumePause is. Only a test changes it, before any download starts:
  // a link it cuts on purpose need not be waited for (the updater makes its own clients).
  static inline std::chrono::milliseconds DefaultResumePause{1'000};

private:
  std::optional<bool> TransferToFile(const std::string& ARemoteFileName,
                                     const std::string& ALocalFileName) const;

  std::string FBaseURL;
};

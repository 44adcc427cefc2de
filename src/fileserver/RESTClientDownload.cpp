#include "Norvane.RESTClient.FileList.h"

#include "DebugOutput.h"
#include "Errors.h"
#include "Event.h"
#include "FileCopy.h"
#include "FileRemoval.h"
#include "LockedFile.h"
#include "Paths.h"
#include "UrlEncoding.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>

namespace {
// How much of the answer's body may be the file, and what to say of a body beyond it.
std::pair<std::uint64_t, std::string>
BodyBound(const std::string& AName, const THttpResponse& AAnswer,
          const std::optional<TRESTClientDownload::TKnownSize>& AKnown, std::string_view AFolder) {
  const std::string sent = AName + ": the server sent more than ";
  if (AKnown) // one byte past is enough to tell it is not that file
    return {AKnown->Bytes, AKnown->Said};
  if (AAnswer.ContentLength >= 0)
    return {std::uint64_t(AAnswer.ContentLength),
            sent + "the " + std::to_string(AAnswer.ContentLength) + " bytes it announced"};
  std::uint64_t bound = UnannouncedMaxBytes;
  if (const auto free = AFolder.empty() ? std::nullopt : platform::FreeDiskBytes(AFolder))
    bound = std::min(bound, *free > UnannouncedMarginBytes ? *free - UnannouncedMarginBytes : 0);
  return {bound, sent + std::to_string(bound >> 20) + " MiB without saying how much (at most " +
                     std::to_string(UnannouncedMaxBytes >> 20) + " MiB, and " +
                     std::to_string(UnannouncedMarginBytes >> 20) + " MiB left free on the disk)"};
}
} // namespace

bool TRESTClientDownload::DownloadTo(const std::string& ARemoteFileName,
                                     platform::TFileHandle AFile, std::string& AReason,
                                     const std::function<void(std::string_view)>& ASeen,
                                     const std::optional<TKnownSize>& AKnown,
                                     std::string_view AFolder) const {
  const std::string url = WithScheme(DownloadURL(FBaseURL, ARemoteFileName));
  int writeError = 0;
  std::optional<std::pair<std::uint64_t, std::string>> bound;
  std::uint64_t received = 0;
  bool tooLarge = false;
  try {
    // The body goes to the file as it arrives; an error status stops the transfer at once, and
    // so does a body longer than the file can be (an endless one would fill the disk).
    const THttpResponse response =
        HttpGet(url, {},
                [&](std::string_view chunk, const THttpResponse& r) {
                  if (r.Status >= 300)
                    return false;
                  if (!bound)
                    bound = BodyBound(ARemoteFileName, r, AKnown, AFolder);
                  if (chunk.size() > bound->first - received) {
                    tooLarge = true;
                    return false;
                  }
                  received += chunk.size();
                  if (!platform::WriteAll(AFile, chunk))
                    writeError = platform::LastSystemError();
                  else if (ASeen)
                    ASeen(chunk);
                  return writeError == 0;
                },
                Timeouts, {TAcceptEncoding::Identity, true}); // the run's workers keep theirs
    if (response.Status >= 300)
      AReason = response.StatusLine; // the answer's own words, whatever its body
    else if (tooLarge)
      AReason = bound->second;
    else if (writeError)
      AReason = platform::SystemErrorMessage(writeError);
    else if (ChangedDuringTransfer(response))
      // Bytes of another version than the one resolved: stamped with the listed age they would
      // never be fetched again. The next run fetches the file anew.
      AReason = ARemoteFileName + " changed on the server during the update";
    return AReason.empty();
  } catch (const EHttpTransportError& e) {
    AReason = e.what();
    return false;
  }
}

void TRESTClientDownload::DownloadChunks(
    const std::string& ARemoteFileName, std::size_t AMaxBytes,
    const std::function<void(std::string_view)>& AChunk) const {
  const std::string url = WithScheme(DownloadURL(FBaseURL, ARemoteFileName));
  std::size_t received = 0;
  bool tooLarge = false;
  const THttpResponse response = HttpGetWithin(url, {},
                                               [&](std::string_view chunk, const THttpResponse& r) {
                                                 if (r.Status >= 300)
                                                   return false;
                                                 tooLarge = (received += chunk.size()) > AMaxBytes;
                                                 if (!tooLarge)
                                                   AChunk(chunk);
                                                 return !tooLarge;
                                               },
                                               {.Whole = std::chrono::seconds(30)});
  if (response.Status >= 300)
    throw platform::EError(response.StatusLine);
  if (tooLarge)
    throw platform::EError("larger than " + std::to_string(AMaxBytes >> 20) + " MiB");
}

// Steps 3 to 5: create the file, held exclusively, transfer into it, close it. The file is
// emptied only once it is held: a second download to the same file must not wipe the first's.
// Nothing when another download holds it.
std::optional<bool> TRESTClientDownload::TransferToFile(const std::string& ARemoteFileName,
                                                        const std::string& ALocalFileName) const {
  platform::TLockedFile file;
  switch (file.Open(ALocalFileName)) {
  case platform::TLockedFile::TOpened::Failed:
    return false;
  case platform::TLockedFile::TOpened::HeldByAnother:
    return std::nullopt;
  case platform::TLockedFile::TOpened::Yes:
    break;
  }
  std::string reason;
  const bool ok =
      file.Truncate() && DownloadTo(ARemoteFileName, file.Handle(), reason, {}, std::nullopt,
                                    platform::ExtractFilePath(ALocalFileName));
  return file.Close() && ok;
}

bool TRESTClientDownload::Download(const std::string& ARemoteFileName,
                                   const std::string& ALocalFileName) {
  platform::WriteDebugString(std::string(92, '>') + ARemoteFileName);
  const std::optional<bool> transferred = TransferToFile(ARemoteFileName, ALocalFileName);
  if (!transferred) // as removing a file another download holds fails where files are shared
    throw platform::EError(platform::SFileInUse);
  if (!*transferred)
    platform::StrictDeleteFile(ALocalFileName);
  return platform::FileExists(ALocalFileName);
}

bool TRESTClientDownload::ThreadedDownload(const std::string& ARemoteFileName,
                                           const std::string& ALocalFileName,
                                           const std::function<void()>& AProcessMessages) {
  auto event = std::make_shared<platform::TEvent>();
  // The worker keeps its own copy of everything it touches: it may outlive this call's frame.
  std::thread([event, client = *this, ARemoteFileName, ALocalFileName] {
    try {
      const std::optional<bool> transferred =
          client.TransferToFile(ARemoteFileName, ALocalFileName);
      if (transferred && !*transferred)
        platform::StrictDeleteFile(ALocalFileName);
    } catch (...) {
      // A failed removal ends the worker quietly.
    }
    event->Set();
  }).detach();
  while (!event->WaitFor(std::chrono::milliseconds(300)))
    if (AProcessMessages)
      AProcessMessages();
  return platform::FileExists(ALocalFileName);
}

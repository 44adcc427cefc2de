#include "Norvane.RESTClient.FileList.h"

#include "DebugOutput.h"
#include "Errors.h"
#include "Event.h"
#include "FileCopy.h"
#include "FileRemoval.h"
#include "Iso8601.h"
#include "LockedFile.h"
#include "Paths.h"
#include "UrlEncoding.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <thread>
#include <utility>

namespace {
// Bytes of another version than the one asked for: the server resolved another age, or the
// front server opened another file than the one resolved (it was replaced in between). Stamped
// with the listed age they would never be fetched again.
bool OtherVersion(const THttpResponse& AAnswer, const std::string& AListed) {
  return (!AListed.empty() && !AAnswer.ServerAge.empty() && AAnswer.ServerAge != AListed) ||
         ChangedDuringTransfer(AAnswer);
}

// "bytes 900-999/1000": where the part begins, and the whole size unless it is "*"; nothing for
// a range that does not fit within that size.
struct TPart {
  std::uint64_t First = 0;
  std::optional<std::uint64_t> Size;
};
std::optional<TPart> PartOf(std::string_view AContentRange) {
  constexpr std::string_view unit = "bytes ";
  if (!AContentRange.starts_with(unit))
    return std::nullopt;
  AContentRange.remove_prefix(unit.size());
  const auto number = [](std::string_view text) -> std::optional<std::uint64_t> {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
      return std::nullopt;
    return value;
  };
  const auto dash = AContentRange.find('-'), slash = AContentRange.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
    return std::nullopt;
  const auto first = number(AContentRange.substr(0, dash));
  const auto last = number(AContentRange.substr(dash + 1, slash - dash - 1));
  const std::string_view text = AContentRange.substr(slash + 1);
  const auto size = text == "*" ? std::nullopt : number(text);
  if (!first || !last || *last < *first || (text != "*" && (!size || *last >= *size)))
    return std::nullopt;
  return TPart{*first, size};
}

// What a resumed request asks to still hold: the version's strong tag, else its date.
std::string ValidatorOf(const THttpResponse& AAnswer) {
  if (AAnswer.ETag.size() >= 2 && AAnswer.ETag.front() == '"')
    return AAnswer.ETag;
  return AAnswer.LastModified;
}

// How many bytes the file may have, and what to say of a body beyond them.
std::pair<std::uint64_t, std::string>
BodyBound(const std::string& AName, std::optional<std::uint64_t> AWhole,
          const std::optional<TRESTClientDownload::TKnownSize>& AKnown, std::string_view AFolder) {
  if (AKnown) // one byte past is enough to tell it is not that file
    return {AKnown->Bytes, AKnown->Said};
  const std::string sent = AName + ": the server sent more than ";
  if (AWhole)
    return {*AWhole, sent + "the " + std::to_string(*AWhole) + " bytes it announced"};
  std::uint64_t bound = UnannouncedMaxBytes;
  if (const auto free = AFolder.empty() ? std::nullopt : platform::FreeDiskBytes(AFolder))
    bound = std::min(bound, *free > UnannouncedMarginBytes ? *free - UnannouncedMarginBytes : 0);
  return {bound, sent + std::to_string(bound >> 20) + " MiB without saying how much (at most " +
                     std::to_string(UnannouncedMaxBytes >> 20) + " MiB, and " +
                     std::to_string(UnannouncedMarginBytes >> 20) + " MiB left free on the disk)"};
}

std::string VersionedURL(const std::string& ABase, const std::string& AName,
                         const std::string& AListed) {
  std::string url = DownloadURL(ABase, AName);
  // A server that does not know the parameter sends the file as before.
  if (!AListed.empty())
    url += "&age=" + AListed;
  return WithScheme(url);
}

const std::vector<std::string> PastTheCaches = {"Cache-Control: no-cache", "Pragma: no-cache"};
} // namespace

bool TRESTClientDownload::DownloadTo(const std::string& ARemoteFileName,
                                     platform::TFileHandle AFile, std::string& AReason,
                                     const TDownloadOptions& AOptions) const {
  const std::string listed = AOptions.Age ? DateToListedAge(*AOptions.Age) : std::string();
  const std::string url = VersionedURL(FBaseURL, ARemoteFileName, listed);
  const std::string changed = ARemoteFileName + " changed on the server during the update";
  std::uint64_t written = 0; // in the file, of the version `validator` names
  std::string validator;
  std::optional<std::uint64_t> whole; // the file's size, as the answers state it
  bool uncached = false;
  int resumes = 0;
  int writeError = 0;
  const auto startOver = [&] {
    if (written > 0 && !platform::EmptyFile(AFile)) {
      writeError = platform::LastSystemError();
      return false;
    }
    if (written > 0 && AOptions.Restart)
      AOptions.Restart();
    written = 0;
    validator.clear();
    return true;
  };
  for (;;) {
    std::vector<std::string> headers = uncached ? PastTheCaches : std::vector<std::string>{};
    const bool resuming = written > 0;
    if (resuming) {
      headers.push_back("Range: bytes=" + std::to_string(written) + "-");
      headers.push_back("If-Range: " + validator);
    }
    enum class TStop { None, Status, Version, Part, TooLarge, Write } stop = TStop::None;
    bool begun = false;
    std::pair<std::uint64_t, std::string> bound;
    // The answer's head decides whether its body is taken, and where it goes in the file.
    const auto head = [&](const THttpResponse& r) {
      begun = true;
      if (r.Status >= 300)
        stop = TStop::Status;
      else if (OtherVersion(r, listed))
        stop = TStop::Version;
      else if (r.Status == 206) {
        const auto part = PartOf(r.ContentRange);
        if (!resuming || !part || part->First != written)
          stop = TStop::Part;
        else if (part->Size)
          whole = part->Size;
      } else if (!startOver()) { // the whole file again: another version, or no ranges there
        stop = TStop::Write;
      } else {
        whole = r.ContentLength >= 0 ? std::optional(std::uint64_t(r.ContentLength)) : std::nullopt;
      }
      if (stop != TStop::None)
        return false;
      validator = ValidatorOf(r);
      bound = BodyBound(ARemoteFileName, whole, AOptions.Known, AOptions.Folder);
      return true;
    };
    // The body goes to the file as it arrives; an error status stops the transfer at once, and
    // so does a body longer than the file can be (an endless one would fill the disk).
    const TBodySink sink = [&](std::string_view chunk, const THttpResponse& r) {
      if (!begun && !head(r))
        return false;
      if (chunk.size() > bound.first - written) {
        stop = TStop::TooLarge;
        return false;
      }
      if (!platform::WriteAll(AFile, chunk)) {
        writeError = platform::LastSystemError();
        stop = TStop::Write;
        return false;
      }
      written += chunk.size();
      if (AOptions.Seen)
        AOptions.Seen(chunk);
      if (AOptions.Progress)
        AOptions.Progress(written, whole);
      return true;
    };
    THttpResponse response;
    try {
      response = HttpGet(url, headers, sink, Timeouts,
                         {TAcceptEncoding::Identity, true}); // the run's workers keep theirs
      if (!begun)
        head(response); // no body came
    } catch (const EHttpTransportError& e) {
      // Cut off on the way (or the link still down when asked again): the rest is asked for, if
      // the server can say it is the same version, after a pause that doubles each time.
      if (stop == TStop::None && written > 0 && !validator.empty() && resumes < MaxResumes) {
        std::this_thread::sleep_for(ResumePause * (1 << resumes));
        ++resumes;
        continue;
      }
      AReason = e.what();
      return false;
    }
    switch (stop) {
    case TStop::None:
      if (whole && written != *whole) {
        AReason = ARemoteFileName + ": the server sent " + std::to_string(written) + " of " +
                  std::to_string(*whole) + " bytes";
        return false;
      }
      return true;
    case TStop::Status:
      if (response.Status == 416 && resuming && resumes < MaxResumes && startOver()) {
        ++resumes;
        continue;
      }
      // A version the server no longer has: the listing was older than the file.
      AReason = response.Status == 409 && !listed.empty() ? changed : response.StatusLine;
      return false;
    case TStop::Version:
      // A cache may hold the other version: once more, past every cache.
      if (!uncached && startOver()) {
        uncached = true;
        continue;
      }
      AReason = writeError ? platform::SystemErrorMessage(writeError) : changed;
      return false;
    case TStop::Part:
      if (resumes < MaxResumes && startOver()) {
        ++resumes;
        continue;
      }
      AReason = writeError ? platform::SystemErrorMessage(writeError)
                           : ARemoteFileName + ": the server sent a part that does not fit";
      return false;
    case TStop::TooLarge:
      AReason = bound.second;
      return false;
    case TStop::Write:
      AReason = platform::SystemErrorMessage(writeError);
      return false;
    }
    return false;
  }
}

std::optional<platform::TDateTime>
TRESTClientDownload::DownloadChunks(const std::string& ARemoteFileName, std::size_t AMaxBytes,
                                    const std::function<void(std::string_view)>& AChunk,
                                    std::optional<platform::TDateTime> AAge) const {
  const std::string listed = AAge ? DateToListedAge(*AAge) : std::string();
  const std::string url = VersionedURL(FBaseURL, ARemoteFileName, listed);
  const std::string changed = ARemoteFileName + " changed on the server during the update";
  for (const bool uncached : {false, true}) {
    std::size_t received = 0;
    bool tooLarge = false, begun = false, other = false;
    const auto sink = [&](std::string_view chunk, const THttpResponse& r) {
      if (r.Status >= 300)
        return false;
      if (!begun) {
        begun = true;
        other = OtherVersion(r, listed);
      }
      tooLarge = (received += chunk.size()) > AMaxBytes;
      if (other || tooLarge)
        return false;
      AChunk(chunk);
      return true;
    };
    const THttpResponse response =
        HttpGetWithin(url, uncached ? PastTheCaches : std::vector<std::string>{}, sink,
                      {.Whole = std::chrono::seconds(30)});
    if (response.Status >= 300)
      throw platform::EError(response.Status == 409 && AAge ? changed : response.StatusLine);
    if (!begun && OtherVersion(response, listed))
      other = true;
    if (other && !uncached)
      continue; // nothing was handed on yet: a cache may hold the other version
    if (other)
      throw platform::EError(changed);
    if (tooLarge)
      throw platform::EError("larger than " + std::to_string(AMaxBytes >> 20) + " MiB");
    if (response.ServerAge.empty())
      return std::nullopt;
    try {
      return ISO8601ToDate(response.ServerAge);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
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
  const std::string folder = platform::ExtractFilePath(ALocalFileName);
  const bool ok =
      file.Truncate() && DownloadTo(ARemoteFileName, file.Handle(), reason, {.Folder = folder});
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
  // This call owns the worker and joins it on every way out, a failing message pump included.
  const std::jthread worker([event, client = *this, ARemoteFileName, ALocalFileName] {
    try {
      const std::optional<bool> transferred =
          client.TransferToFile(ARemoteFileName, ALocalFileName);
      if (transferred && !*transferred)
        platform::StrictDeleteFile(ALocalFileName);
    } catch (...) {
      // A failed removal ends the worker quietly.
    }
    event->Set();
  });
  while (!event->WaitFor(std::chrono::milliseconds(300)))
    if (AProcessMessages)
      AProcessMessages();
  return platform::FileExists(ALocalFileName);
}

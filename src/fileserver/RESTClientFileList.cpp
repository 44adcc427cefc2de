#include "Norvane.RESTClient.FileList.h"

#include "Charset.h"
#include "Errors.h"
#include "KeptListing.h"
#include "TextCase.h"
#include "UrlEncoding.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <thread>

namespace {
// About 600,000 files of a real installation; what is read stays a small multiple of this.
constexpr std::size_t MaxListingBytes = 64u * 1024 * 1024;
// Short records cost more memory than their text: their number is bounded as well.
constexpr std::size_t MaxListingFiles = 1'000'000;

// The charset parameter of a content type, if any.
std::string CharsetOf(const std::string& contentType) {
  std::string lower;
  for (char c : contentType)
    lower += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const auto at = lower.find("charset=");
  if (at == std::string::npos)
    return {};
  std::string charset = contentType.substr(at + 8);
  charset = charset.substr(0, charset.find_first_of("; \t"));
  if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
    charset = charset.substr(1, charset.size() - 2);
  return charset;
}

// The body as UTF-8 text, read in the character set its content type names. One bad byte in
// one name must not cost the whole listing; a character set nobody knows is read as UTF-8.
// A listing's text is bounded like its bytes: a character set may triple them.
std::string DecodeBody(std::string body, const std::string& contentType) {
  const std::string charset = CharsetOf(contentType);
  try {
    if (charset.empty() || charset == "utf-8" || charset == "UTF-8")
      return platform::RepairUtf8(std::move(body), MaxListingBytes);
    std::optional<std::string> text = platform::CharsetToUtf8(body, charset, MaxListingBytes);
    return text ? std::move(*text) : platform::RepairUtf8(std::move(body), MaxListingBytes);
  } catch (const std::length_error&) {
    throw EListingTooLarge("The file list is too large: more than " +
                           std::to_string(MaxListingBytes >> 20) + " MiB");
  }
}
} // namespace

TRESTClientFileList::TRESTClientFileList(const std::string& AURL)
    : FURL(AURL), FError(std::make_unique<TFileInfoErrorDTO>()) {}

const TFileInfoDTO* TRESTClientFileList::Items(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    return nullptr;
  return FFiles[std::size_t(AIndex)].get();
}

bool TRESTClientFileList::Execute(const std::string& AFolder, const std::string& AMask,
                                  bool ARecursive) {
  TFilesInfoDTOHelper::FreeAll(FFiles);
  const std::string url = ListingURL(FURL, AFolder, AMask, ARecursive);
  std::vector<std::string> headers{"Accept: application/json", "Accept-Charset: UTF-8, *;q=0.8"};
  const std::string keptPath =
      KeptListingFolder.empty() ? "" : KeptListingPath(KeptListingFolder, url);
  std::optional<TKeptListing> kept;
  if (!keptPath.empty() && !FIgnoreKept && (kept = ReadKeptListing(keptPath, url)))
    headers.push_back("If-None-Match: " + kept->ETag);
  // Most answers say "unchanged": the kept listing is read while the request is on its way.
  // What went wrong is said as text, so no error object crosses threads.
  struct TKeptRead {
    TFileInfoDTOArray Files;
    bool Read = false;
  };
  TKeptRead keptRead;
  std::jthread keptReader; // after `kept`: joined on every way out before its text goes
  if (kept)
    keptReader = std::jthread([&read = keptRead, &kept = *kept, &url] {
      try {
        if (!IsWhole(kept, url))
          return;
        TFilesInfoDTOHelper::FromJSON(read.Files, kept.Text, MaxListingFiles);
        read.Read = true;
      } catch (...) { // asked for whole instead
        TFilesInfoDTOHelper::FreeAll(read.Files);
      }
    });
  std::string body;
  bool tooLarge = false;
  THttpResponse response;
  try {
    response = HttpGetWithin(url, headers,
                             [&](std::string_view chunk, const THttpResponse& answer) {
                               // A gzipped listing unpacks to about ten times its length: room for
                               // that at once spares the copies of a growing buffer (only what is
                               // written is ever touched).
                               if (body.empty() && answer.ContentLength > 0)
                                 body.reserve(std::size_t(std::min<std::int64_t>(
                                     answer.ContentLength * 16, MaxListingBytes)));
                               tooLarge = answer.ContentLength > std::int64_t(MaxListingBytes) ||
                                          body.size() + chunk.size() > MaxListingBytes;
                               if (!tooLarge)
                                 body.append(chunk);
                               return !tooLarge;
                             },
                             Timeouts, {TAcceptEncoding::Gzip, false});
  } catch (const EHttpTransportError& e) {
    throw platform::EError(std::string("REST request failed: ") + e.what());
  }
  FHttpStatus = response.Status;
  FStatusLine = response.StatusLine;
  if (response.Status == 304 && kept) {
    keptReader.join();
    if (!keptRead.Read) { // cut short, altered or unreadable: asked for whole, and kept anew
      FIgnoreKept = true;
      struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
      } reset{FIgnoreKept};
      return Execute(AFolder, AMask, ARecursive);
    }
    FHttpStatus = 200; // unchanged: the kept listing is the answer
    FFiles = std::move(keptRead.Files);
    return FError->Status() == 0;
  }
  if (keptReader.joinable())
    keptReader.join();
  if (response.Status >= 500)
    throw platform::EError(response.StatusLine);
  if (tooLarge)
    throw EListingTooLarge("The file list is too large: more than " +
                           std::to_string(MaxListingBytes >> 20) + " MiB");
  const std::string text = DecodeBody(std::move(body), response.ContentType);
  if (response.Status < 300) {
    TFilesInfoDTOHelper::FromJSON(FFiles, text, MaxListingFiles);
    // Kept only once read: a listing the reader refused is asked for whole again.
    if (!keptPath.empty() && !response.ETag.empty())
      try {
        KeepListing(keptPath, url, response.ETag, text);
      } catch (const std::exception&) {
        // Not kept: the next request is a plain one, as without a tag.
      }
  } else
    FError = FileInfoErrorFromJSON(text); // the old record stays when this one cannot be read
  return FError->Status() == 0;
}

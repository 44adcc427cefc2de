#include "KeptListing.h"

#include "Crypto.h"
#include "DateTime.h"
#include "Errors.h"
#include "FileCopy.h"
#include "FileRead.h"
#include "Paths.h"
#include "ReplacementFile.h"

namespace {
constexpr std::string_view Magic = "norvane-kept-listing 1\n";
// The listing client's own bound, with room for the lines before it.
constexpr std::size_t MaxKeptBytes = (64u << 20) + 65536;

// The check covers the URL and the tag as well: a file edited anywhere is not taken.
std::string CheckOf(const std::string& url, const std::string& etag, std::string_view text) {
  platform::TSha256 hash;
  hash.Update(url);
  hash.Update("\n");
  hash.Update(etag);
  hash.Update("\n");
  hash.Update(text);
  return platform::HexOf(hash.Final());
}

bool TakeLine(std::string_view& in, std::string& line) {
  const std::size_t end = in.find('\n');
  if (end == std::string_view::npos)
    return false;
  line.assign(in.substr(0, end));
  in.remove_prefix(end + 1);
  return true;
}
} // namespace

std::string KeptListingPath(const std::string& folder, const std::string& listingURL) {
  return platform::JoinPath(
      folder,
      "norvane-listing-" + platform::HexOf(platform::Sha256Of(listingURL)).substr(0, 16) + ".kept");
}

std::optional<TKeptListing> ReadKeptListing(const std::string& path,
                                            const std::string& listingURL) {
  std::string content;
  bool tooLarge = false;
  try {
    platform::ReadFileWhole(path, [&](std::string_view chunk) {
      if (tooLarge || (tooLarge = content.size() + chunk.size() > MaxKeptBytes))
        return;
      content.append(chunk);
    });
  } catch (const std::exception&) {
    return std::nullopt; // none kept yet, or not readable: the request is a plain one
  }
  std::string_view in = content;
  std::string url, etag, check;
  if (tooLarge || !in.starts_with(Magic))
    return std::nullopt;
  in.remove_prefix(Magic.size());
  if (!TakeLine(in, url) || !TakeLine(in, etag) || !TakeLine(in, check) || url != listingURL ||
      etag.empty() || check != CheckOf(url, etag, in))
    return std::nullopt;
  return TKeptListing{std::move(etag), std::string(in)};
}

void KeepListing(const std::string& path, const std::string& listingURL,
                 const TKeptListing& listing) {
  // A tag is one header line: one that is not cannot be kept.
  if (listing.ETag.empty() || listing.ETag.find_first_of("\r\n") != std::string::npos ||
      listingURL.find_first_of("\r\n") != std::string::npos)
    return;
  platform::TReplacementFile file(path);
  const std::string header = std::string(Magic) + listingURL + "\n" + listing.ETag + "\n" +
                             CheckOf(listingURL, listing.ETag, listing.Text) + "\n";
  if (!platform::WriteAll(file.Handle(), header) ||
      !platform::WriteAll(file.Handle(), listing.Text))
    platform::RaiseLastOSError(platform::LastSystemError());
  file.Commit(platform::Now(), 0644);
}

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

// One entity tag as HTTP writes it (RFC 9110, 8.8.3): an optional W/, then a quoted run of
// visible characters without '"'. A kept "*" or a list would match whatever the server holds.
bool IsEntityTag(std::string_view tag) {
  if (tag.starts_with("W/"))
    tag.remove_prefix(2);
  if (tag.size() < 2 || tag.size() > 1024 || tag.front() != '"' || tag.back() != '"')
    return false;
  for (const unsigned char c : tag.substr(1, tag.size() - 2))
    if (c == '"' || c < 0x21 || c == 0x7f)
      return false;
  return true;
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
  // Mapped, not read: a large listing costs no copy and few page faults.
  TKeptListing kept{{}, {}, {}, platform::TMappedFile(path)};
  std::string_view in = kept.File.View();
  std::string url;
  if (!kept.File.Mapped() || !in.starts_with(Magic))
    return std::nullopt; // none kept yet, or not readable: the request is a plain one
  in.remove_prefix(Magic.size());
  if (!TakeLine(in, url) || !TakeLine(in, kept.ETag) || !TakeLine(in, kept.Check) ||
      url != listingURL || !IsEntityTag(kept.ETag))
    return std::nullopt;
  kept.Text = in;
  return kept;
}

bool IsWhole(const TKeptListing& listing, const std::string& listingURL) {
  return listing.Check == CheckOf(listingURL, listing.ETag, listing.Text);
}

void KeepListing(const std::string& path, const std::string& listingURL, const std::string& etag,
                 std::string_view text) {
  // Only a tag that can go back as it came is kept, on a line of its own.
  if (!IsEntityTag(etag) || listingURL.find_first_of("\r\n") != std::string::npos)
    return;
  platform::TReplacementFile file(path);
  const std::string header =
      std::string(Magic) + listingURL + "\n" + etag + "\n" + CheckOf(listingURL, etag, text) + "\n";
  if (!platform::WriteAll(file.Handle(), header) || !platform::WriteAll(file.Handle(), text))
    platform::RaiseLastOSError(platform::LastSystemError());
  file.Commit(platform::Now(), 0644);
}

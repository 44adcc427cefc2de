#pragma once
#include "FileRead.h"

#include <optional>
#include <string>
#include <string_view>

// The last listing a workstation read from a file server, kept beside its installation so that
// the next request only asks whether it changed (If-None-Match) and a click at a clinic on a slow
// link costs one round trip, not the listing's bytes.
struct TKeptListing {
  std::string ETag;      // as the server sent it
  std::string Check;     // of the URL, the tag and the text
  std::string_view Text; // the listing as read (UTF-8 JSON), in File
  platform::TMappedFile File;
};

// Where the listing of `listingURL` is kept in `folder`: one file per URL, which names the
// server, the folder and the mask.
std::string KeptListingPath(const std::string& folder, const std::string& listingURL);

// What is kept at `path` for `listingURL`; nothing when the file is missing, unreadable or kept
// for another URL. Its text is used only once IsWhole says it matches its own check (not cut
// short, not altered): never a wrong listing.
std::optional<TKeptListing> ReadKeptListing(const std::string& path, const std::string& listingURL);
bool IsWhole(const TKeptListing& listing, const std::string& listingURL);

// Keeps the listing `text` with its tag at `path`, with the durable replace of every fetched
// file. Raises the system's error.
void KeepListing(const std::string& path, const std::string& listingURL, const std::string& etag,
                 std::string_view text);

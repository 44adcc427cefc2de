#pragma once
#include <optional>
#include <string>

// The last listing a workstation read from a file server, kept beside its installation so that
// the next request only asks whether it changed (If-None-Match) and a click at a clinic on a slow
// link costs one round trip, not the listing's bytes.
struct TKeptListing {
  std::string ETag; // as the server sent it
  std::string Text; // the listing as read (UTF-8 JSON)
};

// Where the listing of `listingURL` is kept in `folder`: one file per URL, which names the
// server, the folder and the mask.
std::string KeptListingPath(const std::string& folder, const std::string& listingURL);

// What is kept at `path` for `listingURL`; nothing when the file is missing, unreadable, kept for
// another URL, or does not match its own check (cut short, altered): never a wrong listing.
std::optional<TKeptListing> ReadKeptListing(const std::string& path, const std::string& listingURL);

// Keeps `listing` at `path` with the durable replace of every fetched file. Raises the system's
// error.
void KeepListing(const std::string& path, const std::string& listingURL,
                 const TKeptListing& listing);

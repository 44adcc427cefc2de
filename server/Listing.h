#pragma once
#include "DateTime.h"
#include "SafePath.h"

#include <atomic>
#include <string>

// One folder listing as the launcher reads it: a JSON array of {"FileName", "Age"}, names below
// the listed folder with '\' between parts. A name that is not UTF-8 cannot travel in JSON: it
// is left out and logged once. Names that differ only in letter case are logged once as a
// pair: the launcher refuses such a listing.
struct TListing {
  int Status = 200;
  std::string Body;     // the listing, or the error record for any other status
  std::string GzipBody; // the same, compressed once for every client that takes gzip
  std::size_t Files = 0;
  std::string ETag; // made from Body, for a listing (status 200) only
};

// A file's age as a listing gives it, and as a download address names the version it wants.
std::string AgeText(const platform::TInstant& written);

// `stopping` ends a long walk early (the server is shutting down); what was found is returned.
TListing BuildListing(const TRootFolder& root, const std::string& folder, const std::string& mask,
                      bool recursive, const std::atomic<bool>& stopping);

// The error record the launcher reads instead of a listing. A detail that echoes a client's
// bytes which are not UTF-8 has them escaped.
std::string ErrorRecord(int status, const std::string& error, const std::string& detail);

/*
 * Builds listing validators and answers If-None-Match. A tag is the first 32 hex characters of the
 * body's SHA-256; the header form quotes it and marks the gzipped form with "-gz". Matching splits
 * the header on commas, trims blanks and strips "W/" from both sides.
 */
#include "EntityTag.h"

#include "Crypto.h"

std::string EntityTagOf(std::string_view body) {
  // 128 bits of SHA-256: no two listings a server ever gives share them.
  return platform::HexOf(platform::Sha256Of(body)).substr(0, 32);
}

std::string EntityTagHeader(const std::string& tag, bool gzip) {
  return "\"" + tag + (gzip ? "-gz" : "") + "\"";
}

bool NoneMatchHolds(std::string_view header, std::string_view etag) {
  const auto opaque = [](std::string_view tag) {
    if (tag.starts_with("W/"))
      tag.remove_prefix(2);
    return tag;
  };
  etag = opaque(etag);
  while (!header.empty()) {
    const std::size_t comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    const std::size_t first = item.find_first_not_of(" \t");
    item = first == std::string_view::npos
               ? std::string_view()
               : item.substr(first, item.find_last_not_of(" \t") - first + 1);
    // For example, ` W/"ab" , "cd"` holds for the tag `"cd"`, and a lone "*" holds for any tag.
    if (item == "*" || (!item.empty() && opaque(item) == etag))
      return true;
    if (comma == std::string_view::npos)
      break;
    header.remove_prefix(comma + 1);
  }
  return false;
}

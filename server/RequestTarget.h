#pragma once
#include <string>
#include <string_view>
#include <unordered_map>

// A request's target as a client sent it: any bytes at all.

// Percent-decoding of a query part ('+' is a blank); a '%' not followed by two hex digits
// stays as it is.
std::string Decoded(std::string_view text);

// The resource (leading slashes dropped: a base URL ending in "/" asks for "//download") and the
// decoded query parameters; of a parameter named twice, the first counts.
struct TTarget {
  std::string Resource;
  std::unordered_map<std::string, std::string> Query;

  explicit TTarget(std::string_view target);
  std::string Param(const std::string& name) const;
};

// A path for the front server's internal redirect: unreserved characters and '/' as they are,
// every other byte percent-encoded.
std::string UrlPath(std::string_view path);

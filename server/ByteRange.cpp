/*
 * Reads a Range header value against a file's size, and checks whether If-Range allows serving a
 * part. Only the form "bytes=first-last", "bytes=first-" or "bytes=-N" with a single range is
 * taken. No value means the whole file is sent; a range with Satisfiable false means 416.
 */
#include "ByteRange.h"

#include "HeaderText.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {
// Up to 19 digits fit in 64 bits; signs, blanks and trailing text are refused.
std::optional<std::uint64_t> Digits(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty() || text.size() > 19)
    return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}
} // namespace

std::optional<TByteRange> RequestedRange(std::string_view range, std::uint64_t size) {
  range = TrimmedBlanks(range);
  constexpr std::string_view unit = "bytes=";
  if (range.size() <= unit.size())
    return std::nullopt;
  for (std::size_t i = 0; i < unit.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(range[i])) != unit[i])
      return std::nullopt;
  range = TrimmedBlanks(range.substr(unit.size()));
  if (range.find(',') != std::string_view::npos)
    return std::nullopt;
  const std::size_t dash = range.find('-');
  if (dash == std::string_view::npos)
    return std::nullopt;
  const std::string_view first = TrimmedBlanks(range.substr(0, dash));
  const std::string_view last = TrimmedBlanks(range.substr(dash + 1));
  if (first.empty()) { // the last N bytes
    const auto suffix = Digits(last);
    if (!suffix)
      return std::nullopt;
    if (*suffix == 0 || size == 0)
      return TByteRange{0, 0, false};
    // For size 1000, "bytes=-300" gives 700 to 999; a suffix of 5000 is clipped to the whole file,
    // 0 to 999.
    return TByteRange{size - std::min(*suffix, size), size - 1, true};
  }
  const auto from = Digits(first);
  // An open end such as "500-" reads as the largest value and is clipped to size - 1 below.
  const auto to = last.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : Digits(last);
  if (!from || !to || *to < *from)
    return std::nullopt;
  if (*from >= size)
    return TByteRange{0, 0, false};
  return TByteRange{*from, std::min(*to, size - 1), true};
}

bool IfRangeHolds(std::string_view ifRange, std::string_view etag, std::string_view lastModified) {
  ifRange = TrimmedBlanks(ifRange);
  if (ifRange.empty())
    return true;
  if (ifRange.front() == '"' || ifRange.starts_with("W/"))
    return !etag.empty() && ifRange == etag; // a weak tag never matches here
  // A date holds only as the exact same text as lastModified.
  return !lastModified.empty() && ifRange == lastModified;
}

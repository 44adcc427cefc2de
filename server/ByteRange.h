#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

// The part of a file a client asks for again, to resume a download cut off (RFC 9110, 14.2).
// Only one range is served; a request for several, or one we cannot read, gets the whole file,
// which a client must take as well.
struct TByteRange {
  std::uint64_t First = 0;
  std::uint64_t Last = 0; // inclusive
  bool Satisfiable = true;
  std::uint64_t Length() const { return Last - First + 1; }
};

// Nothing: send the whole file. A range starting past its end is not Satisfiable (416).
std::optional<TByteRange> RequestedRange(std::string_view range, std::uint64_t size);

// If-Range holds when it names this very version: the strong tag, or the exact date. Otherwise
// the client's part came from another version and the whole file is sent.
bool IfRangeHolds(std::string_view ifRange, std::string_view etag, std::string_view lastModified);

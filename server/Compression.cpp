/*
 * Compresses a listing in one shot into gzip form, and decides from an Accept-Encoding value
 * whether a client takes gzip. Gzip throws if zlib cannot start or if the output does not finish
 * in its bound. AcceptsGzip scans comma-separated codings, each with optional parameters whose q
 * value can refuse it.
 */
#include "Compression.h"

#include "HeaderText.h"

#include <stdexcept>
#include <zlib.h>

std::string Gzip(std::string_view text) {
  z_stream stream{};
  constexpr int GzipWindow = 15 + 16; // the largest window, with a gzip header and trailer
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, GzipWindow, 9, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw std::bad_alloc();
  // deflateBound plus a 32-byte margin leaves room for a single Z_FINISH call to complete the
  // stream; resizing to total_out trims the unused space.
  std::string out(deflateBound(&stream, uLong(text.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = uInt(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END)
    throw std::runtime_error("gzip: the listing did not fit its bound");
  return out;
}

namespace {
// Case is folded by setting bit 0x20, which matches upper- and lower-case ASCII letters.
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20))
      return false;
  return true;
}

// "q=0", "q=0.0", "q=0.000": the coding is refused.
bool Refused(std::string_view parameters) {
  // Looping while at <= size also visits a trailing empty parameter; at = end + 1 then steps past
  // the end and the loop stops.
  for (std::size_t at = 0; at <= parameters.size();) {
    std::size_t end = parameters.find(';', at);
    if (end == std::string_view::npos)
      end = parameters.size();
    const std::string_view parameter = TrimmedBlanks(parameters.substr(at, end - at));
    if (parameter.size() >= 2 && (parameter[0] | 0x20) == 'q' && parameter[1] == '=')
      return parameter.substr(2).find_first_not_of("0.") == std::string_view::npos;
    at = end + 1;
  }
  return false;
}
} // namespace

bool AcceptsGzip(std::string_view acceptEncoding) {
  bool any = false, gzip = false, gzipRefused = false;
  for (std::size_t at = 0; at <= acceptEncoding.size();) {
    std::size_t end = acceptEncoding.find(',', at);
    if (end == std::string_view::npos)
      end = acceptEncoding.size();
    const std::string_view item = acceptEncoding.substr(at, end - at);
    const std::size_t semicolon = item.find(';');
    const std::string_view coding = TrimmedBlanks(item.substr(0, semicolon));
    const bool refused = semicolon != std::string_view::npos && Refused(item.substr(semicolon + 1));
    if (SameLetters(coding, "gzip") || SameLetters(coding, "x-gzip"))
      (refused ? gzipRefused : gzip) = true;
    else if (coding == "*" && !refused)
      any = true;
    at = end + 1;
  }
  // For example, "gzip;q=0, *" gives false, "*" alone gives true, and "identity" gives false.
  return gzip || (any && !gzipRefused);
}

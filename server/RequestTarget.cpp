/*
 * Splits a request target into its resource and its percent-decoded query parameters, and
 * percent-encodes paths for the front server's redirect header.
 */
#include "RequestTarget.h"

#include <cctype>

namespace {
int HexDigit(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}
} // namespace

std::string Decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
               HexDigit(text[i + 2]) >= 0) {
      // Any byte can result: "%2F" gives '/', "%00" gives a zero byte.
      out += char(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

TTarget::TTarget(std::string_view target) {
  const auto question = target.find('?');
  std::string_view path = target.substr(0, question);
  // "//download?x=1" yields the resource "download".
  while (!path.empty() && path.front() == '/')
    path.remove_prefix(1);
  Resource = std::string(path);
  if (question == std::string_view::npos)
    return;
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const auto equal = pair.find('=');
    // emplace never replaces, so the first of repeated names wins. A pair without '=' gets an
    // empty value, and an empty pair, as between "&&", adds the empty name.
    Query.emplace(Decoded(pair.substr(0, equal)),
                  equal == std::string_view::npos ? "" : Decoded(pair.substr(equal + 1)));
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
  }
}

std::string TTarget::Param(const std::string& name) const {
  const auto found = Query.find(name);
  return found == Query.end() ? std::string() : found->second;
}

std::string UrlPath(std::string_view path) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : path) {
    // A blank becomes "%20" and the byte 0xC3 becomes "%C3": each byte outside the kept set turns
    // into '%' and its two upper-case hex digits.
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

/*
 * Decodes text labelled with an HTTP charset name into UTF-8, with a byte cap. CodePageOf maps the
 * lowercased name to a Windows code page through a fixed table. UTF-16 is decoded by hand in Utf16
 * and every other page by MultiByteToWideChar. The UTF-16 text is then measured as UTF-8 against
 * maxBytes before Narrow converts it. An unknown name or a failed decode gives nullopt, and text
 * that is too long throws length_error.
 */
#include "Charset.h"

#include "WideText.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace platform {

namespace {
// The names an HTTP server puts in a content type, and Windows's code pages for them.
struct TCodePage {
  const char* Name;
  UINT Page;
};
constexpr TCodePage CodePages[] = {
    {"utf-8", CP_UTF8},     {"utf8", CP_UTF8},      {"iso-8859-1", 28591}, {"latin1", 28591},
    {"iso-8859-15", 28605}, {"windows-1252", 1252}, {"cp1252", 1252},      {"us-ascii", 20127},
    {"ascii", 20127},       {"utf-16le", 1200},     {"utf-16be", 1201},    {"utf-16", 1200},
    {"windows-1250", 1250}, {"iso-8859-2", 28592},  {"koi8-r", 20866},     {"windows-1251", 1251},
    {"shift_jis", 932},     {"gb2312", 936},        {"big5", 950},         {"euc-kr", 949},
    {"euc-jp", 20932},
};

// Taken by value so it can be lowercased in place; the match is exact, so "UTF-8" matches but
// "utf-8;" or " utf-8" does not.
std::optional<UINT> CodePageOf(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  for (const TCodePage& page : CodePages)
    if (name == page.Name)
      return page.Page;
  return std::nullopt;
}

std::wstring Utf16(std::string_view bytes, bool bigEndian) {
  // A trailing odd byte is dropped: 5 bytes give 2 units. A byte-order mark is not removed.
  std::wstring text(bytes.size() / 2, L'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto a = std::uint8_t(bytes[2 * i]), b = std::uint8_t(bytes[2 * i + 1]);
    // For example, the bytes 0x41 0x00 read little-endian give 0x0041.
    text[i] = wchar_t(bigEndian ? a << 8 | b : b << 8 | a);
  }
  return text;
}
} // namespace

std::optional<std::string> CharsetToUtf8(std::string_view bytes, const std::string& charset,
                                         std::size_t maxBytes) {
  const auto page = CodePageOf(charset);
  if (!page)
    return std::nullopt;
  std::wstring wide;
  if (*page == 1200 || *page == 1201) { // not code pages MultiByteToWideChar takes
    wide = Utf16(bytes, *page == 1201);
  } else if (!bytes.empty()) {
    // The first call only sizes the result. Empty input skips decoding and ends as an empty
    // string.
    const int n = MultiByteToWideChar(*page, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    if (n <= 0)
      return std::nullopt;
    // Each UTF-16 unit becomes at least one byte of UTF-8: too long before it is decoded.
    if (std::size_t(n) > maxBytes)
      throw std::length_error("text too long");
    wide.assign(std::size_t(n), L'\0');
    MultiByteToWideChar(*page, 0, bytes.data(), int(bytes.size()), wide.data(), n);
  }
  // The UTF-8 length is measured without converting; an empty text measures 0 and passes.
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  if (std::size_t(length) > maxBytes)
    throw std::length_error("text too long");
  return Narrow(wide);
}

} // namespace platform

#include "Charset.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

namespace platform {

std::optional<std::string> CharsetToUtf8(std::string_view bytes, const std::string& charset,
                                         std::size_t maxBytes) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(charset.c_str(), &status),
                                                               &ucnv_close);
  if (U_FAILURE(status))
    return std::nullopt;
  if (bytes.size() > std::size_t(INT32_MAX / 4 - 16))
    throw std::length_error("text too long");
  // Straight into UTF-8, into room for at most `maxBytes`: no code point takes more than four
  // bytes, nor fewer than one byte of the source.
  std::string utf8(std::min(maxBytes, bytes.size() * 4 + 16), '\0');
  const int32_t length =
      ucnv_toAlgorithmic(UCNV_UTF8, converter.get(), utf8.data(), int32_t(utf8.size()),
                         bytes.data(), int32_t(bytes.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR)
    throw std::length_error("text too long");
  if (U_FAILURE(status))
    return std::nullopt;
  utf8.resize(std::size_t(length));
  return utf8;
}

} // namespace platform

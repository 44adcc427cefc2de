#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Text in the named character set ("ISO-8859-1", "windows-1252", "UTF-16LE", …) as UTF-8, bytes
// it cannot map replaced; nothing when the system knows no such character set. Raises
// std::length_error, before it has decoded the whole text, when the UTF-8 would pass `maxBytes`
// (a character set can triple a text's length).
std::optional<std::string> CharsetToUtf8(std::string_view bytes, const std::string& charset,
                                         std::size_t maxBytes = std::string::npos);

} // namespace platform

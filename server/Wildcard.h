#pragma once
#include <string>
#include <string_view>

// Windows file-name wildcards: '*' any run of characters, '?' one character, letters compared
// without regard to ASCII case; "*.*" matches every name, with or without an extension.
bool MatchesMask(std::string_view name, std::string_view mask);

// The one spelling of every mask that matches the same names ("**", "*.*" and "" are "*"; runs
// of '*' are one; ASCII letters in lower case): equal requests make equal cache keys.
std::string NormalMask(std::string_view mask);

// MatchesMask for a mask already made normal: a listing normalises its mask once.
bool MatchesNormalMask(std::string_view name, std::string_view normalMask);

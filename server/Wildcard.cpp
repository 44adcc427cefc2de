/*
 * Matches names against Windows-style wildcard masks: NormalMask lowers ASCII letters and folds
 * runs of '*' once, and MatchesNormalMask walks name and mask together, remembering the last '*'
 * to return to on a mismatch.
 */
#include "Wildcard.h"

namespace {
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
} // namespace

std::string NormalMask(std::string_view mask) {
  std::string normal;
  for (const char c : mask)
    if (c != '*' || normal.empty() || normal.back() != '*')
      normal += Lower(c);
  return normal.empty() || normal == "*.*" ? "*" : normal;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  return MatchesNormalMask(name, NormalMask(mask));
}

bool MatchesNormalMask(std::string_view name, std::string_view mask) {
  if (mask == "*")
    return true;
  // Greedy matching with one point to come back to for the last '*'.
  std::size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || Lower(mask[m]) == Lower(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::string_view::npos) {
      // A mismatch after a '*' lets that star take one more name character and resumes the mask
      // just past it, so "a*c" on "abcc" first matches the middle c, then backs up and ends on the
      // last one.
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*')
    ++m;
  return m == mask.size();
}

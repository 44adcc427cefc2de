/*
 * These tests check Windows-style wildcard matching and the normal form of masks used as cache
 * keys. "*.*" matches names that have no dot, an empty mask matches everything, and letter case is
 * ignored.
 */
#include "Wildcard.h"

#include <gtest/gtest.h>

TEST(MatchesMask, FollowsWindowsWildcards) {
  struct Case {
    const char *name, *mask;
    bool matches;
  } cases[] = {
      {"central.ini", "*.*", true},    {"README", "*.*", true},  {"a.dll", "*.DLL", true},
      {"a.dll", "*.exe", false},       {"a.dll", "?.dll", true}, {"ab.dll", "?.dll", false},
      {"Relatorio.rav", "rel*", true}, {"abc", "a*c", true},     {"abcbc", "a*bc", true},
      {"abd", "a*c", false},           {"", "*", true},          {"x", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
}

// Masks that match the same names are one cache key.
TEST(NormalMask, SpellsEquivalentMasksAlike) {
  struct Case {
    const char *mask, *normal;
  } cases[] = {
      {"", "*"},      {"*", "*"},         {"**", "*"},       {"***", "*"}, {"*.*", "*"},
      {"**.**", "*"}, {"*.DLL", "*.dll"}, {"a**b?", "a*b?"}, {"?", "?"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NormalMask(c.mask), c.normal) << c.mask;
  // Checks that "**.**", whose normal form is "*", behaves like "*.*" when matching, including for
  // names with no dot.
  for (const char* name : {"README", "a.dll", "ab"})
    EXPECT_TRUE(MatchesMask(name, "**.**")) << name; // as "*.*" does
}

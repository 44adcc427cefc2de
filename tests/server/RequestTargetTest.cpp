/*
 * These tests check how a request target is split into a resource and decoded query parameters,
 * and how UrlPath percent-encodes a path for a redirect. Each case shows a different kind of
 * malformed or unusual input.
 */
#include "RequestTarget.h"

#include <gtest/gtest.h>

// Leading slashes are dropped from the resource, and "+" decodes to a space. A "%" that does not
// begin a valid escape is kept as it is, "%00" decodes to a real NUL byte, and empty parameters
// between "&" signs are skipped.
TEST(RequestTarget, SplitsAndDecodesWhatAnyClientSends) {
  const struct {
    const char* Target;
    const char* Resource;
    std::string Folder; // the "folder" parameter
    bool Recursive;     // "recursive" named at all
  } cases[] = {
      {"/folderlist?folder=%5C&mask=*.*&recursive=", "folderlist", "\\", true},
      {"//download?file=a%5Cb.exe", "download", "", false},
      {"/folderlist?folder=Relat%C3%B3rio+Novo", "folderlist", "Relatório Novo", false},
      {"/folderlist?folder=%zz%4", "folderlist", "%zz%4", false},  // not escapes: kept
      {"/folderlist?folder=a&folder=b", "folderlist", "a", false}, // the first counts
      {"/folderlist?folder", "folderlist", "", false},
      {"/folderlist?&&recursive&", "folderlist", "", true},
      {"/folderlist?folder=%00x", "folderlist", std::string("\0x", 2), false},
      {"", "", "", false},
      {"?", "", "", false},
  };
  for (const auto& c : cases) {
    const TTarget target(c.Target);
    EXPECT_EQ(target.Resource, c.Resource) << c.Target;
    EXPECT_EQ(target.Param("folder"), c.Folder) << c.Target;
    EXPECT_EQ(target.Query.count("recursive") > 0, c.Recursive) << c.Target;
  }
}

// Bytes outside the unreserved set, including the UTF-8 bytes of "º", are encoded, while "/" is
// kept. "%" itself is encoded, so Decoded(UrlPath(x)) returns x even when x contains "%41".
TEST(RequestTarget, EncodesARedirectPathSoNothingIsReadTwice) {
  EXPECT_EQ(UrlPath("Relatorio/Ficha Nº1.rav"), "Relatorio/Ficha%20N%C2%BA1.rav");
  EXPECT_EQ(UrlPath("a?b#c%d"), "a%3Fb%23c%25d");
  EXPECT_EQ(UrlPath("Ok-_.~/"), "Ok-_.~/");
  EXPECT_EQ(Decoded(UrlPath("x %41\n")), "x %41\n");
}

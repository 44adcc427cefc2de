#include "FileRead.h"

#include "SystemFailures.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <stdexcept>

TEST(ReadFileChunks, HandsOverTheWholeFileAndClosesItWhateverTheReceiverDoes) {
  testing_support::TempDir root;
  const auto path = root.Write("logo.jpg", std::string(200'000, 'j'));
  std::string read;
  ASSERT_TRUE(platform::ReadFileChunks(path.string(), [&](std::string_view c) { read += c; }));
  EXPECT_EQ(read, std::string(200'000, 'j'));
  EXPECT_FALSE(platform::ReadFileChunks((root / "missing.jpg").string(), [](std::string_view) {}));
  // A receiver that refuses what it reads (a picture too large, say) leaves no file open. (The
  // first round may open what the process keeps, such as the unwinder's: it is not counted.)
  const auto refused = [&] {
    EXPECT_THROW(platform::ReadFileChunks(path.string(),
                                          [](std::string_view) { throw std::length_error("big"); }),
                 std::length_error);
  };
  refused();
  const std::size_t before = testing_support::OpenHandles();
  for (int i = 0; i < 50; ++i)
    refused();
  EXPECT_LT(testing_support::OpenHandles(), before + 10) << "one left open per read";
}

/*
 * Checks that elapsed milliseconds are shown as minutes, seconds and milliseconds, and that the
 * update caption carries that text.
 */
#include "Caption.h"

#include <gtest/gtest.h>

TEST(Caption, ShowsMinutesSecondsAndMillisecondsOfTheUpdate) {
  // Hours are dropped: 3723456 ms is 1 h 2 min 3.456 s, shown as 02:03.456. A whole hour and a
  // negative count both show 00:00.000.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "00:00.000"},       {3500, "00:03.500"},    {59999, "00:59.999"}, {60000, "01:00.000"},
      {3723456, "02:03.456"}, {3600000, "00:00.000"}, {-5, "00:00.000"}};
  for (const auto& [ms, text] : cases)
    EXPECT_EQ(FormatElapsed(ms), text) << ms;
  EXPECT_EQ(UpdateCaption(3500), "Norvane - Marund Tempo do update : 00:03.500");
}

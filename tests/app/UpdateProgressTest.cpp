/*
 * Drives one TUpdateProgress through scheduling, byte counts and endings, checking its permille
 * and text after each event, then its reset and megabyte formatting. Each scheduled file fills an
 * equal share of the bar in proportion to its bytes.
 */
#include "UpdateProgress.h"

#include <gtest/gtest.h>

TEST(UpdateProgress, CountsFilesAndBytesAndFillsTheBarByEachFilesShare) {
  TUpdateProgress progress;
  EXPECT_FALSE(progress.Now().Any); // listing: the label and indicator alone
  progress.Scheduled("Treasury.exe");
  progress.Scheduled("central.ini");
  const struct {
    const char* What;
    // The second argument of Bytes is the bytes done so far and the third the file's size, where 0
    // keeps the size already known.
    std::function<void()> Event;
    // With two files each is worth 500: 15 of 60 MB gives 125, the ended file adds 500 for 625,
    // and 1 of 60 MB then gives 500 + 8 = 508.
    int Permille;
    std::string Text;
  } steps[] = {
      {"scheduled", [] {}, 0, "0 de 2 arquivos"},
      {"a size known", [&] { progress.Bytes("Treasury.exe", 0, 60u << 20); }, 0,
       "0 de 2 arquivos \u00b7 0,0 de 60,0 MB"},
      {"a quarter in", [&] { progress.Bytes("Treasury.exe", 15u << 20, 0); }, 125,
       "0 de 2 arquivos \u00b7 15,0 de 60,0 MB"},
      {"the small one ends", [&] { progress.Ended("central.ini"); }, 625,
       "1 de 2 arquivos \u00b7 15,0 de 60,0 MB"},
      {"written anew", [&] { progress.Bytes("Treasury.exe", 1u << 20, 0); }, 508,
       "1 de 2 arquivos \u00b7 1,0 de 60,0 MB"},
      {"all ended", [&] { progress.Ended("Treasury.exe"); }, 1000,
       "2 de 2 arquivos \u00b7 60,0 de 60,0 MB"},
      {"a name not scheduled", [&] { progress.Ended("other.txt"); }, 1000,
       "2 de 2 arquivos \u00b7 60,0 de 60,0 MB"},
  };
  for (const auto& step : steps) {
    step.Event();
    const TWaitProgress now = progress.Now();
    EXPECT_TRUE(now.Any) << step.What;
    EXPECT_EQ(now.Permille, step.Permille) << step.What;
    EXPECT_EQ(now.Text, step.Text) << step.What;
  }
  progress.Reset();
  EXPECT_FALSE(progress.Now().Any);
  progress.Scheduled("Treasury.exe");
  EXPECT_EQ(progress.Now().Text, "0 de 1 arquivo"); // of one, in the singular
  EXPECT_EQ(MegabytesText(0), "0,0 MB");
  // A megabyte is 2^20 bytes, shown with one decimal after a comma.
  EXPECT_EQ(MegabytesText((1u << 20) * 3 / 2), "1,5 MB");
}

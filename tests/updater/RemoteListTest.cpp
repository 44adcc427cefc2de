/*
 * Checks TRemoteList, which keeps each added name under its upper-cased form. Find answers only to
 * that key. A later spelling that upper-cases to a key already held is listed as a twin, without
 * replacing the entry or adding to Count. An instant given as an age comes back from Find as the
 * local age.
 */
#include "RemoteList.h"

#include "Errors.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Spreads the names over 97 folders in mixed case; Name(100) is "Pasta3\\arquivo100.Dat".
std::string Name(int i) {
  return "Pasta" + std::to_string(i % 97) + "\\arquivo" + std::to_string(i) + ".Dat";
}
// The upper-cased form of Name(i), the only spelling Find answers to.
std::string Key(int i) {
  return "PASTA" + std::to_string(i % 97) + "\\ARQUIVO" + std::to_string(i) + ".DAT";
}
} // namespace

TEST(RemoteList, FindsEveryNameByItsKeyThroughManyGrowths) {
  TRemoteList list;
  constexpr int Count = 5000; // the index starts small and doubles many times on the way
  for (int i = 0; i < Count; ++i)
    list.Add(Name(i), platform::TDateTime(i));
  ASSERT_EQ(list.Count(), std::size_t(Count));
  for (int i = 0; i < Count; ++i) {
    const auto found = list.Find(Key(i));
    ASSERT_TRUE(found) << Key(i);
    EXPECT_EQ(found->FileName(), Name(i));
    EXPECT_EQ(found->Age(), platform::TDateTime(i));
  }
  EXPECT_FALSE(list.Find(Name(7))) << "looked up by the upper-cased name only";
  EXPECT_FALSE(list.Find(Key(Count)));
}

TEST(RemoteList, ASecondSpellingOfANameMarksATwinAndChangesNothingElse) {
  TRemoteList list;
  for (int i = 0; i < 100; ++i)
    list.Add(Name(i), 1.0);
  // Upper-cases to Key(3), so it meets the Name(3) entry already held instead of making a new
  // entry.
  list.Add("PASTA3\\ARQUIVO3.dat", 2.0);
  EXPECT_EQ(list.Count(), 100u);
  EXPECT_EQ(list.Twins(),
            (std::vector<std::pair<std::string, std::string>>{{Name(3), "PASTA3\\ARQUIVO3.dat"}}));
  EXPECT_TRUE(list.Find(Key(3))->Twin());
  EXPECT_FALSE(list.Find(Key(4))->Twin());
  EXPECT_EQ(list.Find(Key(3))->FileName(), Name(3));
  EXPECT_EQ(list.Find(Key(3))->Age(), 1.0);
  list.Add("novo.ini", 3.0); // the list goes on as before
  EXPECT_EQ(list.Find("NOVO.INI")->FileName(), "novo.ini");
  EXPECT_EQ(list.Find(Key(99))->FileName(), Name(99));
}

TEST(RemoteList, AnInstantBecomesTheLocalAgeWhenLookedUp) {
  TRemoteList list;
  const platform::TInstant written{1'796'950'679, 250'000'000};
  list.Add("Treasury.exe", written);
  EXPECT_EQ(list.Find("TREASURY.EXE")->Age(), platform::LocalAgeFromInstant(written));
}

#include "ListingCache.h"

#include <gtest/gtest.h>
#include <vector>

namespace {
using TFound = TListingCache::TFound;
using namespace std::chrono_literals;

// The time the caches of a test read; it moves only when the test moves it.
struct TManualClock {
  std::chrono::steady_clock::time_point At = std::chrono::steady_clock::now();
  TListingCache::TLimits Limits(TListingCache::TLimits limits = {}) {
    limits.Now = [this] { return At; };
    return limits;
  }
};

TListing Built(const std::string& body, int status = 200) {
  TListing listing;
  listing.Status = status;
  listing.Body = body;
  return listing;
}

// Find with a waker that records what it was handed.
TFound Find(TListingCache& cache, const std::string& key, TListingCache::TShared& listing,
            std::vector<std::string>* woken = nullptr) {
  return cache.Find(key, listing, [woken](const TListingCache::TShared& built) {
    if (woken)
      woken->push_back(built->Body);
  });
}
} // namespace

TEST(ListingCache, ARushGetsOneBuildAndTheNextIntervalAnother) {
  TManualClock clock;
  TListingCache cache(300ms, clock.Limits());
  TListingCache::TShared listing;
  std::vector<std::string> woken;
  EXPECT_EQ(Find(cache, "root", listing), TFound::Build);
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(Find(cache, "root", listing, &woken), TFound::Waiting);
  EXPECT_EQ(Find(cache, "other folder", listing), TFound::Build); // each listing its own
  EXPECT_EQ(cache.Finish("root", Built("build 1"), true)->Body, "build 1");
  EXPECT_EQ(woken, std::vector<std::string>(32, "build 1"));
  ASSERT_EQ(Find(cache, "root", listing), TFound::Ready);
  EXPECT_EQ(listing->Body, "build 1");
  clock.At += 299ms;
  EXPECT_EQ(Find(cache, "root", listing), TFound::Ready);
  clock.At += 1ms;
  EXPECT_EQ(Find(cache, "root", listing), TFound::Build); // never older than its interval
}

TEST(ListingCache, AnUnchangedRebuildSharesTheCopyItsReadersHold) {
  TManualClock clock;
  TListingCache cache(1ms, clock.Limits());
  TListingCache::TShared first, second, third;
  ASSERT_EQ(Find(cache, "root", first), TFound::Build);
  first = cache.Finish("root", Built("[same]"), true);
  clock.At += 5ms;
  ASSERT_EQ(Find(cache, "root", second), TFound::Build);
  second = cache.Finish("root", Built("[same]"), true);
  EXPECT_EQ(first.get(), second.get());
  clock.At += 5ms;
  ASSERT_EQ(Find(cache, "root", third), TFound::Build);
  third = cache.Finish("root", Built("[changed]"), true);
  EXPECT_NE(third.get(), first.get());
  EXPECT_EQ(first->Body, "[same]"); // what a slow reader holds stays whole
}

TEST(ListingCache, WhatIsNotKeptIsBuiltAgainAndWaitersStillGetIt) {
  TListingCache cache(std::chrono::seconds(5));
  TListingCache::TShared listing;
  std::vector<std::string> woken;
  ASSERT_EQ(Find(cache, "root", listing), TFound::Build);
  ASSERT_EQ(Find(cache, "root", listing, &woken), TFound::Waiting);
  cache.Finish("root", Built("short of descriptors", 503), false);
  EXPECT_EQ(woken, std::vector<std::string>{"short of descriptors"});
  EXPECT_EQ(Find(cache, "root", listing), TFound::Build);
  // No time to live: every request builds, and nothing is kept.
  TListingCache none(std::chrono::milliseconds(0));
  EXPECT_EQ(Find(none, "root", listing), TFound::Build);
  EXPECT_EQ(Find(none, "root", listing), TFound::Build);
  none.Finish("root", Built("a"), true);
  none.Finish("root", Built("b"), true);
  EXPECT_EQ(Find(none, "root", listing), TFound::Build);
}

TEST(ListingCache, KeepsWithinItsBytesAndRefusesBuildsBeyondItsEntries) {
  TListingCache cache(std::chrono::seconds(5), {4, 100});
  TListingCache::TShared listing;
  for (const char* key : {"a", "b", "c"}) {
    ASSERT_EQ(Find(cache, key, listing), TFound::Build);
    cache.Finish(key, Built(std::string(40, *key)), true);
  }
  // 120 bytes do not fit in 100: the oldest went.
  EXPECT_EQ(Find(cache, "a", listing), TFound::Build);
  EXPECT_EQ(Find(cache, "b", listing), TFound::Ready);
  EXPECT_EQ(Find(cache, "c", listing), TFound::Ready);
  cache.Finish("a", Built(std::string(200, 'a')), true); // larger than the whole cache
  EXPECT_EQ(Find(cache, "a", listing), TFound::Build);
  // Four builds at once are the most; a fifth key must wait for one to end.
  for (const char* key : {"d", "e", "f"})
    ASSERT_EQ(Find(cache, key, listing), TFound::Build) << key;
  EXPECT_EQ(Find(cache, "g", listing), TFound::Busy);
  EXPECT_EQ(Find(cache, "d", listing), TFound::Waiting); // joining a running build is no build
  cache.Finish("d", Built("d"), true);
  EXPECT_EQ(Find(cache, "g", listing), TFound::Build);
}

TEST(ListingCache, AStaleListingStandsInWhileItsNextBuildRunsOrWaits) {
  TListingCache::TLimits limits;
  limits.Entries = 3;
  limits.Stale = std::chrono::hours(1);
  limits.BuildsPerClient = 2;
  TManualClock clock;
  TListingCache cache(20ms, clock.Limits(limits));
  const auto ask = [&](const std::string& key, const std::string& client,
                       TListingCache::TShared& listing) {
    return cache.Find(key, client, listing, [](const TListingCache::TShared&) {});
  };
  TListingCache::TShared listing;
  ASSERT_EQ(ask("root", "ws1", listing), TFound::Build);
  cache.Finish("root", "ws1", Built("v1"), true);
  clock.At += 20ms;
  // The first to ask once it expired serves it and builds the next; who asks meanwhile gets it.
  ASSERT_EQ(ask("root", "ws2", listing), TFound::Revalidate);
  EXPECT_EQ(listing->Body, "v1");
  listing = nullptr;
  ASSERT_EQ(ask("root", "ws3", listing), TFound::Ready);
  EXPECT_EQ(listing->Body, "v1");
  // One client asking for many listings gets its share of the builds, and no more.
  EXPECT_EQ(ask("mask1", "flood", listing), TFound::Build);
  EXPECT_EQ(ask("mask2", "flood", listing), TFound::Build);
  EXPECT_EQ(ask("mask3", "flood", listing), TFound::Busy);
  EXPECT_EQ(ask("other", "ws1", listing), TFound::Busy); // all three builds are taken
  // A rebuild that failed leaves the last good listing standing in, and the next is tried.
  cache.Finish("root", "ws2", Built("short of descriptors", 503), false);
  ASSERT_EQ(ask("root", "ws1", listing), TFound::Revalidate);
  EXPECT_EQ(listing->Body, "v1");
  cache.Finish("root", "ws1", Built("v2"), true);
  ASSERT_EQ(ask("root", "ws1", listing), TFound::Ready);
  EXPECT_EQ(listing->Body, "v2");
  cache.Finish("mask1", "flood", Built("m1"), true);
  EXPECT_EQ(ask("mask3", "flood", listing), TFound::Build); // its share came back
  // Past the stale time, nothing stands in: the build is waited for.
  TListingCache::TLimits brief;
  brief.Stale = std::chrono::milliseconds(1);
  TListingCache old(1ms, clock.Limits(brief));
  ASSERT_EQ(old.Find("root", listing, [](const TListingCache::TShared&) {}), TFound::Build);
  old.Finish("root", Built("v1"), true);
  clock.At += 2ms;
  EXPECT_EQ(old.Find("root", listing, [](const TListingCache::TShared&) {}), TFound::Build);
  EXPECT_EQ(old.Find("root", listing, [](const TListingCache::TShared&) {}), TFound::Waiting);
}

TEST(ListingCache, AFloodOfOneOffListingsPushesOutNoneThatIsAskedFor) {
  TListingCache::TLimits limits;
  limits.Entries = 4;
  limits.Stale = std::chrono::hours(1);
  TManualClock clock;
  TListingCache cache(20ms, clock.Limits(limits));
  TListingCache::TShared listing;
  ASSERT_EQ(Find(cache, "root", listing), TFound::Build);
  cache.Finish("root", Built("root"), true);
  for (int i = 0; i < 3; ++i) // every workstation asks for it
    ASSERT_EQ(Find(cache, "root", listing), TFound::Ready);
  clock.At += 30ms; // expired, still standing in
  for (int i = 0; i < 20; ++i) {
    const std::string mask = "mask" + std::to_string(i);
    ASSERT_EQ(Find(cache, mask, listing), TFound::Build) << mask;
    cache.Finish(mask, Built(mask), true);
  }
  ASSERT_EQ(Find(cache, "root", listing), TFound::Revalidate);
  EXPECT_EQ(listing->Body, "root");
}

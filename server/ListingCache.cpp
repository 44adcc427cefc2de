/*
 * Hands out listings by key under one mutex. Find decides whether the caller gets a kept listing,
 * waits for a running build, builds, revalidates or is refused. Each Find that returns Build or
 * Revalidate must be followed by a Finish with the same key and client. Finish releases the
 * build's counts, keeps or drops the result, and wakes the waiters after the lock is released.
 * MakeRoom evicts entries that are not building until both the entry limit and the byte limit
 * hold.
 */
#include "ListingCache.h"

#include <tuple>

TListingCache::TFound TListingCache::Find(const std::string& key, const std::string& client,
                                          TShared& listing, TWake wake) {
  std::lock_guard guard(FLock);
  const auto now = FLimits.Now();
  const auto found = FEntries.find(key);
  // Stale is true for any listing younger than ttl plus the stale span, fresh ones included. Fresh
  // is therefore tested first, and `stale` only matters once that test has failed.
  const bool stale = found != FEntries.end() && Stale(found->second, now);
  if (found != FEntries.end()) {
    TEntry& entry = found->second;
    ++entry.Asked;
    if (Fresh(entry, now)) {
      listing = entry.Listing;
      return TFound::Ready;
    }
    if (entry.Building) {
      // A build is running and the kept listing is past its time-to-live but still young enough:
      // it is served at once. With none, or one too old, the caller's wake is queued instead.
      if (stale) {
        listing = entry.Listing;
        return TFound::Ready;
      }
      entry.Waiters.push_back(std::move(wake));
      return TFound::Waiting;
    }
  }
  // count() is tested before operator[] so a client with no builds gets no zero entry in
  // FClientBuilds.
  const bool clientFull = !client.empty() && FLimits.BuildsPerClient > 0 &&
                          FClientBuilds.count(client) &&
                          FClientBuilds[client] >= FLimits.BuildsPerClient;
  // Running builds count against the same Entries limit as kept listings. `stale` implies the
  // entry exists, so found->second is valid here.
  if (FBuilds >= FLimits.Entries || clientFull) {
    if (!stale)
      return TFound::Busy;
    listing = found->second.Listing;
    return TFound::Ready;
  }
  ++FBuilds;
  if (!client.empty())
    ++FClientBuilds[client];
  // With no time-to-live no entry is made, so every request builds on its own. Finish then finds
  // no entry and only wraps the listing, but still releases the counts taken just above.
  if (FTtl.count() <= 0)
    return TFound::Build; // nothing kept, nothing shared
  if (found == FEntries.end()) {
    // newEntry reserves a slot for the entry inserted next.
    MakeRoom(0, true, now);
    FEntries[key].Building = true;
    return TFound::Build;
  }
  found->second.Building = true;
  if (!stale)
    return TFound::Build;
  listing = found->second.Listing;
  return TFound::Revalidate;
}

TListingCache::TShared TListingCache::Finish(const std::string& key, const std::string& client,
                                             TListing built, bool keep) {
  TShared result;
  std::vector<TWake> waiters;
  {
    std::lock_guard guard(FLock);
    --FBuilds;
    // An empty client was never counted in Find, so nothing is found for it.
    if (const auto mine = FClientBuilds.find(client); mine != FClientBuilds.end())
      if (--mine->second == 0)
        FClientBuilds.erase(mine);
    const auto found = FEntries.find(key);
    if (found == FEntries.end())
      return std::make_shared<const TListing>(std::move(built));
    TEntry& entry = found->second;
    waiters = std::move(entry.Waiters);
    // A moved-from vector is left valid but unspecified: clearing it leaves the entry with no
    // waiters.
    entry.Waiters.clear();
    // Only status and body are compared. On a match the earlier listing, with its GzipBody and
    // ETag, is served and kept.
    if (entry.Listing && entry.Listing->Status == built.Status && entry.Listing->Body == built.Body)
      result = entry.Listing;
    else
      result = std::make_shared<const TListing>(std::move(built));
    const std::size_t size = result->Body.size() + result->GzipBody.size();
    if (keep && size <= FLimits.Bytes) {
      // Nulling the listing keeps MakeRoom from counting this entry's old bytes against the new
      // size.
      entry.Listing = nullptr;
      MakeRoom(size, false, FLimits.Now()); // this entry, still building, is never dropped
      entry.Listing = result;
      entry.Built = FLimits.Now();
      entry.Building = false;
    } else if (!keep && Stale(entry, FLimits.Now())) {
      entry.Building = false; // a failed rebuild: the last good listing stands in a while more
    } else {
      // Reached also when `keep` is set but the listing alone passes Bytes: the entry is dropped,
      // old listing and all.
      FEntries.erase(found);
    }
  }
  // Woken outside the lock, so a wake that calls Find or Finish again does not block on this
  // non-recursive mutex.
  for (const TWake& wake : waiters)
    wake(result);
  return result;
}

void TListingCache::MakeRoom(std::size_t room, bool newEntry, TClock::time_point now) {
  std::size_t bytes = 0;
  for (const auto& [key, entry] : FEntries)
    bytes += Size(entry);
  for (;;) {
    // With Entries at 64, 64 kept entries and a new one on the way make 65, which is full.
    const bool full = FEntries.size() + (newEntry ? 1 : 0) > FLimits.Entries;
    if (!full && bytes + room <= FLimits.Bytes)
      return;
    auto victim = FEntries.end();
    // Ordered by what is worth least: past use, asked for least, built longest ago.
    const auto worth = [&](const TEntry& entry) {
      // Tuples compare in order and false sorts before true: listings too old to stand in go
      // first, then the fewest asks, then the earliest build.
      return std::tuple(Stale(entry, now), entry.Asked, entry.Built);
    };
    for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
      if (it->second.Building)
        continue;
      if (victim == FEntries.end() || worth(it->second) < worth(victim->second))
        victim = it;
    }
    // Only building entries are left: MakeRoom returns even if the limits are still passed.
    if (victim == FEntries.end())
      return;
    bytes -= Size(victim->second);
    FEntries.erase(victim);
  }
}

#pragma once
#include "Listing.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Listings kept for a few seconds: at the morning rush hundreds of workstations ask for the
// same listing within seconds, and it is built once per interval, not once per workstation.
// A listing is fresh for `ttl` after its build ended. Past that, and for `Stale` more, it is
// still served while its next build runs or waits for room (as HTTP caches do with
// stale-while-revalidate): a flood of other listings cannot turn a listing the cache holds into
// a failure. Requests for a listing nobody holds wait for its build instead of starting their
// own. Nothing here blocks: the caller builds, and who waits is woken.
class TListingCache {
public:
  using TShared = std::shared_ptr<const TListing>;
  // Gets the listing of the build it waited for; called on the builder's thread.
  using TWake = std::function<void(const TShared&)>;

  struct TLimits {
    // Distinct keys come from clients: only so many are kept or built at once.
    std::size_t Entries = 64;
    // Slow readers keep the listing they read alive: what the cache itself holds is bounded.
    std::size_t Bytes = 256u << 20;
    // How long past its time-to-live a listing may stand in for its next build.
    std::chrono::milliseconds Stale{0};
    // Builds one client may have running or queued at once (0: no limit): a client asking for
    // many different listings fills the queue for itself only.
    std::size_t BuildsPerClient = 0;
    // What the time is; tests move it on themselves.
    std::function<std::chrono::steady_clock::time_point()> Now = std::chrono::steady_clock::now;
  };

  explicit TListingCache(std::chrono::milliseconds ttl) : TListingCache(ttl, TLimits()) {}
  TListingCache(std::chrono::milliseconds ttl, TLimits limits)
      : FTtl(ttl), FLimits(std::move(limits)) {}

  enum class TFound {
    Ready,      // `listing` is fresh, or stale while its next build runs
    Waiting,    // a build for the key is running: `wake` gets its listing
    Build,      // the caller builds it and hands it to Finish
    Revalidate, // the caller serves the stale `listing` now, and builds the next as for Build
    Busy,       // too many different listings are being built (for this client or in all)
  };
  // `client`: who asks, for its share of the builds; empty for the server itself (no limit).
  TFound Find(const std::string& key, const std::string& client, TShared& listing, TWake wake);
  TFound Find(const std::string& key, TShared& listing, TWake wake) {
    return Find(key, {}, listing, std::move(wake));
  }

  // Ends the build that Find asked for (of `client`'s): wakes who waited and returns the listing
  // to serve. Kept for the time-to-live when `keep`; an identical earlier listing of the key is
  // reused, so its slow readers and the cache share one copy.
  TShared Finish(const std::string& key, const std::string& client, TListing built, bool keep);
  TShared Finish(const std::string& key, TListing built, bool keep) {
    return Finish(key, {}, std::move(built), keep);
  }

private:
  using TClock = std::chrono::steady_clock;
  struct TEntry {
    TShared Listing; // the last one built, also while the next is being built
    TClock::time_point Built;
    bool Building = false;
    std::vector<TWake> Waiters;
    std::uint64_t Asked = 0; // how often it was asked for: a flood of one-off listings goes first
  };
  bool Fresh(const TEntry& entry, TClock::time_point now) const {
    return entry.Listing && !entry.Building && now - entry.Built < FTtl;
  }
  // Old enough to be built again, young enough to be served meanwhile.
  bool Stale(const TEntry& entry, TClock::time_point now) const {
    return entry.Listing && now - entry.Built < FTtl + FLimits.Stale;
  }
  static std::size_t Size(const TEntry& entry) {
    return entry.Listing ? entry.Listing->Body.size() + entry.Listing->GzipBody.size() : 0;
  }
  // Drops kept listings until `room` more bytes (and a new entry) fit: first those too old to
  // stand in for a build, then the least asked for, then the oldest.
  void MakeRoom(std::size_t room, bool newEntry, TClock::time_point now);

  const std::chrono::milliseconds FTtl;
  const TLimits FLimits;
  std::mutex FLock;
  std::map<std::string, TEntry> FEntries;
  std::size_t FBuilds = 0;
  std::map<std::string, std::size_t> FClientBuilds;
};

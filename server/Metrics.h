#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

// What an operator's monitoring reads from /metrics, in Prometheus' text format.
class TMetrics {
public:
  // `kind`: listing, download, health, metrics or other.
  void Answered(std::string_view kind, int status, std::uint64_t bytes);
  void Built(std::chrono::steady_clock::duration took);
  void Refused() { ++FRefused; }
  std::uint64_t RefusedCount() const { return FRefused; }

  std::string Render(int openConnections) const;

private:
  mutable std::mutex FLock;
  std::map<std::pair<std::string, int>, std::uint64_t> FRequests;
  std::uint64_t FBuilds = 0;
  std::chrono::steady_clock::duration FBuildTime{};
  std::uint64_t FBusy = 0;
  std::uint64_t FSentBytes = 0;
  std::atomic<std::uint64_t> FRefused{0};
};

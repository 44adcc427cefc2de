/*
 * Counts answers, bytes sent, build times and refused connections, and renders them as Prometheus
 * text. Every counter but the refusals sits behind one mutex. Refusals use an atomic, so counting
 * one takes no lock. Render reads all of them under the lock and takes the open connection count
 * from its caller.
 */
#include "Metrics.h"

#include <cstdio>

void TMetrics::Answered(std::string_view kind, int status, std::uint64_t bytes) {
  std::lock_guard guard(FLock);
  // One counter per kind and status pair, each rendered as its own labelled sample; the map keeps
  // them ordered by kind, then by status.
  ++FRequests[{std::string(kind), status}];
  FSentBytes += bytes;
  // Every 503 also counts as busy, whatever its kind.
  if (status == 503)
    ++FBusy;
}

void TMetrics::Built(std::chrono::steady_clock::duration took) {
  std::lock_guard guard(FLock);
  ++FBuilds;
  FBuildTime += took;
}

std::string TMetrics::Render(int openConnections) const {
  std::string out;
  const auto family = [&out](const char* name, const char* type, const char* help) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
  };
  const auto value = [&out](const std::string& sample, auto number) {
    out += sample + " " + std::to_string(number) + "\n";
  };
  std::lock_guard guard(FLock);
  family("norvane_requests_total", "counter", "Requests answered, by kind and status.");
  for (const auto& [key, count] : FRequests)
    value("norvane_requests_total{kind=\"" + key.first + "\",status=\"" +
              std::to_string(key.second) + "\"}",
          count);
  family("norvane_listing_builds_total", "counter", "Listings built from the tree.");
  value("norvane_listing_builds_total", FBuilds);
  family("norvane_listing_build_seconds_total", "counter", "Time spent building listings.");
  char seconds[32];
  // Seconds with six decimals: 1.5 seconds of builds render as 1.500000.
  std::snprintf(seconds, sizeof seconds, "%.6f", std::chrono::duration<double>(FBuildTime).count());
  out += std::string("norvane_listing_build_seconds_total ") + seconds + "\n";
  family("norvane_busy_total", "counter", "Answers 503: the server was short of builds or means.");
  value("norvane_busy_total", FBusy);
  family("norvane_refused_connections_total", "counter",
         "Connections refused beyond the per-address or total limits.");
  value("norvane_refused_connections_total", FRefused.load());
  family("norvane_open_connections", "gauge", "Client connections open now.");
  value("norvane_open_connections", openConnections);
  family("norvane_sent_bytes_total", "counter", "Body bytes sent to clients.");
  value("norvane_sent_bytes_total", FSentBytes);
  return out;
}

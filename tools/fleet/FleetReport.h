#pragma once
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One request as norvane-fileserver or the shipped nginx log format writes it.
struct TAccessLine {
  std::int64_t TimeMs = 0; // since 1970, UTC
  std::string Address;
  std::string Method; // empty, as nginx logs a request line it could not read
  std::string Target; // as the log writes it: odd bytes still \xHH
  int Status = 0;
  std::uint64_t Bytes = 0;
  std::int64_t DurationUs = 0;
  std::optional<std::string> UserAgent; // unescaped; nothing on an older server's line
};

// Nothing for a line that is no request (the server's own lines, a journal's lines, damage).
// Whatever comes before the time is passed over: journald and syslog prefixes.
std::optional<TAccessLine> ParseAccessLine(std::string_view line);

// Whether a line ParseAccessLine refused has a time and a status where a request has them: one
// damaged, not one of the server's other lines.
bool LooksLikeRequest(std::string_view line);

// 2026-12-13T07:00:01.123Z or 2026-12-13T07:00:01+00:00 as milliseconds since 1970.
std::optional<std::int64_t> ParseLogTime(std::string_view text);
// YYYY-MM-DD HH:MM:SS (UTC).
std::string FormatUtc(std::int64_t ms);

// Norvane-Launcher/VERSION (host=NAME; serial=N) and Norvane-Update/... alike.
struct TAgent {
  std::string Program; // "launcher" or "update"
  std::string Version;
  std::string Host;                    // empty when the agent does not name it ("-" too)
  std::optional<std::uint64_t> Serial; // nothing for "-": no manifest accepted yet
};

// Nothing for any other client: curl, browsers, health checks.
std::optional<TAgent> ParseUserAgent(std::string_view agent);

struct TWorkstation {
  std::string Host;    // as last seen; empty for one known only by its address
  std::string Address; // of the last contact
  std::int64_t LastContactMs = 0;
  std::string Program; // empty until a line names it
  std::string Version;
  std::optional<std::uint64_t> Serial;
  std::int64_t AgentMs = 0; // when Program, Version and Serial were seen
  std::uint64_t Requests = 0;
  std::uint64_t Failed = 0; // 5xx and 409
};

class TFleet {
public:
  void Add(const TAccessLine& request);
  // A request is added; a damaged request line is counted; any other line passes.
  void AddLine(std::string_view line);

  // The ones behind first: by serial (unknown first), then last contact, then host.
  std::vector<TWorkstation> Sorted() const;
  std::optional<std::int64_t> NewestMs() const { return FNewestMs; }
  std::uint64_t OtherRequests() const { return FOtherRequests; }
  std::uint64_t Skipped() const { return FSkipped; }

private:
  std::unordered_map<std::string, TWorkstation> FStations;
  std::optional<std::int64_t> FNewestMs;
  std::uint64_t FOtherRequests = 0;
  std::uint64_t FSkipped = 0;
};

struct TReportOptions {
  int StaleDays = 2;
  bool Csv = false;
};

void WriteReport(std::ostream& out, const TFleet& fleet, const TReportOptions& options);

// norvane-fleet [--stale-days D] [--csv] [LOG...]
struct TFleetCommand {
  TReportOptions Options;
  std::vector<std::string> Logs; // none: standard input; "-" is standard input too
  bool Help = false;

  // Nothing for arguments that do not fit the usage.
  static std::optional<TFleetCommand> Parse(const std::vector<std::string>& arguments);
};

inline constexpr const char* FleetUsage =
    "usage: norvane-fleet [--stale-days D] [--csv] [LOG...]\n"
    "       norvane-fleet --help\n"
    "Reads access logs of norvane-fileserver or nginx (standard input for none or -) and\n"
    "prints each workstation's last contact, launcher version and accepted manifest serial,\n"
    "the ones behind first. D: days without contact, before the newest line of the logs, that\n"
    "count a workstation as not seen (2).\n";

enum TFleetExit { ExitFleetReported = 0, ExitFleetUnreadable = 1, ExitFleetUsage = 64 };

// Reads the logs (`in` for standard input) and reports to `out`; problems to `err`.
int RunFleet(const TFleetCommand& command, std::istream& in, std::ostream& out, std::ostream& err);

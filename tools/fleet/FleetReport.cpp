/*
 * Turns server access logs into a per-workstation report of the fleet. RunFleet reads each named
 * log, or standard input, line by line into one TFleet through AddLine. AddLine uses Classify to
 * find a time followed by a request's fields, counts lines that look like broken requests as
 * skipped and ignores the rest. TFleet::Add folds each request into a workstation keyed by the
 * host from the agent's comment, or by address when there is none, and keeps the newest contact
 * and agent data. WriteReport then sorts the workstations and prints an aligned table or CSV with
 * a summary of serials and stale stations.
 */
#include "FleetReport.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <istream>
#include <limits>
#include <ostream>
#include <system_error>

namespace {
constexpr std::int64_t MsPerDay = 86'400'000;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

// Bytes are compared as unsigned, so non-ASCII bytes sort after all ASCII ones; only A to Z are
// folded.
bool LessIgnoringCase(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return (unsigned char)LowerAscii(x) < (unsigned char)LowerAscii(y);
  });
}

// `count` digits at `at`; -1 when they are not all digits.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size())
    return -1;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!IsDigit(text[i]))
      return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Takes at most 20 digits, and the check before each step rejects anything past the 64-bit
// maximum: 18446744073709551615 parses, 18446744073709551616 gives nullopt. Empty text and any
// non-digit also give nullopt.
std::optional<std::uint64_t> Unsigned(std::string_view text) {
  if (text.empty() || text.size() > 20)
    return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (!IsDigit(c) ||
        value > (std::numeric_limits<std::uint64_t>::max() - std::uint64_t(c - '0')) / 10)
      return std::nullopt;
    value = value * 10 + std::uint64_t(c - '0');
  }
  return value;
}

bool IsLeap(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// month must be 1 to 12 or the table is read out of range; ParseLogTime tests the month before it
// calls this.
int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// The proleptic Gregorian calendar's days since 1970-01-01 (H. Hinnant's days_from_civil).
std::int64_t DaysFromCivil(int year, int month, int day) {
  // Counting the year from March puts the leap day last, so the day-of-year formula needs no leap
  // test; the epoch day itself works out to 0.
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yoe = year - era * 400;
  const std::int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Rounds toward negative infinity, unlike /: FloorDiv(-1, 1000) is -1 where -1 / 1000 is 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

int HexValue(char c) {
  if (IsDigit(c))
    return c - '0';
  c = LowerAscii(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Both logs write a quote mark, a backslash and odd bytes of the agent as \xHH, nothing else.
std::optional<std::string> Unescaped(std::string_view text) {
  // Gives nullopt on a bare quote mark or on a backslash not followed by x and two hex digits, so
  // a line whose escapes are not written this way is not taken as a request.
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"')
      return std::nullopt;
    if (text[i] != '\\') {
      plain += text[i];
      continue;
    }
    // The two hex digits must lie inside the text, so a \x4 at the very end is rejected instead of
    // being read past.
    if (i + 3 >= text.size() || text[i + 1] != 'x' || HexValue(text[i + 2]) < 0 ||
        HexValue(text[i + 3]) < 0)
      return std::nullopt;
    plain += char(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
    i += 3;
  }
  return plain;
}

// 1.3ms (norvane-fileserver) or 0.012s (nginx's $request_time).
std::optional<std::int64_t> DurationUs(std::string_view text) {
  // Both units become microseconds: 1.3ms is 1000 + 300 = 1300, and 0.012s is 0 + 0 + 10000 + 2000
  // = 12000.
  std::int64_t scale;
  if (text.ends_with("ms")) {
    scale = 1'000;
    text.remove_suffix(2);
  } else if (text.ends_with("s")) {
    scale = 1'000'000;
    text.remove_suffix(1);
  } else {
    return std::nullopt;
  }
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  // The digit check and the 12-digit cap mean Unsigned cannot fail below, and a whole number times
  // a million stays well inside int64.
  if (whole.empty() || whole.size() > 12 || whole.find_first_not_of("0123456789") != whole.npos)
    return std::nullopt;
  std::int64_t us = std::int64_t(*Unsigned(whole)) * scale;
  if (point != text.npos) {
    const std::string_view fraction = text.substr(point + 1);
    if (fraction.empty() || fraction.find_first_not_of("0123456789") != fraction.npos)
      return std::nullopt;
    // scale drops by ten before each digit, so once it reaches 0 the later digits are ignored: a
    // seventh decimal of seconds adds nothing.
    for (std::size_t i = 0; i < fraction.size() && (scale /= 10) > 0; ++i)
      us += (fraction[i] - '0') * scale;
  }
  return us;
}

enum class TShape { Request, Damaged, Other };

// What follows the time: ADDRESS METHOD TARGET STATUS BYTES DURATION ["AGENT"], one space
// apart (nginx leaves METHOD and TARGET empty for a request line it could not read).
TShape ParseAfterTime(std::string_view rest, TAccessLine& request) {
  // Splitting at single spaces turns two spaces into an empty field. After the sixth field, tail
  // holds the rest of the line unsplit (the quoted agent, which may itself hold spaces), or
  // nullopt when nothing follows.
  std::array<std::string_view, 6> field;
  std::size_t fields = 0;
  std::optional<std::string_view> tail = rest;
  while (fields < field.size() && tail) {
    const std::size_t space = tail->find(' ');
    field[fields++] = tail->substr(0, space);
    tail = space == std::string_view::npos ? std::nullopt : std::optional(tail->substr(space + 1));
  }
  // A missing status, or one that is not three digits, means the line is not a request at all;
  // past this point any further flaw makes it Damaged.
  const int status = fields >= 4 && field[3].size() == 3 ? Digits(field[3], 0, 3) : -1;
  if (status < 0)
    return TShape::Other;
  if (fields < 6 || field[0].empty() || field[0].find('"') != std::string_view::npos)
    return TShape::Damaged;
  const auto bytes = Unsigned(field[4]);
  const auto duration = DurationUs(field[5]);
  if (!bytes || !duration)
    return TShape::Damaged;
  std::optional<std::string> agent;
  // An agent, when present, must be the whole quoted remainder of the line.
  if (tail) {
    if (tail->size() < 2 || tail->front() != '"' || tail->back() != '"')
      return TShape::Damaged;
    agent = Unescaped(tail->substr(1, tail->size() - 2));
    if (!agent)
      return TShape::Damaged;
  }
  // The fields are written only after every check has passed, so a Damaged or Other result leaves
  // request as it was while Classify tries the next word.
  request.Address = field[0];
  request.Method = field[1];
  request.Target = field[2];
  request.Status = status;
  request.Bytes = *bytes;
  request.DurationUs = *duration;
  request.UserAgent = std::move(agent);
  return TShape::Request;
}

// Every word that parses as a time may start the request: a journal's own time comes first
// with `journalctl -o short-iso`.
TShape Classify(std::string_view line, TAccessLine& request) {
  // Dropping a CRLF line's carriage return keeps it from spoiling the agent's closing quote or the
  // last field.
  if (line.ends_with('\r'))
    line.remove_suffix(1);
  TShape shape = TShape::Other;
  // Tries each space-ended word that starts with a digit and parses as a time. The first one
  // followed by a valid request wins; otherwise the result is Damaged if any attempt was, else
  // Other. A last word with no space after it is never tried.
  for (std::size_t start = 0;;) {
    const std::size_t space = line.find(' ', start);
    if (space == std::string_view::npos)
      return shape;
    if (IsDigit(line[start])) {
      if (const auto ms = ParseLogTime(line.substr(start, space - start))) {
        switch (ParseAfterTime(line.substr(space + 1), request)) {
        case TShape::Request:
          request.TimeMs = *ms;
          return TShape::Request;
        case TShape::Damaged:
          shape = TShape::Damaged;
          break;
        case TShape::Other:
          break;
        }
      }
    }
    start = space + 1;
  }
}

// Bytes a terminal or a spreadsheet would act on, as the logs write them.
std::string Shown(std::string_view text) {
  // Control bytes and DEL become \xHH in capitals, the form Unescaped reads, so byte 0x1B shows as
  // \x1B; all other bytes, UTF-8 included, pass unchanged.
  static const char digits[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : text) {
    if (std::uint8_t(c) < 0x20 || c == 0x7f)
      shown += std::string("\\x") + digits[std::uint8_t(c) >> 4] + digits[std::uint8_t(c) & 15];
    else
      shown += c;
  }
  return shown;
}

// Columns line up in a terminal: UTF-8 continuation bytes take no room.
std::size_t Width(std::string_view text) {
  // Counts the bytes that are not 10xxxxxx, so a two-byte UTF-8 letter has width 1, while an \xHH
  // escape from Shown counts as 4.
  return std::size_t(std::count_if(text.begin(), text.end(),
                                   [](char c) { return (std::uint8_t(c) & 0xC0) != 0x80; }));
}

// The apostrophe goes in before quoting, so =1+1 becomes '=1+1. A field holding a comma, quote
// mark or line break is then quoted with its inner quotes doubled: a"b becomes "a""b".
std::string CsvField(std::string text) {
  // A host name comes from the client: one starting like a formula must not run as one.
  if (!text.empty() && std::string_view("=+-@").find(text[0]) != std::string_view::npos)
    text.insert(0, "'");
  if (text.find_first_of(",\"\r\n") == std::string::npos)
    return text;
  std::string quoted = "\"";
  for (const char c : text)
    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string Plural(std::uint64_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

bool ReadLog(std::istream& in, TFleet& fleet) {
  // errno is cleared so that Reason, after a failed read, reports this read's error. Only a bad
  // stream counts as a failure, since getline stopping at end of file sets eofbit and failbit as a
  // matter of course.
  errno = 0;
  std::string line;
  while (std::getline(in, line))
    fleet.AddLine(line);
  return !in.bad();
}

std::string Reason(int error) {
  // A failure that left errno at 0 still gets a message.
  return error ? std::generic_category().message(error) : "cannot be read";
}
} // namespace

std::optional<std::int64_t> ParseLogTime(std::string_view text) {
  // Accepts YYYY-MM-DDTHH:MM:SS, then an optional fraction of any length, then Z or an offset of
  // the form +HH:MM or +HHMM (or the same with a minus). A length of at least 20 keeps the index
  // checks, up to 19, in range.
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':')
    return std::nullopt;
  const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
  // The month is checked before DaysInMonth indexes by it. A second of 60 is allowed for a leap
  // second and rolls into the next minute below.
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
    return std::nullopt;
  std::size_t at = 19;
  std::int64_t ms = 0;
  if (text[at] == '.') {
    const std::size_t first = ++at;
    // Only the first three fraction digits count: .5 is 500 ms and .1234 is 123 ms, because scale
    // reaches 0 at the fourth digit. A point with no digits after it fails.
    for (std::int64_t scale = 100; at < text.size() && IsDigit(text[at]); ++at, scale /= 10)
      ms += (text[at] - '0') * scale;
    if (at == first)
      return std::nullopt;
  }
  int offset = 0; // minutes east of UTC
  const std::string_view zone = text.substr(at);
  if (zone != "Z") {
    // +00:00 as nginx writes it, +0000 as a journal may
    const bool colon = zone.size() == 6 && zone[3] == ':';
    // Anything after the seconds other than Z must be exactly five characters, or six with the
    // colon at index 3.
    if ((zone.size() != 5 && !colon) || (zone[0] != '+' && zone[0] != '-'))
      return std::nullopt;
    const int hours = Digits(zone, 1, 2), minutes = Digits(zone, colon ? 4 : 3, 2);
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
      return std::nullopt;
    // The offset is subtracted below: +01:30 gives 90 minutes, so a local 12:00 becomes 10:30 UTC.
    offset = (hours * 60 + minutes) * (zone[0] == '-' ? -1 : 1);
  }
  const std::int64_t seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 +
                               second - std::int64_t(offset) * 60;
  return seconds * 1000 + ms;
}

std::string FormatUtc(std::int64_t ms) {
  // Floor division keeps inDay within 0 to 86399 for times before the epoch. ms = -1 gives seconds
  // -1, days -1 and inDay 86399, shown as 23:59:59 of the day before. Milliseconds are dropped
  // from the output.
  const std::int64_t seconds = FloorDiv(ms, 1000);
  std::int64_t days = FloorDiv(seconds, 86400);
  const std::int64_t inDay = seconds - days * 86400;
  // H. Hinnant's civil_from_days
  days += 719468;
  const std::int64_t era = FloorDiv(days, 146097);
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2);
  char text[128]; // room for any 64-bit fields, as the compiler counts
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", (long long)year,
                (long long)month, (long long)day, (long long)(inDay / 3600),
                (long long)(inDay / 60 % 60), (long long)(inDay % 60));
  return text;
}

std::optional<TAccessLine> ParseAccessLine(std::string_view line) {
  TAccessLine request;
  if (Classify(line, request) != TShape::Request)
    return std::nullopt;
  return request;
}

// True only for Damaged lines: a line that parses fully gives false here.
bool LooksLikeRequest(std::string_view line) {
  TAccessLine request;
  return Classify(line, request) == TShape::Damaged;
}

// The product before the first slash must match one of two names, ignoring ASCII case, and is
// mapped to launcher or update. The version runs to the next space and must not be empty. With a
// valid product, /2.1 (serial=17; host=WS-3) gives version 2.1, serial 17 and host WS-3.
std::optional<TAgent> ParseUserAgent(std::string_view agent) {
  TAgent parsed;
  const std::size_t slash = agent.find('/');
  if (slash == std::string_view::npos)
    return std::nullopt;
  const std::string_view product = agent.substr(0, slash);
  if (SameIgnoringCase(product, "Norvane-Launcher"))
    parsed.Program = "launcher";
  else if (SameIgnoringCase(product, "Norvane-Update"))
    parsed.Program = "update";
  else
    return std::nullopt;
  const std::string_view rest = agent.substr(slash + 1);
  parsed.Version = rest.substr(0, rest.find(' '));
  if (parsed.Version.empty())
    return std::nullopt;
  // The comment's items in any order, more of them one day: only these two are read.
  const std::size_t open = rest.find(" (");
  if (open == std::string_view::npos)
    return parsed;
  std::string_view comment = rest.substr(open + 2);
  // The comment ends at the first closing parenthesis, or at the end of the agent when there is
  // none.
  comment = comment.substr(0, comment.find(')'));
  // serialSeen is needed because Serial stays nullopt for - or for a non-number, which would
  // otherwise let a later serial item replace it. Host relies on its own emptiness instead, so
  // after host=- a later host item is still read.
  bool serialSeen = false;
  while (!comment.empty()) {
    const std::size_t end = comment.find(';');
    std::string_view item = comment.substr(0, end);
    comment = end == std::string_view::npos ? std::string_view() : comment.substr(end + 1);
    while (!item.empty() && item.front() == ' ')
      item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ')
      item.remove_suffix(1);
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos)
      continue;
    const std::string_view key = item.substr(0, equals), value = item.substr(equals + 1);
    if (SameIgnoringCase(key, "host") && parsed.Host.empty()) {
      parsed.Host = value == "-" ? std::string_view() : value; // a computer without a name
    } else if (SameIgnoringCase(key, "serial") && !serialSeen) {
      serialSeen = true;
      parsed.Serial = Unsigned(value); // "-": none accepted yet
    }
  }
  return parsed;
}

void TFleet::Add(const TAccessLine& request) {
  // FNewestMs covers every request, including other clients' requests counted below, so staleness
  // is measured against the newest line in all the logs.
  if (!FNewestMs || request.TimeMs > *FNewestMs)
    FNewestMs = request.TimeMs;
  std::optional<TAgent> agent;
  if (request.UserAgent) {
    agent = ParseUserAgent(*request.UserAgent);
    // A request whose agent is neither program is only counted and never becomes a workstation; a
    // request with no agent at all is kept, keyed by its address.
    if (!agent) {
      ++FOtherRequests;
      return;
    }
  }
  // Apart, so that a host named like an address is not taken for one.
  std::string key;
  // Host keys are lowercased, so WS-3 and ws-3 merge into one workstation, whatever addresses they
  // used.
  if (agent && !agent->Host.empty()) {
    key = "host ";
    for (const char c : agent->Host)
      key += LowerAscii(c);
  } else {
    key = "address " + request.Address;
  }
  // try_emplace default-constructs the station when its key is first seen; fresh lets that first
  // line set the contact without relying on the default LastContactMs.
  auto [found, fresh] = FStations.try_emplace(std::move(key));
  TWorkstation& station = found->second;
  // Logs come in any order (rotated files, several servers): the newest line tells.
  if (fresh || request.TimeMs >= station.LastContactMs) {
    station.LastContactMs = request.TimeMs;
    station.Address = request.Address;
    if (agent)
      station.Host = agent->Host;
  }
  // Agent data keeps its own time, AgentMs, because lines without an agent can advance the contact
  // time without telling the version; an empty Program marks a station that has not had an agent
  // yet.
  if (agent && (station.Program.empty() || request.TimeMs >= station.AgentMs)) {
    station.Program = agent->Program;
    station.Version = agent->Version;
    station.Serial = agent->Serial;
    station.AgentMs = request.TimeMs;
  }
  ++station.Requests;
  if (request.Status >= 500 || request.Status == 409)
    ++station.Failed;
}

void TFleet::AddLine(std::string_view line) {
  TAccessLine request;
  switch (Classify(line, request)) {
  case TShape::Request:
    Add(request);
    break;
  case TShape::Damaged:
    ++FSkipped;
    break;
  case TShape::Other:
    break;
  }
}

// Copies every station, then orders by serial (nullopt sorts before any value), then by last
// contact, then by host ignoring case, then by exact host and finally by address, so the order
// repeats from run to run.
std::vector<TWorkstation> TFleet::Sorted() const {
  std::vector<TWorkstation> stations;
  stations.reserve(FStations.size());
  for (const auto& [key, station] : FStations)
    stations.push_back(station);
  std::sort(stations.begin(), stations.end(), [](const TWorkstation& a, const TWorkstation& b) {
    if (a.Serial != b.Serial)
      return a.Serial < b.Serial; // nothing before any serial
    if (a.LastContactMs != b.LastContactMs)
      return a.LastContactMs < b.LastContactMs;
    if (!SameIgnoringCase(a.Host, b.Host))
      return LessIgnoringCase(a.Host, b.Host);
    if (a.Host != b.Host)
      return a.Host < b.Host;
    return a.Address < b.Address;
  });
  return stations;
}

void WriteReport(std::ostream& out, const TFleet& fleet, const TReportOptions& options) {
  const std::vector<TWorkstation> stations = fleet.Sorted();
  // An unknown value shows as - in the table but stays empty in CSV.
  const char* unknown = options.Csv ? "" : "-";
  std::vector<std::array<std::string, 7>> rows;
  rows.push_back({"HOST", "ADDRESS", "LAST CONTACT", "VERSION", "SERIAL", "REQUESTS", "FAILED"});
  std::optional<std::uint64_t> newest;
  for (const TWorkstation& station : stations) {
    // Version, host and address all pass through Shown, so control bytes sent by a client reach
    // neither the terminal nor the spreadsheet raw.
    std::string version = station.Version.empty() ? unknown : Shown(station.Version);
    if (station.Program == "update")
      version += " (update)";
    rows.push_back({station.Host.empty() ? unknown : Shown(station.Host), Shown(station.Address),
                    FormatUtc(station.LastContactMs), version,
                    station.Serial ? std::to_string(*station.Serial) : unknown,
                    std::to_string(station.Requests), std::to_string(station.Failed)});
    // newest becomes the highest serial among the stations and stays nullopt only when no station
    // has one.
    if (station.Serial && (!newest || *station.Serial > *newest))
      newest = station.Serial;
  }

  // CSV output gets every row, the header included, with no padding and no summary.
  if (options.Csv) {
    for (const auto& row : rows)
      for (std::size_t column = 0; column < row.size(); ++column)
        out << CsvField(row[column]) << (column + 1 < row.size() ? "," : "\n");
    out.flush();
    return;
  }

  // Each column is as wide as its widest cell by Width, the header included; columns 4 to 6
  // (SERIAL, REQUESTS, FAILED) are padded on the left.
  std::array<std::size_t, 7> widths{};
  for (const auto& row : rows)
    for (std::size_t column = 0; column < row.size(); ++column)
      widths[column] = std::max(widths[column], Width(row[column]));
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t column = 0; column < row.size(); ++column) {
      const std::string padding(widths[column] - Width(row[column]), ' ');
      if (column > 0)
        line += "  ";
      // The numbers right-aligned, to be compared at a glance.
      line += column >= 4 ? padding + row[column] : row[column] + padding;
    }
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    out << line << "\n";
  }

  // behind counts stations with no serial or with a serial below the newest. stale counts stations
  // last seen more than StaleDays before the newest log line, not before now. With StaleDays 7, a
  // gap of exactly 604800000 ms is not stale, but one ms more is.
  std::uint64_t behind = 0, stale = 0;
  const std::int64_t last = fleet.NewestMs().value_or(0);
  for (const TWorkstation& station : stations) {
    if (!station.Serial || *station.Serial < *newest)
      ++behind;
    if (last - station.LastContactMs > std::int64_t(options.StaleDays) * MsPerDay)
      ++stale;
  }
  out << Plural(stations.size(), "workstation") << "; newest serial "
      << (newest ? std::to_string(*newest) : "-") << "; " << behind << " behind it; " << stale
      << " not seen for more than " << Plural(std::uint64_t(options.StaleDays), "day") << "\n";
  if (fleet.OtherRequests() > 0)
    out << "other clients: " << Plural(fleet.OtherRequests(), "request") << "\n";
  out.flush();
}

// Each option may appear only once: a repeated --stale-days or --csv falls through to nullopt, as
// does --stale-days with no value. The value takes 1 to 5 digits, so stoi cannot overflow. --help
// or -h counts only as the sole argument. --stale-days 14 a.log b.log gives 14 days and two logs.
std::optional<TFleetCommand> TFleetCommand::Parse(const std::vector<std::string>& arguments) {
  TFleetCommand command;
  bool days = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--stale-days" && i + 1 < arguments.size() && !days) {
      const std::string& value = arguments[++i];
      if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != value.npos)
        return std::nullopt;
      command.Options.StaleDays = std::stoi(value);
      days = true;
    } else if (argument == "--csv" && !command.Options.Csv) {
      command.Options.Csv = true;
    } else if ((argument == "--help" || argument == "-h") && arguments.size() == 1) {
      command.Help = true;
    } else if (argument == "-" || (!argument.empty() && argument[0] != '-')) {
      command.Logs.push_back(argument);
    } else {
      return std::nullopt;
    }
  }
  return command;
}

// With Help set, prints the usage and returns success without reading anything.
int RunFleet(const TFleetCommand& command, std::istream& in, std::ostream& out, std::ostream& err) {
  if (command.Help) {
    out << FleetUsage;
    return ExitFleetReported;
  }
  TFleet fleet;
  // When no log is named, standard input is read. A - may also appear among the files, and all
  // logs feed one fleet in the order given.
  const std::vector<std::string> logs =
      command.Logs.empty() ? std::vector<std::string>{"-"} : command.Logs;
  for (const std::string& log : logs) {
    bool read;
    if (log == "-") {
      read = ReadLog(in, fleet);
    } else {
      // errno is cleared so that an open failure reports this open's error.
      errno = 0;
      std::ifstream file(log, std::ios::binary);
      if (!file) {
        err << "norvane-fleet: " << log << ": " << Reason(errno) << std::endl;
        return ExitFleetUnreadable;
      }
      read = ReadLog(file, fleet);
    }
    // A report without one of the logs would show its workstations as not seen.
    if (!read) {
      err << "norvane-fleet: " << (log == "-" ? "standard input" : log) << ": " << Reason(errno)
          << std::endl;
      return ExitFleetUnreadable;
    }
  }
  WriteReport(out, fleet, command.Options);
  // The skipped count goes to the error stream after the report, so it never mixes into the table
  // or the CSV.
  if (fleet.Skipped() > 0)
    err << "norvane-fleet: skipped " << fleet.Skipped()
        << (fleet.Skipped() == 1 ? " line that is not a request" : " lines that are not requests")
        << std::endl;
  return ExitFleetReported;
}

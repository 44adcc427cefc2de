/*
 * Tests for the fleet report, which reads file-server and nginx access-log lines into one record
 * per workstation and prints them as an aligned table or as CSV. Read turns one line into a single
 * comparable string through ParseAccessLine and ParseUserAgent. Report runs WriteReport into a
 * string. The command tests go through TFleetCommand::Parse and RunFleet, with string streams
 * standing for standard input, output and error.
 */
#include "FleetReport.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace testing_support;

namespace {
// A line as the report reads it, in one string to compare against.
std::string Read(std::string_view line) {
  const auto request = ParseAccessLine(line);
  // A line that does not parse is split by LooksLikeRequest into request-shaped lines that are
  // broken and the server's other log lines.
  if (!request)
    return LooksLikeRequest(line) ? "damaged" : "not a request";
  std::ostringstream text;
  text << request->TimeMs << " " << request->Address << " " << request->Method << " "
       << request->Target << " " << request->Status << " " << request->Bytes << " "
       << request->DurationUs << "us ";
  // An absent UserAgent means the line had no quoted agent at all; an agent that ParseUserAgent
  // rejects, even an empty one, is printed as it was read.
  if (!request->UserAgent) {
    text << "no agent";
  } else if (const auto agent = ParseUserAgent(*request->UserAgent)) {
    text << agent->Program << " " << agent->Version << " host=" << agent->Host
         << " serial=" << (agent->Serial ? std::to_string(*agent->Serial) : "-");
  } else {
    text << "other client: " << *request->UserAgent;
  }
  return text.str();
}

std::string Report(const TFleet& fleet, TReportOptions options = {}) {
  std::ostringstream out;
  WriteReport(out, fleet, options);
  return out.str();
}
} // namespace

TEST(FleetReport, ReadsTheLinesOfBothLogs) {
  // Times come out as UTC Unix milliseconds and durations as whole microseconds. For example,
  // 2026-12-13T07:00:01.123Z gives 1797145201123 and 1.3ms gives 1300us. The nginx row at 22:30 on
  // 2026-12-31, -03:00, is 01:30 UTC on the next day, so 1798767000000, and its 0.012s is 12000us.
  const struct {
    const char *Line, *Read;
  } cases[] = {
      // norvane-fileserver
      {R"L(2026-12-13T07:00:01.123Z 10.1.2.3 GET /folderlist?folder=%5C&mask=*.*&recursive= 200 )L"
       R"L(5120 1.3ms "Norvane-Launcher/2022.1.0 (host=WS-0042; serial=17)")L",
       "1797145201123 10.1.2.3 GET /folderlist?folder=%5C&mask=*.*&recursive= 200 5120 1300us "
       "launcher 2022.1.0 host=WS-0042 serial=17"},
      {"2026-12-13T07:00:02.000Z 10.1.2.9 GET /download?file=Treasury.exe 200 4096 12.0ms",
       "1797145202000 10.1.2.9 GET /download?file=Treasury.exe 200 4096 12000us no agent"},
      {R"L(Dec 13 01:00:00 host norvane-fileserver[123]: 2026-12-13T07:00:01.123Z 10.1.2.3 HEAD )L"
       R"L(/download?file=A\xC3\xA7.exe 304 0 0.2ms )L"
       R"L("Norvane-Update/2022.1.1 (host=WS-0042; serial=-)")L",
       "1797145201123 10.1.2.3 HEAD /download?file=A\\xC3\\xA7.exe 304 0 200us "
       "update 2022.1.1 host=WS-0042 serial=-"},
      // journalctl -o short-iso: the journal's own time comes first, in local time
      {R"L(2026-12-13T08:00:09+0100 host norvane-fileserver[123]: 2026-12-13T07:00:01.123Z )L"
       R"L(10.1.2.3 GET / 404 58 0.1ms "Norvane-Launcher/2022.1.0 (host=WS-0042; serial=17)")L",
       "1797145201123 10.1.2.3 GET / 404 58 100us launcher 2022.1.0 host=WS-0042 serial=17"},
      {R"L(2026-12-13T07:00:03.000Z 10.1.2.3 GET / 200 1 0.1ms "Norvane-Launcher/2022.1.0 )L"
       R"L((os=Windows \x2210\x22; serial=18; host=WS\x5C01))\x22")L",
       "1797145203000 10.1.2.3 GET / 200 1 100us launcher 2022.1.0 host=WS\\01 serial=18"},
      {R"L(2026-12-13T07:00:03.000Z 10.1.2.4 GET / 200 1 0.1ms )L"
       R"L("Norvane-Launcher/2022.1.0 (host=-; serial=17)")L",
       "1797145203000 10.1.2.4 GET / 200 1 100us launcher 2022.1.0 host= serial=17"},
      {R"L(2026-12-13T07:00:04.000Z 2001:db8::7 GET /folderlist 400 58 0.1ms "curl/8.5.0")L",
       "1797145204000 2001:db8::7 GET /folderlist 400 58 100us other client: curl/8.5.0"},
      {R"L(2026-12-13T07:00:04.000Z ::ffff:10.1.2.3 GET / 200 1 0.1ms "")L",
       "1797145204000 ::ffff:10.1.2.3 GET / 200 1 100us other client: "},
      // nginx, in local time
      {R"L(2026-12-31T22:30:00-03:00 10.1.2.3 GET /download?file=X 200 4096 0.012s )L"
       R"L("Norvane-Launcher/2022.1.0 (host=WS-0042; serial=17)")L",
       "1798767000000 10.1.2.3 GET /download?file=X 200 4096 12000us "
       "launcher 2022.1.0 host=WS-0042 serial=17"},
      {"2028-02-29T23:59:59+00:00 10.1.2.5   400 157 0.000s \"-\"\r",
       "1835481599000 10.1.2.5   400 157 0us other client: -"},
      // The server's other lines
      {"2026-12-13T07:00:00.001Z started", "not a request"},
      {R"L(2026-12-13T07:00:00.001Z built the listing of \x5C *.*: 200, 3 files, 1.2ms)L",
       "not a request"},
      {"2026-12-13T07:00:00.001Z at most 4000 connections: the process may open 4096 files",
       "not a request"},
      {"2026-12-13T07:00:00.001Z warning: a listing passes 1000000 names or 64 MiB",
       "not a request"},
      {"2026-12-13T07:00:00.001Z refused 12 connections beyond the limits since the last such "
       "line, the last from 10.1.2.3",
       "not a request"},
      {"Dec 13 01:00:00 host systemd[1]: Started norvane-fileserver.service.", "not a request"},
      {"2026-02-29T07:00:00.000Z 10.1.2.3 GET / 200 1 0.1ms", "not a request"}, // no such day
      // Damaged request lines
      {R"L(2026-12-13T07:00:01.123Z 10.1.2.3 GET / 200 5120 1.3ms "Norvane-Launcher/2022.1.0 (ho)L",
       "damaged"},
      {R"L(2026-12-13T07:00:01.123Z 10.1.2.3 GET / 200 5120 1.3ms "a"b")L", "damaged"},
      {R"L(2026-12-13T07:00:01.123Z 10.1.2.3 GET / 200 5120 1.3ms "a\x2")L", "damaged"},
      {"2026-12-13T07:00:01.123Z 10.1.2.3 GET / 200 many 1.3ms", "damaged"},
      {"2026-12-13T07:00:01.123Z 10.1.2.3 GET / 200 5120", "damaged"},
  };
  // The rows fix these rules. A syslog or journal prefix is skipped, and the server's own time
  // after it is used. Escapes inside the agent are decoded, while the target keeps its escapes as
  // written. host=- gives an empty host. A 29 February counts only in a leap year. A trailing
  // carriage return is dropped. Empty method and target fields still parse.
  for (const auto& c : cases)
    EXPECT_EQ(Read(c.Line), c.Read) << c.Line;
}

// Damaged rows cover an agent cut off mid-way, a stray quote inside it, an escape with one hex
// digit, a non-numeric size and a missing duration.
TEST(FleetReport, ListsTheWorkstationsBehindFirst) {
  TFleet fleet;
  for (const char* line : {
           R"L(2026-12-13T07:00:01.000Z 10.1.2.3 GET /folderlist 200 10 1.0ms )L"
           R"L("Norvane-Launcher/2022.1.0 (host=WS-0042; serial=17)")L",
           R"L(2026-12-13T07:00:02.000Z 10.1.2.3 GET /download 503 10 1.0ms )L"
           R"L("Norvane-Launcher/2022.1.0 (host=WS-0042; serial=17)")L",
           R"L(2026-12-13T06:00:00.000Z 10.1.2.7 GET /download 409 10 1.0ms )L"
           R"L("Norvane-Update/2021.4.2 (host=WS-0007; serial=16)")L",
           R"L(2026-12-13T06:00:01.000Z 10.1.2.7 GET /download 404 10 1.0ms )L"
           R"L("Norvane-Update/2021.4.2 (host=WS-0007; serial=16)")L",
           R"L(2026-12-09T10:00:00+00:00 10.1.3.1 GET /folderlist 200 10 0.001s )L"
           R"L("Norvane-Launcher/2022.1.0 (host=ws-0099; serial=17)")L",
           R"L(2026-12-10T10:00:00+00:00 10.1.3.1 GET /folderlist 200 10 0.001s )L"
           R"L("Norvane-Launcher/2022.1.0 (host=WS-0099; serial=17)")L",
           "2026-12-13T05:00:00.000Z 10.1.2.9 GET /folderlist 200 10 1.0ms",
           R"L(2026-12-13T07:30:00.000Z 10.1.9.9 GET / 200 10 1.0ms "kube-probe/1.29")L",
           R"L(2026-12-13T07:00:01.000Z 10.1.2.3 GET / 200 10 1.0ms "Norvane-Launcher/2022.1)L",
       })
    fleet.AddLine(line);
  // Only the cut-off launcher line is skipped. The line without an agent and the kube-probe line
  // are still read, the latter showing only in the other-clients count.
  EXPECT_EQ(fleet.Skipped(), 1u);

  // The health check's time is the newest: WS-0099 is 2 days 21.5 hours behind it.
  EXPECT_EQ(Report(fleet),
            "HOST     ADDRESS   LAST CONTACT         VERSION            SERIAL  REQUESTS  FAILED\n"
            "-        10.1.2.9  2026-12-13 05:00:00  -                       -         1       0\n"
            "WS-0007  10.1.2.7  2026-12-13 06:00:01  2021.4.2 (update)      16         2       1\n"
            "WS-0099  10.1.3.1  2026-12-10 10:00:00  2022.1.0               17         2       0\n"
            "WS-0042  10.1.2.3  2026-12-13 07:00:02  2022.1.0               17         2       1\n"
            "4 workstations; newest serial 17; 2 behind it; 1 not seen for more than 2 days\n"
            "other clients: 1 request\n");
  // Options are {StaleDays, Csv}: with 3 days, WS-0099's gap of 2 days 21.5 hours no longer counts
  // as stale.
  EXPECT_NE(Report(fleet, {3, false}).find("; 0 not seen for more than 3 days\n"),
            std::string::npos);
  // CSV drops the summary lines and leaves a field empty where the table prints "-".
  EXPECT_EQ(Report(fleet, {2, true}),
            "HOST,ADDRESS,LAST CONTACT,VERSION,SERIAL,REQUESTS,FAILED\n"
            ",10.1.2.9,2026-12-13 05:00:00,,,1,0\n"
            "WS-0007,10.1.2.7,2026-12-13 06:00:01,2021.4.2 (update),16,2,1\n"
            "WS-0099,10.1.3.1,2026-12-10 10:00:00,2022.1.0,17,2,0\n"
            "WS-0042,10.1.2.3,2026-12-13 07:00:02,2022.1.0,17,2,1\n");

  // What a client calls itself reaches neither a terminal nor a spreadsheet as it is.
  TFleet hostile;
  // The decoded host begins with "=" and holds a comma and quotes. The CSV prefixes it with an
  // apostrophe and quotes the field, doubling its quotes. The version's control byte is written
  // back as the escape text.
  hostile.AddLine(R"L(2026-12-13T07:00:01.000Z 10.1.2.3 GET / 200 1 1.0ms )L"
                  R"L("Norvane-Launcher/1\x1B[2J (host==1+2,\x22x\x22; serial=1)")L");
  EXPECT_EQ(Report(hostile, {2, true}),
            "HOST,ADDRESS,LAST CONTACT,VERSION,SERIAL,REQUESTS,FAILED\n"
            "\"'=1+2,\"\"x\"\"\",10.1.2.3,2026-12-13 07:00:01,1\\x1B[2J,1,1,0\n");
}

TEST(FleetReport, TheNewestContactWinsWhateverTheOrderOfTheLines) {
  TFleet fleet;
  // The newer log file read first, as `norvane-fleet access.log access.log.1` does.
  for (const char* line : {
           R"L(2026-12-13T07:00:00.000Z 10.1.2.4 GET / 200 1 1.0ms )L"
           R"L("Norvane-Launcher/2022.1.1 (host=WS-0042; serial=18)")L",
           R"L(2026-12-13T07:00:00.000Z 10.1.5.5 GET / 200 1 1.0ms "Norvane-Update/2022.1.1")L",
           "2026-12-13T08:00:00.000Z 10.1.5.5 GET / 200 1 1.0ms",
           R"L(2026-12-12T07:00:00.000Z 10.1.2.3 GET / 200 1 1.0ms )L"
           R"L("Norvane-Launcher/2022.1.0 (host=ws-0042; serial=17)")L",
           R"L(2026-12-12T07:00:00.000Z 10.1.5.5 GET / 200 1 1.0ms )L"
           R"L("Norvane-Launcher/2022.1.0 (serial=17)")L",
       })
    fleet.AddLine(line);
  // The lines reach the fleet out of time order; Sorted must still hold each station's newest
  // values.
  const std::vector<TWorkstation> stations = fleet.Sorted();
  // Two stations: ws-0042 and WS-0042 merge even though they came from two addresses.
  ASSERT_EQ(stations.size(), 2u);

  // Known only by its address: the line without an agent is its last contact, the newest
  // line with one tells its version.
  EXPECT_EQ(stations[0].Host, "");
  EXPECT_EQ(stations[0].Address, "10.1.5.5");
  EXPECT_EQ(FormatUtc(stations[0].LastContactMs), "2026-12-13 08:00:00");
  EXPECT_EQ(stations[0].Program, "update");
  EXPECT_EQ(stations[0].Version, "2022.1.1");
  // The newest agent has no serial, and that replaces the 17 from the older launcher line instead
  // of keeping it.
  EXPECT_EQ(stations[0].Serial, std::nullopt);
  // All three lines from that address count, with or without an agent.
  EXPECT_EQ(stations[0].Requests, 3u);

  EXPECT_EQ(stations[1].Host, "WS-0042");
  EXPECT_EQ(stations[1].Address, "10.1.2.4");
  EXPECT_EQ(FormatUtc(stations[1].LastContactMs), "2026-12-13 07:00:00");
  EXPECT_EQ(stations[1].Program, "launcher");
  EXPECT_EQ(stations[1].Version, "2022.1.1");
  EXPECT_EQ(stations[1].Serial, 18u);
  EXPECT_EQ(stations[1].Requests, 2u);
}

TEST(FleetReport, TheCommandReadsItsLogsOrSaysWhichItCannot) {
  using Args = std::vector<std::string>;
  // Rejected: an option with no value, a non-number or negative day count, a repeated --csv, an
  // unknown option, --help together with a log, and an empty argument.
  for (const Args& bad :
       {Args{"--stale-days"}, Args{"--stale-days", "x"}, Args{"--stale-days", "-1"},
        Args{"--csv", "--csv"}, Args{"-x"}, Args{"--help", "a.log"}, Args{""}})
    EXPECT_FALSE(TFleetCommand::Parse(bad)) << bad[0];
  // Options and log names may be mixed in any order; "-" names standard input and keeps its place
  // in Logs.
  const auto command = TFleetCommand::Parse({"--stale-days", "7", "a.log", "-", "--csv"});
  ASSERT_TRUE(command);
  EXPECT_EQ(command->Options.StaleDays, 7);
  EXPECT_TRUE(command->Options.Csv);
  EXPECT_EQ(command->Logs, (Args{"a.log", "-"}));

  TempDir logs;
  // The older log holds one request and one line with an unclosed quote; that line is skipped and
  // reported on err.
  const std::string older =
      logs.Write("access.log.1", "2026-12-12T07:00:00.000Z 10.1.2.3 GET / 200 1 1.0ms\n"
                                 "2026-12-12T07:00:00.000Z 10.1.2.3 GET / 200 1 1.0ms \"x\n")
          .string();
  std::istringstream in("2026-12-13T07:00:00.000Z 10.1.2.3 GET / 200 1 1.0ms\n");
  std::ostringstream out, err;
  // Logs are read in the order given, "-" from in first. Both requests share one address and have
  // no agent, giving one station with 2 requests whose last contact is the stdin line.
  EXPECT_EQ(RunFleet(*TFleetCommand::Parse({"-", older}), in, out, err), ExitFleetReported);
  EXPECT_EQ(out.str(),
            "HOST  ADDRESS   LAST CONTACT         VERSION  SERIAL  REQUESTS  FAILED\n"
            "-     10.1.2.3  2026-12-13 07:00:00  -             -         2       0\n"
            "1 workstation; newest serial -; 1 behind it; 0 not seen for more than 2 days\n");
  EXPECT_EQ(err.str(), "norvane-fleet: skipped 1 line that is not a request\n");

  // A report without one of the logs would show its workstations as not seen: none at all.
  for (const std::string& unreadable : {(logs / "gone.log").string(), logs.Path().string()}) {
    std::istringstream none;
    std::ostringstream out, err;
    // A missing file and a directory both stop the run before any report is written, with the
    // system's reason after the path.
    EXPECT_EQ(RunFleet(*TFleetCommand::Parse({older, unreadable}), none, out, err),
              ExitFleetUnreadable);
    EXPECT_EQ(out.str(), "");
    const std::string reason =
        unreadable == logs.Path().string() ? "Is a directory" : "No such file or directory";
    EXPECT_EQ(err.str(), "norvane-fleet: " + unreadable + ": " + reason + "\n");
  }
}

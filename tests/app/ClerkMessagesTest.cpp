/*
 * Checks how raw failure reasons become notices a clerk reads. NoticeForFailure picks a catalogue
 * entry by matching the English reason and keeps that reason untouched as the detail. An expiry
 * reason also has its UTC instant rewritten at local time into the notice's argument. Text and
 * LogLine lay a notice out for the dialog and the log. The catalogue itself is checked for unique
 * names, non-empty wording free of common English, and instructions that end in a full stop.
 */
#include "ClerkMessages.h"

#include "DateTime.h"
#include "SignedManifest.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <set>

// The engine's, the transports' and the systems' English, as raised here or relayed by the
// update service, each to the entry a clerk reads.
TEST(ClerkMessages, EachFailureFindsItsEntry) {
  using enum TClerkMessage;
  // Each row pairs a reason as it reaches NoticeForFailure with the entry it must select; several
  // failures appear in two phrasings from different sources, so matching cannot rest on one
  // source's wording, and the last row checks the fallback to Unexpected.
  const struct {
    const char* Reason;
    TClerkMessage Said;
  } rows[] = {
      {"The specified path was not found", CentralFolderMissing},
      {"REST request failed: Failed to connect to 127.0.0.1 port 8781 after 0 ms: Couldn't "
       "connect to server",
       ServerUnreachable},
      {"REST request failed: A connection with the server could not be established",
       ServerUnreachable},
      {"HTTP/1.1 404 Not Found", ServerRefused},
      {"HTTP/1.1 503 Service Unavailable: too many requests", ServerRefused},
      {"The transfer was slower than 1024 bytes a second for 30 seconds", ServerTooSlow},
      {"Operation too slow. Less than 1024 bytes/sec transferred the last 30 seconds",
       ServerTooSlow},
      {"The central installation could not be verified: no signature verifies", NotVerified},
      {"Treasury.exe: not in the signed manifest", NotVerified},
      {"Treasury.exe does not match the signed manifest", FileRefused},
      {"Treasury.exe changed on the server during the update", FileRefused},
      {"No space left on device", DiskFull},
      {"There is not enough space on the disk.", DiskFull},
      {"The process cannot access the file because it is being used by another process", FileInUse},
      {"the update service stopped answering: it closed the connection", ServiceStopped},
      {"Duplicates not allowed: a.txt and A.TXT", DuplicateNames},
      {"not in the central installation", NotInCentral},
      {"Permission denied", AccessDenied},
      {"Something nobody foresaw", Unexpected},
  };
  for (const auto& row : rows) {
    const TClerkNotice notice = NoticeForFailure(row.Reason);
    EXPECT_EQ(notice.Message, row.Said) << row.Reason;
    // Whatever entry is chosen, the detail must be the whole reason, unchanged.
    EXPECT_EQ(notice.Detail, row.Reason);
  }
}

// An expiry is said at the desk's own clock, not as an instant in UTC.
TEST(ClerkMessages, AnExpiryIsSaidInLocalTime) {
  // Any instant serves here, because the expected text is rebuilt from the same instant through
  // the platform's local-time conversion, so the test holds in any time zone.
  const std::int64_t expires = 1'800'000'000;
  // The reason starts with the not-verified prefix, which alone maps to NotVerified in the table
  // above; the expiry clause after it must win and select ManifestExpired.
  const TClerkNotice notice = NoticeForFailure(
      std::string(SNotVerified) + ": the signed manifest expired at " + FormatUtcInstant(expires));
  ASSERT_EQ(notice.Message, TClerkMessage::ManifestExpired);
  const platform::DateTimeParts local =
      platform::DecodeDateTime(platform::LocalAgeFromInstant({expires, 0}));
  // The format is zero-padded day/month/year hour:minute, 16 characters, well within 32 bytes.
  char expected[32];
  std::snprintf(expected, sizeof expected, "%02d/%02d/%04d %02d:%02d", local.Day, local.Month,
                local.Year, local.Hour, local.Minute);
  EXPECT_EQ(notice.Argument, expected);
  // The local time must also appear inside the Portuguese sentence, after its fixed lead-in.
  EXPECT_NE(notice.Text().find(std::string("venceu em ") + expected), std::string::npos);
}

// What happened, what to do, then the detail and the log, each on a line of its own.
TEST(ClerkMessages, AMessageKeepsItsDetailOnALineOfItsOwn) {
  // The middle field is left empty; only the message and the detail matter to the layout.
  const TClerkNotice notice{TClerkMessage::ServerRefused, {}, "HTTP/1.1 404 Not Found"};
  const TClerkText& text = ClerkText(TClerkMessage::ServerRefused);
  // Lines are joined with CR LF, a blank line separates the clerk's two lines from the detail, and
  // the log path given to Text comes last under its own label.
  EXPECT_EQ(notice.Text("/home/maria/.local/state/norvane/norvane.log"),
            std::string(text.What) + "\r\n" + text.ToDo +
                "\r\n\r\nDetalhe: HTTP/1.1 404 Not Found\r\nRegistro: "
                "/home/maria/.local/state/norvane/norvane.log");
  // The log line uses the entry's name, not its Portuguese text, followed by the detail.
  EXPECT_EQ(notice.LogLine(), "server-refused: HTTP/1.1 404 Not Found");
}

// Every entry says what happened and what to do, in Portuguese, under a name of its own.
TEST(ClerkMessages, EveryEntryIsPortugueseAndSaysWhatToDo) {
  // insert's second member is false on a repeat, which flags two entries sharing a name.
  std::set<std::string> names;
  for (const TClerkText& entry : ClerkCatalogue()) {
    const std::string what = entry.What, todo = entry.ToDo;
    const std::string name = ClerkMessageName(entry.Message);
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_FALSE(what.empty()) << name;
    EXPECT_FALSE(todo.empty()) << name;
    // These fragments catch English wording left in an entry; the spaces around some of them keep
    // them from matching inside longer words.
    for (const std::string& line : {what, todo})
      for (const char* english : {" the ", " not ", " was ", "failed", "error", "could"})
        EXPECT_EQ(line.find(english), std::string::npos) << name << ": " << line;
    // Each instruction must end as a sentence does, with a full stop.
    EXPECT_EQ(todo.back(), '.') << name;
  }
}

#pragma once
#include "Errors.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Every message a window shows a clerk: what happened, in plain Portuguese, and what to do or
// whom to call. The technical detail (a path, a server, the library's English) goes on a line
// of its own for IT; tools and logs keep speaking English.
enum class TClerkMessage {
  NotConfigured,
  CentralFolderMissing,
  ServerUnreachable,
  ServerRefused,
  ServerTooSlow,
  ManifestExpired,
  NotVerified,
  FileRefused,
  DiskFull,
  FileInUse,
  AccessDenied,
  ServiceStopped,
  DuplicateNames,
  NotInCentral,
  Unexpected,
  InstalledCopyStarted,
  PageNotOpened,
  NoMailProgram,
  MailNotSent,
  SupportNotConfigured,
  SupportToolMissing,
  SupportToolNotStarted,
};

struct TClerkText {
  TClerkMessage Message;
  const char* What; // may hold one %s: a date, a page, a cause
  const char* ToDo;
};

// The catalogue's entry for `AMessage`.
const TClerkText& ClerkText(TClerkMessage AMessage);
// Every entry, in the order of the enumeration; for tests.
std::span<const TClerkText> ClerkCatalogue();

// One message as a window shows it.
struct TClerkNotice {
  TClerkMessage Message = TClerkMessage::Unexpected;
  std::string Argument; // what fills the entry's %s
  std::string Detail;   // for IT, on its own line; may be empty

  // The lines: what happened, what to do, then "Detalhe: …" and "Registro: …" (where the log
  // is) when given.
  std::string Text(std::string_view ALogPath = {}) const;
  // The first line alone: what happened, its %s filled in.
  std::string What() const;
  // One line for the log, in English terms: the entry's name and the detail.
  std::string LogLine() const;
};

// What a failure's text comes to: the engine raises English, in this process or relayed by the
// update service, and the known phrases of that English decide the entry.
TClerkNotice NoticeForFailure(const std::string& AReason);

// An instant in seconds since 1970 as the clerk's clock shows it: "11/01/2027 17:15".
std::string LocalDateTimeText(std::int64_t AUnixSeconds);

// The waiting panel's count while files arrive: "3 de 12 arquivos · 12,4 de 60,0 MB".
inline constexpr const char* ProgressFilesFormat = "%d de %d arquivos";
inline constexpr const char* ProgressFileFormat = "%d de %d arquivo"; // of one
inline constexpr const char* ProgressSeparator = " \u00b7 ";
inline constexpr const char* ProgressOf = " de ";

// The name an entry has in the log.
const char* ClerkMessageName(TClerkMessage AMessage);

// An error whose text is already the clerk's (the suite's own words): shown as it is.
class ESaidToClerk : public platform::EError {
public:
  using platform::EError::EError;
};

#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

// The update service's conversation, one line each way at a time. The service greets with
// ServiceGreeting and its installation folder; the client sends one request; the service answers
// with what happens to each file and ends with "DONE" or "ERROR <message>".
//   client: "MODULE <name>"   the module and the shared files, as a click brings them
//           "SHARED"          the shared files, as the launcher's start does
//           "SUPPORT"         the remote-support tool
//   service: "LISTED"         listed and compared; the fetches run
//            "SCHEDULED|FETCHED|UPTODATE <name>", "FAILED <name>\t<reason>", "PROGRESS <permille>",
//            "BYTES <name>\t<done>\t<total>" (0: the size is not known yet),
//            "WORKING" (still at it), "DONE", "ERROR <message>"
// A request names nothing but a module of the menu: every path, address and key is the
// service's own. Fields are escaped so that no line ends inside one.
inline constexpr std::string_view ServiceGreeting = "NORVANE-UPDATE 1";
inline constexpr std::size_t MaxServiceRequestBytes = 256;
inline constexpr std::size_t MaxServiceAnswerBytes = 64 * 1024;
// A client has this long to send its whole request; a service this long between two lines.
inline constexpr std::chrono::seconds ServiceRequestPatience{5};
inline constexpr std::chrono::seconds ServiceSilencePatience{60};
inline constexpr std::chrono::seconds ServiceHeartbeat{5};

enum class TServiceRequestKind { Module, Shared, Support };

struct TServiceRequest {
  TServiceRequestKind Kind = TServiceRequestKind::Shared;
  std::string Module{}; // for Module
  bool operator==(const TServiceRequest&) const = default;
};

std::string FormatServiceRequest(const TServiceRequest& request);
// Raises with the reason for anything but a request of the three forms.
TServiceRequest ParseServiceRequest(std::string_view line);

// "%", CR, LF and tab as %25, %0D, %0A and %09; every other byte as it is.
std::string EscapeServiceField(std::string_view text);
std::string UnescapeServiceField(std::string_view text);

// The first word of an answer line and the rest (unescaped only where the caller asks).
struct TServiceAnswer {
  std::string Word;
  std::string Rest;
};
TServiceAnswer SplitServiceAnswer(std::string_view line);

// norvane-fileserver --root DIR [--listen HOST:PORT] [--accel-redirect PREFIX]
//                    [--max-per-address N] [--cache-seconds N] [--header-seconds N]
//                    [--threads N] [--user ACCOUNT] [--replica ADDR[/BITS]]...
//                    [--max-per-replica N]
#include "FileServer.h"
#include "Log.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Printed to standard output for --help, and to standard error after each command-line complaint.
constexpr const char* Usage =
    "usage: norvane-fileserver --root DIR [--listen HOST:PORT] [--accel-redirect PREFIX]\n"
    "                          [--max-per-address N] [--cache-seconds N] [--header-seconds N]\n"
    "                          [--threads N] [--user ACCOUNT] [--replica ADDR[/BITS]]...\n"
    "                          [--max-per-replica N]\n";

// The parsed command line, holding the defaults until an option replaces them; a repeated option
// keeps its last value.
struct TCommand {
  std::string Root;
  std::string Host = "127.0.0.1";
  int Port = 8080;
  std::string User = "nobody"; // the account to run as when started as root
  TServerOptions Options;
};

// The whole text must be a decimal number within [low, high]: "", "12x", "+5" and " 7" give
// nothing, and from_chars also refuses a value beyond int.
std::optional<int> Number(const std::string& text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
      value > high)
    return std::nullopt;
  return value;
}

// Seconds from `low` to `high`, whole or to the millisecond ("2", "0.25").
std::optional<std::chrono::milliseconds> Seconds(const std::string& text, int low, int high) {
  // Only digits and at most one dot, with one to three digits after it, pass; ".", "1.", "1.2345"
  // and "1.2.3" are refused.
  const auto dot = text.find('.');
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  if (text.find_first_not_of("0123456789.") != std::string::npos ||
      (dot != std::string::npos &&
       (fraction.empty() || fraction.size() > 3 || fraction.find('.') != std::string::npos)))
    return std::nullopt;
  // The whole part is bounded by 0, not low, so "0.5" reaches the final check, which compares the
  // full value in milliseconds against low.
  const auto whole = Number(text.substr(0, dot), 0, high);
  if (!whole)
    return std::nullopt;
  // The fraction is padded to three digits: "2.5" gives 2000 + 500 = 2500 ms, and "0.25" gives 250
  // ms.
  const std::chrono::milliseconds value(std::int64_t(*whole) * 1000 +
                                        std::stoi((fraction + "000").substr(0, 3)));
  // With low 1, "0.5" is refused here; "3600.5" passes the whole-part bound but is refused as
  // 3600500 ms, which is over 3600 s.
  if (value < std::chrono::seconds(low) || value > std::chrono::seconds(high))
    return std::nullopt;
  return value;
}

// Nothing, after saying why on standard error, for a command line that does not fit.
std::optional<TCommand> Parse(int argc, char* argv[]) {
  TCommand command;
  const auto bad = [](const std::string& why) -> std::optional<TCommand> {
    std::fprintf(stderr, "norvane-fileserver: %s\n%s", why.c_str(), Usage);
    return std::nullopt;
  };
  // Every option takes a value, so a last argument with none is refused: named as missing a value
  // for --root and --listen, and as unknown for any other.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc)
      return bad(arg == "--root" || arg == "--listen" ? arg + " needs a value"
                                                      : "unknown argument " + arg);
    const std::string value = argv[++i];
    if (arg == "--root") {
      command.Root = value;
    } else if (arg == "--listen") {
      // The last colon splits host from port, so "[::1]:8080" gives host "[::1]" and port 8080;
      // ":8080", with an empty host, is refused.
      const auto colon = value.rfind(':');
      const auto port =
          colon == std::string::npos ? std::nullopt : Number(value.substr(colon + 1), 0, 65535);
      if (!port || colon == 0)
        return bad("--listen wants HOST:PORT with a port from 0 to 65535, not " + value);
      command.Host = value.substr(0, colon);
      // Brackets around an IPv6 host are dropped ("[::1]" becomes "::1"); "[]" is too short and
      // stays as it is.
      if (command.Host.size() > 2 && command.Host.front() == '[' && command.Host.back() == ']')
        command.Host = command.Host.substr(1, command.Host.size() - 2);
      command.Port = *port;
    } else if (arg == "--user") {
      command.User = value;
    } else if (arg == "--accel-redirect") {
      // A single "/" also passes, since its first and last characters are the same slash.
      if (value.empty() || value.front() != '/' || value.back() != '/')
        return bad("--accel-redirect wants a location that begins and ends with /");
      command.Options.AccelRedirect = value;
    } else if (arg == "--max-per-address") {
      const auto limit = Number(value, 0, 1'000'000);
      if (!limit)
        return bad("--max-per-address wants a number (0: no limit), not " + value);
      command.Options.MaxPerAddress = *limit;
    } else if (arg == "--replica") {
      command.Options.Replicas.push_back(value);
    } else if (arg == "--max-per-replica") {
      const auto limit = Number(value, 0, 1'000'000);
      if (!limit)
        return bad("--max-per-replica wants a number (0: no limit), not " + value);
      command.Options.MaxPerReplica = *limit;
    } else if (arg == "--threads") {
      const auto threads = Number(value, 1, 256);
      if (!threads)
        return bad("--threads wants a number from 1 to 256, not " + value);
      command.Options.Threads = *threads;
    } else if (arg == "--header-seconds") {
      const auto seconds = Seconds(value, 1, 3600);
      if (!seconds)
        return bad("--header-seconds wants a number from 1 to 3600, not " + value);
      command.Options.HeaderDeadline = *seconds;
    } else if (arg == "--cache-seconds") {
      const auto seconds = Seconds(value, 0, 3600);
      if (!seconds)
        return bad("--cache-seconds wants a number from 0 to 3600, not " + value);
      command.Options.ListingCacheTtl = *seconds;
    } else {
      return bad("unknown argument " + arg);
    }
  }
  // The root is checked once all options are read, so --root may come anywhere; stat follows
  // links, so a link to a folder is accepted.
  struct stat st {};
  if (command.Root.empty())
    return bad("--root is required");
  if (stat(command.Root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return bad("--root " + command.Root + " is not a folder");
  return command;
}
// Started as root, the server gives up root once it has bound its port (as nginx does): it then
// serves only what `account` may read. It never goes on as root. The reason, when it cannot.
std::optional<std::string> GiveUpRoot(const std::string& account) {
  // Neither the real nor the effective user is root: there is nothing to give up, and no account
  // is looked up.
  if (geteuid() != 0 && getuid() != 0)
    return std::nullopt;
  errno = 0;
  const passwd* user =
      getpwnam(account.c_str()); // NOLINT(concurrency-mt-unsafe): before any thread
  if (!user)
    return "started as root, it runs as --user " + account + ", which is no account here";
  // An account that maps to user 0 would leave the server running as root.
  if (user->pw_uid == 0)
    return "it does not serve as root: name an unprivileged account with --user";
  const uid_t uid = user->pw_uid;
  const gid_t gid = user->pw_gid;
  // Order matters: supplementary groups and the group id can be changed only while still root, so
  // setuid comes last.
  if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
    return "cannot run as " + account + ": " +
           std::strerror(errno); // NOLINT(concurrency-mt-unsafe): before any thread
  // Regaining root must now fail; if setuid(0) succeeds or the effective user is still 0, the drop
  // did not hold.
  if (setuid(0) == 0 || geteuid() == 0)
    return "could not give up root";
  server_log::Line("running as " + account);
  return std::nullopt;
}
} // namespace

int main(int argc, char* argv[]) {
  // Help is recognised only as the sole argument; anywhere else Parse reports it as an unknown
  // argument.
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(Usage, stdout);
    return 0;
  }
  const auto command = Parse(argc, argv);
  // 64 is the usage-error exit status of the sysexits convention; Parse has already said why on
  // standard error.
  if (!command)
    return 64;
  try {
    TFileServer server(command->Root, command->Options);
    // Bound before GiveUpRoot, so when started as root a port below 1024 can still be taken; the
    // banner prints the port Bind returns, not the one asked for.
    const auto port = server.Bind(command->Host, command->Port);
    if (!port) {
      std::fprintf(stderr, "norvane-fileserver: cannot listen on %s:%d\n", command->Host.c_str(),
                   command->Port);
      return 1;
    }
    if (const auto why = GiveUpRoot(command->User)) {
      std::fprintf(stderr, "norvane-fileserver: %s\n", why->c_str());
      return 1;
    }
    // Opened again as the account it runs as: nothing opened as root stays at hand.
    try {
      // Must follow GiveUpRoot, so the root folder is opened with the running account's rights; a
      // failure is reported with that account's name.
      server.ReopenRoot();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "norvane-fileserver: %s as %s\n", e.what(), command->User.c_str());
      return 1;
    }
    std::printf("Serving %s on http://%s:%d\n", command->Root.c_str(), command->Host.c_str(),
                *port);
    // Flushed so the banner reaches a pipe or log file before Serve takes over.
    std::fflush(stdout);
    server.Warm();
    server_log::Line("started");
    const bool served = server.Serve(true);
    server_log::Line("stopped");
    return served ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "norvane-fileserver: %s\n", e.what());
    return 1;
  }
}

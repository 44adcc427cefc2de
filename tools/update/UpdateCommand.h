#pragma once
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// norvane-update [--dir DIR] [--module NAME] [--no-shared] [--dry-run] [--verbose]
// norvane-update [--dir DIR] --check
// norvane-update --list-shared
// norvane-update --help
struct TUpdateCommand {
  std::string Dir; // empty: the folder of the executable
  std::string Module{};
  bool Shared = true;
  bool DryRun = false;
  bool Verbose = false;      // the per-download trace lines on standard error
  bool ListShared = false;   // only names the shared files, one a line, as the table has them
  bool Help = false;         // only prints the usage
  bool Check = false;        // only checks the central signed manifest and when it expires
  bool ProgressLine = false; // a line that follows the files and bytes, for a terminal

  // Nothing for arguments that do not fit the usage.
  static std::optional<TUpdateCommand> Parse(const std::vector<std::string>& arguments);
};

inline constexpr const char* UpdateUsage =
    "usage: norvane-update [--dir DIR] [--module NAME] [--no-shared] [--dry-run] [--verbose]\n"
    "       norvane-update [--dir DIR] --check\n"
    "       norvane-update --list-shared\n"
    "       norvane-update --help\n";

// Why a --module value is not a plain relative name inside the installation; empty when it is.
std::string ModuleNameProblem(const std::string& name);

enum TUpdateExit {
  ExitAllFetched = 0,
  ExitSomeFailed = 1,
  ExitListingFailed = 2,
  ExitManifestExpiring = 3, // --check: expired, or less than a week left
  ExitUsage = 64
};

// --check warns this long before the signed manifest expires.
inline constexpr std::int64_t ExpiryWarningSeconds = 7 * 86400;

// Runs one update like a module request of the launcher; reports to `out` and `err`.
int RunUpdate(const TUpdateCommand& command, const std::string& executablePath, std::ostream& out,
              std::ostream& err);

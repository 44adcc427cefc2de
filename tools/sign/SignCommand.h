#pragma once
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// norvane-sign --key KEY.pem [--valid-days N | --expires YYYY-MM-DD] [--name NAME]
//             [--publish LINK] CENTRAL
struct TSignCommand {
  std::string Key;
  std::string Central;
  std::string Name;    // the installation the manifest is for ("Nome Instalacao")
  std::string Publish; // a link the file server serves: pointed at CENTRAL once it is signed
  int ValidDays = 30;
  std::string Expires; // YYYY-MM-DD: valid through that day (UTC)
  bool Help = false;

  // Nothing for arguments that do not fit the usage.
  static std::optional<TSignCommand> Parse(const std::vector<std::string>& arguments);
};

inline constexpr const char* SignUsage =
    "usage: norvane-sign --key KEY.pem [--valid-days N | --expires YYYY-MM-DD] [--name NAME]\n"
    "                    [--publish LINK] CENTRAL\n"
    "       norvane-sign --help\n"
    "Signs the central installation at CENTRAL: writes norvane-manifest.json (every file's\n"
    "size and SHA-256) and norvane-manifest.sig there. KEY.pem is a P-256 private key, e.g.\n"
    "  openssl ecparam -name prime256v1 -genkey -noout -out norvane-signing.pem\n"
    "NAME: the installation's name, for a key that signs more than one (test and production,\n"
    "two hospitals); a workstation given it as \"Nome Instalacao\" takes only that one's.\n"
    "LINK: the link the file server serves as its root. Stage a release in a folder of its own,\n"
    "sign it there, and --publish points the link at it in one step: no workstation meets\n"
    "files copied but not yet signed.\n";

enum TSignExit { ExitSigned = 0, ExitSignFailed = 2, ExitSignUsage = 64 };

// Signs as the command says, at `now` (seconds since 1970); reports to `out` and `err`.
int RunSign(const TSignCommand& command, std::int64_t now, std::ostream& out, std::ostream& err);

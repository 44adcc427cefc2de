#include "SignCommand.h"

#include "Crypto.h"
#include "DateTime.h"
#include "DirectoryScan.h"
#include "Errors.h"
#include "FileCopy.h"
#include "FileRead.h"
#include "Paths.h"
#include "ReplacementFile.h"
#include "SignedManifest.h"
#include "TextCase.h"

#include <algorithm>
#include <iomanip>
#include <ostream>

std::optional<TSignCommand> TSignCommand::Parse(const std::vector<std::string>& arguments) {
  TSignCommand command;
  bool days = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (argument == "--key" && hasValue) {
      command.Key = arguments[++i];
    } else if (argument == "--valid-days" && hasValue && command.Expires.empty()) {
      const std::string& value = arguments[++i];
      if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != value.npos)
        return std::nullopt;
      command.ValidDays = std::stoi(value);
      days = true;
      if (command.ValidDays < 1)
        return std::nullopt;
    } else if (argument == "--expires" && hasValue && !days) {
      command.Expires = arguments[++i];
    } else if ((argument == "--help" || argument == "-h") && arguments.size() == 1) {
      command.Help = true;
    } else if (!argument.empty() && argument[0] != '-' && command.Central.empty()) {
      command.Central = argument;
    } else {
      return std::nullopt;
    }
  }
  if (!command.Help && (command.Key.empty() || command.Central.empty()))
    return std::nullopt;
  return command;
}

namespace {
std::string ReadWhole(const std::string& path) {
  std::string text;
  platform::ReadFileWhole(path, [&](std::string_view chunk) {
    if (text.size() + chunk.size() > MaxManifestBytes)
      throw platform::EError("larger than " + std::to_string(MaxManifestBytes >> 20) + " MiB");
    text.append(chunk);
  });
  return text;
}

// Written beside its final name and put in place in one step, durable when this returns.
void WriteFileSafely(const std::string& path, std::string_view text) {
  platform::TReplacementFile file(path);
  if (!platform::WriteAll(file.Handle(), text))
    platform::RaiseLastOSError(platform::LastSystemError());
  file.Commit(platform::Now(), 0644);
}

bool IsOwnFile(std::string_view relative) {
  return platform::SameTextIgnoringCase(relative, ManifestFileName) ||
         platform::SameTextIgnoringCase(relative, ManifestSignatureName);
}

[[noreturn]] void Fail(const std::string& message) {
  throw platform::EError(message);
}
} // namespace

int RunSign(const TSignCommand& command, std::int64_t now, std::ostream& out, std::ostream& err) {
  if (command.Help) {
    out << SignUsage;
    return ExitSigned;
  }
  try {
    std::int64_t expires = now + std::int64_t(command.ValidDays) * 86400;
    if (!command.Expires.empty()) {
      const auto day = ParseUtcInstant(command.Expires + "T23:59:59Z");
      if (!day)
        Fail("--expires " + command.Expires + ": not a date like 2027-01-31");
      if (*day <= now)
        Fail("--expires " + command.Expires + ": the date is in the past");
      expires = *day;
    }
    std::string pem;
    try {
      pem = ReadWhole(command.Key);
    } catch (const std::exception& e) {
      Fail(command.Key + ": " + e.what());
    }
    const auto key = platform::P256PrivateKeyOf(pem);
    if (!key)
      Fail(command.Key + ": not a P-256 private key in PEM (made by openssl ecparam -name "
                         "prime256v1 -genkey -noout)");

    const std::string root = platform::IncludeTrailingBackslash(command.Central);
    std::vector<TManifestFile> files;
    try {
      platform::ScanFiles(root, [&](std::string_view relative, const platform::TInstant&) {
        if (!IsOwnFile(relative))
          files.push_back({std::string(relative), 0, {}});
      });
    } catch (const std::exception& e) {
      Fail(command.Central + ": " + e.what());
    }
    std::sort(files.begin(), files.end(),
              [](const TManifestFile& a, const TManifestFile& b) { return a.Name < b.Name; });
    std::uint64_t bytes = 0;
    for (TManifestFile& file : files) {
      platform::TSha256 hash;
      try {
        platform::ReadFileWhole(platform::JoinPath(root, file.Name), [&](std::string_view chunk) {
          hash.Update(chunk);
          file.Size += chunk.size();
        });
      } catch (const std::exception& e) {
        Fail(file.Name + ": " + e.what());
      }
      file.Sha256 = hash.Final();
      bytes += file.Size;
    }

    // Larger than the serial it replaces, and than the clock's seconds: a manifest lost or
    // unreadable does not start the count again below what workstations accepted.
    std::uint64_t serial = std::uint64_t(std::max<std::int64_t>(now, 1));
    try {
      const TManifest previous = TManifest::Parse(ReadWhole(root + ManifestFileName));
      serial = std::max(serial, previous.Serial() + 1);
    } catch (const std::exception&) {
      // None yet, or unreadable: the clock's count stands.
    }

    const std::string manifest = TManifest::Write(serial, expires, files);
    const std::string signature = platform::SignP256(*key, manifest);
    // A key whose stated public point is not its own would sign what nobody can verify.
    if (key->Public && !platform::VerifyP256(*key->Public, manifest, signature))
      Fail(command.Key + ": the key's public part does not belong to its private part");
    try {
      WriteFileSafely(root + ManifestFileName, manifest);
      WriteFileSafely(root + ManifestSignatureName, signature);
    } catch (const std::exception& e) {
      Fail(command.Central + ": " + e.what());
    }
    out << "norvane-sign: signed " << files.size() << " files (" << std::fixed
        << std::setprecision(1) << double(bytes) / (1 << 20) << " MiB) of " << command.Central
        << ", serial " << serial << ", expires " << FormatUtcInstant(expires) << std::endl;
    return ExitSigned;
  } catch (const std::exception& e) {
    err << "norvane-sign: " << e.what() << std::endl;
    return ExitSignFailed;
  }
}

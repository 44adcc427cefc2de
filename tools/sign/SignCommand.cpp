#include "SignCommand.h"

#include "Crypto.h"
#include "DateTime.h"
#include "DirectoryScan.h"
#include "Errors.h"
#include "FileCopy.h"
#include "FileRead.h"
#include "FileTimes.h"
#include "ManifestGate.h"
#include "Paths.h"
#include "ReplacementFile.h"
#include "SignedManifest.h"
#include "TextCase.h"

#include <algorithm>
#include <iomanip>
#include <limits>
#include <ostream>
#include <unordered_set>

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
    } else if (argument == "--publish" && hasValue && command.Publish.empty()) {
      command.Publish = arguments[++i];
      if (command.Publish.empty())
        return std::nullopt;
    } else if (argument == "--name" && hasValue && command.Name.empty()) {
      command.Name = arguments[++i];
      // A line of Norvane.ini, as it is read there: no blanks around it, no line breaks.
      if (command.Name.empty() || command.Name.find_first_of("\r\n") != std::string::npos ||
          command.Name.front() == ' ' || command.Name.back() == ' ' ||
          platform::ValidUtf8Length(command.Name) != command.Name.size())
        return std::nullopt;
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

// As many names as the file server lists: past them the tree repeats itself through links.
constexpr std::size_t MaxFiles = 1'000'000;

// Whether `path`, its links resolved, lies in the folder `root` (resolved already): the file
// server serves nothing a link leads to outside its root, and nothing of it is signed.
bool Inside(const std::string& root, const std::string& path) {
  const auto resolved = platform::ResolvedPath(path);
  return resolved && resolved->size() > root.size() && resolved->starts_with(root) &&
         ((*resolved)[root.size()] == '/' || (*resolved)[root.size()] == '\\');
}

// A name as a terminal shows it: bytes of no printable UTF-8 as \xNN.
std::string Shown(std::string_view name) {
  static const char digits[] = "0123456789abcdef";
  const auto hex = [](char c) {
    return std::string("\\x") + digits[std::uint8_t(c) >> 4] + digits[std::uint8_t(c) & 15];
  };
  std::string shown;
  while (!name.empty()) {
    const std::size_t valid = platform::ValidUtf8Length(name);
    for (const char c : name.substr(0, valid))
      shown += std::uint8_t(c) < 0x20 || c == 0x7f ? hex(c) : std::string(1, c);
    name.remove_prefix(valid);
    if (!name.empty()) {
      shown += hex(name[0]);
      name.remove_prefix(1);
    }
  }
  return shown;
}

// Why a name is left out, as the file server leaves it out of its listings; nothing for a name
// the manifest can carry.
std::optional<std::string> OddName(std::string_view name) {
  if (platform::ValidUtf8Length(name) != name.size())
    return "not UTF-8";
  for (const char c : name)
    if (std::uint8_t(c) < 0x20 || c == 0x7f)
      return "a control character in the name";
  return std::nullopt;
}

// The start of a PEM private key ("-----BEGIN EC PRIVATE KEY-----", "... PRIVATE KEY-----").
bool StartsAsPrivateKey(std::string_view head) {
  const std::size_t begin = head.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos || head.substr(begin).rfind("-----BEGIN ", 0) != 0)
    return false;
  const std::string_view line = head.substr(begin, head.find('\n', begin) - begin);
  return line.find("PRIVATE KEY-----") != std::string_view::npos;
}

// The manifest signed before, when this key signed it: only then its serial counts on, and what
// changed since is told against it. Read as the tool writes it, line by line (a planted one of
// another shape, however deep, is never parsed as a whole).
std::optional<TManifest> TrustedPrevious(const std::string& root,
                                         const platform::TP256PrivateKey& key, std::ostream& err) {
  std::string text, signature;
  try {
    text = ReadWhole(root + ManifestFileName);
  } catch (const std::exception&) {
    return std::nullopt; // none yet, or unreadable: nothing to count on
  }
  try {
    signature = ReadWhole(root + ManifestSignatureName);
  } catch (const std::exception&) {
  }
  const auto untrusted = [&](const std::string& why) {
    err << "norvane-sign: the manifest there before " << why
        << ": its serial is not taken; the count goes on from the clock" << std::endl;
    return std::nullopt;
  };
  if (!key.Public)
    return untrusted("cannot be checked (the key file holds no public part)");
  try {
    return TManifestGate::ReadSignedBy(text, signature, *key.Public);
  } catch (const std::exception& e) {
    return untrusted(e.what());
  }
}

// What changed since the manifest before: counts, and the first few names of each.
void TellChanges(const TManifest& previous, const std::vector<TManifestFile>& files,
                 std::ostream& out) {
  std::vector<std::string> added, changed, removed;
  std::unordered_set<std::string> now;
  for (const TManifestFile& file : files) {
    now.insert(platform::AnsiUpperCase(file.Name));
    const TManifestFile* before = previous.Find(file.Name);
    if (!before)
      added.push_back(file.Name);
    else if (before->Size != file.Size || before->Sha256 != file.Sha256)
      changed.push_back(file.Name);
  }
  for (const TManifestFile& file : previous.Files())
    if (!now.count(platform::AnsiUpperCase(file.Name)))
      removed.push_back(file.Name);
  const auto tell = [&](const char* what, const std::vector<std::string>& names) {
    out << ", " << names.size() << " " << what;
    for (std::size_t i = 0; i < names.size() && i < 5; ++i)
      out << (i == 0 ? " (" : ", ") << Shown(names[i]);
    if (!names.empty())
      out << (names.size() > 5 ? ", ...)" : ")");
  };
  out << "norvane-sign: since serial " << previous.Serial();
  tell("added", added);
  tell("changed", changed);
  tell("removed", removed);
  out << std::endl;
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
    const std::string resolvedRoot = platform::ResolvedPath(root).value_or(root);
    std::vector<TManifestFile> files;
    try {
      platform::ScanFiles(root, [&](std::string_view relative, const platform::TInstant& written) {
        if (IsOwnFile(relative))
          return;
        // The file server leaves these out too.
        std::optional<std::string> why = OddName(relative);
        if (!why && !Inside(resolvedRoot, platform::JoinPath(root, relative)))
          why = "a link that leads out of the tree";
        if (why) {
          err << "norvane-sign: left out " << Shown(relative) << ": " << *why << std::endl;
          return;
        }
        if (files.size() == MaxFiles)
          Fail("more than " + std::to_string(MaxFiles) +
               " files: folders repeated through links? (workstations take no such manifest)");
        files.push_back({std::string(relative),
                         0,
                         {},
                         written.Seconds * 1000 + written.Nanoseconds / 1'000'000});
      });
    } catch (const std::exception& e) {
      Fail(command.Central + ": " + e.what());
    }
    std::sort(files.begin(), files.end(),
              [](const TManifestFile& a, const TManifestFile& b) { return a.Name < b.Name; });
    const platform::TSha256Digest keyDigest = platform::Sha256Of(pem);
    std::uint64_t bytes = 0;
    for (TManifestFile& file : files) {
      platform::TSha256 hash;
      bool privateKey = false;
      const std::string path = platform::JoinPath(root, file.Name);
      // Still being copied: its time and its bytes would not go together, and workstations
      // would refuse the file until it is signed again.
      const auto written = [&] {
        const std::int64_t ms = *file.WrittenMs;
        const platform::TInstant instant{ms >= 0 ? ms / 1000 : (ms - 999) / 1000,
                                         std::int32_t((ms % 1000 + 1000) % 1000 * 1'000'000)};
        return platform::LocalAgeFromInstant(instant);
      }();
      if (platform::GetFileAge(path) != written)
        Fail(Shown(file.Name) + " changed while it was signed: sign again once the copy is done");
      try {
        platform::ReadFileWhole(path, [&](std::string_view chunk) {
          if (file.Size == 0)
            privateKey = StartsAsPrivateKey(chunk.substr(0, 256));
          hash.Update(chunk);
          file.Size += chunk.size();
        });
      } catch (const std::exception& e) {
        Fail(file.Name + ": " + e.what());
      }
      file.Sha256 = hash.Final();
      if (platform::GetFileAge(path) != written)
        Fail(Shown(file.Name) + " changed while it was signed: sign again once the copy is done");
      bytes += file.Size;
      // Signed, the key would be served to every workstation with the files.
      if (file.Sha256 == keyDigest && file.Size == pem.size())
        Fail("the tree holds the signing key " + command.Key + " as " + Shown(file.Name) +
             ": move the key off the share (and make a new one: anyone who could read the share "
             "had it)");
      if (privateKey)
        err << "norvane-sign: warning: " << Shown(file.Name)
            << " is a private key; it is signed and served with the rest" << std::endl;
    }

    // Larger than the serial it replaces, and than the clock's seconds: a manifest lost or
    // unreadable does not start the count again below what workstations accepted. Only a
    // manifest this key signed counts: a planted serial would otherwise run the count out.
    std::uint64_t serial = std::uint64_t(std::max<std::int64_t>(now, 1));
    const std::optional<TManifest> previous = TrustedPrevious(root, *key, err);
    if (previous) {
      if (previous->Serial() == std::numeric_limits<std::uint64_t>::max())
        Fail("the manifest there before has the last serial there is: workstations that took "
             "it take no later one");
      serial = std::max(serial, previous->Serial() + 1);
    }

    const std::string manifest = TManifest::Write(serial, expires, files, command.Name);
    if (manifest.size() > MaxManifestBytes)
      Fail("the manifest would be larger than " + std::to_string(MaxManifestBytes >> 20) +
           " MiB, which workstations refuse: folders repeated through links?");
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
        << ", serial " << serial << ", expires " << FormatUtcInstant(expires) << " (in "
        << (expires - now) / 86400 << " days)" << std::endl;
    if (previous)
      TellChanges(*previous, files, out);
    if (!command.Publish.empty()) {
      try {
        platform::RepointLink(command.Publish, resolvedRoot);
      } catch (const std::exception& e) {
        Fail("signed, but not published at " + command.Publish + ": " + e.what());
      }
      out << "norvane-sign: published " << command.Central << " at " << command.Publish
          << std::endl;
    }
    return ExitSigned;
  } catch (const std::exception& e) {
    err << "norvane-sign: " << e.what() << std::endl;
    return ExitSignFailed;
  }
}

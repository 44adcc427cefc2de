#include "SignedManifest.h"

#include "DateTime.h"
#include "Errors.h"
#include "FileCopy.h"
#include "FileRead.h"
#include "Paths.h"
#include "ReplacementFile.h"
#include "TextCase.h"

#include <nlohmann/json.hpp>

namespace {
constexpr std::int64_t UnixEpochDays = 25569; // 1970-01-01 counted from 1899-12-30

[[noreturn]] void Unreadable(const std::string& why) {
  throw platform::EError(std::string(ManifestFileName) + " cannot be read: " + why);
}

std::optional<platform::TSha256Digest> DigestOf(std::string_view hex) {
  if (hex.size() != 64)
    return std::nullopt;
  platform::TSha256Digest digest{};
  for (std::size_t i = 0; i < 64; ++i) {
    const char c = hex[i];
    const int value = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (value < 0)
      return std::nullopt;
    digest[i / 2] = std::uint8_t(digest[i / 2] << 4 | value);
  }
  return digest;
}

std::string Quoted(std::string_view text) {
  return nlohmann::json(std::string(text)).dump();
}
} // namespace

std::optional<std::int64_t> ParseUtcInstant(std::string_view text) {
  // "YYYY-MM-DDTHH:MM:SSZ"
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z')
    return std::nullopt;
  const auto number = [&](std::size_t at, std::size_t digits) -> std::optional<int> {
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
      if (text[i] < '0' || text[i] > '9')
        return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const auto year = number(0, 4), month = number(5, 2), day = number(8, 2), hour = number(11, 2),
             minute = number(14, 2), second = number(17, 2);
  if (!year || !month || !day || !hour || !minute || !second ||
      !platform::IsValidDate(*year, *month, *day) || *hour > 23 || *minute > 59 || *second > 59)
    return std::nullopt;
  const std::int64_t days = platform::DaysFromCivil(*year, *month, *day) - UnixEpochDays;
  return days * 86400 + *hour * 3600 + *minute * 60 + *second;
}

std::string FormatUtcInstant(std::int64_t seconds) {
  const std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const std::int64_t within = seconds - days * 86400;
  const platform::DateTimeParts date = platform::CivilFromDays(days + UnixEpochDays);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", date.Year, date.Month,
                date.Day, int(within / 3600), int(within / 60 % 60), int(within % 60));
  return text;
}

TManifest TManifest::Parse(std::string_view text) {
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object())
    Unreadable("it is no JSON object");
  const auto serial = document.find("serial");
  const auto expires = document.find("expires");
  const auto files = document.find("files");
  if (serial == document.end() || !serial->is_number_unsigned())
    Unreadable("\"serial\" is no whole number");
  if (expires == document.end() || !expires->is_string() ||
      !ParseUtcInstant(expires->get_ref<const std::string&>()))
    Unreadable("\"expires\" is no instant like 2026-12-31T00:00:00Z");
  if (files == document.end() || !files->is_array())
    Unreadable("\"files\" is no list");
  TManifest manifest;
  manifest.FSerial = serial->get<std::uint64_t>();
  manifest.FExpires = *ParseUtcInstant(expires->get_ref<const std::string&>());
  for (const nlohmann::json& entry : *files) {
    const auto name = entry.is_object() ? entry.find("name") : entry.end();
    const auto size = entry.is_object() ? entry.find("size") : entry.end();
    const auto sha = entry.is_object() ? entry.find("sha256") : entry.end();
    if (name == entry.end() || !name->is_string() || size == entry.end() ||
        !size->is_number_unsigned() || sha == entry.end() || !sha->is_string())
      Unreadable("a file has no \"name\", \"size\" and \"sha256\"");
    const auto digest = DigestOf(sha->get_ref<const std::string&>());
    if (!digest)
      Unreadable("the SHA-256 of " + name->get<std::string>() + " is not 64 hexadecimal digits");
    TManifestFile file{name->get<std::string>(), size->get<std::uint64_t>(), *digest};
    std::string key = platform::AnsiUpperCase(file.Name);
    if (!manifest.FFiles.emplace(key, std::move(file)).second)
      manifest.FTwins.push_back(std::move(key));
  }
  // Two spellings of one name: which of them is meant cannot be told.
  for (const std::string& twin : manifest.FTwins)
    manifest.FFiles.erase(twin);
  return manifest;
}

std::string TManifest::Write(std::uint64_t serial, std::int64_t expires,
                             const std::vector<TManifestFile>& files) {
  std::string text = "{\n\"serial\": " + std::to_string(serial) + ",\n\"expires\": \"" +
                     FormatUtcInstant(expires) + "\",\n\"files\": [";
  const char* separator = "\n";
  for (const TManifestFile& file : files) {
    text += separator;
    text += "{\"name\": " + Quoted(file.Name) + ", \"size\": " + std::to_string(file.Size) +
            ", \"sha256\": \"" + platform::HexOf(file.Sha256) + "\"}";
    separator = ",\n";
  }
  text += "\n]\n}\n";
  return text;
}

const TManifestFile* TManifest::Find(std::string_view name) const {
  const auto found = FFiles.find(platform::AnsiUpperCase(name));
  return found == FFiles.end() ? nullptr : &found->second;
}

std::vector<platform::TP256PublicKey> ParseTrustedKeys(std::string_view configured) {
  std::vector<platform::TP256PublicKey> keys;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = configured.find(',', start);
    const std::string_view part = configured.substr(start, end - start);
    if (part.find_first_not_of(" \t") != std::string_view::npos) {
      const auto der = platform::DecodeBase64(part);
      const auto key = der ? platform::P256PublicKeyOf(*der) : std::nullopt;
      if (!key)
        throw platform::EError(
            "\"Chave Publica\" in Norvane.ini is not a list of P-256 public keys in base64 "
            "(the body of norvane-public.pem)");
      keys.push_back(*key);
    }
    if (end == std::string_view::npos)
      return keys;
    start = end + 1;
  }
}

TManifest VerifyManifest(std::string_view text, std::string_view signature,
                         const std::vector<platform::TP256PublicKey>& keys, std::int64_t now,
                         const std::optional<TAcceptedManifest>& accepted) {
  bool signedByKey = false;
  for (const auto& key : keys)
    if ((signedByKey = platform::VerifyP256(key, text, signature)))
      break;
  if (!signedByKey)
    throw platform::EError(std::string(ManifestSignatureName) + " is no signature of " +
                           ManifestFileName + " by a key of Norvane.ini");
  TManifest manifest = TManifest::Parse(text);
  if (manifest.Expires() <= now)
    throw platform::EError("the signed manifest expired at " +
                           FormatUtcInstant(manifest.Expires()));
  if (accepted && manifest.Serial() < accepted->Serial)
    throw platform::EError("the signed manifest's serial " + std::to_string(manifest.Serial()) +
                           " is older than serial " + std::to_string(accepted->Serial) +
                           ", accepted here before");
  if (accepted && manifest.Serial() == accepted->Serial &&
      platform::Sha256Of(text) != accepted->Digest)
    throw platform::EError("the signed manifest's serial " + std::to_string(manifest.Serial()) +
                           " was accepted here before with other contents");
  return manifest;
}

std::optional<TAcceptedManifest> ReadAcceptedManifest(const std::string& localPath) {
  std::string text;
  const bool read = platform::ReadFileChunks(platform::JoinPath(localPath, AcceptedManifestName),
                                             [&](std::string_view chunk) {
                                               if (text.size() < 1024)
                                                 text.append(chunk);
                                             });
  // "serial N\nsha256 HEX\n"
  const std::size_t line = text.find('\n');
  if (!read || text.rfind("serial ", 0) != 0 || line == std::string::npos ||
      text.compare(line + 1, 7, "sha256 ") != 0 || text.size() != line + 1 + 7 + 64 + 1)
    return std::nullopt;
  const std::string number = text.substr(7, line - 7);
  if (number.empty() || number.size() > 19 ||
      number.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const auto digest = DigestOf(std::string_view(text).substr(line + 8, 64));
  if (!digest)
    return std::nullopt;
  return TAcceptedManifest{std::stoull(number), *digest};
}

void RememberAcceptedManifest(const std::string& localPath, const TAcceptedManifest& accepted) {
  const std::string path = platform::JoinPath(localPath, AcceptedManifestName);
  // The work file's lock makes reading and replacing one step among processes.
  platform::TReplacementFile replacement(path);
  const auto before = ReadAcceptedManifest(localPath);
  if (before && before->Serial >= accepted.Serial)
    return;
  const std::string text = "serial " + std::to_string(accepted.Serial) + "\nsha256 " +
                           platform::HexOf(accepted.Digest) + "\n";
  if (!platform::WriteAll(replacement.Handle(), text))
    platform::RaiseLastOSError(platform::LastSystemError());
  replacement.Commit(platform::Now(), 0644);
}

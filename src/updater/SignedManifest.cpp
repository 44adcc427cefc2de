/*
 * Reads, writes and verifies the signed manifest: a list of central files with size, SHA-256 and,
 * optionally, the time each was written, under a serial, an expiry and an optional installation
 * name. TManifestReader parses in a streaming pass the exact line layout that TManifest::Write
 * produces, hashing every byte as it goes. TManifest::Parse falls back to a full JSON parse for
 * any other layout. VerifyManifest checks the signature over the raw text before anything is
 * parsed, then checks the installation, the expiry and that the serial is not older than the one
 * recorded as accepted. The accepted record and a kept copy of the manifest live in the local
 * folder and are read back against the accepted digest.
 */
#include "SignedManifest.h"

#include "DateTime.h"
#include "Errors.h"
#include "FileCopy.h"
#include "FileRead.h"
#include "Paths.h"
#include "ReplacementFile.h"
#include "TextCase.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

namespace {
constexpr std::int64_t UnixEpochDays = 25569; // 1970-01-01 counted from 1899-12-30

// Every rejection of ParseJson goes through here, so its message always names the manifest file.
[[noreturn]] void Unreadable(const std::string& why) {
  throw platform::EError(std::string(ManifestFileName) + " cannot be read: " + why);
}

std::optional<platform::TSha256Digest> DigestOf(std::string_view hex) {
  if (hex.size() != 64)
    return std::nullopt;
  // A manifest holds one digest a file: read by table.
  static const auto values = [] {
    std::array<int, 256> table{};
    table.fill(-1);
    for (int c = 0; c < 10; ++c)
      table['0' + c] = c;
    for (int c = 0; c < 6; ++c)
      table['a' + c] = table['A' + c] = 10 + c;
    return table;
  }();
  platform::TSha256Digest digest{};
  int invalid = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    const int high = values[std::uint8_t(hex[2 * i])], low = values[std::uint8_t(hex[2 * i + 1])];
    // OR-ing in a -1 makes the accumulator negative for good, so a single bad character anywhere
    // rejects the whole digest after one pass with no early exit.
    invalid |= high | low;
    digest[i] = std::uint8_t(high << 4 | low);
  }
  if (invalid < 0)
    return std::nullopt;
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
  const auto year = platform::DigitsAt(text, 0, 4), month = platform::DigitsAt(text, 5, 2),
             day = platform::DigitsAt(text, 8, 2), hour = platform::DigitsAt(text, 11, 2),
             minute = platform::DigitsAt(text, 14, 2), second = platform::DigitsAt(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second)
    return std::nullopt;
  // The separator positions are checked above, and DigitsAt checks the digit runs. No range check
  // on month or hour is made here.
  return platform::UnixSecondsOf({*year, *month, *day, *hour, *minute, *second, 0});
}

std::string FormatUtcInstant(std::int64_t seconds) {
  // Division is floored for instants before 1970: seconds = -1 gives days = -1 and within = 86399,
  // which prints as 1969-12-31T23:59:59Z.
  const std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const std::int64_t within = seconds - days * 86400;
  const platform::DateTimeParts date = platform::CivilFromDays(days + UnixEpochDays);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", date.Year, date.Month,
                date.Day, int(within / 3600), int(within / 60 % 60), int(within % 60));
  return text;
}

std::optional<std::int64_t> ParseUtcInstantMs(std::string_view text) {
  // "YYYY-MM-DDTHH:MM:SS.mmmZ"
  if (text.size() != 24 || text[19] != '.')
    return std::nullopt;
  // The seconds part is reused by turning "…SS.mmmZ" into "…SSZ" for ParseUtcInstant; the
  // milliseconds are then read from positions 20 to 22.
  const auto seconds = ParseUtcInstant(std::string(text.substr(0, 19)) + "Z");
  const auto ms = platform::DigitsAt(text, 20, 3);
  if (!seconds || !ms || text[23] != 'Z')
    return std::nullopt;
  return *seconds * 1000 + *ms;
}

std::string FormatUtcInstantMs(std::int64_t milliseconds) {
  // Floored as in FormatUtcInstant: -1 ms gives seconds = -1 and a remainder of 999, which prints
  // as "1969-12-31T23:59:59.999Z".
  const std::int64_t seconds =
      milliseconds >= 0 ? milliseconds / 1000 : (milliseconds - 999) / 1000;
  const std::string whole = FormatUtcInstant(seconds);
  char ms[8];
  std::snprintf(ms, sizeof ms, ".%03dZ", int(milliseconds - seconds * 1000));
  return whole.substr(0, whole.size() - 1) + ms;
}

bool CanBeWrittenAt(platform::TDateTime listed, std::int64_t writtenMs) {
  constexpr std::int64_t quarter = 15 * 60 * 1000;
  constexpr std::int64_t widest = 14 * 60 * 60 * 1000; // UTC-12 to UTC+14
  // The listed age is a local clock reading. Moving it to the Unix epoch makes it comparable with
  // the UTC write instant, and the difference is then the zone offset in force.
  const std::int64_t clockMs = platform::DateTimeToMSecs(listed) - UnixEpochDays * 86'400'000LL;
  const std::int64_t offset = clockMs - writtenMs;
  // A true zone offset is a whole number of quarter hours. Three hours, 10800000 ms, passes; an
  // offset off by one second leaves a remainder and fails. C++'s % keeps the sign of the dividend,
  // so negative offsets test the same way.
  return offset % quarter == 0 && offset >= -widest && offset <= widest;
}

namespace {
bool Skip(std::string_view& in, std::string_view prefix) {
  if (!in.starts_with(prefix))
    return false;
  in.remove_prefix(prefix.size());
  return true;
}

// A JSON number without sign, fraction or leading zero that fits 64 bits.
bool Number(std::string_view& in, std::uint64_t& value) {
  std::size_t digits = 0;
  value = 0;
  // At most 19 digits are read, so the value cannot overflow 64 bits. A 20th digit is left in
  // front and makes the final test fail.
  while (digits < in.size() && digits < 19 && in[digits] >= '0' && in[digits] <= '9')
    value = value * 10 + std::uint64_t(in[digits++] - '0');
  // Rejects an empty number and a leading zero such as "07", while a plain "0" is accepted.
  const bool shortest = digits == 1 || (digits > 1 && in[0] != '0');
  in.remove_prefix(digits);
  return shortest && (in.empty() || in[0] < '0' || in[0] > '9');
}

// A JSON string as Write quotes it: UTF-8, only \\ and \" escaped, no control characters.
bool ReadQuoted(std::string_view& in, std::string& out) {
  if (!Skip(in, "\""))
    return false;
  out.clear();
  for (;;) {
    const std::size_t special = in.find_first_of("\"\\");
    // A string with no closing quote on this line is rejected, since lines are handed over one at
    // a time.
    if (special == std::string_view::npos)
      return false;
    for (std::size_t i = 0; i < special; ++i)
      if (static_cast<unsigned char>(in[i]) < 0x20)
        return false;
    out.append(in.substr(0, special));
    const char c = in[special];
    in.remove_prefix(special + 1);
    if (c == '"') // as JSON, which is UTF-8, reads it
      return platform::ValidUtf8Length(out) == out.size();
    // After a backslash only another backslash or a quote may follow; the escaped character is
    // copied and the scan continues past it.
    if (in.empty() || (in[0] != '\\' && in[0] != '"'))
      return false;
    out += in[0];
    in.remove_prefix(1);
  }
}
} // namespace

TManifestReader::TManifestReader(std::optional<std::unordered_set<std::string>> wanted)
    : FWanted(std::move(wanted)) {
  if (FWanted)
    for (const std::string& name : *FWanted) {
      // FWantedLengths[n] is true when some wanted key has n bytes, so Line can skip most names
      // without upper-casing them.
      if (name.size() >= FWantedLengths.size())
        FWantedLengths.resize(name.size() + 1);
      FWantedLengths[name.size()] = true;
    }
}

void TManifestReader::Feed(std::string_view bytes) {
  // Every byte is hashed, even once parsing has gone wrong, so Digest() always covers the whole
  // file fed.
  FHash.Update(bytes);
  while (FStep != TStep::Wrong && !bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    // A line cut off by the end of a chunk waits in FPartial and is completed by the next Feed.
    if (end == std::string_view::npos) {
      FPartial.append(bytes);
      return;
    }
    if (FPartial.empty()) {
      if (!Line(bytes.substr(0, end)))
        FStep = TStep::Wrong;
    } else {
      FPartial.append(bytes.substr(0, end));
      if (!Line(FPartial))
        FStep = TStep::Wrong;
      FPartial.clear();
    }
    bytes.remove_prefix(end + 1);
  }
}

bool TManifestReader::Finish() {
  // An unfinished last line is left in FPartial, so text must end with the newline after the
  // closing brace, as Write's output does.
  return FStep == TStep::End && FPartial.empty();
}

bool TManifestReader::Line(std::string_view line) {
  switch (FStep) {
  // Each step sets the next step before checking its line. A false return makes Feed mark the
  // reader Wrong, and no later line is looked at.
  case TStep::Open:
    FStep = TStep::Serial;
    return line == "{";
  case TStep::Serial:
    FStep = TStep::Expires;
    return Skip(line, "\"serial\": ") && Number(line, FManifest.FSerial) && line == ",";
  case TStep::Expires: {
    FStep = TStep::Files;
    if (!Skip(line, "\"expires\": ") || !ReadQuoted(line, FName) || line != ",")
      return false;
    const auto instant = ParseUtcInstant(FName);
    FManifest.FExpires = instant.value_or(0);
    return instant.has_value();
  }
  case TStep::Files:
    // The installation line is optional and accepted at most once, just before the files list.
    if (!FManifest.FInstallation && Skip(line, "\"installation\": ")) {
      FManifest.FInstallation.emplace();
      return ReadQuoted(line, *FManifest.FInstallation) && line == ",";
    }
    FStep = TStep::FirstFile;
    return line == "\"files\": [";
  case TStep::FirstFile:
  case TStep::File: {
    // An empty list is "[" followed by "]" on the next line, which is what Write produces for no
    // files.
    if (FStep == TStep::FirstFile && line == "]") {
      FStep = TStep::Brace; // no files at all
      return true;
    }
    FStep = TStep::File;
    TManifestFile file;
    if (!Skip(line, "{\"name\": ") || !ReadQuoted(line, file.Name) || !Skip(line, ", \"size\": ") ||
        !Number(line, file.Size) || !Skip(line, ", \"sha256\": ") || !ReadQuoted(line, FSha))
      return false;
    if (Skip(line, ", \"written\": ")) {
      if (!ReadQuoted(line, FWritten) || !(file.WrittenMs = ParseUtcInstantMs(FWritten)))
        return false;
    }
    if (!Skip(line, "}"))
      return false;
    const auto digest = DigestOf(FSha);
    // A trailing comma means another file follows; a line ending at "}" is the last one.
    if (!digest || !(line.empty() || line == ","))
      return false;
    if (line.empty())
      FStep = TStep::Close; // the last file
    file.Sha256 = *digest;
    if (FWanted) {
      // Letter case keeps the length of an ASCII name: most names need no upper-casing.
      const bool ascii = std::all_of(file.Name.begin(), file.Name.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      // Upper-casing keeps the length of an ASCII name, so a length no wanted key has cannot
      // match; non-ASCII names are always upper-cased and looked up.
      if (ascii && (file.Name.size() >= FWantedLengths.size() || !FWantedLengths[file.Name.size()]))
        return true;
      FKey.clear();
      platform::AppendAnsiUpperCase(FKey, file.Name);
      if (!FWanted->contains(FKey))
        return true;
    }
    FManifest.Add(std::move(file));
    return true;
  }
  case TStep::Close:
    FStep = TStep::Brace;
    return line == "]";
  case TStep::Brace:
    FStep = TStep::End;
    return line == "}";
  case TStep::End: // nothing after the closing brace
  case TStep::Wrong:
    return false;
  }
  return false;
}

TManifest TManifest::Parse(std::string_view text) {
  TManifestReader reader;
  reader.Feed(text);
  // The reader holds no wanted set, so every file is kept; the JSON path is tried only when the
  // line layout differs.
  if (reader.Finish())
    return std::move(reader.Manifest());
  return ParseJson(text);
}

void TManifest::Add(TManifestFile file) {
  constexpr std::size_t Twin = std::size_t(-1);
  // Two spellings of one name: which of them is meant cannot be told.
  if (auto [at, added] = FIndex.emplace(platform::AnsiUpperCase(file.Name), FFiles.size()); !added)
    at->second = Twin;
  // Both spellings stay in FFiles; only the lookup by name treats them as unknown.
  FFiles.push_back(std::move(file));
}

TManifest TManifest::ParseJson(std::string_view text) {
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object())
    Unreadable("it is no JSON object");
  const auto serial = document.find("serial");
  const auto expires = document.find("expires");
  const auto files = document.find("files");
  // is_number_unsigned rejects negative numbers and fractions, which matches the streaming
  // reader's Number.
  if (serial == document.end() || !serial->is_number_unsigned())
    Unreadable("\"serial\" is no whole number");
  if (expires == document.end() || !expires->is_string() ||
      !ParseUtcInstant(expires->get_ref<const std::string&>()))
    Unreadable("\"expires\" is no instant like 2026-12-31T00:00:00Z");
  if (files == document.end() || !files->is_array())
    Unreadable("\"files\" is no list");
  TManifest manifest;
  manifest.FSerial = serial->get<std::uint64_t>();
  if (const auto installation = document.find("installation"); installation != document.end()) {
    if (!installation->is_string())
      Unreadable("\"installation\" is no text");
    manifest.FInstallation = installation->get<std::string>();
  }
  manifest.FExpires = *ParseUtcInstant(expires->get_ref<const std::string&>());
  for (const nlohmann::json& entry : *files) {
    const auto name = entry.is_object() ? entry.find("name") : entry.end();
    const auto size = entry.is_object() ? entry.find("size") : entry.end();
    const auto sha = entry.is_object() ? entry.find("sha256") : entry.end();
    const auto written = entry.is_object() ? entry.find("written") : entry.end();
    if (name == entry.end() || !name->is_string() || size == entry.end() ||
        !size->is_number_unsigned() || sha == entry.end() || !sha->is_string())
      Unreadable("a file has no \"name\", \"size\" and \"sha256\"");
    const auto digest = DigestOf(sha->get_ref<const std::string&>());
    if (!digest)
      Unreadable("the SHA-256 of " + name->get<std::string>() + " is not 64 hexadecimal digits");
    std::optional<std::int64_t> writtenMs;
    if (written != entry.end() &&
        (!written->is_string() ||
         !(writtenMs = ParseUtcInstantMs(written->get_ref<const std::string&>()))))
      Unreadable("\"written\" of " + name->get<std::string>() +
                 " is no instant like 2026-12-31T00:00:00.000Z");
    // Duplicates go through Add too, so both parse paths mark twins the same way.
    manifest.Add({name->get<std::string>(), size->get<std::uint64_t>(), *digest, writtenMs});
  }
  return manifest;
}

std::string TManifest::Write(std::uint64_t serial, std::int64_t expires,
                             const std::vector<TManifestFile>& files,
                             std::string_view installation) {
  // This layout is the one TManifestReader follows line by line; changing it sends every manifest
  // down the slower JSON path.
  std::string text = "{\n\"serial\": " + std::to_string(serial) + ",\n\"expires\": \"" +
                     FormatUtcInstant(expires) + "\",\n";
  if (!installation.empty())
    text += "\"installation\": " + Quoted(installation) + ",\n";
  text += "\"files\": [";
  const char* separator = "\n";
  for (const TManifestFile& file : files) {
    text += separator;
    text += "{\"name\": " + Quoted(file.Name) + ", \"size\": " + std::to_string(file.Size) +
            ", \"sha256\": \"" + platform::HexOf(file.Sha256) + "\"";
    if (file.WrittenMs)
      text += ", \"written\": \"" + FormatUtcInstantMs(*file.WrittenMs) + "\"";
    text += "}";
    // Entries are joined by ",\n", so the last entry has no comma, which is how the reader knows
    // it is last.
    separator = ",\n";
  }
  text += "\n]\n}\n";
  return text;
}

const TManifestFile* TManifest::Find(std::string_view name) const {
  const auto found = FIndex.find(platform::AnsiUpperCase(name));
  // Absent names and twin-marked names both give nullptr, since the marker is never below
  // FFiles.size().
  return found == FIndex.end() || found->second >= FFiles.size() ? nullptr : &FFiles[found->second];
}

std::vector<platform::TP256PublicKey> ParseTrustedKeys(std::string_view configured) {
  std::vector<platform::TP256PublicKey> keys;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = configured.find(',', start);
    // When no comma follows, end - start wraps past the text's end and substr takes the rest. "A,
    // ,B" yields two keys, because a part made only of blanks and tabs is skipped.
    const std::string_view part = configured.substr(start, end - start);
    if (part.find_first_not_of(" \t") != std::string_view::npos) {
      const auto der = platform::DecodeBase64(part);
      const auto key = der ? platform::P256PublicKeyOf(*der) : std::nullopt;
      // One bad key rejects the whole setting rather than quietly trusting fewer keys.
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

namespace {
void VerifySignature(const platform::TSha256Digest& digest, std::string_view signature,
                     const std::vector<platform::TP256PublicKey>& keys) {
  // The first key that verifies ends the search; an empty key list always throws.
  for (const auto& key : keys)
    if (platform::VerifyP256(key, digest, signature))
      return;
  throw ESignatureMismatch(std::string(ManifestSignatureName) + " is no signature of " +
                           ManifestFileName + " by a key of Norvane.ini");
}

void VerifyContents(const TManifest& manifest, const platform::TSha256Digest& digest,
                    std::int64_t now, const std::optional<TAcceptedManifest>& accepted,
                    std::string_view installation) {
  // The installation is checked only when one is configured here; a manifest naming none then
  // fails.
  if (!installation.empty() && manifest.Installation() != installation)
    throw platform::EError(
        (manifest.Installation()
             ? "the signed manifest is for the installation \"" + *manifest.Installation() + "\""
             : std::string("the signed manifest names no installation")) +
        ", not \"" + std::string(installation) + "\" (Nome Instalacao in Norvane.ini)");
  // A manifest whose expiry equals now is already expired.
  if (manifest.Expires() <= now)
    throw platform::EError("the signed manifest expired at " +
                           FormatUtcInstant(manifest.Expires()));
  if (accepted && manifest.Serial() < accepted->Serial)
    throw platform::EError("the signed manifest's serial " + std::to_string(manifest.Serial()) +
                           " is older than serial " + std::to_string(accepted->Serial) +
                           ", accepted here before");
  // A serial equal to the accepted one passes only with the same digest. A newer serial always
  // passes this check.
  if (accepted && manifest.Serial() == accepted->Serial && digest != accepted->Digest)
    throw platform::EError("the signed manifest's serial " + std::to_string(manifest.Serial()) +
                           " was accepted here before with other contents");
}
} // namespace

// Nothing of the text is read before its signature is known to be good.
TManifest VerifyManifest(std::string_view text, std::string_view signature,
                         const std::vector<platform::TP256PublicKey>& keys, std::int64_t now,
                         const std::optional<TAcceptedManifest>& accepted,
                         std::string_view installation) {
  // The digest is of the exact bytes given, so the signature covers the text's layout as well as
  // its values.
  const platform::TSha256Digest digest = platform::Sha256Of(text);
  VerifySignature(digest, signature, keys);
  TManifest manifest = TManifest::Parse(text);
  VerifyContents(manifest, digest, now, accepted, installation);
  return manifest;
}

void VerifyManifest(const TManifest& manifest, const platform::TSha256Digest& digest,
                    std::string_view signature, const std::vector<platform::TP256PublicKey>& keys,
                    std::int64_t now, const std::optional<TAcceptedManifest>& accepted,
                    std::string_view installation) {
  // Used when the manifest was already parsed and hashed, for instance from a kept copy; the same
  // two checks apply in the same order.
  VerifySignature(digest, signature, keys);
  VerifyContents(manifest, digest, now, accepted, installation);
}

namespace {
// The value of the line "NAME VALUE\n" at the front of `text`, which then starts after it.
std::optional<std::string_view> Field(std::string_view& text, std::string_view name) {
  const std::size_t end = text.find('\n');
  // The line must start with the name followed by exactly one space, and a newline must follow
  // somewhere; text advances only on success.
  if (end == std::string_view::npos || text.substr(0, name.size()) != name ||
      text.substr(name.size(), 1) != " ")
    return std::nullopt;
  const std::string_view value = text.substr(name.size() + 1, end - name.size() - 1);
  text.remove_prefix(end + 1);
  return value;
}

template <class T> std::optional<T> NumberOf(std::optional<std::string_view> text) {
  T value{};
  // from_chars would read a leading '-' but not '+'. A '+' is refused here, and trailing bytes are
  // refused below, so only what TextOf writes reads back.
  if (!text || text->empty() || (*text)[0] == '+')
    return std::nullopt;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size())
    return std::nullopt;
  return value;
}

template <class T> std::string TextOf(T value) {
  std::array<char, 32> text{};
  // to_chars writes the shortest form that reads back to the same value, so a stored age survives
  // a write and a read exactly.
  return {text.data(), std::to_chars(text.data(), text.data() + text.size(), value).ptr};
}
} // namespace

std::optional<TAcceptedManifest> ReadAcceptedManifest(const std::string& localPath) {
  std::string whole;
  const bool read = platform::ReadFileChunks(platform::JoinPath(localPath, AcceptedManifestName),
                                             [&](std::string_view chunk) {
                                               // Appending stops once 1024 bytes are held, so an
                                               // oversized file costs little and then fails to
                                               // parse.
                                               if (whole.size() < 1024)
                                                 whole.append(chunk);
                                             });
  // "serial N\nsha256 HEX\n", then "expires SECONDS\nage AGE\n" where a copy is kept
  std::string_view text = whole;
  const auto serial = NumberOf<std::uint64_t>(Field(text, "serial"));
  const auto hex = Field(text, "sha256");
  const auto digest = hex ? DigestOf(*hex) : std::nullopt;
  // The record must hold both serial and digest; any failure gives nullopt, as when no record
  // exists.
  if (!read || !serial || !digest)
    return std::nullopt;
  TAcceptedManifest accepted{*serial, *digest};
  if (text.empty())
    return accepted;
  const auto expires = NumberOf<std::int64_t>(Field(text, "expires"));
  const auto age = NumberOf<platform::TDateTime>(Field(text, "age"));
  // The two extra lines come together or not at all, and nothing may follow them.
  if (!expires || !age || !text.empty())
    return std::nullopt;
  accepted.Expires = *expires;
  accepted.CentralAge = *age;
  return accepted;
}

void RememberAcceptedManifest(const std::string& localPath, const TAcceptedManifest& accepted) {
  const std::string path = platform::JoinPath(localPath, AcceptedManifestName);
  // The work file's lock makes reading and replacing one step among processes.
  platform::TReplacementFile replacement(path);
  const auto before = ReadAcceptedManifest(localPath);
  // The same serial and digest are written again only when the central age or expiry changed.
  // Recorded 7 with new 7 and an equal age returns early; new 8 is written.
  const bool sameOne =
      before && before->Serial == accepted.Serial && before->Digest == accepted.Digest &&
      (before->CentralAge != accepted.CentralAge || before->Expires != accepted.Expires);
  // An older or equal serial never overwrites the record, so a rollback cannot lower what has been
  // accepted.
  if (before && before->Serial >= accepted.Serial && !sameOne)
    return;
  std::string text = "serial " + std::to_string(accepted.Serial) + "\nsha256 " +
                     platform::HexOf(accepted.Digest) + "\n";
  // Expiry and age are stored only together with an age, the form ReadAcceptedManifest expects.
  if (accepted.CentralAge)
    text += "expires " + TextOf(accepted.Expires) + "\nage " + TextOf(*accepted.CentralAge) + "\n";
  if (!platform::WriteAll(replacement.Handle(), text))
    platform::RaiseLastOSError(platform::LastSystemError());
  replacement.Commit(platform::Now(), 0644);
}

void KeepManifest(const std::string& localPath, std::string_view text) {
  platform::TReplacementFile replacement(platform::JoinPath(localPath, KeptManifestName));
  if (!platform::WriteAll(replacement.Handle(), text))
    platform::RaiseLastOSError(platform::LastSystemError());
  replacement.Commit(platform::Now(), 0644);
}

std::optional<TManifest> ReadKeptManifest(const std::string& localPath,
                                          const TAcceptedManifest& accepted,
                                          std::optional<std::unordered_set<std::string>> wanted) {
  const std::string path = platform::JoinPath(localPath, KeptManifestName);
  TManifestReader reader(std::move(wanted));
  // A kept copy is trusted only when its bytes hash to the accepted digest, and that digest was
  // recorded only after the signature was good.
  if (!platform::ReadFileChunks(path, [&](std::string_view chunk) { reader.Feed(chunk); }) ||
      reader.Digest() != accepted.Digest) // accepted under it only once its signature was good
    return std::nullopt;
  if (reader.Finish())
    return std::move(reader.Manifest());
  // Laid out by some other hand: read again whole.
  std::string text;
  // The file is read again and hashed again, so the text parsed is the text that matched, not the
  // bytes of the earlier pass.
  platform::ReadFileChunks(path, [&](std::string_view chunk) { text.append(chunk); });
  if (platform::Sha256Of(text) != accepted.Digest)
    return std::nullopt;
  try {
    // Parse can throw on text that is neither layout; a kept copy that cannot be read counts as
    // absent.
    return TManifest::Parse(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

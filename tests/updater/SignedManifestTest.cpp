/*
 * Checks the signed manifest. TManifest writes and parses it and finds names whatever their case,
 * while TManifestReader reads it piece by piece but only in the tool's own layout. VerifyManifest
 * takes it only when it is signed by a trusted key, unexpired, not older than the record of the
 * last accepted one, and for the configured installation. Further tests cover that record, which
 * never goes back to a lower serial, the kept copy it vouches for, the trusted-key list, and
 * whether a listed age can be the signed instant.
 */
#include "SignedManifest.h"

#include "ErrorOf.h"
#include "TempDir.h"
#include "TestSigningKey.h"
#include "TextCase.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {
constexpr std::int64_t Now = 1'797'000'000; // 2026-12-11T14:40:00Z
// Parses the test's private key once and reuses it for every signature below.
const platform::TP256PrivateKey& Key() {
  static const auto key = *platform::P256PrivateKeyOf(Sec1Key);
  return key;
}
// The trusted keys parsed from the test's public key, as a workstation would read them.
std::vector<platform::TP256PublicKey> Keys() {
  return ParseTrustedKeys(PublicKey);
}

// Two files, one of them empty, expiring 86400 s after Now unless expires is given.
std::string Release(std::uint64_t serial, std::int64_t expires = Now + 86400) {
  return TManifest::Write(serial, expires,
                          {{"Treasury.exe", 8, platform::Sha256Of("program\n")},
                           {"Relatorio\\Ficha.rav", 0, platform::Sha256Of("")}});
}
} // namespace

TEST(Manifest, ReadsBackWhatItWroteAndFindsNamesInAnyCase) {
  const TManifest manifest = TManifest::Parse(Release(7));
  EXPECT_EQ(manifest.Serial(), 7u);
  EXPECT_EQ(FormatUtcInstant(manifest.Expires()), FormatUtcInstant(Now + 86400));
  // Find ignores case: upper-case and lower-case spellings reach the same entry.
  ASSERT_TRUE(manifest.Find("TREASURY.EXE"));
  EXPECT_EQ(manifest.Find("treasury.exe")->Sha256, platform::Sha256Of("program\n"));
  EXPECT_EQ(manifest.Find("relatorio\\ficha.rav")->Size, 0u);
  EXPECT_FALSE(manifest.Find("Other.exe"));
  // Two spellings of one name: neither is taken.
  const TManifest twins = TManifest::Parse(
      TManifest::Write(1, Now, {{"A.exe", 1, {}}, {"a.EXE", 2, {}}, {"B.exe", 3, {}}}));
  // A.exe and a.EXE clash, so neither is found, while B.exe still is.
  EXPECT_FALSE(twins.Find("A.exe"));
  EXPECT_TRUE(twins.Find("B.exe"));
  EXPECT_EQ(ParseUtcInstant("2026-12-11T14:00:00Z"), 1'796'997'600);
  EXPECT_EQ(FormatUtcInstant(1'796'997'600), "2026-12-11T14:00:00Z");
}

// The layout the signing tool writes is read directly; any other layout of the same JSON (a
// manifest edited by hand) must read the same.
TEST(Manifest, ReadsTheToolsLayoutAndAnyOtherLayoutAlike) {
  // A name with quotes and one with non-ASCII letters, a size past 32 bits, and a WrittenMs on the
  // second file only.
  const std::vector<TManifestFile> files{
      {"Relatorio\\Ficha \"A\".rav", 3, platform::Sha256Of("abc")},
      {"Ação.exe", 12345678901, platform::Sha256Of(""), 1'796'997'600'123}};
  const std::string written = TManifest::Write(42, Now, files);
  // The same JSON on one line and without the space after "serial":, which Parse must still read.
  std::string relaid = written;
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"\n", " "}, {"\"serial\": 42", "\"serial\":42"}})
    for (std::size_t at; (at = relaid.find(from)) != std::string::npos;)
      relaid.replace(at, from.size(), to);
  // Drops everything before the file list, so the text has no serial and no expires.
  const std::string noSerial = "{\"files\": " + written.substr(written.find('['));
  for (const std::string& text : {written, relaid}) {
    const TManifest manifest = TManifest::Parse(text);
    EXPECT_EQ(manifest.Serial(), 42u) << text;
    EXPECT_EQ(manifest.Expires(), Now) << text;
    for (const auto& file : files) {
      const TManifestFile* found = manifest.Find(file.Name);
      ASSERT_TRUE(found) << file.Name << " in " << text;
      EXPECT_EQ(found->Name, file.Name);
      EXPECT_EQ(found->Size, file.Size);
      EXPECT_EQ(found->Sha256, file.Sha256);
      EXPECT_EQ(found->WrittenMs, file.WrittenMs);
    }
  }
  // WrittenMs is written out as a Z instant with milliseconds.
  EXPECT_NE(written.find("\"written\": \"2026-12-11T14:00:00.123Z\"}"), std::string::npos);
  EXPECT_NE(ErrorOf([&] { TManifest::Parse(noSerial); }), "");
  std::string badLine = written;
  // Puts "zz" in place of the empty file's 64-digit hash; the error names that file.
  badLine.replace(badLine.find(platform::HexOf(platform::Sha256Of(""))), 64, "zz");
  EXPECT_EQ(ErrorOf([&] { TManifest::Parse(badLine); }),
            "norvane-manifest.json cannot be read: the SHA-256 of Ação.exe is not 64 hexadecimal "
            "digits");

  // Read as it arrives, in pieces split anywhere, keeping only the files asked for.
  for (const std::size_t piece : {std::size_t(1), std::size_t(7), written.size()}) {
    // The wanted set is given in upper case, and Find below uses the upper-cased name too.
    TManifestReader reader(std::unordered_set<std::string>{platform::AnsiUpperCase("ação.exe")});
    // Pieces of 1 and 7 bytes cut through tokens and lines; the whole text in one piece is the
    // third case.
    for (std::size_t at = 0; at < written.size(); at += piece)
      reader.Feed(std::string_view(written).substr(at, piece));
    ASSERT_TRUE(reader.Finish()) << piece;
    // The digest covers every byte fed in, so it equals the SHA-256 of the whole text.
    EXPECT_EQ(reader.Digest(), platform::Sha256Of(written));
    ASSERT_TRUE(reader.Manifest().Find("AÇÃO.EXE")) << piece;
    EXPECT_EQ(reader.Manifest().Find("AÇÃO.EXE")->WrittenMs, files[1].WrittenMs);
    // files[0] was not asked for, so it is not kept.
    EXPECT_FALSE(reader.Manifest().Find(files[0].Name)) << piece;
    EXPECT_EQ(reader.Manifest().Serial(), 42u);
  }
  // Unlike Parse, the reader takes only the exact layout Write makes. The relaid text, a trailing
  // newline, or a missing last byte each make Finish fail.
  for (const std::string& other : {relaid, written + "\n", written.substr(0, written.size() - 1)}) {
    TManifestReader reader;
    reader.Feed(other);
    EXPECT_FALSE(reader.Finish()) << other;
  }
  // Parse refuses cut-short text too, giving some reason.
  EXPECT_NE(ErrorOf([&] { TManifest::Parse(written.substr(0, written.size() - 3)); }), "");
}

TEST(Manifest, SaysWhyATextIsNoManifest) {
  const std::string sha(64, 'a');
  struct Case {
    const char* text;
    const char* why;
  } cases[] = {
      {"[]", "it is no JSON object"},
      {"{\"serial\": -1, \"expires\": \"2027-01-01T00:00:00Z\", \"files\": []}",
       "\"serial\" is no whole number"},
      {"{\"serial\": 1, \"expires\": \"2027-02-30T00:00:00Z\", \"files\": []}",
       "\"expires\" is no instant like 2026-12-31T00:00:00Z"},
      {"{\"serial\": 1, \"expires\": \"2027-01-01T00:00:00Z\", \"files\": {}}",
       "\"files\" is no list"},
      {"{\"serial\": 1, \"expires\": \"2027-01-01T00:00:00Z\", \"files\": [{\"name\": \"a\"}]}",
       "a file has no \"name\", \"size\" and \"sha256\""},
      {"{\"serial\": 1, \"expires\": \"2027-01-01T00:00:00Z\", \"files\": [{\"name\": \"a\", "
       "\"size\": 1, \"sha256\": \"abc\"}]}",
       "the SHA-256 of a is not 64 hexadecimal digits"},
      // The tool's layout with a name that is not UTF-8: JSON it is not, in either reader.
      {"{\n\"serial\": 1,\n\"expires\": \"2027-01-01T00:00:00Z\",\n\"files\": [\n{\"name\": "
       "\"S\xE3o.exe\", \"size\": 1, \"sha256\": "
       "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"}\n]\n}\n",
       "it is no JSON object"},
  };
  // Every reason follows the same lead-in naming the manifest.
  for (const auto& c : cases)
    EXPECT_EQ(ErrorOf([&] { TManifest::Parse(c.text); }),
              std::string("norvane-manifest.json cannot be read: ") + c.why)
        << c.text;
}

// A manifest with serial 7 is taken with no record, after serial 6, and again after serial 7 when
// the recorded digest matches.
TEST(Manifest, IsTakenOnlySignedUnexpiredAndNotOlderThanTheOneAcceptedBefore) {
  const std::string text = Release(7);
  const std::string signature = platform::SignP256(Key(), text);
  const platform::TSha256Digest digest = platform::Sha256Of(text);
  const TAcceptedManifest older{6, {}}, same{7, digest}, sameOther{7, {}}, newer{8, {}};
  EXPECT_EQ(VerifyManifest(text, signature, Keys(), Now, std::nullopt).Serial(), 7u);
  EXPECT_EQ(VerifyManifest(text, signature, Keys(), Now, older).Serial(), 7u);
  EXPECT_EQ(VerifyManifest(text, signature, Keys(), Now, same).Serial(), 7u);
  struct Case {
    const char* what;
    std::string text, signature;
    std::optional<TAcceptedManifest> accepted;
    std::int64_t now;
    std::string why;
  } refused[] = {
      {"other bytes", Release(7, Now + 1), signature, std::nullopt, Now,
       "norvane-manifest.sig is no signature of norvane-manifest.json by a key of Norvane.ini"},
      {"expired", text, signature, std::nullopt, Now + 86400,
       "the signed manifest expired at " + FormatUtcInstant(Now + 86400)},
      {"older", text, signature, newer, Now,
       "the signed manifest's serial 7 is older than serial 8, accepted here before"},
      {"same serial, other bytes", text, signature, sameOther, Now,
       "the signed manifest's serial 7 was accepted here before with other contents"},
  };
  // Refused cases: a signature over other bytes, and now exactly at the expiry, so the expiry
  // instant counts as expired. Also a record of serial 8, and serial 7 recorded with another
  // digest.
  for (const auto& c : refused)
    EXPECT_EQ(ErrorOf([&] { VerifyManifest(c.text, c.signature, Keys(), c.now, c.accepted); }),
              c.why)
        << c.what;
}

TEST(Manifest, TheAcceptedSerialOnlyGrowsAndAnUnreadableRecordCountsAsNone) {
  TempDir local;
  EXPECT_FALSE(ReadAcceptedManifest(local.Folder()));
  const auto digest = platform::Sha256Of("seven");
  RememberAcceptedManifest(local.Folder(), {7, digest});
  // Remembering serial 5 after 7 leaves serial 7 and its digest in place.
  RememberAcceptedManifest(local.Folder(), {5, {}}); // another process, later, with an older one
  const auto accepted = ReadAcceptedManifest(local.Folder());
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->Serial, 7u);
  EXPECT_EQ(accepted->Digest, digest);
  const std::string hex = platform::HexOf(digest);
  // Each of these reads as no record: empty, no sha256, a serial that is no number, bad hex,
  // expires without age, age without expires, expires that is no number, and a trailing extra
  // line.
  for (const std::string& text : std::vector<std::string>{
           "", "serial 7\n", "serial x\nsha256 00\n", "serial 7\nsha256 zz\n",
           "serial 7\nsha256 " + hex + "\nexpires 9\n", "serial 7\nsha256 " + hex + "\nage 1\n",
           "serial 7\nsha256 " + hex + "\nexpires x\nage 1\n",
           "serial 7\nsha256 " + hex + "\nexpires 9\nage 1\nmore\n"}) {
    local.Write(AcceptedManifestName, text);
    EXPECT_FALSE(ReadAcceptedManifest(local.Folder())) << text;
  }
}

// The same manifest, now kept with the age its central file had: recorded with it, and the copy
// taken only while it is the text the record names.
TEST(Manifest, AKeptCopyIsTakenOnlyAsTheTextAccepted) {
  TempDir local;
  const std::string text = Release(7);
  const auto digest = platform::Sha256Of(text);
  RememberAcceptedManifest(local.Folder(), {7, digest});
  // kept adds the expiry and the central file's age to the record of serial 7 and its digest.
  const TAcceptedManifest kept{7, digest, Now + 86400, 46367.752926342592};
  KeepManifest(local.Folder(), text);
  // The second record for serial 7 brings in the expiry and the age, both read back below.
  RememberAcceptedManifest(local.Folder(), kept);
  const auto accepted = ReadAcceptedManifest(local.Folder());
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->Expires, kept.Expires);
  EXPECT_EQ(accepted->CentralAge, kept.CentralAge); // the very same double
  // The kept copy is taken because its SHA-256 is the digest on record.
  const auto manifest = ReadKeptManifest(local.Folder(), *accepted, std::nullopt);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->Serial(), 7u);
  EXPECT_TRUE(manifest->Find("RELATORIO\\FICHA.RAV"));
  // A manifest of serial 8, the text less its last byte, or an empty file: none has the recorded
  // digest, so none is taken.
  for (const std::string& other : {Release(8), text.substr(0, text.size() - 1), std::string()}) {
    local.Write(KeptManifestName, other);
    EXPECT_FALSE(ReadKeptManifest(local.Folder(), *accepted, std::nullopt)) << other;
  }
  std::filesystem::remove(local / KeptManifestName);
  // With no kept file there is nothing to take.
  EXPECT_FALSE(ReadKeptManifest(local.Folder(), *accepted, std::nullopt));
}

TEST(Manifest, TrustedKeysAreBase64PublicKeysSeparatedByCommas) {
  // Spaces around keys and a trailing comma are allowed; an empty text gives no keys.
  EXPECT_EQ(ParseTrustedKeys(std::string(" ") + PublicKey + " , " + PublicKey + ",").size(), 2u);
  EXPECT_TRUE(ParseTrustedKeys("").empty());
  // A key whose point is off the curve is no P-256 key: said here, not later as a bad signature.
  std::string offCurve = *platform::DecodeBase64(PublicKey);
  // Flips the lowest bit of the last byte, moving the point off the curve.
  offCurve.back() = char(offCurve.back() ^ 1);
  // Text that is not base64, base64 of too few bytes, a bad item after a good key, and the
  // off-curve key all get the same message.
  for (const std::string& bad : {std::string("not base64!"), std::string("YWJj"),
                                 std::string(PublicKey) + ",x", platform::EncodeBase64(offCurve)})
    EXPECT_EQ(ErrorOf([&] { ParseTrustedKeys(bad); }),
              "\"Chave Publica\" in Norvane.ini is not a list of P-256 public keys in base64 (the "
              "body of norvane-public.pem)")
        << bad;
}

// One key signing two installations: a workstation given its installation's name takes only a
// manifest signed for it, from the tool's layout or any other.
TEST(Manifest, AWorkstationGivenItsInstallationTakesOnlyThatOnesManifest) {
  // The same file and serial as Release(7), signed for the given installation name.
  const auto signedFor = [](const std::string& name) {
    return TManifest::Write(7, Now + 86400, {{"Treasury.exe", 8, platform::Sha256Of("program\n")}},
                            name);
  };
  const std::string hospitalA = signedFor("Hospital A");
  EXPECT_EQ(TManifest::Parse(hospitalA).Installation(), std::optional<std::string>("Hospital A"));
  EXPECT_EQ(TManifest::Parse(Release(7)).Installation(), std::nullopt);
  // Laid out by another hand, the name is read all the same.
  std::string edited = hospitalA;
  // Adds two spaces after the opening brace, a layout Write does not make.
  edited.insert(1, "  ");
  EXPECT_EQ(TManifest::Parse(edited).Installation(), std::optional<std::string>("Hospital A"));
  const struct {
    std::string text, configured, why;
  } cases[] = {
      {hospitalA, "Hospital A", ""},
      {hospitalA, "", ""},
      {Release(7), "", ""},
      {signedFor("Hospital B"), "Hospital A",
       "the signed manifest is for the installation \"Hospital B\", not \"Hospital A\" (Nome "
       "Instalacao in Norvane.ini)"},
      {signedFor("hospital a"), "Hospital A",
       "the signed manifest is for the installation \"hospital a\", not \"Hospital A\" (Nome "
       "Instalacao in Norvane.ini)"},
      {Release(7), "Hospital A",
       "the signed manifest names no installation, not \"Hospital A\" (Nome Instalacao in "
       "Norvane.ini)"},
  };
  // Accepted when the names match, when none is configured, or when neither side names one.
  // Refused when they differ, even only in case, or when one is configured and the manifest names
  // none.
  for (const auto& c : cases) {
    const std::string signature = platform::SignP256(Key(), c.text);
    EXPECT_EQ(ErrorOf([&] {
                VerifyManifest(c.text, signature, Keys(), Now, std::nullopt, c.configured);
              }),
              c.why)
        << c.configured;
    // The same checks through the reader's manifest and the text's digest, the form used when the
    // manifest is read as it arrives.
    TManifestReader reader;
    reader.Feed(c.text);
    ASSERT_TRUE(reader.Finish());
    EXPECT_EQ(ErrorOf([&] {
                VerifyManifest(reader.Manifest(), platform::Sha256Of(c.text), signature, Keys(),
                               Now, std::nullopt, c.configured);
              }),
              c.why)
        << c.configured << " (read line by line)";
  }
}

// A listed age is a clock time in the listing's zone: the signed instant matches it in any
// zone, by whole quarter hours, and nothing else does.
TEST(Manifest, AListedAgeCanBeTheSignedInstantInAnyZoneOnly) {
  const std::int64_t written = 1'796'997'600'123; // 2026-12-11T14:00:00.123Z
  const struct {
    platform::DateTimeParts Listed;
    bool Can;
  } cases[] = {
      {{2026, 12, 11, 14, 0, 0, 123}, true},  // UTC
      {{2026, 12, 11, 11, 0, 0, 123}, true},  // Brasília
      {{2026, 12, 11, 19, 45, 0, 123}, true}, // Kathmandu
      {{2026, 12, 12, 4, 0, 0, 123}, true},   // Kiribati, UTC+14
      {{2026, 12, 12, 4, 15, 0, 123}, false}, // past the widest zone
      {{2026, 12, 11, 14, 0, 0, 124}, false}, // another millisecond
      {{2026, 12, 11, 14, 7, 0, 123}, false}, // copied seven minutes later
  };
  // A listed time can be the signed instant only if it is that instant shifted by whole quarter
  // hours, at most 14 h ahead. 14:00 shifts by 0, 11:00 by -3 h, 19:45 by +5 h 45 min and 04:00
  // next day by +14 h. 04:15 is past +14 h, and one extra millisecond or 7 extra minutes fits no
  // such shift.
  for (const auto& c : cases)
    EXPECT_EQ(CanBeWrittenAt(platform::EncodeDateTime(c.Listed), written), c.Can)
        << c.Listed.Hour << ":" << c.Listed.Minute << "." << c.Listed.MilliSecond;
  EXPECT_EQ(ParseUtcInstantMs("2026-12-11T14:00:00.123Z"), written);
  EXPECT_EQ(FormatUtcInstantMs(written), "2026-12-11T14:00:00.123Z");
  // Text without milliseconds is refused.
  EXPECT_EQ(ParseUtcInstantMs("2026-12-11T14:00:00Z"), std::nullopt);
}

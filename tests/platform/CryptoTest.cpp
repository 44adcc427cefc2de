#include "Crypto.h"
#include "TestSigningKey.h"

#include <gtest/gtest.h>

using namespace platform;

using namespace testing_support;

namespace {
TP256PublicKey Public() {
  return *P256PublicKeyOf(*DecodeBase64(PublicKey));
}
std::string Sig() {
  return *DecodeBase64(Signature);
}
} // namespace

TEST(Sha256, GivesTheKnownDigestsFedWholeOrPieceByPiece) {
  EXPECT_EQ(HexOf(Sha256Of("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(HexOf(Sha256Of(Message)), MessageSha256);
  TSha256 pieces;
  const std::string message = Message;
  for (const char c : message)
    pieces.Update(std::string_view(&c, 1));
  EXPECT_EQ(HexOf(pieces.Final()), MessageSha256);
}

// What the openssl command signed, this system's library verifies; and nothing altered.
TEST(P256, VerifiesWhatTheOpensslCommandSignedAndNothingElse) {
  EXPECT_TRUE(VerifyP256(Public(), Message, Sig()));
  std::string altered = Message;
  altered[0] = 'S';
  EXPECT_FALSE(VerifyP256(Public(), altered, Sig()));
  std::string flipped = Sig();
  flipped[10] = char(flipped[10] ^ 1);
  EXPECT_FALSE(VerifyP256(Public(), Message, flipped));
  TP256PublicKey otherPoint = Public();
  otherPoint.Y[31] = std::uint8_t(otherPoint.Y[31] ^ 1); // off the curve
  EXPECT_FALSE(VerifyP256(otherPoint, Message, Sig()));
  EXPECT_FALSE(VerifyP256(Public(), Message, ""));
}

TEST(P256, SignsWithEitherKeyFormWhatItAndTheKnownPublicKeyVerify) {
  for (const char* pem : {Sec1Key, Pkcs8Key}) {
    const auto key = P256PrivateKeyOf(pem);
    ASSERT_TRUE(key) << pem;
    ASSERT_TRUE(key->Public);
    EXPECT_EQ(key->Public->X, Public().X);
    const std::string signature = SignP256(*key, "a manifest");
    EXPECT_TRUE(VerifyP256(Public(), "a manifest", signature));
    EXPECT_FALSE(VerifyP256(Public(), "another manifest", signature));
  }
}

// DER writes a length of 128 and more as 81 80 and never as BER's 80 ("indefinite"), even in a
// field of a key the reader otherwise passes over.
TEST(P256, AnIndefiniteLengthIsNoDerAnywhereInAKey) {
  const std::string pem = Sec1Key;
  const auto begin = pem.find('\n') + 1;
  const std::string der = *DecodeBase64(pem.substr(begin, pem.find("-----END") - begin));
  ASSERT_EQ(der.substr(0, 2), "\x30\x77"); // SEQUENCE of 119 bytes
  const std::string extra = std::string("\x04\x7e", 2) + std::string(126, 'x'); // 128 bytes
  const auto withExtra = [&](const std::string& length) {
    const std::string content = der.substr(2) + "\xa2" + length + extra;
    return "-----BEGIN EC PRIVATE KEY-----\n" +
           EncodeBase64("\x30\x81" + std::string(1, char(content.size())) + content) +
           "\n-----END EC PRIVATE KEY-----\n";
  };
  EXPECT_TRUE(P256PrivateKeyOf(withExtra("\x81\x80")));
  EXPECT_FALSE(P256PrivateKeyOf(withExtra("\x80")));
}

// Keys and signatures are read alike on every system: only the strict forms.
TEST(P256, RefusesWhatIsNoP256KeyOrNoStrictSignature) {
  const std::string spki = *DecodeBase64(PublicKey);
  struct Case {
    const char* what;
    std::string text;
  } keys[] = {
      {"cut short", spki.substr(0, spki.size() - 1)},
      {"a byte more", spki + '\0'},
      {"another curve's OID",
       [&] {
         std::string other = spki;
         other[22] = 0x08; // prime256v1 ends in 07
         return other;
       }()},
      {"a compressed point",
       [&] {
         std::string other = spki;
         other[26] = 0x02;
         return other;
       }()},
      {"a point off the curve",
       [&] {
         std::string other = spki;
         other.back() = char(other.back() ^ 1);
         return other;
       }()},
      {"coordinates past the prime",
       [&] {
         std::string other = spki;
         std::fill(other.end() - 64, other.end() - 32, char(0xff));
         return other;
       }()},
      {"nothing", ""},
  };
  for (const auto& c : keys)
    EXPECT_FALSE(P256PublicKeyOf(c.text)) << c.what;

  const std::string der = Sig();
  std::string padded = der; // r given a needless leading zero
  padded.insert(4, 1, '\0');
  padded[1] = char(padded[1] + 1);
  padded[3] = char(padded[3] + 1);
  for (const std::string& bad : {der.substr(0, der.size() - 1), der + '\0', padded})
    EXPECT_FALSE(RawSignatureOf(bad));
  const auto raw = RawSignatureOf(der);
  ASSERT_TRUE(raw);
  EXPECT_EQ(DerSignatureOf(*raw), der);

  for (const char* pem : {"", "-----BEGIN PUBLIC KEY-----\nMFkw\n-----END PUBLIC KEY-----\n",
                          "-----BEGIN EC PRIVATE KEY-----\n!!!!\n-----END EC PRIVATE KEY-----\n"})
    EXPECT_FALSE(P256PrivateKeyOf(pem)) << pem;
}

TEST(Base64, DecodesWithOrWithoutPaddingAndRefusesOtherText) {
  struct Case {
    const char* text;
    std::optional<std::string> decoded;
  } cases[] = {
      {"", ""},
      {"YQ==", "a"},
      {"YQ", "a"},
      {"YWI=", "ab"},
      {"YWJj", "abc"},
      {"YW Jj\r\n", "abc"},
      {"Y", std::nullopt},
      {"YQ=a", std::nullopt},
      {"Y*==", std::nullopt},
      {"YQ===", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecodeBase64(c.text), c.decoded) << c.text;
  EXPECT_EQ(EncodeBase64("abcd"), "YWJjZA==");
  EXPECT_EQ(*DecodeBase64(EncodeBase64(Sig())), Sig());
}

// Differential: a signature form this parser takes is one OpenSSL takes too, and the other way
// round (on Linux the library has the last word; on Windows CNG is given what this parser read).
TEST(P256, ReadsSignaturesExactlyAsOpensslDoes) {
  const std::string der = Sig();
  // SEQUENCE { INTEGER r, INTEGER s } with the lengths written out in other forms.
  const std::string r = der.substr(2, 2 + std::size_t(der[3]));
  const std::string s = der.substr(2 + r.size());
  const auto sequence = [](const std::string& lengthBytes, const std::string& body) {
    return std::string(1, char(0x30)) + lengthBytes + body;
  };
  const auto integer = [](const std::string& lengthBytes, const std::string& whole) {
    return std::string(1, char(0x02)) + lengthBytes + whole.substr(2);
  };
  const std::string body = r + s;
  const char size = char(body.size());
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"as written", der},
      {"81 before a length under 128", sequence(std::string("\x81", 1) + size, body)},
      {"82 before a length under 256", sequence(std::string("\x82\x00", 2) + size, body)},
      {"an integer's length as 81",
       sequence(std::string(1, char(size + 1)), integer(std::string("\x81", 1) + r[1], r) + s)},
      {"indefinite length", sequence(std::string("\x80", 1), body + std::string(2, '\0'))},
      {"trailing bytes", der + std::string(1, '\0')},
      {"cut short", der.substr(0, der.size() - 1)},
      {"r and s swapped", sequence(std::string(1, size), s + r)},
  };
  for (const auto& c : cases) {
    const auto raw = RawSignatureOf(c.text);
    const bool ours = raw && VerifyP256(Public(), Message, DerSignatureOf(*raw));
    EXPECT_EQ(ours, VerifyP256(Public(), Message, c.text)) << c.what;
  }
  EXPECT_TRUE(VerifyP256(Public(), Message, der));
}

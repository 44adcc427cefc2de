/*
 * Parses and writes the DER and PEM forms of P-256 keys and ECDSA signatures, checks that a public
 * point lies on the curve with 256-bit modular arithmetic, and converts Base64 and hex. Take reads
 * one DER element at a time, and each parser walks a fixed sequence of elements, refusing a wrong
 * tag, a non-shortest length or trailing bytes. PEM text goes through DecodeBase64 to DER, then to
 * the PKCS #8 or SEC 1 reader. Both public-key paths end in PointOf, which refuses points that
 * fail OnCurve.
 */
#include "Crypto.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

// The key and signature forms are read here, the same on every system: a workstation must not
// accept a key or signature that another system would refuse. Only the few fixed DER shapes of
// P-256 are read, not DER at large.
namespace platform {

namespace {
// Compared by Is against the whole content bytes of an OBJECT IDENTIFIER.
constexpr std::uint8_t EcPublicKeyOid[] = {0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01};
constexpr std::uint8_t Prime256v1Oid[] = {0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};

// One DER element at the front of `in`: its tag and content; `in` moves past it.
struct TElement {
  std::uint8_t Tag = 0;
  std::string_view Content;
};

// Reads the short form (below 0x80) or the one- and two-byte long forms; any longer length is
// refused, so no element passes 65535 bytes. Example: 30 81 85 gives a header of 3 and a length of
// 133, while 30 81 7f is refused as not the shortest form.
std::optional<TElement> Take(std::string_view& in) {
  if (in.size() < 2)
    return std::nullopt;
  const auto tag = std::uint8_t(in[0]);
  std::size_t length = std::uint8_t(in[1]), header = 2;
  if (length == 0x81 || length == 0x82) {
    const std::size_t bytes = length - 0x80;
    if (in.size() < 2 + bytes)
      return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < bytes; ++i)
      length = length << 8 | std::uint8_t(in[2 + i]);
    // DER's lengths are the shortest: 81 only for 128 and more, 82 only for 256 and more.
    if (length < (bytes == 1 ? 0x80u : 0x100u))
      return std::nullopt;
    header += bytes;
  } else if (length >= 0x80) { // 80 is BER's "indefinite", which DER has not
    return std::nullopt;
  }
  // Cannot wrap: the checks above ensure in.size() is at least header.
  if (in.size() - header < length)
    return std::nullopt;
  TElement element{tag, in.substr(header, length)};
  in.remove_prefix(header + length);
  return element;
}

// True only for an exact byte match of equal length; `bytes` must be an array, since sizeof is
// taken of it.
bool Is(std::string_view content, const auto& bytes) {
  return content.size() == sizeof bytes && std::memcmp(content.data(), bytes, sizeof bytes) == 0;
}

// Numbers below the P-256 prime, as four 64-bit words, the lowest first.
using TWords = std::array<std::uint64_t, 4>;
constexpr TWords Prime = {0xffffffffffffffffull, 0x00000000ffffffffull, 0x0000000000000000ull,
                          0xffffffff00000001ull};
constexpr TWords CurveB = {0x3bce3c3e27d2604bull, 0x651d06b0cc53b0f6ull, 0xb3ebbd55769886bcull,
                           0x5ac635d8aa3a93e7ull};

// Byte i lands in word 3 - i/8, so the first eight bytes become the most significant word and the
// last byte the low byte of words[0].
TWords WordsOf(const std::array<std::uint8_t, 32>& bigEndian) {
  TWords words{};
  for (std::size_t i = 0; i < 32; ++i)
    words[3 - i / 8] = words[3 - i / 8] << 8 | bigEndian[i];
  return words;
}

// Compares from the most significant word down; equal numbers are not below.
bool Below(const TWords& a, const TWords& b) {
  for (int i = 3; i >= 0; --i)
    if (a[i] != b[i])
      return a[i] < b[i];
  return false;
}

// a - b, wrapping; the borrow out.
bool Subtract(TWords& a, const TWords& b) {
  bool borrow = false;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint64_t d = a[i] - b[i] - borrow;
    // A borrow arises when b's word is larger, or equal while a borrow comes in (the difference
    // then wraps to all ones).
    borrow = a[i] < b[i] || (a[i] == b[i] && borrow);
    a[i] = d;
  }
  return borrow;
}

// a + b, wrapping; the carry out.
bool Add(TWords& a, const TWords& b) {
  bool carry = false;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint64_t sum = a[i] + b[i] + carry;
    // A sum below a[i] means the add wrapped; an equal sum with a carry in means b[i] was all ones
    // and the carry wrapped it.
    carry = sum < a[i] || (sum == a[i] && carry);
    a[i] = sum;
  }
  return carry;
}

// Both inputs must be below Prime, so the sum is below twice Prime and one subtraction restores
// the range; when Add overflowed 256 bits, the wrapping Subtract also cancels the lost carry.
TWords AddMod(TWords a, const TWords& b) {
  if (Add(a, b) || !Below(a, Prime))
    Subtract(a, Prime);
  return a;
}

// Same precondition as AddMod. A negative difference wraps to a - b + 2^256, and adding Prime
// wraps again to a - b + Prime.
TWords SubtractMod(TWords a, const TWords& b) {
  if (Subtract(a, b))
    Add(a, Prime); // back into range, the wrap cancelling out
  return a;
}

// Bit by bit: a key is read once, and this needs no wider integers than the compilers share.
TWords MultiplyMod(const TWords& a, const TWords& b) {
  TWords product{};
  // Double-and-add from b's top bit: after each step product is a times the bits read so far.
  // Example: b = 5 (binary 101) gives a, then 2a, then 4a + a. AddMod keeps every step below
  // Prime, provided a is below Prime too.
  for (int bit = 255; bit >= 0; --bit) {
    product = AddMod(product, product);
    if (b[std::size_t(bit / 64)] >> (bit % 64) & 1)
      product = AddMod(product, a);
  }
  return product;
}

// y^2 = x^3 - 3x + b over the prime: a point off the curve is no P-256 key, whatever its form.
bool OnCurve(const TP256PublicKey& key) {
  const TWords x = WordsOf(key.X), y = WordsOf(key.Y);
  // The arithmetic below needs reduced inputs, so a coordinate at or above Prime is refused rather
  // than reduced.
  if (!Below(x, Prime) || !Below(y, Prime))
    return false;
  const TWords x3 = MultiplyMod(MultiplyMod(x, x), x);
  const TWords threeX = AddMod(AddMod(x, x), x);
  // Both sides are fully reduced, so plain word equality decides.
  return MultiplyMod(y, y) == AddMod(SubtractMod(x3, threeX), CurveB);
}

// 66 bytes: the BIT STRING's unused-bits byte, the 04 prefix, and 32 bytes each of X and Y.
std::optional<TP256PublicKey> PointOf(std::string_view bitString) {
  // No unused bits, then the uncompressed point 04 || X || Y.
  if (bitString.size() != 66 || bitString[0] != 0 || bitString[1] != 4)
    return std::nullopt;
  TP256PublicKey key;
  std::memcpy(key.X.data(), bitString.data() + 2, 32);
  std::memcpy(key.Y.data(), bitString.data() + 34, 32);
  if (!OnCurve(key))
    return std::nullopt;
  return key;
}

// SEC 1 ECPrivateKey; `curveKnown` when an outer PKCS #8 wrapper named the curve already.
std::optional<TP256PrivateKey> Sec1KeyOf(std::string_view der, bool curveKnown) {
  auto outer = Take(der);
  // Exactly one SEQUENCE, with nothing after it.
  if (!outer || outer->Tag != 0x30 || !der.empty())
    return std::nullopt;
  std::string_view in = outer->Content;
  const auto version = Take(in);
  const auto secret = Take(in);
  // Only version 1 is taken, and the secret OCTET STRING must hold 1 to 32 bytes.
  if (!version || version->Tag != 0x02 || version->Content != std::string_view("\x01", 1) ||
      !secret || secret->Tag != 0x04 || secret->Content.empty() || secret->Content.size() > 32)
    return std::nullopt;
  TP256PrivateKey key{};
  // Right-aligned into D, so a 31-byte secret gets one leading zero byte.
  std::memcpy(key.D.data() + 32 - secret->Content.size(), secret->Content.data(),
              secret->Content.size());
  // Each optional field's explicit tag must wrap exactly one element: [0] (0xa0) must name the
  // curve, and [1] (0xa1) carries the public point, which is checked on the curve.
  while (!in.empty()) {
    const auto field = Take(in);
    if (!field)
      return std::nullopt;
    std::string_view inner = field->Content;
    const auto value = Take(inner);
    if (!value || !inner.empty())
      return std::nullopt;
    if (field->Tag == 0xa0) {
      if (value->Tag != 0x06 || !Is(value->Content, Prime256v1Oid))
        return std::nullopt;
      curveKnown = true;
    } else if (field->Tag == 0xa1) {
      if (value->Tag != 0x03 || !(key.Public = PointOf(value->Content)))
        return std::nullopt;
    }
  }
  // A bare SEC 1 key that never named the curve, with no PKCS #8 wrapper around it, is refused.
  if (!curveKnown)
    return std::nullopt;
  return key;
}

std::optional<TP256PrivateKey> Pkcs8KeyOf(std::string_view der) {
  auto outer = Take(der);
  if (!outer || outer->Tag != 0x30 || !der.empty())
    return std::nullopt;
  std::string_view in = outer->Content;
  const auto version = Take(in);
  const auto algorithm = Take(in);
  const auto key = Take(in);
  // Read in order: a version, an algorithm SEQUENCE, and an OCTET STRING whose content is itself a
  // SEC 1 key.
  if (!version || version->Tag != 0x02 || !algorithm || algorithm->Tag != 0x30 || !key ||
      key->Tag != 0x04)
    return std::nullopt;
  std::string_view ids = algorithm->Content;
  const auto type = Take(ids);
  const auto curve = Take(ids);
  if (!type || !Is(type->Content, EcPublicKeyOid) || !curve || !Is(curve->Content, Prime256v1Oid))
    return std::nullopt;
  // true because the algorithm has already named the curve, so the inner key may omit it.
  return Sec1KeyOf(key->Content, true);
}

// A positive INTEGER in its shortest form, as 32 bytes.
bool ReadInteger(std::string_view& in, std::uint8_t* out) {
  // A first byte with the top bit set is negative, and a leading zero is allowed only before such
  // a byte. Example: 00 80 followed by 31 more bytes is taken and loses its zero to leave 32; 00
  // 7f is refused; a lone 00 is zero.
  const auto integer = Take(in);
  if (!integer || integer->Tag != 0x02 || integer->Content.empty())
    return false;
  std::string_view bytes = integer->Content;
  if (std::uint8_t(bytes[0]) & 0x80)
    return false; // negative
  if (bytes.size() > 1 && bytes[0] == 0 && !(std::uint8_t(bytes[1]) & 0x80))
    return false; // not the shortest form
  if (bytes[0] == 0 && bytes.size() > 1)
    bytes.remove_prefix(1);
  if (bytes.size() > 32)
    return false;
  // Right-aligned and zero-filled to 32 bytes.
  std::memset(out, 0, 32);
  std::memcpy(out + 32 - bytes.size(), bytes.data(), bytes.size());
  return true;
}

void WriteInteger(std::string& out, const std::uint8_t* value) {
  std::size_t first = 0;
  // Leading zeros are skipped, but one byte always stays, so zero is written as 02 01 00.
  while (first < 31 && value[first] == 0)
    ++first;
  // A zero byte is prefixed when the top bit is set, keeping the number positive: 32 bytes
  // starting with 0x80 are written with length 33.
  const bool pad = value[first] & 0x80;
  out += char(0x02);
  out += char(32 - first + pad);
  if (pad)
    out += char(0);
  out.append(reinterpret_cast<const char*>(value) + first, 32 - first);
}

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
} // namespace

// One-shot form of TSha256: a single Update, then Final.
TSha256Digest Sha256Of(std::string_view bytes) {
  TSha256 hash;
  hash.Update(bytes);
  return hash.Final();
}

bool VerifyP256(const TP256PublicKey& key, std::string_view message,
                std::string_view derSignature) {
  // Hashes the message, then defers to the digest form.
  return VerifyP256(key, Sha256Of(message), derSignature);
}

// Exactly two parts, the algorithm SEQUENCE and the BIT STRING, and the algorithm must hold
// exactly two OBJECT IDENTIFIERs.
std::optional<TP256PublicKey> P256PublicKeyOf(std::string_view der) {
  auto outer = Take(der);
  if (!outer || outer->Tag != 0x30 || !der.empty())
    return std::nullopt;
  std::string_view in = outer->Content;
  const auto algorithm = Take(in);
  const auto point = Take(in);
  if (!algorithm || algorithm->Tag != 0x30 || !point || point->Tag != 0x03 || !in.empty())
    return std::nullopt;
  std::string_view ids = algorithm->Content;
  const auto type = Take(ids);
  const auto curve = Take(ids);
  if (!type || type->Tag != 0x06 || !Is(type->Content, EcPublicKeyOid) || !curve ||
      curve->Tag != 0x06 || !Is(curve->Content, Prime256v1Oid) || !ids.empty())
    return std::nullopt;
  return PointOf(point->Content);
}

std::optional<TP256PrivateKey> P256PrivateKeyOf(std::string_view pem) {
  // The first private key block; an "EC PARAMETERS" block before it is passed over.
  for (std::size_t at = pem.find("-----BEGIN "); at != std::string_view::npos;
       at = pem.find("-----BEGIN ", at + 1)) {
    // 11 is the length of "-----BEGIN "; the label runs to the next five dashes.
    const std::size_t labelStart = at + 11;
    const std::size_t labelEnd = pem.find("-----", labelStart);
    if (labelEnd == std::string_view::npos)
      return std::nullopt;
    const std::string_view label = pem.substr(labelStart, labelEnd - labelStart);
    if (label != "EC PRIVATE KEY" && label != "PRIVATE KEY")
      continue;
    // Past the five dashes that close the BEGIN line; the body ends at the END line that carries
    // the same label.
    const std::size_t bodyStart = labelEnd + 5;
    const std::size_t end = pem.find("-----END " + std::string(label) + "-----", bodyStart);
    // Once a key label is found, a missing END line or a body that fails to decode ends the
    // search; no later block is tried.
    if (end == std::string_view::npos)
      return std::nullopt;
    const auto der = DecodeBase64(pem.substr(bodyStart, end - bodyStart));
    if (!der)
      return std::nullopt;
    return label == "PRIVATE KEY" ? Pkcs8KeyOf(*der) : Sec1KeyOf(*der, false);
  }
  return std::nullopt;
}

std::optional<std::array<std::uint8_t, 64>> RawSignatureOf(std::string_view der) {
  auto outer = Take(der);
  if (!outer || outer->Tag != 0x30 || !der.empty())
    return std::nullopt;
  std::string_view in = outer->Content;
  std::array<std::uint8_t, 64> raw{};
  // r fills the first 32 bytes and s the last 32; a third element or trailing bytes are refused.
  if (!ReadInteger(in, raw.data()) || !ReadInteger(in, raw.data() + 32) || !in.empty())
    return std::nullopt;
  return raw;
}

std::string DerSignatureOf(const std::array<std::uint8_t, 64>& raw) {
  std::string body;
  WriteInteger(body, raw.data());
  WriteInteger(body, raw.data() + 32);
  return std::string{char(0x30), char(body.size())} + body;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0, padding = 0;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
      continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    // A NUL byte would match strchr's terminator, so it is refused before the search.
    const char* found = c ? std::strchr(Alphabet, c) : nullptr;
    // A character after an '=' is refused: padding may only close the text.
    if (!found || padding)
      return std::nullopt;
    bits = bits << 6 | std::uint32_t(found - Alphabet);
    // Four characters make 24 bits, flushed as three bytes.
    if (++count % 4 == 0) {
      out += char(bits >> 16);
      out += char(bits >> 8);
      out += char(bits);
      bits = 0;
    }
  }
  // Leftover characters: two carry 12 bits, giving one byte with 4 bits spare; three carry 18,
  // giving two bytes with 2 spare; one carries only 6 bits, no whole byte, so it is refused.
  switch (count % 4) {
  case 1:
    return std::nullopt;
  case 2:
    out += char(bits >> 4);
    break;
  case 3:
    out += char(bits >> 10);
    out += char(bits >> 2);
    break;
  }
  // Padding is optional, but when present it must be at most two '=' and bring the count to a
  // multiple of four. Example: two characters with two '=' pass; two characters with one '=' fail.
  if (padding > 2 || (padding && (count + padding) % 4 != 0))
    return std::nullopt;
  return out;
}

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // A group of n bytes gives n + 1 characters, filled out with '='; a single last byte gives two
    // characters and '=='.
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t bits = 0;
    for (std::size_t j = 0; j < 3; ++j)
      bits = bits << 8 | (j < n ? std::uint8_t(bytes[i + j]) : 0);
    for (std::size_t j = 0; j < 4; ++j)
      out += j <= n ? Alphabet[bits >> (18 - 6 * j) & 63] : '=';
  }
  return out;
}

// Two lowercase digits per byte, high half first: 64 characters in all.
std::string HexOf(const TSha256Digest& digest) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t byte : digest) {
    out += Digits[byte >> 4];
    out += Digits[byte & 15];
  }
  return out;
}

} // namespace platform

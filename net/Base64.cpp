/*
 * Converts bytes to base64 text and back. Both decoders feed Decode, which pulls characters
 * through a CharReader that sorts them by decodeTable_ and drops white space; the first decode
 * builds the table. Both encoders share Encode and differ in whether lines are broken.
 */
#include "net/Base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Both marks lie above 63, so they cannot be mistaken for an alphabet value.
constexpr uint8_t kInvalid = 255;
constexpr uint8_t kSkip = 254;
constexpr size_t kLineChars = 72;

// What the decoder reads next: an alphabet value, the fill character, a
// character outside the alphabet, or the end of the input.
enum class Token { kValue, kFill, kBad, kEnd };

// Keeps pointers to the caller's characters and table without copying them, so both must outlive
// the reader.
class CharReader {
 public:
  CharReader(const uint8_t* chars, size_t len, const uint8_t* table) : p_(chars), len_(len), table_(table) {}

  bool UsedUp() const { return pos_ >= len_; }

  Token Next(uint8_t& value) {
    while (pos_ < len_) {
      uint8_t c = p_[pos_++];
      // Tested before the table, which marks '=' as kInvalid.
      if (c == '=') return Token::kFill;
      uint8_t v = table_[c];
      if (v == kSkip) continue;
      if (v == kInvalid) return Token::kBad;
      value = v;
      return Token::kValue;
    }
    return Token::kEnd;
  }

 private:
  const uint8_t* p_;
  size_t len_;
  size_t pos_ = 0;
  const uint8_t* table_;
};

}  // namespace

void CBase64::BuildDecodeTable() {
  for (auto& v : decodeTable_) v = kInvalid;
  for (uint8_t i = 0; i < 64; ++i) decodeTable_[static_cast<uint8_t>(kAlphabet[i])] = i;
  for (char c : {'\t', '\n', '\r', ' '}) decodeTable_[static_cast<uint8_t>(c)] = kSkip;
  tableBuilt_ = true;
}

int CBase64::DecodeText(std::string_view text, std::vector<uint8_t>& out) {
  return Decode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out);
}

int CBase64::DecodeBytes(std::span<const uint8_t> chars, std::vector<uint8_t>& out) {
  return Decode(chars.data(), chars.size(), out);
}

int CBase64::Decode(const uint8_t* chars, size_t len, std::vector<uint8_t>& out) {
  if (!tableBuilt_) BuildDecodeTable();
  out.clear();
  // Four characters carry three bytes, so this covers the whole text: 8 characters reserve 7 bytes
  // for at most 6.
  out.reserve(1 + len * 3 / 4);
  CharReader reader(chars, len, decodeTable_);
  auto fail = [&out] {
    out.clear();
    return 0;
  };
  // A group ends the text early at '=' (result 1); the end of the input is
  // only allowed where a new group would start.
  while (!reader.UsedUp()) {
    uint8_t c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    Token t = reader.Next(c1);
    // A fill in the first or second place ends the text without a byte from this group, as one
    // character holds just 6 bits.
    if (t == Token::kFill) return 1;
    if (t != Token::kValue) return fail();
    t = reader.Next(c2);
    if (t == Token::kFill) return 1;
    if (t != Token::kValue) return fail();
    Token t3 = reader.Next(c3);
    if (t3 != Token::kFill && t3 != Token::kValue) return fail();
    Token t4 = Token::kFill;
    if (t3 == Token::kValue) {
      t4 = reader.Next(c4);
      if (t4 != Token::kFill && t4 != Token::kValue) return fail();
    }
    // "TWFu" has the values 19, 22, 5 and 46, which give 77, 97 and 110, or "Man". "TQ==" stops
    // after the first byte, 77, with result 1.
    out.push_back(static_cast<uint8_t>((c1 << 2) | (c2 >> 4)));
    if (t3 == Token::kFill) return 1;
    out.push_back(static_cast<uint8_t>(((c2 & 0x0F) << 4) | (c3 >> 2)));
    if (t4 == Token::kFill) return 1;
    out.push_back(static_cast<uint8_t>(((c3 & 0x03) << 6) | c4));
  }
  // A text that ends at a group boundary without '=' also gives 0, but its output is kept.
  return 0;
}

void CBase64::Encode(std::span<const uint8_t> in, bool lineBreaks, std::string& out) {
  out.clear();
  // 54 bytes fill one line of 72 characters. With breaks, 100 bytes need 136 characters and one CR
  // LF, 138 in all.
  out.reserve((in.size() + 2) / 3 * 4 + (lineBreaks ? in.size() / 54 * 2 : 0));
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    uint32_t group = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(group >> shift) & 0x3F]);
    // Only base64 characters count towards the line length.
    if (lineBreaks && (i / 3 + 1) * 4 % kLineChars == 0) out += "\r\n";
  }
  size_t rest = in.size() - i;
  if (rest == 0) return;
  // One byte left over fills two characters, its last 2 bits followed by four zero bits: 77
  // becomes "TQ==". Two bytes fill three characters and take one '='.
  uint32_t group = in[i] << 16;
  if (rest == 2) group |= in[i + 1] << 8;
  out.push_back(kAlphabet[(group >> 18) & 0x3F]);
  out.push_back(kAlphabet[(group >> 12) & 0x3F]);
  out.push_back(rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=');
  out.push_back('=');
}

int CBase64::EncodeText(std::span<const uint8_t> in, std::string& out) {
  Encode(in, true, out);
  return 1;
}

int CBase64::EncodeBytes(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  std::string text;
  Encode(in, false, text);
  out.assign(text.begin(), text.end());
  return 1;
}

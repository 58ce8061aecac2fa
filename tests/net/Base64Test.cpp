#include "net/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string EncodeText(const std::string& in) {
  std::string out;
  EXPECT_EQ(CBase64().EncodeText(AsBytes(in), out), 1);
  return out;
}

std::string EncodeBytes(const std::string& in) {
  std::vector<uint8_t> out;
  EXPECT_EQ(CBase64().EncodeBytes(AsBytes(in), out), 1);
  return std::string(out.begin(), out.end());
}

TEST(Base64Test, EncodesGroupsWithFill) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},        {"a", "YQ=="},  {"ab", "YWI="},           {"abc", "YWJj"},
      {"u:p", "dTpw"}, {"u:", "dTo="}, {"\xff\xfe\xfd", "//79"}, {std::string("\0\0\0\0", 4), "AAAAAA=="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeBytes(c.in), c.out) << c.out;
    EXPECT_EQ(EncodeText(c.in), c.out) << c.out;
  }
}

TEST(Base64Test, TextBreaksLinesAfterEvery72Characters) {
  std::string line72(72, 'A');  // 54 zero bytes give 72 'A'
  struct Case {
    size_t bytes;
    std::string text;
  } cases[] = {
      {53, std::string(68, 'A') + "AAA="},  // 72 characters with '=': no break
      {54, line72 + "\r\n"},
      {55, line72 + "\r\nAA=="},
      {108, line72 + "\r\n" + line72 + "\r\n"},
      {110, line72 + "\r\n" + line72 + "\r\nAAA="},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeText(std::string(c.bytes, '\0')), c.text) << c.bytes;
  // The bytes form never breaks: 63 bytes of credentials stay on one line.
  EXPECT_EQ(EncodeBytes(std::string(63, '\0')), std::string(84, 'A'));
}

TEST(Base64Test, DecodesWithResultOfFillAndBadCharacters) {
  struct Case {
    std::string text;
    std::string bytes;
    int result;
  } cases[] = {
      {"YWJj", "abc", 0},                                    // no '=' met
      {"YQ==", "a", 1},                                      // stops at the fill
      {"YQ=", "a", 1},                                       // c3 '=' counts for c4 too
      {"YWI=", "ab", 1},   {"YWJjYQ==trailing", "abca", 1},  // nothing after the fill is read
      {"=", "", 1},        {"YW=x", "a", 1},                 // c3 '=' gives one byte; c4 is never read
      {"Y=", "", 1},                                         // '=' as c2: no byte from the group
      {"", "", 0},         {" Y W\tJ\r\nj", "abc", 0},       // white space is skipped
      {"YW*j", "", 0},                                       // invalid character empties the output
      {"YWJj*", "", 0},                                      // also after a complete group
      {"YWJjYW", "", 0},                                     // the end inside a group
      {"YWJj\r\n", "", 0},                                   // a break where c1 is expected meets the end
      {"YWJ", "", 0},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out{'x'};
    EXPECT_EQ(CBase64().DecodeText(c.text, out), c.result) << c.text;
    EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.text;
  }
}

TEST(Base64Test, BytesDecoderMatchesTextDecoderAndRoundTrips) {
  CBase64 codec;
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (size_t n = 0; n <= all.size(); n += 17) {
    std::string in = all.substr(0, n);
    std::vector<uint8_t> chars, fromBytes, fromText;
    codec.EncodeBytes(AsBytes(in), chars);
    int byBytes = codec.DecodeBytes(chars, fromBytes);
    int byText = codec.DecodeText(std::string(chars.begin(), chars.end()), fromText);
    EXPECT_EQ(byBytes, n % 3 ? 1 : 0) << n;
    EXPECT_EQ(byText, byBytes) << n;
    EXPECT_EQ(std::string(fromBytes.begin(), fromBytes.end()), in) << n;
    EXPECT_EQ(fromText, fromBytes) << n;
  }
}

}  // namespace

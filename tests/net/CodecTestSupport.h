// Shared pieces of the codec and frame tests: hex text, the test key and
// messages built from bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/ByteStream.h"
#include "net/NetMessage.h"

// The key of the FIPS-197 examples; only ever a test value.
inline const uint8_t kTestKey[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                     0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};

inline std::vector<uint8_t> FromHex(std::string_view hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

inline std::string ToHex(const uint8_t* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < size; ++i) {
    hex += kDigits[data[i] >> 4];
    hex += kDigits[data[i] & 0xF];
  }
  return hex;
}

inline std::string ToHex(const CByteStream& s) {
  return s.GetSize() ? ToHex(s.GetData(), s.GetSize()) : "";
}

inline std::vector<uint8_t> Bytes(const CByteStream& s) {
  return s.GetSize() ? std::vector<uint8_t>(s.GetData(), s.GetData() + s.GetSize()) : std::vector<uint8_t>();
}

// Bytes that compress somewhat: a repeating text with a counter in it.
inline std::vector<uint8_t> SampleData(size_t size, uint32_t seed = 1) {
  std::vector<uint8_t> data(size);
  uint32_t x = seed;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    data[i] = static_cast<uint8_t>(i % 7 == 0 ? (x >> 24) : "card game "[i % 10]);
  }
  return data;
}

// A message whose data points into `data` (not owned: no FreeNetMessageData).
inline NetMessage MessageOver(int32_t code, std::vector<uint8_t>& data) {
  NetMessage message;
  message.header.code = code;
  message.length = static_cast<int32_t>(data.size());
  message.data = data.empty() ? nullptr : data.data();
  return message;
}

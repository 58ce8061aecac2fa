// For the tests of the wire peers: bytes written as hexadecimal text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/peers/GameWire.h"

namespace peers {

// "0a0b..." as bytes; a text that is not hexadecimal fails the test.
inline std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(ParseHex(hex, &bytes)) << hex;
  return bytes;
}

}  // namespace peers

// A UTF-8 text written as u8"..." in a test: the plain literals of this build
// are GBK bytes, while disk names and the libraries below the platform layer
// take UTF-8.
#pragma once

#include <string>

inline std::string Utf8(const char8_t* text) {
  return reinterpret_cast<const char*>(text);
}

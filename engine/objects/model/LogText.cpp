/*
 * Copies a text byte by byte, spelling each control byte as four visible characters, so a newline
 * becomes \x0A.
 */
#include "engine/objects/model/LogText.h"

#include <cstdio>

std::string EscapeControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      out.push_back(c);
      continue;
    }
    // Four characters and the terminator.
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    out += escaped;
  }
  return out;
}

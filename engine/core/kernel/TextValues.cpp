/*
 * Reads numbers, quoted texts and booleans out of text without reporting malformed input: text
 * with no leading number counts as 0.
 */
#include "engine/core/kernel/TextValues.h"

#include <cstdlib>

int32_t ParseInt(const char* text) {
  long value = std::strtol(text, nullptr, 10);
  // "3000000000" gives 2147483647, whether long is 32 or 64 bits wide.
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

std::string GetQuotedText(std::string_view text) {
  size_t first = text.find('"');
  size_t last = text.rfind('"');
  // One quote alone makes both positions equal.
  if (first == std::string_view::npos || first == last) return std::string(text);
  return std::string(text.substr(first + 1, last - first - 1));
}

int32_t TextValue::ToBool() const {
  if (text == "TRUE") return 1;
  if (text == "FALSE") return 0;
  return ToInt();
}

/*
 * Copies a text that fits; otherwise walks whole characters to four bytes before the buffer's end
 * and fills the rest with dots.
 */
#include "engine/core/window/EllipsizeText.h"

#include <cstring>
#include <string_view>

#include "platform/text/Gbk.h"

void EllipsizeText(const char* text, char* dst, size_t size) {
  if (!text || !dst || size == 0) return;
  const std::string_view s(text);
  if (s.size() <= size - 1) {
    std::memcpy(dst, text, s.size() + 1);
    return;
  }
  if (s.size() < 5) return;
  if (size < 5) {
    const size_t dots = size - 1;
    std::memset(dst, '.', dots);
    dst[dots] = '\0';
    return;
  }
  const size_t mark = size - 4;
  size_t copied = 0;
  while (copied < mark) copied += plat::GbkCharLength(s, copied);
  if (copied > mark) {
    // A two-byte character straddled the mark: it stays whole.
    std::memcpy(dst, text, copied);
    std::memcpy(dst + copied, "..", 2);
  } else {
    // With size 10, copied is 6: one byte plus two dots, or two bytes plus one dot, both fill up
    // to index 9.
    const size_t n = plat::GbkCharLength(s, copied);
    std::memcpy(dst, text, copied + n);
    std::memcpy(dst + copied + n, "..", n == 1 ? 2 : 1);
  }
  // Neither branch above writes a terminator.
  dst[size - 1] = '\0';
}

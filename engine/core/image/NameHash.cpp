/*
 * Turns a text into three independent 32-bit hashes, which together form a resource key, and
 * orders such keys word by word. All arithmetic is unsigned and wraps, and the hashes end at the
 * first zero byte.
 */
#include "engine/core/image/NameHash.h"

#include <tuple>

namespace {

// The value a byte adds to the signed hashes: 0x80-0xFF count as -128..-1.
uint32_t SignedByte(char c) {
  // Byte 0xC4 becomes -60, added as 0xFFFFFFC4.
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
}

}  // namespace

uint32_t RsHash(const char* text) {
  uint32_t h = 0;
  uint32_t a = 63689;
  for (const char* p = text; *p; ++p) {
    h = h * a + SignedByte(*p);
    a *= 378551;
  }
  // The top bit is dropped; Hash31 keeps all 32.
  return h & 0x7fffffff;
}

uint32_t JsHash(const char* text) {
  uint32_t h = 1315423911;
  for (const char* p = text; *p; ++p) h ^= (h << 5) + (h >> 2) + SignedByte(*p);
  return h & 0x7fffffff;
}

uint32_t Hash31(const char* text) {
  uint32_t h = 0;
  for (const char* p = text; *p; ++p) h = h * 31 + static_cast<uint8_t>(*p);
  return h;
}

ResourceKey MakeResourceKey(const char* text) {
  return {RsHash(text), JsHash(text), Hash31(text)};
}

uint32_t HashExtension(const char* text) {
  return RsHash(text);
}

bool CompareResourceKeys(const ResourceKey& a, const ResourceKey& b) {
  return std::tie(a.rs, a.js, a.h31) < std::tie(b.rs, b.js, b.h31);
}

// Name hashes and resource keys. Resources are never looked up by name: every
// table (resources, packages, images, sounds) is keyed by three hashes of the
// same text, the file title followed by its category ("card.imge").
#pragma once

#include <cstdint>
#include <string_view>

// Hashes of a zero-terminated byte text (GBK bytes, hashed one by one). The
// signed hashes take bytes 0x80-0xFF as -128..-1, as resource packages expect.
uint32_t RsHash(const char* text);
uint32_t JsHash(const char* text);
uint32_t Hash31(const char* text);

// 12 bytes, also the first 12 bytes of a package entry. The all-zero key
// stands for no resource.
struct ResourceKey {
  uint32_t rs = 0;
  uint32_t js = 0;
  uint32_t h31 = 0;

  bool operator==(const ResourceKey&) const = default;
};
static_assert(sizeof(ResourceKey) == 12);

ResourceKey MakeResourceKey(const char* text);
// Identifies a file type or category by the RsHash of its text (".png").
uint32_t HashExtension(const char* text);

// Lexicographic over (rs, js, h31) as unsigned words: the order of every
// table keyed by ResourceKey.
bool CompareResourceKeys(const ResourceKey& a, const ResourceKey& b);

// The comparator to give std::map and friends.
struct ResourceKeyLess {
  bool operator()(const ResourceKey& a, const ResourceKey& b) const { return CompareResourceKeys(a, b); }
};

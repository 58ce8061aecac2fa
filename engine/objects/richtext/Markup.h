// The markup of rich text: the walker that turns a string into characters,
// escapes and tags, and the readers of the tag attributes. Text is GBK; the
// walker never splits a two-byte character and never reads past the
// string's terminating zero, however the markup is broken. A tag's content
// is bounded (kMaxMarkupTag) and copied before it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/kernel/TextValues.h"

// The current style of a view: what the following characters are made with.
struct RichTextStyle {
  static constexpr size_t kFaceBytes = 32;
  int32_t fontSize = 14;
  char face[kFaceBytes] = {};  // GBK, at most 31 bytes and a zero
  uint32_t colour = 0x010101;  // COLORREF
  uint32_t styleBits = 0;      // TN_ITALIC, TN_UNDERLINE, TN_BOLD, TN_LINK
  int32_t maxFontSize = 1000;
  int32_t letterSpacing = 0;
};

// The largest font size any view takes: node heights are 16-bit.
inline constexpr int32_t kMaxRichFontSize = 65535;

// What the walker calls while it reads a string; a view implements it with
// its own (overridable) operations.
class MarkupSink {
 public:
  // `tag` is the content between '<' and '>', or '#' and a letter; 1 when
  // it was taken.
  virtual int32_t ParseTag(const char* tag) = 0;
  virtual int32_t ParseObjectTag(const char* tag) = 0;
  // Appends the character at `p` (never at its terminating zero); the bytes
  // it used, 1 or 2.
  virtual int32_t AppendChar(const char* p) = 0;
  // "<>": back to the style the string started with.
  virtual void RestoreStartStyle() = 0;

 protected:
  ~MarkupSink() = default;
};

// The longest tag content read, in bytes: a '<' whose '>' lies further on is
// text. Every tag is read by several substring searches, so without a bound
// a long run of '<' before one far '>' would cost the square of its length.
inline constexpr size_t kMaxMarkupTag = 2048;

// Walks `text` (zero-terminated): "##", "#/", "#<" and "#>" give the second
// byte as text, '#' before two digits is text, '#' and a letter is a tag
// when ParseTag takes it, '#' and anything else may start a five-byte
// object tag; '<' up to the first '>' is a tag when ParseTag or
// ParseObjectTag takes it, else the '<' is text; '\r' is dropped; anything
// else is a character. `position` follows the walk (byte offset).
void WalkMarkup(const char* text, MarkupSink& sink, int32_t& position);

// Bytes of the character at `p` as the walker appends it: 2 for a GBK lead
// byte followed by a byte that can trail it, else 1.
int32_t MarkupCharLength(const char* p);

// ---- Tag attributes --------------------------------------------------------

// Where the value of `key` starts: just after its first occurrence in the
// tag (a plain substring search); npos when the key is not there.
size_t FindTagKey(std::string_view tag, std::string_view key);
// The value from `start` to the first ';' after it, exclusive, or to the end.
std::string_view ValueToSemicolon(std::string_view tag, size_t start);
// The value of `key` split on ',' (SplitTextValues); empty when the key is
// missing or the value has no parts. `found` tells the two apart.
std::vector<TextValue> SplitTagValue(std::string_view tag, std::string_view key, bool* found = nullptr);

// Six hex digits RRGGBB at `p` as a COLORREF; any other character, or the
// end of the text, counts as 0.
uint32_t ReadHexColour(std::string_view digits);
// The colour a letter names: W white, B blue, K black, R red, G green, Y
// yellow (either case); false for any other.
bool LetterColour(char letter, uint32_t* colour);
// atoi of the text after the key, clamped to the int32 range.
int32_t ReadTagNumber(std::string_view tag, size_t start);

// Applies the style attributes of a tag to `style`, in the order of the tag
// table: "e=b", "e=u", "e=i", "c=", "color=", "#", "size=", "face=". 1 when
// at least one applied. ("notify", links and "url_load=" are the view's.)
// A size is kept within 1 and the style's maximum; a face is cut to 31
// bytes on a character boundary.
int32_t ApplyStyleAttributes(std::string_view tag, RichTextStyle& style);

/*
 * Reads marked-up text in one forward pass and turns it into calls on a sink: characters to
 * append, tags to try, a style to restore. The sink's answers steer the walk, since a refused tag
 * falls back to plain text from its first byte. The other functions read a tag's content: they
 * find a key by substring, cut its value at the semicolon and turn it into numbers, colours or a
 * list. ApplyStyleAttributes combines them to change a style in place.
 */
#include "engine/objects/richtext/Markup.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/kernel/CommaLists.h"
#include "engine/core/kernel/TextValues.h"
#include "engine/objects/richtext/TextNode.h"
#include "platform/text/Gbk.h"

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
int32_t ToInt32(size_t value) {
  return value > size_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                             : static_cast<int32_t>(value);
}

}  // namespace

int32_t MarkupCharLength(const char* p) {
  const auto lead = static_cast<uint8_t>(p[0]);
  const auto trail = static_cast<uint8_t>(p[1]);  // the terminating zero at worst
  // A lead byte at the very end is followed by the zero, which cannot trail, so it counts as 1 and
  // a caller does not step over the end.
  return plat::IsGbkLeadByte(lead) && plat::IsGbkTrailByte(trail) ? 2 : 1;
}

void WalkMarkup(const char* text, MarkupSink& sink, int32_t& position) {
  position = 0;
  if (!text) return;
  const size_t length = std::strlen(text);
  // The first '>' after the last '<' looked at: it is also the first after
  // any later '<' before it, so text full of '<' is searched once.
  size_t close = std::string_view::npos;
  bool closeKnown = false;
  std::string tag;
  size_t pos = 0;
  // Believes a reported 2 only when there is a second byte; any other answer, 0 included, moves on
  // by 1, so the walk cannot stall.
  const auto appendAt = [&](size_t at) {
    const int32_t used = sink.AppendChar(text + at);
    return used == 2 && text[at + 1] != 0 ? size_t{2} : size_t{1};
  };
  while (pos < length) {
    position = ToInt32(pos);
    const char c = text[pos];
    if (c == '#') {
      const char next = text[pos + 1];
      if (next == '#' || next == '/' || next == '<' || next == '>') {
        sink.AppendChar(text + pos + 1);
        pos += 2;
      } else if (IsDigit(next) && IsDigit(text[pos + 2])) {
        pos += appendAt(pos);
      } else if (IsAsciiLetter(next)) {
        tag.assign(text + pos, 2);
        if (sink.ParseTag(tag.c_str())) {
          pos += 2;
        } else {
          pos += appendAt(pos);
        }
      } else if (length - pos >= 5) {
        // The five bytes include the '#' itself; with fewer left, the '#' is plain text.
        tag.assign(text + pos, 5);
        if (sink.ParseObjectTag(tag.c_str())) {
          pos += 5;
        } else {
          pos += appendAt(pos);
        }
      } else {
        pos += appendAt(pos);
      }
      continue;
    }
    if (c == '<') {
      // Searches again only when the remembered '>' lies behind this '<'. In "<<<b>" the first '<'
      // finds offset 4 and the next two reuse it; a failed search is remembered as well.
      if (!closeKnown || (close != std::string_view::npos && close <= pos)) {
        const void* found = std::memchr(text + pos + 1, '>', length - pos - 1);
        close = found ? size_t(static_cast<const char*>(found) - text) : std::string_view::npos;
        closeKnown = true;
      }
      if (close == pos + 1) {
        sink.RestoreStartStyle();
        pos += 2;
        continue;
      }
      if (close != std::string_view::npos && close - pos - 1 <= kMaxMarkupTag) {
        tag.assign(text + pos + 1, close - pos - 1);
        if (sink.ParseTag(tag.c_str()) || sink.ParseObjectTag(tag.c_str())) {
          pos = close + 1;
          continue;
        }
      }
      // Only the '<' becomes text. The walk goes on with the byte after it, so the content of a
      // refused tag is read again as ordinary markup.
      pos += appendAt(pos);
      continue;
    }
    if (c == '\r') {
      ++pos;
      continue;
    }
    pos += appendAt(pos);
  }
  position = ToInt32(pos);
}

size_t FindTagKey(std::string_view tag, std::string_view key) {
  const size_t at = tag.find(key);
  return at == std::string_view::npos ? at : at + key.size();
}

std::string_view ValueToSemicolon(std::string_view tag, size_t start) {
  if (start >= tag.size()) return {};
  const std::string_view rest = tag.substr(start);
  // Without a semicolon find gives npos, which substr takes as everything left.
  return rest.substr(0, rest.find(';'));
}

std::vector<TextValue> SplitTagValue(std::string_view tag, std::string_view key, bool* found) {
  std::vector<TextValue> parts;
  const size_t start = FindTagKey(tag, key);
  if (found) *found = start != std::string_view::npos;
  if (start == std::string_view::npos) return parts;
  SplitTextValues(ValueToSemicolon(tag, start), parts);
  return parts;
}

uint32_t ReadHexColour(std::string_view digits) {
  const auto hex = [&](size_t i) -> uint32_t {
    if (i >= digits.size()) return 0;
    const char c = digits[i];
    if (c >= '0' && c <= '9') return uint32_t(c - '0');
    if (c >= 'a' && c <= 'f') return uint32_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return uint32_t(c - 'A' + 10);
    return 0;
  };
  const uint32_t red = hex(0) * 16 + hex(1);
  const uint32_t green = hex(2) * 16 + hex(3);
  const uint32_t blue = hex(4) * 16 + hex(5);
  // A COLORREF has red in its low byte: "FF8000" reads as red 0xFF, green 0x80 and blue 0, which
  // gives 0x0080FF.
  return red | (green << 8) | (blue << 16);
}

bool LetterColour(char letter, uint32_t* colour) {
  switch (letter) {
    case 'W':
    case 'w':
      *colour = 0xFFFFFF;
      return true;
    case 'B':
    case 'b':
      *colour = 0xFF0000;
      return true;
    case 'K':
    case 'k':
      *colour = 0x000000;
      return true;
    case 'R':
    case 'r':
      *colour = 0x0000FF;
      return true;
    case 'G':
    case 'g':
      *colour = 0x00FF00;
      return true;
    case 'Y':
    case 'y':
      *colour = 0x00FFFF;
      return true;
    default:
      return false;
  }
}

int32_t ReadTagNumber(std::string_view tag, size_t start) {
  // A tag need not end in a zero, so its tail is copied for the reading.
  return start >= tag.size() ? 0 : ParseInt(std::string(tag.substr(start)).c_str());
}

int32_t ApplyStyleAttributes(std::string_view tag, RichTextStyle& style) {
  int32_t applied = 0;
  if (tag.find("e=b") != std::string_view::npos) {
    style.styleBits |= TN_BOLD;
    applied = 1;
  }
  if (tag.find("e=u") != std::string_view::npos) {
    style.styleBits |= TN_UNDERLINE;
    applied = 1;
  }
  if (tag.find("e=i") != std::string_view::npos) {
    style.styleBits |= TN_ITALIC;
    applied = 1;
  }
  if (const size_t at = FindTagKey(tag, "c="); at != std::string_view::npos) {
    style.colour = static_cast<uint32_t>(ReadTagNumber(tag, at));
    applied = 1;
  }
  // The colour forms run in a fixed order and the last one wins: hex digits replace a "c=" number,
  // and a '#' letter replaces both, wherever they stand in the tag.
  if (const size_t at = FindTagKey(tag, "color="); at != std::string_view::npos) {
    style.colour = ReadHexColour(tag.substr(at, 6));
    applied = 1;
  }
  if (const size_t at = tag.find('#'); at != std::string_view::npos && at + 1 < tag.size()) {
    uint32_t colour = 0;
    if (LetterColour(tag[at + 1], &colour)) {
      style.colour = colour;
      applied = 1;
    }
  }
  if (const size_t at = FindTagKey(tag, "size="); at != std::string_view::npos) {
    // The inner max keeps the upper bound from falling below 1, as clamp needs ordered bounds.
    // With a maximum of 1000, "size=0" gives 1 and "size=5000" gives 1000.
    style.fontSize = std::clamp(ReadTagNumber(tag, at), 1, std::max(style.maxFontSize, 1));
    applied = 1;
  }
  if (const size_t at = FindTagKey(tag, "face="); at != std::string_view::npos) {
    plat::CopyGbk(style.face, sizeof style.face, ValueToSemicolon(tag, at));
    applied = 1;
  }
  return applied;
}

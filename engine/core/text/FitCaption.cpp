#include "engine/core/text/FitCaption.h"

#include <algorithm>
#include <string_view>

#include "engine/core/text/TextRenderer.h"
#include "platform/base/Saturate.h"

namespace {

// The longest prefix of at most `limit` bytes that ends on a character
// boundary, as the layout walks the text.
size_t BoundaryAtOrBefore(std::string_view text, size_t limit) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t next = i + TextCharLength(text, i);
    if (next > limit) break;
    i = next;
  }
  return i;
}

}  // namespace

void ShortenCaption(std::string& text) {
  if (text.empty()) return;
  if (text.size() <= 4) {
    text.resize(TextCharLength(text, 0));
    return;
  }
  // An odd number of bytes above 0x7F among the last four means a two-byte
  // character starts or ends inside them: dropping three keeps it whole in
  // GB2312 text. The cut then moves back to the nearest character boundary,
  // as trail bytes below 0x80 escape that count.
  int high = 0;
  for (size_t i = text.size() - 4; i < text.size(); ++i) high += static_cast<uint8_t>(text[i]) > 0x7F;
  const size_t keep = BoundaryAtOrBefore(text, text.size() - (high % 2 ? 3 : 4));
  text.resize(keep);
  text += "..";
}

plat::POINT FitCaption(int32_t width, int32_t height, std::string& text, TextStyle& style,
                       int32_t horizontalMargin, int32_t verticalMargin, int32_t fixedSize) {
  const int64_t w = width, h = height, hm = horizontalMargin, vm = verticalMargin, fs = fixedSize;
  plat::POINT origin{0, 0};
  bool shortened = false;
  const int64_t minimum = std::max<int64_t>(12, std::min(w, h) / 5);
  while (!text.empty()) {
    int64_t len = static_cast<int64_t>(text.size());
    int64_t sx = hm, sy = vm;
    int64_t r = hm ? (2 * w - 4 * sx) / len : 2 * w / (len + 2);
    r = std::min(r, vm ? h - 2 * sy : h * 2 / 3);
    if (!hm) sx = r / 2;
    if (!vm) sy = r / 4;
    if (fs) r = fs;
    int64_t size = r & ~int64_t{1};  // rounded down to even
    style.size = style.advance = plat::ClampToInt32(size);

    if (fs) {
      while (w - 2 * sx - size * static_cast<int64_t>(text.size()) / 2 < 0) {
        if (text.size() < 3) {
          text.clear();
          return origin;
        }
        ShortenCaption(text);
        shortened = true;
      }
      len = static_cast<int64_t>(text.size());
    }

    // Gaps between characters, a two-byte character counting two.
    int64_t singles = 0, doubles = 0;
    for (size_t i = 0; i < text.size(); i += TextCharLength(text, i))
      (TextCharLength(text, i) == 2 ? doubles : singles) += 1;
    const bool firstSingle = TextCharLength(text, 0) == 1;
    const int64_t gaps = (firstSingle ? singles - 1 : singles) + 2 * (firstSingle ? doubles : doubles - 1);
    int64_t textWidth = len * size / 2;
    int64_t side = std::max((w - textWidth) / (gaps + 2), sx);
    int64_t pitch =
        (len > 2 || (len == 2 && singles > 0)) && gaps > 0 ? (w - 2 * side - textWidth) / gaps : 0;
    int64_t rowSpace = 0;
    int64_t x = (w - gaps * pitch - textWidth) / 2;
    int64_t y = (h - size) / 2;

    // Chinese captions of an even count may take a larger font on two lines.
    if (!fs && !shortened && singles == 0 && doubles >= 2 && doubles % 2 == 0) {
      int64_t r2 = hm ? (4 * w - 8 * sx) / len : 2 * w / (len / 2 + 2);
      r2 = std::min(r2, vm ? (h - 2 * sy) / 2 : h / 3);
      const int64_t half = r2 / 2;
      if (!hm) sx = half;
      if (!vm) sy = half;
      if (r2 >= size) {
        size = 2 * half;
        const int64_t lineGaps = 2 * (doubles / 2 - 1);
        textWidth = size * len / 4;
        side = std::max((w - textWidth) / (lineGaps + 2), sx);
        y = std::max((h - 4 * half) / 3, vm);
        pitch = len > 4 && lineGaps > 0 ? (w - 2 * side - textWidth) / lineGaps : 0;
        rowSpace = h - 4 * half - 2 * y;
        x = (w - lineGaps * pitch - textWidth) / 2;
        style.size = style.advance = plat::ClampToInt32(size);
      }
    }
    style.pitch = plat::ClampToInt32(pitch);
    style.rowSpace = plat::ClampToInt32(rowSpace);
    style.leftMargin = plat::ClampToInt32(x);
    origin = {plat::ClampToInt32(x), plat::ClampToInt32(y)};

    if (fs || size >= minimum || text.size() <= 4) break;
    ShortenCaption(text);
    shortened = true;
  }
  return origin;
}

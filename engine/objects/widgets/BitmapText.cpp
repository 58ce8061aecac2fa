/*
 * Draws text from a table of glyph pictures onto a canvas that serves as the control's body.
 * Create sets the cell size and makes the canvas, AddGlyph and LoadGlyphStrip fill the table, and
 * SetText then measures, resizes, clears, draws and aligns. Storing, measuring and drawing all
 * split text with ForEachCharacter, so they agree on where one- and two-byte characters begin.
 */
#include "engine/objects/widgets/BitmapText.h"

#include "engine/objects/views/Canvas.h"
#include "engine/objects/widgets/WidgetServices.h"

namespace {

// A byte of 129 or more starts a two-byte character.
constexpr bool IsLeadByte(unsigned char c) {
  return c >= 129;
}

}  // namespace

template <class F>
void BitmapText::ForEachCharacter(std::string_view text, F&& visit) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (IsLeadByte(lead) && i + 1 < text.size()) {
      const auto trail = static_cast<unsigned char>(text[i + 1]);
      // Bytes 129 and 64 give code 33088. Two-byte codes start at 33024, so they cannot collide
      // with one-byte codes, which end at 255.
      visit(Character{static_cast<uint16_t>(lead * 256 + trail), 2}, i + 2 >= text.size());
      i += 2;
    } else {
      // A lead byte without its trail (a cut text) counts as one byte.
      visit(Character{lead, 1}, i + 1 >= text.size());
      i += 1;
    }
  }
}

void BitmapText::Create(int32_t cellWidth, int32_t cellHeight, int32_t flags) {
  cellWidth_ = cellWidth;
  cellHeight_ = cellHeight;
  flags_ = flags;
  if (Canvas* canvas = CreateCanvas(cellWidth, cellHeight, kTransparent)) SetBody(canvas, LINK_BODY);
}

Canvas* BitmapText::GetCanvas() {
  BaseObject* body = GetBody();
  // GetBody can return the control itself, which is not a canvas to draw on.
  return body == this ? nullptr : dynamic_cast<Canvas*>(body);
}

void BitmapText::AddGlyph(std::string_view character, const ImageRef* glyph) {
  if (character.empty() || !glyph) return;
  // Just the first character of the string is used; the rest is ignored.
  ForEachCharacter(character.substr(0, IsLeadByte(character[0]) ? 2 : 1),
                   [&](Character c, bool) { glyphs_.emplace(c.code, *glyph); });
}

void BitmapText::LoadGlyphStrip(std::string_view characters, const char* imageName) {
  ImageRef first;
  GetImage(&first, imageName, 0);
  const ImageInfo* image = first.image.Get();
  if (!image) return;
  const int32_t frames = image->frameCount;
  const int32_t w = first.sourceWidth;
  int32_t j = 0;
  ForEachCharacter(characters, [&](Character c, bool) {
    // Characters beyond the image's last frame get no glyph.
    if (j >= frames) return;
    ImageRef glyph = WithFrame(first, j++);
    // In fixed-width text a one-byte character fills half a cell, so just the left half of its
    // frame is used: 8 pixels of 16.
    glyph.sourceWidth = c.bytes == 2 || Proportional() ? w : w / 2;
    glyphs_.emplace(c.code, glyph);
  });
}

// Spacing goes between characters, not after the last. In fixed-width text with 16-pixel cells and
// spacing 2, a one-byte and then a two-byte character take 8 + 1 + 16 = 25.
int32_t BitmapText::MeasureWidth(std::string_view text) const {
  int64_t width = 0;
  ForEachCharacter(text, [&](Character c, bool last) {
    if (Proportional()) {
      auto found = glyphs_.find(c.code);
      if (found != glyphs_.end())
        width += found->second.sourceWidth;
      else
        width += c.bytes == 2 ? cellWidth_ : cellWidth_ / 2;
      if (!last) width += spacing_;
    } else if (c.bytes == 2) {
      width += cellWidth_ + (last ? 0 : spacing_);
    } else {
      width += cellWidth_ / 2 + (last ? 0 : spacing_ / 2);
    }
  });
  return static_cast<int32_t>(width);
}

void BitmapText::SetText(std::string_view text) {
  Canvas* canvas = GetCanvas();
  if (!canvas) return;
  const int32_t width = MeasureWidth(text);
  // The canvas takes its new size before it is cleared and drawn on, and alignment comes last
  // because it depends on the canvas width.
  canvas->ResizeBuffer(width, cellHeight_);
  canvas->SetSize(width, cellHeight_);
  canvas->Clear();
  DrawString(canvas, 0, 0, text, BITMAP_DRAW_FROM_X);
  ApplyAlignment();
}

void BitmapText::DrawString(Canvas* canvas, double x, double y, std::string_view text, int32_t drawFlags) {
  if (!canvas) return;
  if (!(drawFlags & BITMAP_DRAW_FROM_X)) {
    // The length counts a full cell for each byte, twice what fixed-width text takes. Four
    // one-byte characters in 16-pixel cells without spacing give 64 but cover 32: a quarter, 16,
    // centres them on x, while half, 32, makes them end at x.
    const double length = static_cast<double>(text.size()) * (cellWidth_ + spacing_);
    x -= (flags_ & BITMAP_TEXT_CENTRED_ESTIMATE) ? length / 4 : length / 2;
  }
  // Halves stay fractional so that odd sizes lose nothing as x advances; x is cut to a whole pixel
  // only for each draw.
  const double halfCell = cellWidth_ / 2.0, halfSpacing = spacing_ / 2.0;
  ForEachCharacter(text, [&](Character c, bool) {
    auto found = glyphs_.find(c.code);
    const ImageRef* glyph = found == glyphs_.end() ? nullptr : &found->second;
    if (Proportional() && glyph) {
      // Centres the glyph in the cell's height: 12 high in a cell of 20 starts 4 below y.
      const int32_t top = static_cast<int32_t>(y + cellHeight_ / 2 - glyph->sourceHeight / 2);
      canvas->DrawImage(glyph, static_cast<int32_t>(x), top, glyph->sourceWidth, glyph->sourceHeight, 0, 1.0);
      x += glyph->sourceWidth + spacing_;
      return;
    }
    if (c.bytes == 2) {
      if (glyph)
        canvas->DrawImage(glyph, static_cast<int32_t>(x), static_cast<int32_t>(y), cellWidth_, cellHeight_, 0,
                          1.0);
      x += cellWidth_ + spacing_;
    } else {
      if (glyph)
        canvas->DrawImage(glyph, static_cast<int32_t>(x), static_cast<int32_t>(y), cellWidth_ / 2,
                          cellHeight_, 0, 1.0);
      // The advance happens with or without a glyph, so an unknown character leaves a gap.
      x += halfCell + halfSpacing;
    }
  });
}

void BitmapText::ApplyAlignment() {
  Canvas* canvas = GetCanvas();
  if (!canvas) return;
  // The anchor is the control's own position: the canvas is placed on it,
  // the control itself does not move.
  const double x = BaseObject::GetX(), y = BaseObject::GetY();
  const double w = canvas->GetWidth();
  // The canvas is positioned by its horizontal centre, hence the half widths: with the anchor at
  // 100 and a width of 40, left alignment puts it at 120 and right at 80. The left flag wins if
  // both are set.
  if (flags_ & BITMAP_TEXT_LEFT)
    canvas->SetPosition(x + w / 2, y);
  else if (flags_ & BITMAP_TEXT_RIGHT)
    canvas->SetPosition(x - w / 2, y);
  else
    canvas->SetPosition(x, y);
  canvas->Invalidate();
}

void BitmapText::MoveBy(double dx, double dy) {
  // The control must move first, since ApplyAlignment places the canvas from the control's new
  // position.
  Control::MoveBy(dx, dy);
  ApplyAlignment();
}

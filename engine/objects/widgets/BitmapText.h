// Text drawn with glyph pictures instead of a font: every character (one
// byte, or a two-byte GBK character) maps to an image frame, and the string
// is blitted glyph by glyph into a canvas sized to the text and aligned on
// the control's own position, its anchor (left edge, centre or right edge
// on it). Fixed mode gives a two-byte character one cell and a one-byte
// character half a cell; proportional mode gives each glyph its own width.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include "engine/core/image/ImageInfo.h"
#include "engine/objects/model/Control.h"

class Canvas;

// BitmapText flags.
inline constexpr int32_t BITMAP_TEXT_LEFT = 0x1;
inline constexpr int32_t BITMAP_TEXT_CENTRED_ESTIMATE = 0x2;
inline constexpr int32_t BITMAP_TEXT_RIGHT = 0x4;
inline constexpr int32_t BITMAP_TEXT_SUFFIX = 0x8;  // a number shows its suffix
inline constexpr int32_t BITMAP_TEXT_PROPORTIONAL = 0x10;
// DrawString flag: x is where the text starts.
inline constexpr int32_t BITMAP_DRAW_FROM_X = 0x1;

class BitmapText : public Control {
 public:
  // Moves with the control, then aligns the canvas on the new anchor.
  void MoveBy(double dx, double dy) override;

  // A transparent canvas of one cell as the body.
  virtual void Create(int32_t cellWidth, int32_t cellHeight, int32_t flags);
  // `character` is one byte, or a lead byte of 129 or more and its trail;
  // a character that has a glyph keeps its first one.
  virtual void AddGlyph(std::string_view character, const ImageRef* glyph);
  // Frame j of the image becomes the glyph of the j-th character, up to
  // whichever of the two ends first; a one-byte character in fixed mode
  // takes the frame's left half. Nothing without the image.
  virtual void LoadGlyphStrip(std::string_view characters, const char* imageName);
  // Measures the text, sizes the canvas to it, draws it and aligns.
  virtual void SetText(std::string_view text);
  // Blits the glyphs of `text` into `canvas` from (x, y). Without
  // BITMAP_DRAW_FROM_X, x is taken back by a quarter (with
  // BITMAP_TEXT_CENTRED_ESTIMATE in the flags) or a half of the text's
  // byte length times a cell and its spacing.
  virtual void DrawString(Canvas* canvas, double x, double y, std::string_view text, int32_t drawFlags);
  // The canvas on the anchor: its left edge (BITMAP_TEXT_LEFT), right edge
  // (BITMAP_TEXT_RIGHT) or centre.
  virtual void ApplyAlignment();
  virtual void SetSpacing(int32_t pixels) { spacing_ = pixels; }

  // The width SetText gives the text.
  int32_t MeasureWidth(std::string_view text) const;
  Canvas* GetCanvas();
  int32_t GetTextFlags() const { return flags_; }
  int32_t GetCellWidth() const { return cellWidth_; }
  int32_t GetCellHeight() const { return cellHeight_; }
  bool HasGlyph(uint16_t code) const { return glyphs_.count(code) != 0; }

 protected:
  void SetTextFlags(int32_t flags) { flags_ = flags; }

 private:
  // The characters of a text in order: their glyph codes and byte lengths.
  struct Character {
    uint16_t code;
    int32_t bytes;
  };
  template <class F>
  static void ForEachCharacter(std::string_view text, F&& visit);
  bool Proportional() const { return (flags_ & BITMAP_TEXT_PROPORTIONAL) != 0; }

  std::map<uint16_t, ImageRef> glyphs_;
  int32_t flags_ = 0;
  int32_t cellWidth_ = 0;
  int32_t cellHeight_ = 0;
  int32_t spacing_ = 0;
};

// Text into the engine's 32-bit images. Each character's coverage comes from
// the glyph source and is blended into the target in the current colour, so
// text gets alpha and colour like every other pixel of the engine. On top of
// that: line breaks, wrapping at a right margin, letter and row spacing,
// mixed sizes on one line standing on a common bottom, and inline tags in
// angle brackets that change the style in mid-text.
//
// Layout is by fixed advances: a single-byte character advances half the
// size (rounded up), a two-byte (GBK) character the full size.
//
// Tags come from outside text too (chat, names, server texts), so their
// values are clamped where they could stall or overrun the layout, and every
// line takes at least one character: no width, margin or size makes a layout
// walk for ever.
#pragma once

#include <cstdint>
#include <memory>
#include <semaphore>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/text/TextStyle.h"
#include "platform/gdi/GlyphSource.h"

// Bytes of the character at `pos` as the layout walks text: a byte above
// 0x80 starts a two-byte character when a byte follows it; a lone lead byte
// at the end stands alone.
inline size_t TextCharLength(std::string_view text, size_t pos) {
  return static_cast<uint8_t>(text[pos]) > 0x80 && pos + 1 < text.size() ? 2 : 1;
}

class TextRenderer {
 public:
  static constexpr int32_t kMaxSize = 300;
  // The longest tag content read; a '>' must follow a '<' within this many
  // bytes plus one.
  static constexpr size_t kMaxTagLength = 255;
  // Script tags kept at once; later ones are accepted and dropped.
  static constexpr size_t kMaxScripts = 64;

  TextRenderer();
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // Starts the font engine, zeroes the style (colour 0xff7d327d) and empties
  // the script list. Without a font engine the failure is logged and shown
  // and text lays out with no ink; false then.
  bool Init();
  // The same with a given glyph source (tests use fixed boxes).
  bool Init(std::unique_ptr<plat::GlyphSource> source);
  void Release();

  // The lock the object layer holds around its use of the renderer. It is not
  // re-entrant: a second Lock on the same thread waits for ever.
  void Lock() { lock_.acquire(); }
  void Unlock() { lock_.release(); }

  void SelectFont(int32_t size, int32_t weight, const char* face, bool italic, bool underline);
  // Italic and underline go off, as with any new size.
  void SetFontSize(int32_t size);
  void SetStyle(const TextStyle& style);
  void GetStyle(TextStyle* out) const { *out = style_; }
  const TextStyle& GetStyle() const { return style_; }
  // Stores the colour; returns its top byte.
  uint8_t SetColor(uint32_t colour);

  // Lays out and draws marked-up text into `pixels` (width x height 32-bit
  // pixels, 4-byte aligned, blue, green, red, alpha, rows top first) from
  // (x, y); with no pixels it lays out only. The text ends at
  // its size or its first zero byte. The handle is the caller's and not read.
  void DrawText(uint8_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, std::string_view text,
                int32_t handle = 0);
  // The height the text takes at that width; nothing drawn.
  int32_t MeasureText(int32_t width, std::string_view text);
  // The height of the last layout that ran to the end of its text.
  int32_t GetLayoutHeight() const { return layoutHeight_; }

  // Applies one tag's content; true when it was recognised.
  bool ApplyTag(const char* text, size_t length);
  // Applies one attribute; true when the name is known.
  bool ApplyTagAttribute(std::string_view name, std::string_view value);

  // Texts of the "script" tags met, in order; they are kept and never run.
  const std::vector<std::string>& GetScripts() const { return scripts_; }
  int32_t GetScriptIndex() const { return scriptIndex_; }
  void ClearScripts();

 private:
  // Layout state, in 64 bits so that no margin, spacing or line count can
  // overflow it.
  void StartLayout(int64_t top, bool measuring);
  bool Walk(std::string_view text);
  void NewLine();
  void Stop();
  void DrawGlyph(const char* bytes, size_t count);
  void BlendGlyph(const plat::GlyphCell& cell, int64_t left, int64_t top, int32_t columns);
  void ApplyColour(uint32_t colour);
  void SelectCurrentFont();

  std::unique_ptr<plat::GlyphSource> glyphs_;
  int32_t halfAdvance_ = 0;
  TextStyle style_;
  TextStyle saved_;
  bool fontSelected_ = false;
  uint8_t colourBlue_ = 0;
  uint8_t colourGreen_ = 0;
  uint8_t colourRed_ = 0;

  uint8_t* target_ = nullptr;
  int64_t width_ = 0;
  int64_t height_ = 0;
  int64_t penX_ = 0;
  int64_t lineTop_ = 0;
  int64_t lineHeight_ = 0;
  int64_t baseline_ = 0;
  size_t position_ = 0;
  size_t lineStartPosition_ = 0;
  int64_t lineStartX_ = 0;
  TextStyle lineStartStyle_;
  int pass_ = 0;  // 0 measures the line, 1 draws it
  bool measuring_ = false;
  bool lineHasCharacter_ = false;
  int32_t layoutHeight_ = 0;

  std::vector<std::string> scripts_;
  int32_t scriptIndex_ = -1;

  std::binary_semaphore lock_{1};
};

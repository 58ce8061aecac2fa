#include "engine/core/text/TextRenderer.h"

#include <algorithm>
#include <cstring>

#include "engine/core/kernel/CommaLists.h"
#include "engine/core/kernel/EngineLog.h"
#include "engine/core/kernel/MessageBoxes.h"
#include "engine/core/kernel/PathPieces.h"
#include "engine/core/kernel/TextValues.h"
#include "engine/core/text/GlyphBlend.h"
#include "platform/base/Saturate.h"
#include "platform/base/Types.h"
#include "platform/gdi/FontEngine.h"
#include "platform/text/Gbk.h"

namespace {

// What MeasureText lays out into: tall enough that no text runs out of room.
constexpr int64_t kMeasureHeight = 999999;

// Tag values for spacing stay within a character cell either way.
constexpr int32_t kMaxTagSpacing = TextRenderer::kMaxSize;

int32_t ParseValue(std::string_view value) {
  return ParseInt(std::string(value).c_str());
}

}  // namespace

TextRenderer::TextRenderer() = default;
TextRenderer::~TextRenderer() = default;

bool TextRenderer::Init() {
  std::unique_ptr<plat::GlyphSource> source = plat::FontEngine::Create();
  if (!source) {
    WriteDailyLog("%s", "字体创建错误，m_hBitmap==NULL||m_data==NULL");
    ShowLastErrorBox("字体创建");
  }
  return Init(std::move(source)) && glyphs_ != nullptr;
}

bool TextRenderer::Init(std::unique_ptr<plat::GlyphSource> source) {
  glyphs_ = std::move(source);
  style_ = TextStyle{};
  saved_ = style_;
  fontSelected_ = false;
  halfAdvance_ = 0;
  SetColor(0xff7d327d);
  ClearScripts();
  return true;
}

void TextRenderer::Release() {
  glyphs_.reset();
  fontSelected_ = false;
}

void TextRenderer::SelectFont(int32_t size, int32_t weight, const char* face, bool italic, bool underline) {
  // The face may be a field of this renderer's own styles: copy it first.
  char name[sizeof style_.face];
  plat::CopyGbk(name, sizeof name, face ? std::string_view(face) : std::string_view());
  if (fontSelected_ && size == style_.size && weight == style_.weight && italic == (style_.italic != 0) &&
      underline == (style_.underline != 0) && std::strcmp(name, style_.face) == 0)
    return;
  size = std::min(size, kMaxSize);
  style_.size = size;
  style_.advance = size;
  style_.weight = weight;
  style_.italic = italic;
  style_.underline = underline;
  std::memcpy(style_.face, name, sizeof name);
  SelectCurrentFont();
  fontSelected_ = true;
  halfAdvance_ = (size + 1) / 2;
}

void TextRenderer::SelectCurrentFont() {
  if (!glyphs_) return;
  glyphs_->SelectFont(
      plat::FontSpec{style_.face, style_.size, style_.weight, style_.italic != 0, style_.underline != 0});
}

void TextRenderer::SetFontSize(int32_t size) {
  SelectFont(size, style_.weight, style_.face, false, false);
}

void TextRenderer::SetStyle(const TextStyle& style) {
  // A face field that fills all 32 bytes is read as far as it goes.
  char face[sizeof style.face + 1] = {};
  std::memcpy(face, style.face, sizeof style.face);
  SelectFont(style.size, style.weight, face, style.italic != 0, style.underline != 0);
  std::memcpy(face, style_.face, sizeof style_.face);
  SetColor(style.colour);
  style_ = style;
  std::memcpy(style_.face, face, sizeof style_.face);
  // The advance follows the size, whatever the record said.
  style_.advance = style_.size;
  halfAdvance_ = (style_.size + 1) / 2;
}

uint8_t TextRenderer::SetColor(uint32_t colour) {
  style_.colour = colour;
  colourRed_ = static_cast<uint8_t>(colour);
  colourGreen_ = static_cast<uint8_t>(colour >> 8);
  colourBlue_ = static_cast<uint8_t>(colour >> 16);
  return static_cast<uint8_t>(colour >> 24);
}

void TextRenderer::ClearScripts() {
  scripts_.clear();
  scriptIndex_ = -1;
}

void TextRenderer::DrawText(uint8_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y,
                            std::string_view text, int32_t /*handle*/) {
  text = text.substr(0, text.find('\0'));
  if (style_.size >= kMaxSize) return;
  target_ = pixels;
  width_ = width;
  height_ = height;
  saved_ = style_;
  penX_ = x;
  if (style_.leftMargin > 0 && x < style_.leftMargin) penX_ = style_.leftMargin;
  StartLayout(y, false);
  if (Walk(text)) layoutHeight_ = plat::ClampToInt32(baseline_);
  target_ = nullptr;
}

int32_t TextRenderer::MeasureText(int32_t width, std::string_view text) {
  text = text.substr(0, text.find('\0'));
  if (style_.size >= kMaxSize) return 0;
  target_ = nullptr;
  width_ = width;
  height_ = kMeasureHeight;
  saved_ = style_;
  penX_ = style_.leftMargin > 0 ? style_.leftMargin : 0;
  StartLayout(0, true);
  Walk(text);
  measuring_ = false;
  layoutHeight_ = plat::ClampToInt32(baseline_);
  return layoutHeight_;
}

// The first line starts at the pen, its top at `top`, one pixel high, with the
// current style; the walk starts at the text's first byte.
void TextRenderer::StartLayout(int64_t top, bool measuring) {
  lineStartX_ = penX_;
  lineTop_ = top;
  lineHeight_ = 1;
  baseline_ = lineTop_ + 1;
  position_ = 0;
  lineStartPosition_ = 0;
  lineStartStyle_ = style_;
  pass_ = 0;
  measuring_ = measuring;
  lineHasCharacter_ = false;
}

// Walks the text from the current position. Each line is walked twice when
// drawing: pass 0 applies the tags and finds the line's height, pass 1 draws
// every glyph standing on the line's bottom. False when drawing stopped early.
bool TextRenderer::Walk(std::string_view text) {
  const size_t length = text.size();
  while (position_ < length) {
    const auto byte = static_cast<uint8_t>(text[position_]);
    if (byte == '\n') {
      ++position_;
      NewLine();
      continue;
    }
    if (byte == '<') {
      // A tag: a '>' within the next 256 bytes, with something between.
      const size_t close = text.substr(position_ + 1, kMaxTagLength + 1).find('>');
      if (close != std::string_view::npos && close > 0 && ApplyTag(text.data() + position_ + 1, close)) {
        position_ += close + 2;
        if (penX_ >= width_ - style_.rightMargin) {
          NewLine();
        } else if (!measuring_ && pass_ == 0 && position_ >= length) {
          NewLine();
        }
        continue;
      }
    }
    const size_t count = TextCharLength(text, position_);
    const int64_t advance = count == 2 ? style_.advance : halfAdvance_;
    const int64_t candidate = penX_ + (count == 2 ? 2 * int64_t{style_.pitch} : style_.pitch);
    if (candidate + advance > width_ - style_.rightMargin) {
      if (!style_.wrap) {
        // The line is drawn up to the margin, then drawing stops.
        if (!measuring_ && pass_ == 0) {
          NewLine();
          continue;
        }
        Stop();
        return false;
      }
      // A line that holds nothing yet takes the character however wide it
      // is: a new line would be no wider.
      if (lineHasCharacter_) {
        if (pass_ == 1 && lineTop_ + lineHeight_ + style_.size + style_.rowSpace > height_) {
          Stop();
          return false;
        }
        NewLine();
        continue;
      }
    }
    if (penX_ != lineStartX_) penX_ = candidate;
    DrawGlyph(text.data() + position_, count);
    lineHasCharacter_ = true;
    position_ += count;
    if (!measuring_ && pass_ == 0 && position_ >= length) NewLine();
  }
  return true;
}

void TextRenderer::NewLine() {
  if (measuring_) {
    lineTop_ += lineHeight_ + style_.rowSpace;
    lineHeight_ = 1;
    baseline_ = lineTop_ + lineHeight_;
    penX_ = lineStartX_ = style_.leftMargin;
    lineStartPosition_ = position_;
    lineHasCharacter_ = false;
    return;
  }
  if (pass_ == 0) {
    // Measured: walk the same line again and draw it.
    pass_ = 1;
    position_ = lineStartPosition_;
    penX_ = lineStartX_;
    SetStyle(lineStartStyle_);
    lineHasCharacter_ = false;
    return;
  }
  penX_ = lineStartX_ = style_.leftMargin;
  lineTop_ += lineHeight_ + style_.rowSpace;
  lineHeight_ = style_.size;
  baseline_ = lineTop_ + lineHeight_;
  lineStartPosition_ = position_;
  pass_ = 0;
  lineStartStyle_ = style_;
  lineHasCharacter_ = false;
}

void TextRenderer::Stop() {
  SetStyle(saved_);
}

void TextRenderer::DrawGlyph(const char* bytes, size_t count) {
  const int64_t advance = count == 2 ? style_.advance : halfAdvance_;
  if (style_.size > lineHeight_) {
    lineHeight_ = style_.size;
    baseline_ = lineTop_ + style_.size;
  }
  const bool blank = count == 1 && bytes[0] == ' ' && !style_.underline;
  if (pass_ == 1 && target_ && glyphs_ && !blank) {
    const plat::GlyphCell& cell = glyphs_->GetGlyph(std::string_view(bytes, count));
    BlendGlyph(cell, penX_, baseline_ - style_.size,
               static_cast<int32_t>(std::min<int64_t>(advance, kMaxSize)));
  }
  penX_ += advance;
}

// Blends the first `size` rows and `columns` columns of the cell into the
// target with its top-left corner at (left, top), by the rule of
// BlendCoverageRect: coverage c, scaled by the style's alpha when that is not
// 255 (c * alpha >> 8), over a pixel of alpha 0 gives the colour with alpha
// c; over any other pixel each channel becomes
// (colour * c + pixel * (255 - c)) >> 8 and the alpha max(c, alpha).
void TextRenderer::BlendGlyph(const plat::GlyphCell& cell, int64_t left, int64_t top, int32_t columns) {
  if (!cell.HasInk() || columns <= 0) return;
  const int64_t rowBegin = std::max<int64_t>({0, cell.top, -top});
  const int64_t rowEnd = std::min<int64_t>({style_.size, cell.top + cell.height, height_ - top});
  const int64_t columnBegin = std::max<int64_t>({0, cell.left, -left});
  const int64_t columnEnd = std::min<int64_t>({columns, cell.left + cell.width, width_ - left});
  if (rowBegin >= rowEnd || columnBegin >= columnEnd) return;
  const int alpha = std::clamp(style_.alpha, 0, 255);
  const uint32_t colour = uint32_t{colourBlue_} | uint32_t{colourGreen_} << 8 | uint32_t{colourRed_} << 16;
  GlyphBlendRect rect;
  rect.coverage = cell.coverage.data() + (rowBegin - cell.top) * cell.width + (columnBegin - cell.left);
  rect.coveragePitch = cell.width;
  rect.coverageEnd = cell.coverage.data() + cell.coverage.size();
  rect.dest = reinterpret_cast<uint32_t*>(target_) + (top + rowBegin) * width_ + left + columnBegin;
  rect.destPitch = static_cast<ptrdiff_t>(width_);
  rect.columns = static_cast<int>(columnEnd - columnBegin);
  rect.rows = static_cast<int>(rowEnd - rowBegin);
  rect.rowRoom = static_cast<int>(std::min<int64_t>(width_ - left - columnBegin, INT32_MAX));
  rect.colour = colour;
  rect.fade = alpha == 255 ? 256 : alpha;
  rect.solid = cell.solid;
  BlendCoverageRect(rect);
}

bool TextRenderer::ApplyTag(const char* text, size_t length) {
  // Read into a zeroed buffer of its own: nothing past the tag is ever read.
  char buffer[kMaxTagLength + 1] = {};
  std::memcpy(buffer, text, std::min(length, kMaxTagLength));
  LowerCaseAscii(buffer);
  const std::string_view content(buffer);
  size_t start = content.find_first_not_of(' ');
  if (start == std::string_view::npos) start = content.size();
  const std::string_view kind = content.substr(start, content.find(':', start) - start);
  if (kind == "script") {
    // Kept for whoever reads them; never run.
    if (scripts_.size() < kMaxScripts) scripts_.emplace_back(content);
    scriptIndex_ = 0;
    return true;
  }
  if (kind == "//") return true;

  bool known = false;
  size_t i = 0;
  const size_t n = content.size();
  while (true) {
    while (i < n && (content[i] == ' ' || content[i] == ';')) ++i;
    if (i >= n) break;
    const size_t nameStart = i;
    while (i < n && content[i] != '=' && content[i] != ';') ++i;
    const std::string_view name = content.substr(nameStart, i - nameStart);
    while (i < n && (content[i] == ' ' || content[i] == '=')) ++i;
    const size_t valueStart = i;
    while (i < n && content[i] != ';') ++i;
    if (!ApplyTagAttribute(name, content.substr(valueStart, i - valueStart))) break;
    known = true;
  }
  return known;
}

bool TextRenderer::ApplyTagAttribute(std::string_view name, std::string_view value) {
  const int32_t width = plat::ClampToInt32(std::max<int64_t>(width_, 0));
  auto margin = [&] { return std::clamp(ParseValue(value), 0, width); };
  auto spacing = [&] { return std::clamp(ParseValue(value), -kMaxTagSpacing, kMaxTagSpacing); };
  const bool italic = style_.italic != 0, underline = style_.underline != 0;
  if (name == "color" || name == "c") {
    saved_.colour = style_.colour;
    SetColor(static_cast<uint32_t>(ParseValue(value)));
  } else if (name == "rgb") {
    std::vector<std::string> parts;
    if (SplitCommaList(value, parts) != 3) return false;
    saved_.colour = style_.colour;
    SetColor(plat::RGB(static_cast<uint8_t>(ParseInt(parts[0].c_str())),
                       static_cast<uint8_t>(ParseInt(parts[1].c_str())),
                       static_cast<uint8_t>(ParseInt(parts[2].c_str()))));
  } else if (name == "/color") {
    SetColor(saved_.colour);
  } else if (name == "size") {
    SetFontSize(std::clamp(ParseValue(value), 1, kMaxSize - 1));
  } else if (name == "/size") {
    SetFontSize(saved_.size);
  } else if (name == "fontname") {
    char face[sizeof style_.face];
    plat::CopyGbk(face, sizeof face, GetQuotedText(value));
    SelectFont(style_.size, style_.weight, face, false, false);
  } else if (name == "/fontname") {
    SelectFont(style_.size, style_.weight, saved_.face, false, false);
  } else if (name == "bold") {
    SelectFont(style_.size, value.empty() ? 700 : ParseValue(value), style_.face, false, false);
  } else if (name == "/bold") {
    SelectFont(style_.size, saved_.weight, style_.face, false, false);
  } else if (name == "underline" || name == "/underline") {
    SelectFont(style_.size, style_.weight, style_.face, italic, name == "underline");
  } else if (name == "italic" || name == "/italic") {
    SelectFont(style_.size, style_.weight, style_.face, name == "italic", underline);
  } else if (name == "rowspace") {
    style_.rowSpace = spacing();
  } else if (name == "/rowspace") {
    style_.rowSpace = saved_.rowSpace;
  } else if (name == "pitch") {
    style_.pitch = spacing();
  } else if (name == "/pitch") {
    style_.pitch = saved_.pitch;
  } else if (name == "rightmargin") {
    style_.rightMargin = margin();
  } else if (name == "/rightmargin") {
    style_.rightMargin = saved_.rightMargin;
  } else if (name == "leftmargin") {
    style_.leftMargin = margin();
    if (style_.leftMargin > lineStartX_) {
      // On a line that holds nothing yet the pen moves too, so measuring
      // and drawing start the line at the same x.
      if (!lineHasCharacter_ && penX_ == lineStartX_) penX_ = style_.leftMargin;
      lineStartX_ = style_.leftMargin;
    }
  } else if (name == "/leftmargin") {
    style_.leftMargin = saved_.leftMargin;
  } else if (name == "break") {
    penX_ = width_ - style_.rightMargin;
  } else {
    return false;
  }
  return true;
}

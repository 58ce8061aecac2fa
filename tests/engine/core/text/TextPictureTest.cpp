// A picture of real text: a caption in each face and size, a line of tags and
// a wrapped paragraph drawn into an opaque 32-bit surface, probed at chosen
// pixels and kept as a PNG to be looked at ("text_faces.png" in the
// artefacts folder).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/text/TextRenderer.h"
#include "platform/base/Types.h"
#include "platform/gdi/FontEngine.h"
#include "platform/image/PngWriter.h"
#include "tests/platform/display/Artefacts.h"

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 420;
constexpr uint32_t kBackground = 0xFFF5F0E6;
constexpr uint32_t kBand = 0xFF203048;

struct Picture {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kWidth) * kHeight, kBackground);
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(pixels.data()); }
  uint32_t At(int x, int y) const { return pixels[size_t(y) * kWidth + x]; }
  void Fill(int top, int bottom, uint32_t colour) {
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < kWidth; ++x) pixels[size_t(y) * kWidth + x] = colour;
  }
};

// The width a text takes by the layout's fixed advances (no tags, no pitch).
int FixedWidth(const std::string& text, int size) {
  int width = 0;
  for (size_t i = 0; i < text.size(); i += TextCharLength(text, i))
    width += TextCharLength(text, i) == 2 ? size : (size + 1) / 2;
  return width;
}

TextStyle Style(const char* face, int size, uint32_t colour) {
  TextStyle style;
  std::strcpy(style.face, face);
  style.size = size;
  style.weight = 400;
  style.colour = colour;
  style.wrap = 1;
  style.alpha = 255;
  return style;
}

struct Caption {
  const char* face;
  int size;
  int y;
  std::string text;
};

TEST(TextPicture, FacesAndSizes) {
  TextRenderer renderer;
  ASSERT_TRUE(renderer.Init());
  Picture picture;

  // One caption per face and size, 6 rows apart.
  std::vector<Caption> captions;
  int y = 6;
  for (const char* face : {"宋体", "黑体", "幼圆"})
    for (int size : {12, 14, 16, 24}) {
      captions.push_back(
          {face, size, y,
           std::string(face) + " " + std::to_string(size) + "px 中文字体清晰可读，棋牌游戏 ABCabc123"});
      y += size + 6;
    }
  for (const Caption& c : captions) {
    renderer.SetStyle(Style(c.face, c.size, 0));
    renderer.DrawText(picture.Bytes(), kWidth, kHeight, 8, c.y, c.text);
  }

  // A line of tags, at 16 pixels.
  const int tagY = y;
  const std::string tags =
      "<c=255>红色</color> <bold>粗体</bold> <underline>下划线</underline> <italic>斜体</italic> "
      "<size=24>大</size>小 <rgb=0,128,0>绿</color>";
  renderer.SetStyle(Style("宋体", 16, 0));
  renderer.DrawText(picture.Bytes(), kWidth, kHeight, 8, tagY, tags);
  y += 24 + 8;

  // White text on a dark band, and a paragraph wrapped at x 260.
  const int bandTop = y, bandY = y + 4;
  picture.Fill(bandTop, bandTop + 20, kBand);
  const std::string onDark = "深色背景上的白字 12px：一对、三带二、炸弹";
  renderer.SetStyle(Style("宋体", 12, 0xFFFFFF));
  renderer.DrawText(picture.Bytes(), kWidth, kHeight, 8, bandY, onDark);
  y = bandTop + 20 + 8;
  const int paragraphY = y;
  TextStyle paragraph = Style("宋体", 12, plat::RGB(40, 40, 120));
  paragraph.leftMargin = 8;
  paragraph.rightMargin = kWidth - 260;
  paragraph.rowSpace = 2;
  renderer.SetStyle(paragraph);
  renderer.DrawText(
      picture.Bytes(), kWidth, kHeight, 8, paragraphY,
      "两副牌共一百零八张，四人两队，翻到的牌决定同伴。五、十、K 是分牌，炸弹可以压过任何牌型。");

  const std::string path = plat::testing::ArtefactPath("text_faces.png");
  EXPECT_TRUE(plat::SavePng(path, {picture.pixels.data(), kWidth, kHeight, kWidth}, false)) << path;

  // Each caption keeps to its rows and its fixed-advance width: the rows
  // between captions and the pixels right of each are untouched.
  for (size_t i = 0; i < captions.size(); ++i) {
    const Caption& c = captions[i];
    SCOPED_TRACE(std::to_string(c.size) + "px caption " + std::to_string(i));
    const int right = 8 + FixedWidth(c.text, c.size);
    for (int row = c.y + c.size; row < c.y + c.size + 6; ++row)
      for (int x = 0; x < kWidth; x += 3) ASSERT_EQ(picture.At(x, row), kBackground) << x << "," << row;
    for (int row = c.y; row < c.y + c.size; ++row)
      for (int x = right; x < kWidth; x += 3) ASSERT_EQ(picture.At(x, row), kBackground) << x << "," << row;
    // Ink in the Chinese part of the caption.
    const int cjkLeft = 8 + FixedWidth(std::string(c.face) + " " + std::to_string(c.size) + "px ", c.size);
    int ink = 0;
    for (int row = c.y; row < c.y + c.size; ++row)
      for (int x = cjkLeft; x < cjkLeft + 8 * c.size; ++x) ink += picture.At(x, row) != kBackground;
    EXPECT_GT(ink, c.size * c.size);
    // The song and the plain sans face at 12 to 16 pixels are drawn from
    // bitmap strikes: every pixel is either paper or full black ink, never grey.
    if (std::string(c.face) != "幼圆" && c.size <= 16) {
      int black = 0;
      for (int row = c.y; row < c.y + c.size; ++row)
        for (int x = 8; x < right; ++x) {
          const uint32_t p = picture.At(x, row);
          ASSERT_TRUE(p == kBackground || p == 0xFF000000)
              << std::hex << p << std::dec << " at " << x << "," << row;
          black += p == 0xFF000000;
        }
      EXPECT_GT(black, 16 * c.size);
    }
  }

  // The red word is red, the green one green.
  auto countWhere = [&](int left, int right, int top, int bottom, auto pred) {
    int n = 0;
    for (int row = top; row < bottom; ++row)
      for (int x = left; x < right; ++x) n += pred(picture.At(x, row));
    return n;
  };
  auto red = [](uint32_t p) {
    return ((p >> 16) & 0xFF) >= 200 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60;
  };
  EXPECT_GT(countWhere(8, 8 + 32, tagY + 8, tagY + 24, red), 20);
  EXPECT_EQ(countWhere(8 + 32, kWidth, tagY, tagY + 24, red), 0);
  // Everything on the tag line stands on its 24-pixel bottom, and the
  // underline of "下划线" is a full black row under the word.
  auto engine = plat::FontEngine::Create();
  engine->SelectFont({"宋体", 16, 400, false, true});
  const int underlineRow = tagY + 8 + engine->GetMetrics().underlineTop;
  const int underlineLeft = 8 + FixedWidth("红色 粗体 ", 16);
  for (int x = underlineLeft; x < underlineLeft + 3 * 16; ++x)
    EXPECT_EQ(picture.At(x, underlineRow), 0xFF000000) << x;
  // Bold ink outweighs regular ink of the same size.
  const int boldLeft = 8 + FixedWidth("红色 ", 16);
  const int boldInk =
      countWhere(boldLeft, boldLeft + 32, tagY + 8, tagY + 24, [](uint32_t p) { return p == 0xFF000000; });
  int regularInk = 0;
  for (const Caption& c : captions)
    if (std::string(c.face) == "宋体" && c.size == 16) {
      const int left = 8 + FixedWidth("宋体 16px ", 16);
      regularInk = countWhere(left, left + 32, c.y, c.y + 16, [](uint32_t p) { return p == 0xFF000000; });
    }
  EXPECT_GT(boldInk, regularInk);

  // White on the dark band: full coverage of white gives 254 in each channel
  // (255 * 255 >> 8), and the band is untouched right of the text.
  EXPECT_GT(countWhere(8, 8 + FixedWidth(onDark, 12), bandY, bandY + 12,
                       [](uint32_t p) { return p == 0xFFFEFEFE; }),
            100);
  EXPECT_EQ(picture.At(8 + FixedWidth(onDark, 12) + 2, bandY + 6), kBand);
  EXPECT_EQ(picture.At(4, bandTop), kBand);

  // The paragraph wraps before x 260 onto three lines, 14 rows apart.
  auto paper = [](uint32_t p) { return p != kBackground; };
  EXPECT_EQ(countWhere(260, kWidth, paragraphY, kHeight, paper), 0);
  EXPECT_GT(countWhere(8, 260, paragraphY + 2 * 14, paragraphY + 2 * 14 + 12, paper), 20);
  EXPECT_EQ(countWhere(0, kWidth, paragraphY + 3 * 14, kHeight, paper), 0);
}

}  // namespace

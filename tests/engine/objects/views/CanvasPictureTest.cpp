// A picture made on one canvas as widgets make theirs: a title bar and
// buttons drawn as three-slices on canvases of their own and blitted in, a
// caption in each face and size, colour swatches, a half-transparent pane,
// lines and rectangles, a wrapped text ending in an ellipsis. The canvas is
// shown through the object module and the paint module on a headless
// window; the window must show the canvas's own pixels over the background
// as the alpha rule composes them, every pixel of it. Chosen pixels of the
// canvas are probed for what was drawn there. The window is kept as
// "canvas_picture.png" and the canvas alone, with its alpha, as
// "canvas_buffer.png" in the artefacts folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/views/Canvas.h"
#include "platform/display/Display.h"
#include "platform/display/InputScript.h"
#include "platform/display/WindowMessages.h"
#include "platform/image/PngWriter.h"
#include "tests/engine/objects/PaintedObjectKernel.h"
#include "tests/engine/objects/views/CanvasTestSupport.h"
#include "tests/platform/display/Artefacts.h"

namespace {

using namespace canvastest;

constexpr int kWindowWidth = 800, kWindowHeight = 460;
constexpr int kWidth = 760, kHeight = 420;  // the canvas, centred in the window
constexpr int kLeft = (kWindowWidth - kWidth) / 2, kTop = (kWindowHeight - kHeight) / 2;
constexpr uint32_t kBackgroundRef = 0x503C28;  // COLORREF of the window's background
constexpr uint32_t kPaperRef = 0xE6F0F5;
constexpr uint32_t kInkRef = 0x203040;
constexpr int kTitleHeight = 28;

// The bar the title is drawn from: 48 x 28, caps of 12 columns (each with a
// dark outer column), a vertical gradient.
ImageInfo TitleBar() {
  ImageInfo bar = MakeImage(48, kTitleHeight, [](int x, int y) {
    if (x == 0 || x == 47) return Argb(255, 20, 30, 60);
    const bool cap = x < 12 || x >= 36;
    return Argb(255, cap ? 60 : 40 + uint32_t(y) * 3, cap ? 90 : 80 + uint32_t(y) * 3, 170 + uint32_t(y) * 2);
  });
  bar.originX = 12 - (48 + 1) / 2;  // caps of 12 columns
  return bar;
}

// A button: 32 x 32 with cut corners (alpha 0), caps of 10 columns.
ImageInfo ButtonFace() {
  ImageInfo face = MakeImage(32, 32, [](int x, int y) {
    const int cx = std::min(x, 31 - x), cy = std::min(y, 31 - y);
    if (cx + cy < 3) return Argb(0, 0, 0, 0);
    if (cx == 0 || cy == 0) return Argb(255, 90, 50, 20);
    return Argb(255, 200 - uint32_t(y) * 2, 120 - uint32_t(y), 40);
  });
  face.originX = 10 - (32 + 1) / 2;
  return face;
}

class CanvasPictureTest : public PaintedObjectKernel {
 protected:
  void SetUp() override {
    EngineTestHome::SetUp();
    StartPaintedKernel("canvas", kWindowWidth, kWindowHeight, kBackgroundRef);
  }

  // A canvas of the module's, not shown, to draw a part on.
  Canvas* Part(int w, int h, uint32_t back) { return module_->CreateCanvas(w, h, back, nullptr); }
  static ImageRef RefOf(const Canvas& canvas) {
    ImageRef ref;
    canvas.GetImageRef(&ref);
    return ref;
  }

  ImageShelf shelf_;
};

struct CaptionLine {
  std::string face;
  int size;
  int y;
};

TEST_F(CanvasPictureTest, ACanvasShowsOnTheWindowAsItsPixelsSay) {
  const ImageRef bar = shelf_.Add(TitleBar());
  const ImageRef button = shelf_.Add(ButtonFace());
  Canvas* canvas = module_->CreateCanvas(kWidth, kHeight, kMagenta, nullptr);
  ASSERT_NE(canvas->GetPixels(), nullptr);

  // The title bar on a canvas of its own, blitted onto the transparent top.
  Canvas* title = Part(kWidth, kTitleHeight, kMagenta);
  title->DrawStretchedH(bar);
  title->SetFont(16, 700, "黑体");
  title->SetTextColour(0xFFFFFF, 1.0);
  title->DrawTextCentred(kWidth / 2, kTitleHeight / 2, "画布：字体、填充、线条与三段拉伸");
  const ImageRef titleRef = RefOf(*title);
  canvas->DrawImage(&titleRef, 0, 0, -1, -1, 0, 1.0);

  // The body on paper, with a frame.
  canvas->SetBackColour(kPaperRef);
  canvas->FillRect(0, kTitleHeight, kWidth, kHeight);
  canvas->SetTextColour(kInkRef, 1.0);
  canvas->DrawRect(0, kTitleHeight, kWidth - 1, kHeight - 1, false);

  // A caption in each face and size.
  std::vector<CaptionLine> captions;
  int y = kTitleHeight + 10;
  for (const char* face : {"宋体", "黑体", "幼圆"})
    for (int size : {12, 14, 16, 24}) {
      canvas->SetFont(size, 400, face);
      canvas->SetTextColour(kInkRef, 1.0);
      canvas->DrawText(16, y,
                       std::string(face) + " " + std::to_string(size) + "px 出牌 炸弹 510K 三带二 Aa1");
      captions.push_back({face, size, y});
      y += size + 7;
    }

  // Colour swatches, and a pane of half alpha that lets the window through.
  const uint32_t swatches[] = {0x0000FF, 0x00A000, 0xC00000, 0x00C0FF};
  for (int i = 0; i < 4; ++i) {
    canvas->SetBackColour(swatches[i]);
    canvas->FillRect(480 + 64 * i, 44, 480 + 64 * i + 52, 76);
  }
  canvas->SetBackColour(0xFFFFFF);
  canvas->FillRect(480, 86, 740, 106);
  for (int py = 86; py < 106; ++py)
    for (int px = 480; px < 740; ++px) canvas->SetPixelAlpha(px, py, 0.5);

  // A fan of lines, a rectangle and a dotted one.
  const uint32_t lineColours[] = {0x2020C0, 0x20A020, 0xC02020, 0x008CFF, 0x800080};
  for (int i = 0; i <= 8; ++i) {
    canvas->SetTextColour(lineColours[i % 5], 1.0);
    canvas->DrawLine(490, 240, 490 + 28 * i, 120);
  }
  canvas->SetTextColour(kInkRef, 1.0);
  canvas->DrawLine(480, 250, 739, 250);
  canvas->DrawRect(720, 120, 739, 240, false);
  canvas->DrawDottedRect(700, 126, 714, 234);

  // Two buttons: a three-slice with a fitted caption, and its pressed look
  // (inverted) and a darkened one.
  const char* labels[] = {"开始游戏", "退出", "设置"};
  const int buttonLeft[] = {480, 590, 670}, buttonWidth[] = {100, 70, 70};
  for (int i = 0; i < 3; ++i) {
    Canvas* face = Part(buttonWidth[i], 32, kMagenta);
    face->DrawStretchedH(button);
    face->SetFont(14, 400, "黑体");
    face->SetTextColour(0xFFFFFF, 1.0);
    face->DrawFittedText(labels[i], 0, 0, 0);
    if (i == 1) face->InvertRect(0, 0, buttonWidth[i] - 1, 31);
    if (i == 2) face->Darken();
    const ImageRef ref = RefOf(*face);
    canvas->DrawImage(&ref, buttonLeft[i], 262, -1, -1, 0, 1.0);
  }

  // A wrapped text in a box too small for it: the last line ends in "...".
  Canvas* note = Part(260, 44, 0xF8F8FF);
  note->DrawBorder(0x808080, 1);
  note->SetFont(12, 400, "宋体");
  note->SetTextColour(0x202020, 1.0);
  note->SetSpacing(0, 4);
  note->DrawTextWrapped(
      "两副牌共一百零八张，四人两队，翻到的牌决定同伴。五、十、K 是分牌，炸弹可以压过任何牌型，"
      "打出的分牌归赢得这一轮的一方。",
      4);
  const ImageRef noteRef = RefOf(*note);
  canvas->DrawImage(&noteRef, 480, 310, -1, -1, 0, 1.0);

  // Cut corners let the window show through.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j + i < 4; ++j) {
      canvas->SetPixel(i, j, kMagenta);
      canvas->SetPixel(kWidth - 1 - i, j, kMagenta);
    }

  // ---- What the canvas holds --------------------------------------------------
  const Picture pixels = Snapshot(*canvas);
  plat::SavePng(plat::testing::ArtefactPath("canvas_buffer.png"),
                {pixels.pixels.data(), kWidth, kHeight, kWidth}, true);
  // The title: the bar's caps as they are, the text's white in the middle.
  const ImageInfo& barImage = *bar.image.Get();
  auto barPixel = [&](int x, int y) {
    return reinterpret_cast<const uint32_t*>(barImage.pixels.get())[y * 48 + x];
  };
  for (int row : {0, 13, 27}) {
    EXPECT_EQ(pixels.At(0, row + (row == 0 ? 4 : 0)), barPixel(0, row + (row == 0 ? 4 : 0))) << row;
    EXPECT_EQ(pixels.At(5, row), barPixel(5, row)) << row;
    EXPECT_EQ(pixels.At(kWidth - 6, row), barPixel(42, row)) << row;
  }
  int white = 0;
  for (int row = 4; row < 24; ++row)
    for (int x = kWidth / 2 - 150; x < kWidth / 2 + 150; ++x)
      white += (pixels.At(x, row) & 0xE0E0E0) == 0xE0E0E0;
  EXPECT_GT(white, 300);
  // The corners are cut, the frame is drawn.
  EXPECT_EQ(pixels.At(0, 0) >> 24, 0u);
  EXPECT_EQ(pixels.At(kWidth - 1, 0) >> 24, 0u);
  EXPECT_EQ(pixels.At(0, kHeight - 1), OpaqueOf(kInkRef));
  EXPECT_EQ(pixels.At(kWidth / 2, kHeight - 1), OpaqueOf(kInkRef));
  // Each caption has ink on its rows, and paper just above it.
  for (const CaptionLine& c : captions) {
    SCOPED_TRACE(c.face + " " + std::to_string(c.size));
    int ink = 0;
    for (int row = c.y; row < c.y + c.size; ++row)
      for (int x = 16; x < 16 + 12 * c.size; ++x) ink += pixels.At(x, row) != OpaqueOf(kPaperRef);
    EXPECT_GT(ink, c.size * c.size);
    for (int x = 16; x < 460; ++x) ASSERT_EQ(pixels.At(x, c.y - 2), OpaqueOf(kPaperRef)) << x;
  }
  // Swatches in their colours, the pane at half alpha.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pixels.At(480 + 64 * i + 26, 60), OpaqueOf(swatches[i])) << i;
  EXPECT_EQ(pixels.At(600, 96), 0x7FFFFFFFu);
  EXPECT_EQ(pixels.At(478, 96), OpaqueOf(kPaperRef));
  // The fan's end points, the long line, the rectangle and its dotted twin.
  EXPECT_EQ(pixels.At(490, 200), OpaqueOf(lineColours[0]));
  EXPECT_EQ(pixels.At(490, 121), OpaqueOf(lineColours[0]));
  EXPECT_EQ(pixels.At(600, 250), OpaqueOf(kInkRef));
  EXPECT_EQ(pixels.At(739, 180), OpaqueOf(kInkRef));
  EXPECT_EQ(pixels.At(700, 126), OpaqueOf(kInkRef));
  EXPECT_EQ(pixels.At(701, 126), OpaqueOf(kPaperRef));
  // The first button: white text inside, its cut corner left as it was.
  int caption = 0;
  for (int row = 264; row < 292; ++row)
    for (int x = 482; x < 578; ++x) caption += (pixels.At(x, row) & 0xF0F0F0) == 0xF0F0F0;
  EXPECT_GT(caption, 60);
  EXPECT_EQ(pixels.At(480, 262), OpaqueOf(kPaperRef)) << "cut corner of the button";

  // ---- What the window shows --------------------------------------------------
  canvas->SetPosition(kWindowWidth / 2, kWindowHeight / 2);
  canvas->Show();
  canvas->Invalidate();
  // The whole view, so the window shows the background around the canvas.
  module_->RedrawAll();
  plat::DispatchPending();
  std::vector<uint32_t> shown;
  plat::SIZE size;
  ASSERT_TRUE(plat::ReadWindowPixels(window_, &shown, &size));
  ASSERT_EQ(size, (plat::SIZE{kWindowWidth, kWindowHeight}));
  EXPECT_TRUE(plat::SaveWindowPng(window_, plat::testing::ArtefactPath("canvas_picture.png")));

  // Each canvas pixel over the opaque background: left out where its alpha
  // is 0, else mixed by its alpha, and opaque.
  const uint32_t background = OpaqueOf(kBackgroundRef);
  Picture expected(kWindowWidth, kWindowHeight, background);
  for (int cy = 0; cy < kHeight; ++cy)
    for (int cx = 0; cx < kWidth; ++cx) {
      const uint32_t p = pixels.At(cx, cy), a = p >> 24;
      if (a) expected.At(kLeft + cx, kTop + cy) = 0xFF000000 | Mix(p, background, a);
    }
  Picture window(kWindowWidth, kWindowHeight);
  for (size_t i = 0; i < shown.size(); ++i) window.pixels[i] = shown[i] | 0xFF000000;
  EXPECT_TRUE(SamePicture(window, expected));
  EXPECT_EQ(window.At(kLeft, kTop), background);
  EXPECT_EQ(window.At(kLeft - 1, kTop + 100), background);
  EXPECT_EQ(window.At(kLeft + 600, kTop + 96), 0xFF000000 | Mix(0xFFFFFF, background, 127));
}

}  // namespace

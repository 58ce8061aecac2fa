// The canvas's own pixels: its picture and the fills, borders, lines and
// rectangles drawn into it, each checked against a picture the test draws in
// text or sets from the rule itself, with points and rectangles inside,
// across and far outside the canvas.
#include "engine/objects/views/Canvas.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/engine/objects/views/CanvasTestSupport.h"

namespace {

using namespace canvastest;

// The argument is in COLORREF order, so 0x3020A0 is red A0, green 20, blue 30, and the stored
// pixel is 0xFFA02030. Calls on the canvas take the first form, and expected pictures hold the
// second.
constexpr uint32_t kInk = OpaqueOf(0x3020A0);

// An 8 x 6 transparent canvas whose text colour is kInk's.
struct SmallCanvas {
  Canvas canvas;
  // The back colour is the key, so the canvas starts out as pixels of 0, the paper most drawings
  // here use. No renderer is passed, as lines, borders and rectangles need only the text colour.
  SmallCanvas(int w = 8, int h = 6) {
    canvas.Create(w, h, kMagenta, nullptr);
    canvas.SetTextColour(0x3020A0, 1.0);
  }
  // GetImage is followed without a check, which holds because the constructor has already created
  // the picture.
  bool Changed() const { return (canvas.GetView().GetImage()->flags & IMGF_CHANGED) != 0; }
  // Call this just before the operation under test, otherwise Changed() may report a mark left by
  // the set-up.
  void ClearChanged() { canvas.GetView().ClearChanged(); }
};

TEST(CanvasPicture, CreateDescribesTheBufferAsAnImageOfItsOwn) {
  Canvas canvas;
  // Before Create there is no buffer, and the back colour reads as no colour at all rather than as
  // black.
  EXPECT_EQ(canvas.GetPixels(), nullptr);
  EXPECT_EQ(canvas.GetBackColour(), NO_TINT);
  EXPECT_EQ(canvas.Create(7, 5, 0x000000, nullptr), 1);
  EXPECT_EQ(canvas.GetKind(), OBJKIND_CANVAS);
  EXPECT_EQ(canvas.GetImageView(), &canvas.GetView());
  // The object's size and the buffer's size are read through different getters and must agree
  // after Create.
  EXPECT_EQ(canvas.GetWidth(), 7);
  EXPECT_EQ(canvas.GetHeight(), 5);
  EXPECT_EQ(canvas.GetPixelWidth(), 7);
  EXPECT_EQ(canvas.GetPixelHeight(), 5);

  const ImageInfo* image = canvas.GetView().GetImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->id, 1);
  EXPECT_EQ(image->width, 7);
  EXPECT_EQ(image->height, 5);
  // Four bytes a pixel with no padding between rows, here 140. Snapshot relies on this when it
  // copies the buffer in one piece.
  EXPECT_EQ(image->byteSize, 7u * 5 * 4);
  // The image refers to the very buffer the canvas draws into, so a drawn pixel is in the image at
  // once, with no copying step.
  EXPECT_EQ(image->pixels.get(), canvas.GetPixels());
  // The key stays magenta although the canvas was created with a black back colour; the two are
  // independent.
  EXPECT_EQ(image->colourKey, 0xff00ffu);
  EXPECT_EQ(image->frameCount, 1);
  EXPECT_EQ(image->framesPerRow, 1);
  // The changed mark is masked out because this test does not settle its state after Create; the
  // remaining bits must match exactly.
  EXPECT_EQ(image->flags & ~IMGF_CHANGED, 9u);
  EXPECT_EQ(image->palette, nullptr);
  EXPECT_EQ(image->durations, nullptr);
  EXPECT_EQ(image->originX, 0);
  EXPECT_EQ(image->originY, 0);

  ImageRef ref;
  canvas.GetImageRef(&ref);
  EXPECT_EQ(ref.imageId, 1);
  // Compared by address: the reference must lead to the canvas's own image, not to an equal copy.
  EXPECT_EQ(ref.image.Get(), image);
  EXPECT_EQ(ref.sourceX, 0);
  EXPECT_EQ(ref.sourceY, 0);
  EXPECT_EQ(ref.sourceWidth, 7);
  EXPECT_EQ(ref.sourceHeight, 5);
  EXPECT_EQ(ref.frame, 0);
  EXPECT_EQ(ref.tint, NO_TINT);
  EXPECT_EQ(canvas.GetView().IsValid(), 1);

  // No style setter has been called, so these are the values a canvas has straight after Create.
  TextStyle style;
  canvas.GetTextStyle(&style);
  EXPECT_EQ(style.colour, 0u);
  EXPECT_EQ(style.size, 2);
  EXPECT_EQ(style.weight, 400);
  EXPECT_EQ(style.wrap, 1);
  EXPECT_EQ(style.alpha, 255);
  EXPECT_EQ(style.face[0], 0);
  EXPECT_EQ(style.pitch, 0);
  EXPECT_EQ(style.leftMargin, 0);

  EXPECT_TRUE(SamePicture(Snapshot(canvas), Picture(7, 5, 0xFF000000)));
}

TEST(CanvasPicture, ColourToPixelMakesTheKeyTransparent) {
  const struct {
    // The colour and the key are COLORREFs while the pixel is 0xAARRGGBB, so red and blue change
    // places: 0x123456 has red 56, green 34 and blue 12, giving 0xFF563412.
    uint32_t colour, key, pixel;
  } cases[] = {
      {0x0000FF, 0xff00ff, 0xFFFF0000},  // red: blue, green, red in memory
      {0x123456, 0xff00ff, 0xFF563412},
      {0xff00ff, 0xff00ff, 0x00FF00FF},  // the key keeps its colour, alpha 0
      {0x00FF00, 0x00FF00, 0x0000FF00},  // another key
      {0xff00ff, 0x00FF00, 0xFFFF00FF},  // magenta when it is not the key
  };
  // Create is not called, as the conversion depends on its two arguments and needs no buffer.
  Canvas canvas;
  for (const auto& c : cases)
    EXPECT_EQ(canvas.ColourToPixel(c.colour, c.key), c.pixel) << std::hex << c.colour;
}

// Clear and FillRect part ways only for the key: Clear writes plain 0, whereas FillRect keeps the
// magenta and sets just its alpha to 0. A comparison of whole pixels tells the two apart, though
// both are fully transparent.
TEST(CanvasPicture, ClearAndFillTakeTheBackColour) {
  const struct {
    const char* name;
    uint32_t back;
    uint32_t cleared;  // Clear: 0 for the key, else the opaque colour
    uint32_t filled;   // FillRect converts the key to a transparent pixel of its colour
  } cases[] = {
      {"transparent", 0xff00ff, 0x00000000, 0x00FF00FF},
      {"black", 0x000000, 0xFF000000, 0xFF000000},
      {"colour", 0x40C080, 0xFF80C040, 0xFF80C040},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    canvas.Create(6, 4, c.back, nullptr);
    // Create clears the new buffer to the back colour it is given, so no call to Clear is needed
    // first.
    EXPECT_TRUE(SamePicture(Snapshot(canvas), Picture(6, 4, c.cleared)));
    // An opaque black ground goes down first, so that a transparent fill shows as replaced pixels;
    // were the fill blended, the black would remain.
    canvas.SetBackColour(0x000000);
    canvas.Clear();
    canvas.SetBackColour(c.back);
    canvas.FillRect(1, 1, 4, 3);
    Picture expected(6, 4, 0xFF000000);
    // Right and bottom are exclusive: 1, 1, 4, 3 covers columns 1 to 3 and rows 1 to 2, six
    // pixels.
    expected.Fill(1, 1, 4, 3, c.filled);
    EXPECT_TRUE(SamePicture(Snapshot(canvas), expected));
  }
}

TEST(CanvasPicture, FillRectIsCutToTheCanvas) {
  const struct {
    const char* name;
    // The extreme values matter because right - left does not fit in 32 bits for INT_MIN to
    // INT_MAX; each side has to be cut to the canvas before any size is worked out.
    int32_t left, top, right, bottom;
    std::vector<std::string> art;
  } cases[] = {
      {"inside", 2, 1, 5, 4, {"........", "..###...", "..###...", "..###...", "........", "........"}},
      {"over the top left",
       -3,
       -3,
       2,
       2,
       {"##......", "##......", "........", "........", "........", "........"}},
      {"over the bottom right",
       6,
       4,
       20,
       20,
       {"........", "........", "........", "........", "......##", "......##"}},
      {"everything",
       INT_MIN,
       INT_MIN,
       INT_MAX,
       INT_MAX,
       {"########", "########", "########", "########", "########", "########"}},
      {"no width", 3, 0, 3, 6, {"........", "........", "........", "........", "........", "........"}},
      {"turned round", 5, 4, 2, 1, {"........", "........", "........", "........", "........", "........"}},
      {"beyond the right",
       8,
       0,
       40,
       6,
       {"........", "........", "........", "........", "........", "........"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SmallCanvas s;
    // FillRect paints in the back colour, not the text colour, so the ink has to be set here as
    // well.
    s.canvas.SetBackColour(0x3020A0);
    s.ClearChanged();
    s.canvas.FillRect(c.left, c.top, c.right, c.bottom);
    EXPECT_TRUE(SamePicture(Snapshot(s.canvas), FromArt(c.art, kInk, 0)));
    // The mark is expected even for the empty rectangles, where no pixel differs.
    EXPECT_TRUE(s.Changed());
  }
}

TEST(CanvasPicture, SinglePixelsAndTheirQueries) {
  SmallCanvas s;
  s.canvas.SetPixel(2, 3, 0x0000FF);
  s.canvas.SetPixel(7, 5, 0x00FF00);
  s.canvas.SetPixel(0, 0, kMagenta);  // the key: transparent, colour kept
  // The first four points lie one step past each edge. Without a check on x, (8, 0) would land at
  // offset 8, which is pixel (0, 1), so the picture compared below also proves that none of these
  // writes strayed.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {8, 0}, {0, 6}, {INT_MIN, INT_MAX}}) {
    s.canvas.SetPixel(x, y, 0x0000FF);
    s.canvas.SetPixelAlpha(x, y, 1.0);
    EXPECT_EQ(s.canvas.GetPixelColour(x, y), 0u);
    EXPECT_EQ(s.canvas.GetPixelAlpha(x, y), 0u);
  }
  Picture expected(8, 6, 0);
  expected.At(2, 3) = 0xFFFF0000;
  expected.At(7, 5) = 0xFF00FF00;
  expected.At(0, 0) = 0x00FF00FF;
  EXPECT_TRUE(SamePicture(Snapshot(s.canvas), expected));
  // The query answers in COLORREF order again, so the stored 0xFFFF0000 reads back as 0x0000FF.
  EXPECT_EQ(s.canvas.GetPixelColour(2, 3), 0x0000FFu);
  EXPECT_EQ(s.canvas.GetPixelAlpha(2, 3), 255u);
  EXPECT_EQ(s.canvas.GetPixelColour(0, 0), 0xFF00FFu);
  EXPECT_EQ(s.canvas.GetPixelAlpha(0, 0), 0u);

  // The alpha is scaled by 255 and truncated: 0.5 gives 127.5 and so 127, 0.999 gives 254.7 and so
  // 254. Values outside 0 to 1 are clamped and NaN counts as 0, which must be settled before the
  // conversion, since turning NaN or infinity into an integer is undefined.
  const struct {
    double alpha;
    uint32_t byte;
  } alphas[] = {{0.5, 127},
                {1.0, 255},
                {0.0, 0},
                {0.999, 254},
                {2.0, 255},
                {-1.0, 0},
                {std::numeric_limits<double>::quiet_NaN(), 0},
                {std::numeric_limits<double>::infinity(), 255}};
  for (const auto& a : alphas) {
    // Each pass reuses the same pixel, so the colour must also survive an alpha of 0; it is not
    // multiplied by the alpha.
    s.canvas.SetPixelAlpha(2, 3, a.alpha);
    EXPECT_EQ(s.canvas.GetPixelAlpha(2, 3), a.byte) << a.alpha;
    EXPECT_EQ(s.canvas.GetPixelColour(2, 3), 0x0000FFu) << "the colour stays";
  }
}

TEST(CanvasPicture, BordersSolidAndDotted) {
  constexpr int W = 9, H = 7;
  // On 9 x 7 a thickness of 3 leaves just (3, 3) to (5, 3) bare, and anything larger covers the
  // canvas. Zero and negative thicknesses draw nothing, and INT_MAX must not overflow when an
  // inner edge is computed.
  const int thicknesses[] = {1, 2, 3, 0, -3, 100, INT_MAX};
  for (int n : thicknesses) {
    SCOPED_TRACE("thickness " + std::to_string(n));
    SmallCanvas s(W, H);
    s.ClearChanged();
    s.canvas.DrawBorder(0x3020A0, n);
    // A pixel is in the border when it lies fewer than n pixels from an edge.
    Picture expected(W, H, 0);
    expected.ForEach([&](int x, int y, uint32_t& p) {
      if (std::min({x, y, W - 1 - x, H - 1 - y}) < n) p = kInk;
    });
    EXPECT_TRUE(SamePicture(Snapshot(s.canvas), expected));
    EXPECT_TRUE(s.Changed());
  }
  SmallCanvas s(W, H);
  // Dots fall on even coordinates. With an odd width and height the last column, 8, and last row,
  // 6, are even too, so all four corners are dotted.
  s.canvas.DrawDottedBorder(0x3020A0);
  EXPECT_TRUE(SamePicture(Snapshot(s.canvas), FromArt({"#.#.#.#.#",  //
                                                       ".........",  //
                                                       "#.......#",  //
                                                       ".........",  //
                                                       "#.......#",  //
                                                       ".........",  //
                                                       "#.#.#.#.#"},
                                                      kInk, 0)));
}

// The longer span decides the direction of the walk, and equal spans go downwards: "diagonal up"
// starts at its upper end (7, 0) and leaves out (4, 3), where a walk across would do the reverse.
TEST(CanvasPicture, LinesInTheTextColour) {
  const struct {
    const char* name;
    // Cutting a line must not shift it: from (-3, -1) to (9, 5), column 0 is step 3, so y is -1 +
    // 3 * 6 / 12 = 0. From corner to corner of the plane, column 1 is step 2^31 + 1, and that
    // times a span of 2^32 - 1 is already too large for a signed 64-bit product.
    int32_t x1, y1, x2, y2;
    std::vector<std::string> art;
  } cases[] = {
      // Across: one pixel per column from the left end; y = y0 + j * dy / dx
      // truncated; the far end is left out.
      {"shallow", 0, 0, 4, 2, {"##......", "..##....", "........", "........", "........", "........"}},
      {"shallow, from its right end",
       4,
       2,
       0,
       0,
       {"##......", "..##....", "........", "........", "........", "........"}},
      // Down from the upper end; -2 * 1 / 4 truncates to 0, not -1.
      {"steep", 1, 4, 3, 0, {"...#....", "...#....", "..#.....", "..#.....", "........", "........"}},
      {"diagonal", 0, 0, 3, 3, {"#.......", ".#......", "..#.....", "........", "........", "........"}},
      {"diagonal up", 4, 3, 7, 0, {".......#", "......#.", ".....#..", "........", "........", "........"}},
      // Upright lines keep both ends.
      {"vertical", 2, 5, 2, 1, {"........", "..#.....", "..#.....", "..#.....", "..#.....", "..#....."}},
      {"horizontal", 6, 3, 1, 3, {"........", "........", "........", ".######.", "........", "........"}},
      {"one point", 5, 2, 5, 2, {"........", "........", ".....#..", "........", "........", "........"}},
      {"across the edges",
       -3,
       -1,
       9,
       5,
       {"#.......", ".##.....", "...##...", ".....##.", ".......#", "........"}},
      {"outside", -10, -10, -2, -4, {"........", "........", "........", "........", "........", "........"}},
      // End points as far apart as 32 bits go: only the stretch over the
      // canvas is walked, and nothing overflows.
      {"corner to corner of the plane",
       INT_MIN,
       INT_MIN,
       INT_MAX,
       INT_MAX,
       {"#.......", ".#......", "..#.....", "...#....", "....#...", ".....#.."}},
      {"far horizontal",
       INT_MIN,
       4,
       INT_MAX,
       4,
       {"........", "........", "........", "........", "########", "........"}},
      {"far vertical",
       6,
       INT_MAX,
       6,
       INT_MIN,
       {"......#.", "......#.", "......#.", "......#.", "......#.", "......#."}},
      {"far steep",
       5,
       INT_MIN,
       6,
       INT_MAX,
       {".....#..", ".....#..", ".....#..", ".....#..", ".....#..", ".....#.."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SmallCanvas s;
    s.canvas.DrawLine(c.x1, c.y1, c.x2, c.y2);
    EXPECT_TRUE(SamePicture(Snapshot(s.canvas), FromArt(c.art, kInk, 0)));
  }
  // In the key colour a line draws transparent pixels of that colour.
  SmallCanvas s;
  // The ground is made opaque so that the line's alpha of 0 stands out as pixels overwritten, not
  // blended.
  s.canvas.SetBackColour(0x000000);
  s.canvas.Clear();
  s.canvas.SetTextColour(kMagenta, 1.0);
  s.canvas.DrawLine(0, 1, 7, 1);
  EXPECT_TRUE(SamePicture(Snapshot(s.canvas),
                          FromArt({"........", "########", "........", "........", "........", "........"},
                                  0x00FF00FF, 0xFF000000)));
}

// Unlike FillRect, these rectangles include their right and bottom: 2, 1, 5, 4 reaches column 5
// and row 4. They are drawn in the text colour.
TEST(CanvasPicture, RectanglesOrderedAndClamped) {
  enum Kind { kOutline, kFilled, kDotted };
  const struct {
    const char* name;
    Kind kind;
    // Corners are ordered, then clamped to columns 0 to 7 and rows 0 to 5, and only then tested
    // for size: 10 to 12 becomes 7 to 7 and draws nothing. Dots count in twos from the left and
    // the top, so in 1, 1, 6, 4 the right edge has rows 1 and 3, the bottom has columns 1, 3 and
    // 5, and the corner (6, 4) stays empty.
    int32_t left, top, right, bottom;
    std::vector<std::string> art;
  } cases[] = {
      {"outline",
       kOutline,
       2,
       1,
       5,
       4,
       {"........", "..####..", "..#..#..", "..#..#..", "..####..", "........"}},
      {"filled",
       kFilled,
       2,
       1,
       5,
       4,
       {"........", "..####..", "..####..", "..####..", "..####..", "........"}},
      {"corners given the other way",
       kOutline,
       5,
       4,
       2,
       1,
       {"........", "..####..", "..#..#..", "..#..#..", "..####..", "........"}},
      // Ordered, the corners make no width: nothing is drawn.
      {"no width",
       kOutline,
       5,
       5,
       5,
       20,
       {"........", "........", "........", "........", "........", "........"}},
      {"no height",
       kFilled,
       1,
       3,
       6,
       3,
       {"........", "........", "........", "........", "........", "........"}},
      // The corners are clamped into the canvas before the edges are drawn.
      {"over the top left",
       kOutline,
       -2,
       -2,
       3,
       2,
       {"####....", "#..#....", "####....", "........", "........", "........"}},
      {"beyond the right",
       kFilled,
       10,
       1,
       12,
       4,
       {"........", "........", "........", "........", "........", "........"}},
      {"as large as can be",
       kOutline,
       INT_MIN,
       INT_MIN,
       INT_MAX,
       INT_MAX,
       {"########", "#......#", "#......#", "#......#", "#......#", "########"}},
      {"dotted",
       kDotted,
       1,
       1,
       6,
       4,
       {"........", ".#.#.##.", "........", ".#....#.", ".#.#.#..", "........"}},
      {"dotted, no width",
       kDotted,
       3,
       0,
       3,
       5,
       {"........", "........", "........", "........", "........", "........"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SmallCanvas s;
    s.ClearChanged();
    if (c.kind == kDotted)
      s.canvas.DrawDottedRect(c.left, c.top, c.right, c.bottom);
    else
      s.canvas.DrawRect(c.left, c.top, c.right, c.bottom, c.kind == kFilled);
    EXPECT_TRUE(SamePicture(Snapshot(s.canvas), FromArt(c.art, kInk, 0)));
    // A rectangle that draws nothing still marks the image as changed, as an empty fill does.
    EXPECT_TRUE(s.Changed());
  }
}

}  // namespace

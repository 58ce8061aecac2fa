// Pictures drawn into a canvas (placed, scaled, faded, tinted, frames of a
// stack and of a grid, sliced in three), the whole-picture passes, masks,
// resizing, and sizes no picture can have. Each case is checked against a
// picture the test sets from the pixel rules written out in it.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/image/Blitter.h"
#include "engine/objects/views/Canvas.h"
#include "engine/objects/views/DropShadow.h"
#include "tests/engine/core/EngineTestHome.h"
#include "tests/engine/objects/views/CanvasTestSupport.h"

namespace {

using namespace canvastest;

// A pixel that says where in a source it came from.
uint32_t Code(int x, int y, uint32_t alpha = 255) {
  return Argb(alpha, 40 + 20 * uint32_t(x), 30 + 10 * uint32_t(y), 200 - 7 * uint32_t(x + y));
}

class CanvasImageTest : public ::testing::Test {
 protected:
  ImageShelf shelf_;
};

// ---- DrawImage ----------------------------------------------------------------

TEST_F(CanvasImageTest, DrawImagePlacesScalesFadesAndTints) {
  constexpr int W = 12, H = 10;
  constexpr uint32_t kGrey = 0xFF808080;
  // 4 x 3, every pixel its own, opaque.
  const ImageRef plain = shelf_.Add(MakeImage(4, 3, [](int x, int y) { return Code(x, y); }));
  // Alpha by column: 255, 200, 100, 0.
  const uint32_t columnAlpha[] = {255, 200, 100, 0};
  const ImageRef graded =
      shelf_.Add(MakeImage(4, 3, [&](int x, int y) { return Code(x, y, columnAlpha[x]); }));
  // Three frames stacked, each one colour; and four frames in a grid of two
  // columns, each one colour.
  auto frameColour = [](int f) { return Argb(255, 60 * uint32_t(f), 90, 250 - 50 * uint32_t(f)); };
  ImageRef stacked = shelf_.Add(MakeImage(
      4, 3, [&](int, int y) { return frameColour(y / 3); }, 3));
  stacked.frame = 2;
  ImageRef grid = shelf_.Add(MakeImage(
      4, 3, [&](int x, int y) { return frameColour(x / 4 + 2 * (y / 3)); }, 4, 2));
  grid.frame = 3;
  ImageRef tinted = graded;
  tinted.tint = 0x800000FF;  // red, drawn where alpha is above 128
  const ImageRef strip = shelf_.Add(MakeImage(3, 1, [](int x, int) { return Code(x, 0); }));

  const struct {
    const char* name;
    const ImageRef* ref;
    int32_t x, y, w, h;
    double alpha;
    uint32_t background;  // the canvas's pixels before the draw
    std::function<void(Picture&)> expect;
  } cases[] = {
      // Onto transparent pixels a picture is copied exactly; -1 takes the
      // source size.
      {"at its own size", &plain, 2, 3, -1, -1, 1.0, 0,
       [](Picture& p) {
         for (int y = 0; y < 3; ++y)
           for (int x = 0; x < 4; ++x) p.At(2 + x, 3 + y) = Code(x, y);
       }},
      {"cut at the top left", &plain, -2, -1, 4, 3, 1.0, 0,
       [](Picture& p) {
         for (int y = 1; y < 3; ++y)
           for (int x = 2; x < 4; ++x) p.At(x - 2, y - 1) = Code(x, y);
       }},
      {"cut at the bottom right", &plain, 10, 8, 4, 3, 1.0, 0,
       [](Picture& p) {
         for (int y = 0; y < 2; ++y)
           for (int x = 0; x < 2; ++x) p.At(10 + x, 8 + y) = Code(x, y);
       }},
      // Twice the size: each source pixel becomes a 2 x 2 block.
      {"doubled", &plain, 1, 2, 8, 6, 1.0, 0,
       [](Picture& p) {
         for (int y = 0; y < 6; ++y)
           for (int x = 0; x < 8; ++x) p.At(1 + x, 2 + y) = Code(x / 2, y / 2);
       }},
      // A width of 0 is the canvas's: the strip spans every column, its
      // first pixel at the left and its last at the right.
      {"as wide as the canvas", &strip, 0, 4, 0, 1, 1.0, 0,
       [](Picture& p) {
         for (int x = 0; x < W; ++x) p.At(x, 4) = x < 2 ? Code(0, 0) : x >= W - 2 ? Code(2, 0) : 0xDEADBEEF;
       }},
      {"frame of a stack", &stacked, 3, 3, -1, -1, 1.0, 0,
       [&](Picture& p) { p.Fill(3, 3, 7, 6, frameColour(2)); }},
      {"frame of a grid", &grid, 3, 3, -1, -1, 1.0, 0,
       [&](Picture& p) { p.Fill(3, 3, 7, 6, frameColour(3)); }},
      // Over opaque pixels at half alpha: g = 127, a = A * g >> 8, the
      // colour mixed by a, the alpha the larger of the two.
      {"half alpha over grey", &graded, 4, 4, -1, -1, 0.5, kGrey,
       [&](Picture& p) {
         for (int y = 0; y < 3; ++y)
           for (int x = 0; x < 4; ++x) {
             const uint32_t a = (columnAlpha[x] * 127) >> 8;
             if (columnAlpha[x]) p.At(4 + x, 4 + y) = 0xFF000000 | Mix(Code(x, y), kGrey, a);
           }
       }},
      // A tint shows only where the alpha passes its threshold: the tint
      // colour fills what the source leaves, and the pixel is opaque.
      {"tinted", &tinted, 4, 4, -1, -1, 1.0, kGrey,
       [&](Picture& p) {
         for (int y = 0; y < 3; ++y)
           for (int x = 0; x < 4; ++x)
             if (columnAlpha[x] > 128)
               p.At(4 + x, 4 + y) = 0xFF000000 | Mix(Code(x, y), 0x00FF0000, columnAlpha[x]);
       }},
      {"alpha 0", &plain, 2, 3, -1, -1, 0.0, kGrey, [](Picture&) {}},
      {"far off to the right", &plain, INT_MAX - 2, 0, 4, 3, 1.0, 0, [](Picture&) {}},
      {"far off above", &plain, 0, INT_MIN, 4, 3, 1.0, 0, [](Picture&) {}},
      {"wider than any picture", &plain, -1000000, 0, 2000000, 3, 1.0, 0, [](Picture&) {}},
      {"turned far off", &plain, INT_MIN, INT_MIN, 4, 3, 1.0, 0, [](Picture&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    canvas.Create(W, H, kMagenta, nullptr);
    Picture expected(W, H, c.background);
    std::copy(expected.pixels.begin(), expected.pixels.end(),
              reinterpret_cast<uint32_t*>(canvas.GetPixels()));
    c.expect(expected);
    canvas.DrawImage(c.ref, c.x, c.y, c.w, c.h, std::string(c.name) == "turned far off" ? 30.0 : 0.0,
                     c.alpha);
    Picture actual = Snapshot(canvas);
    // Columns the case leaves to the scaler are not compared.
    for (size_t i = 0; i < expected.pixels.size(); ++i)
      if (expected.pixels[i] == 0xDEADBEEF) {
        EXPECT_NE(actual.pixels[i] >> 24, 0u) << "ink at " << i % W;
        actual.pixels[i] = 0xDEADBEEF;
      }
    EXPECT_TRUE(SamePicture(actual, expected));
  }
}

// A turned draw is the blitter's turned draw about the centre of the box the
// canvas was given, with the box's half diagonal.
TEST_F(CanvasImageTest, DrawImageTurnsAboutTheCentreOfItsBox) {
  const ImageRef plain = shelf_.Add(MakeImage(6, 4, [](int x, int y) { return Code(x, y); }));
  for (double angle : {90.0, 30.0, -45.0, 180.0}) {
    SCOPED_TRACE(angle);
    Canvas canvas;
    canvas.Create(20, 16, kMagenta, nullptr);
    canvas.DrawImage(&plain, 5, 4, 9, 7, angle, 1.0);
    Picture expected(20, 16, 0);
    BlitParams params;
    params.angle = angle;
    params.centreX = 5 + (9 + 1) / 2;
    params.centreY = 4 + (7 + 1) / 2;
    params.targetWidth = 9;
    params.targetHeight = 7;
    params.radius = int32_t(std::sqrt(4.5 * 4.5 + 3.5 * 3.5));
    BlitImage({reinterpret_cast<uint8_t*>(expected.pixels.data()), 20, 16, 4, NO_TINT}, params,
              *plain.image.Get(), 0, 0, 6, 4, 1.0, NO_TINT);
    EXPECT_TRUE(SamePicture(Snapshot(canvas), expected));
    int ink = 0;
    for (uint32_t p : expected.pixels) ink += (p >> 24) != 0;
    EXPECT_GT(ink, 30);
  }
}

// Drawing ends with the colour-key pass over the whole canvas: key-coloured
// pixels become transparent wherever they are, not only where the picture
// went. A reference without an image draws nothing and passes nothing.
TEST_F(CanvasImageTest, DrawImageEndsWithTheColourKeyEverywhere) {
  // A picture without an alpha channel is copied as it is, so its
  // key-coloured pixel arrives exactly in the key colour.
  ImageInfo keyedImage =
      MakeImage(3, 3, [](int x, int y) { return x == 1 && y == 1 ? 0xFFFF00FF : 0xFF204060; });
  keyedImage.flags = 0;
  const ImageRef keyed = shelf_.Add(std::move(keyedImage));
  Canvas canvas;
  canvas.Create(8, 6, 0x000000, nullptr);
  canvas.SetPixel(7, 0, kMagenta);
  canvas.SetPixelAlpha(7, 0, 1.0);  // opaque and key-coloured
  ImageRef empty;
  canvas.DrawImage(&empty, 0, 0, 3, 3, 0, 1.0);
  canvas.DrawImage(nullptr, 0, 0, 3, 3, 0, 1.0);
  EXPECT_EQ(canvas.GetPixelAlpha(7, 0), 255u);
  EXPECT_EQ(canvas.GetPixelColour(0, 0), 0u);

  canvas.DrawImage(&keyed, 2, 2, -1, -1, 0, 1.0);
  Picture expected(8, 6, 0xFF000000);
  expected.Fill(2, 2, 5, 5, 0xFF204060);
  expected.At(3, 3) = 0x00FF00FF;
  expected.At(7, 0) = 0x00FF00FF;
  EXPECT_TRUE(SamePicture(Snapshot(canvas), expected));
}

// ---- Three-slices -------------------------------------------------------------

// Which source row (column) each canvas row (column) shows; -1 for one left
// as it was.
using Rows = std::vector<int>;

Rows Span(int from, int to) {  // from..to inclusive
  Rows r;
  for (int i = from; i <= to; ++i) r.push_back(i);
  return r;
}
Rows Repeat(int value, int count) {
  return Rows(size_t(count), value);
}
Rows Join(std::initializer_list<Rows> parts) {
  Rows r;
  for (const Rows& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

struct SliceCase {
  const char* name;
  int sourceSize;
  int16_t origin;
  int canvasSize;
  Rows rows;
};

const SliceCase kSliceCases[] = {
    // Caps of (size + 1) / 2 + origin rows; a middle of one row stretched.
    {"a one-row middle", 9, -1, 20, Join({Span(0, 3), Repeat(4, 12), Span(5, 8)})},
    // A middle of four rows drawn at twice its height.
    {"a middle doubled", 10, -2, 14, Join({Span(0, 2), {3, 3, 4, 4, 5, 5, 6, 6}, Span(7, 9)})},
    // Shorter than both caps: the upper half from the top of the picture,
    // the lower half from its bottom, meeting with no gap.
    {"shorter than the caps", 20, 0, 15, Join({Span(0, 7), Span(13, 19)})},
    {"exactly both caps", 20, 0, 20, Span(0, 19)},
    {"one row", 9, -1, 1, {0}},
    {"odd and short", 9, -1, 5, Join({Span(0, 2), Span(7, 8)})},
    // Caps of half the picture leave no middle: the rows between the caps
    // stay as they were.
    {"caps of half the picture", 9, 0, 20, Join({Span(0, 4), Repeat(-1, 10), Span(4, 8)})},
    // An origin that puts the caps outside the picture is kept within it: no
    // caps, the whole picture stretched; or caps of the whole picture.
    {"no caps", 9, -100, 9, Span(0, 8)},
    {"caps of the whole picture", 9, 100, 20, Join({Span(0, 8), Repeat(-1, 2), Span(0, 8)})},
};

TEST_F(CanvasImageTest, DrawStretchedVKeepsTheCapsAndStretchesTheMiddle) {
  for (const SliceCase& c : kSliceCases) {
    SCOPED_TRACE(c.name);
    ImageInfo image = MakeImage(1, c.sourceSize, [](int, int y) { return Code(0, y); });
    image.originY = c.origin;
    image.originX = 1000;  // read only across
    const ImageRef ref = shelf_.Add(std::move(image));
    Canvas canvas;
    canvas.Create(3, c.canvasSize, kMagenta, nullptr);
    canvas.DrawStretchedV(ref);
    Picture expected(3, c.canvasSize, 0);
    for (int y = 0; y < c.canvasSize; ++y)
      if (c.rows[y] >= 0) expected.Fill(0, y, 3, y + 1, Code(0, c.rows[y]));
    EXPECT_TRUE(SamePicture(Snapshot(canvas), expected));
  }
}

TEST_F(CanvasImageTest, DrawStretchedHIsTheSameAcross) {
  for (const SliceCase& c : kSliceCases) {
    SCOPED_TRACE(c.name);
    ImageInfo image = MakeImage(c.sourceSize, 1, [](int x, int) { return Code(x, 0); });
    image.originX = c.origin;
    image.originY = 1000;  // read only downwards
    const ImageRef ref = shelf_.Add(std::move(image));
    Canvas canvas;
    canvas.Create(c.canvasSize, 2, kMagenta, nullptr);
    canvas.DrawStretchedH(ref);
    Picture expected(c.canvasSize, 2, 0);
    for (int x = 0; x < c.canvasSize; ++x)
      if (c.rows[x] >= 0) expected.Fill(x, 0, x + 1, 2, Code(c.rows[x], 0));
    EXPECT_TRUE(SamePicture(Snapshot(canvas), expected));
  }
}

TEST_F(CanvasImageTest, DrawVerticalSlicesPutsTopMiddleAndBottom) {
  constexpr uint32_t kTop = 0xFFC03020, kMiddle = 0xFF20C030, kBottom = 0xFF3020C0;
  const ImageRef top = shelf_.Add(MakeImage(2, 3, [](int, int) { return kTop; }));
  const ImageRef middle = shelf_.Add(MakeImage(2, 2, [](int, int) { return kMiddle; }));
  const ImageRef bottom = shelf_.Add(MakeImage(2, 2, [](int, int) { return kBottom; }));
  const uint32_t T = kTop, M = kMiddle, B = kBottom, _ = 0;
  const struct {
    const char* name;
    bool withTop, withMiddle;
    std::vector<uint32_t> rows;
  } cases[] = {
      {"room for the middle", true, true, {T, T, T, M, M, M, M, M, B, B}},
      {"a middle of one row", true, true, {T, T, T, M, B, B}},
      {"no room for the middle", true, true, {T, T, B, B}},
      // On an odd height the top takes the middle row.
      {"odd, no room", true, true, {T, T, T, B, B}},
      {"one row", true, true, {T}},
      {"no middle picture", true, false, {T, T, T, _, _, _, B, B}},
      // Without a top picture the middle starts at the top.
      {"no top picture", false, true, {M, M, M, M, M, B, B}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int h = int(c.rows.size());
    Canvas canvas;
    canvas.Create(4, h, kMagenta, nullptr);
    canvas.DrawVerticalSlices(c.withTop ? &top : nullptr, c.withMiddle ? &middle : nullptr, &bottom);
    Picture expected(4, h);
    for (int y = 0; y < h; ++y) expected.Fill(0, y, 4, y + 1, c.rows[y]);
    EXPECT_TRUE(SamePicture(Snapshot(canvas), expected));
  }
}

// ---- Whole-picture passes -------------------------------------------------------

TEST(CanvasPasses, KeyTintDarkenAndInvert) {
  // Opaque, half transparent, transparent but coloured, opaque key-coloured,
  // opaque green.
  const std::vector<uint32_t> start = {0xFF806040, 0x80C0A0E0, 0x00FFFFFF, 0xFFFF00FF, 0xFF00FF00};
  auto channels = [](uint32_t p, auto f) {
    return (p & 0xFF000000) | f((p >> 16) & 0xFF, 2) << 16 | f((p >> 8) & 0xFF, 1) << 8 | f(p & 0xFF, 0);
  };
  const struct {
    const char* name;
    std::function<void(Canvas&)> run;
    std::function<uint32_t(uint32_t)> expect;  // per pixel
  } cases[] = {
      {"colour key", [](Canvas& c) { c.ApplyColourKey(); },
       [](uint32_t p) { return (p & 0xFFFFFF) == 0xFF00FF ? p & 0xFFFFFF : p; }},
      {"another colour key", [](Canvas& c) { c.SetImageColourKey(0x00FF00); },
       [](uint32_t p) { return (p & 0xFFFFFF) == 0x00FF00 ? p & 0xFFFFFF : p; }},
      // (channel x (255 - a) + colour x a) >> 8 with a = 127, on pixels with
      // alpha; the tint colour is red, 0x0000FF as a COLORREF.
      {"tint", [](Canvas& c) { c.Tint(0x0000FF, 0.5); },
       [&](uint32_t p) {
         if (!(p >> 24)) return p;
         return channels(
             p, [](uint32_t v, int which) { return (v * 128 + (which == 2 ? 255u : 0u) * 127) >> 8; });
       }},
      {"full tint", [](Canvas& c) { c.Tint(0x00FF00, 1.0); },
       [&](uint32_t p) {
         if (!(p >> 24)) return p;
         return channels(p, [](uint32_t, int which) { return which == 1 ? (255u * 255) >> 8 : 0u; });
       }},
      // Even a tint of nothing takes each channel through the rule: v x 255 >> 8.
      {"no tint", [](Canvas& c) { c.Tint(0x00FF00, -2.0); },
       [&](uint32_t p) { return p >> 24 ? channels(p, [](uint32_t v, int) { return (v * 255) >> 8; }) : p; }},
      {"darken", [](Canvas& c) { c.Darken(); },
       [&](uint32_t p) { return p >> 24 ? channels(p, [](uint32_t v, int) { return v >> 1; }) : p; }},
      // Inclusive corners: the first three pixels (the transparent one stays);
      // the key-coloured pixel outside is cleared by the colour-key pass.
      {"invert", [](Canvas& c) { c.InvertRect(0, 0, 2, 0); },
       [&](uint32_t p) {
         return p == start[0] || p == start[1] ? p ^ 0xFFFFFF : p == start[3] ? p & 0xFFFFFF : p;
       }},
      // Inverted, green becomes magenta and is cleared; magenta becomes green.
      {"invert all", [](Canvas& c) { c.InvertRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX); },
       [&](uint32_t p) {
         const uint32_t q = p >> 24 ? p ^ 0xFFFFFF : p;
         return (q & 0xFFFFFF) == 0xFF00FF ? q & 0xFFFFFF : q;
       }},
      {"invert twice",
       [](Canvas& c) {
         c.InvertRect(0, 0, 1, 0);
         c.InvertRect(0, 0, 1, 0);
       },
       [&](uint32_t p) { return p == start[3] ? p & 0xFFFFFF : p; }},
      {"invert nothing", [](Canvas& c) { c.InvertRect(3, 0, 1, 0); },
       [&](uint32_t p) { return p == start[3] ? p & 0xFFFFFF : p; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    canvas.Create(int(start.size()), 1, kMagenta, nullptr);
    std::copy(start.begin(), start.end(), reinterpret_cast<uint32_t*>(canvas.GetPixels()));
    canvas.GetView().ClearChanged();
    c.run(canvas);
    Picture expected(int(start.size()), 1);
    for (size_t i = 0; i < start.size(); ++i) expected.pixels[i] = c.expect(start[i]);
    EXPECT_TRUE(SamePicture(Snapshot(canvas), expected));
    EXPECT_TRUE(canvas.GetView().GetImage()->flags & IMGF_CHANGED);
  }
}

TEST(CanvasPasses, MaskClearsAlphaWhereTheMaskIsTransparent) {
  ImageShelf shelf;
  // True colour: alpha 0 in the first column.
  const ImageRef trueColour =
      shelf.Add(MakeImage(3, 2, [](int x, int) { return x == 0 ? 0x00FFFFFF : 0xFF000000; }));
  // Frame 1 of two: alpha 0 in the last column (frame 0 is all transparent).
  ImageRef secondFrame = shelf.Add(MakeImage(
      3, 2, [](int x, int y) { return y < 2 || x == 2 ? 0x00000000 : 0xFF000000; }, 2));
  secondFrame.frame = 1;
  // Paletted index and alpha pairs: index 5 is the key; alpha 0 at (1, 1).
  ImageInfo paletted;
  paletted.width = 3;
  paletted.height = 2;
  paletted.frameCount = 1;
  paletted.framesPerRow = 1;
  paletted.flags = IMGF_PALETTE | IMGF_ALPHA;
  paletted.colourKey = 5;
  const uint8_t pairs[] = {5, 255, 1, 255, 1, 255, 1, 255, 1, 0, 1, 255};
  paletted.byteSize = sizeof pairs;
  paletted.pixels = CopyImageBuffer(pairs, sizeof pairs);
  const uint8_t rgb[18] = {};
  paletted.palette = CopyImageBuffer(rgb, sizeof rgb);
  paletted.paletteCount = 6;
  const ImageRef palettedRef = shelf.Add(std::move(paletted));
  const ImageRef wrongSize = shelf.Add(MakeImage(2, 2, [](int, int) { return 0u; }));

  const struct {
    const char* name;
    const ImageRef* mask;
    std::vector<std::string> art;  // '#' keeps its alpha
  } cases[] = {
      {"true colour", &trueColour, {".##", ".##"}},
      {"second frame", &secondFrame, {"##.", "##."}},
      {"paletted with alpha", &palettedRef, {".##", "#.#"}},
      {"another size", &wrongSize, {"###", "###"}},
      {"no mask", nullptr, {"###", "###"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    canvas.Create(3, 2, 0x204060, nullptr);
    canvas.ApplyMask(c.mask);
    EXPECT_TRUE(SamePicture(Snapshot(canvas), FromArt(c.art, 0xFF604020, 0x00604020)));
  }
}

// ---- Size -----------------------------------------------------------------------

TEST(CanvasSize, ResizeScalesThePictureAndResetsTheKey) {
  Canvas canvas;
  canvas.Create(2, 2, kMagenta, nullptr);
  const uint32_t quad[] = {0xFF102030, 0xFF405060, 0x80708090, 0xFFA0B0C0};
  std::copy(std::begin(quad), std::end(quad), reinterpret_cast<uint32_t*>(canvas.GetPixels()));
  canvas.SetImageColourKey(0x00FF00);
  EXPECT_EQ(canvas.GetColourKey(), 0x00FF00u);

  canvas.ResizeBuffer(4, 6);
  EXPECT_EQ(canvas.GetColourKey(), 0xff00ffu);
  EXPECT_EQ(canvas.GetPixelWidth(), 4);
  EXPECT_EQ(canvas.GetPixelHeight(), 6);
  // The object keeps its size; only FitText sizes both.
  EXPECT_EQ(canvas.GetWidth(), 2);
  const ImageInfo* image = canvas.GetView().GetImage();
  EXPECT_EQ(image->width, 4);
  EXPECT_EQ(image->height, 6);
  EXPECT_EQ(image->byteSize, 4u * 6 * 4);
  EXPECT_EQ(image->id, 1);
  EXPECT_EQ(image->flags & ~IMGF_CHANGED, 9u);
  EXPECT_TRUE(image->flags & IMGF_CHANGED);
  // Nearest sampling of 2 to 4 columns takes 0, 0, 1, 1; of 2 to 6 rows
  // 0, 0, 0, 1, 1, 1.
  Picture expected(4, 6);
  expected.ForEach([&](int x, int y, uint32_t& p) { p = quad[(y / 3) * 2 + x / 2]; });
  EXPECT_TRUE(SamePicture(Snapshot(canvas), expected));

  // Sizes below 1 change nothing.
  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 3}, {INT_MIN, INT_MIN}}) {
    canvas.ResizeBuffer(w, h);
    EXPECT_TRUE(SamePicture(Snapshot(canvas), expected)) << w << "x" << h;
  }
}

class CanvasSizeLimits : public EngineTestHome {};

// A size no picture can have gives a canvas without pixels and a line in the
// daily log; a size of zero gives the same quietly (a canvas sized later).
// Every operation on such a canvas does nothing, and it can be given pixels.
TEST_F(CanvasSizeLimits, RefusedSizesGiveAnEmptyCanvas) {
  ImageShelf shelf;
  const ImageRef picture = shelf.Add(MakeImage(4, 4, [](int, int) { return 0xFF112233u; }));
  const struct {
    int32_t width, height;
    bool logged;
  } cases[] = {
      {0, 0, false},    {0, 30, false},           {-1, 10, true},
      {10, -5, true},   {INT_MIN, INT_MIN, true}, {70000, 1, true},
      {1, 65536, true}, {10000, 10000, true},     {INT_MAX, INT_MAX, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const std::string before = DailyLog();
    Canvas canvas;
    EXPECT_EQ(canvas.Create(c.width, c.height, 0x000000, nullptr), 0);
    EXPECT_EQ(canvas.GetPixels(), nullptr);
    EXPECT_EQ(canvas.GetPixelWidth(), 0);
    EXPECT_EQ(canvas.GetPixelHeight(), 0);
    EXPECT_EQ(canvas.GetWidth(), 0);
    EXPECT_EQ(canvas.GetView().GetImage()->id, 1);
    const std::string after = DailyLog();
    EXPECT_EQ(after != before, c.logged) << after;
    if (c.logged) {
      EXPECT_NE(after.find("refused"), std::string::npos) << after;
    }

    canvas.Clear();
    canvas.FillRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    canvas.SetPixel(0, 0, 0);
    canvas.SetPixelAlpha(0, 0, 1);
    canvas.DrawBorder(0, 3);
    canvas.DrawDottedBorder(0);
    canvas.DrawLine(0, 0, 10, 10);
    canvas.DrawRect(0, 0, 10, 10, true);
    canvas.DrawDottedRect(0, 0, 10, 10);
    canvas.DrawImage(&picture, 0, 0, 0, 0, 0, 1);
    canvas.DrawVerticalSlices(&picture, &picture, &picture);
    canvas.DrawStretchedV(picture);
    canvas.DrawStretchedH(picture);
    canvas.InvertRect(0, 0, 10, 10);
    canvas.Tint(0, 1);
    canvas.Darken();
    canvas.ApplyMask(&picture);
    canvas.DrawText(0, 0, "abc");
    canvas.DrawTextCentred(0, 0, "abc");
    canvas.DrawTextWrapped("abc", 0);
    canvas.DrawFittedText("abc", 0, 0, 0);
    EXPECT_EQ(canvas.GetPixelColour(0, 0), 0u);
    EXPECT_EQ(canvas.GetPixelAlpha(0, 0), 0u);
    EXPECT_EQ(canvas.GetPixels(), nullptr);

    // Given a size later, it has zeroed pixels.
    canvas.ResizeBuffer(3, 2);
    EXPECT_TRUE(SamePicture(Snapshot(canvas), Picture(3, 2, 0)));
  }
  // A resize to a size no picture can have keeps the picture and is logged.
  Canvas canvas;
  canvas.Create(3, 2, 0x000000, nullptr);
  const std::string before = DailyLog();
  canvas.ResizeBuffer(100000, 2);
  EXPECT_NE(DailyLog(), before);
  EXPECT_TRUE(SamePicture(Snapshot(canvas), Picture(3, 2, 0xFF000000)));
}

// A second Create replaces the picture in the same store slot, so a
// reference taken before finds the new one.
TEST(CanvasSize, CreateAgainReplacesThePicture) {
  Canvas canvas;
  canvas.Create(3, 3, 0x000000, nullptr);
  ImageRef before;
  canvas.GetImageRef(&before);
  canvas.Create(5, 2, 0xFFFFFF, nullptr);
  ASSERT_NE(before.image.Get(), nullptr);
  EXPECT_EQ(before.image.Get()->width, 5);
  EXPECT_EQ(before.image.Get(), canvas.GetView().GetImage());
  EXPECT_TRUE(SamePicture(Snapshot(canvas), Picture(5, 2, 0xFFFFFFFF)));
  EXPECT_EQ(canvas.GetWidth(), 5);
  EXPECT_EQ(canvas.GetHeight(), 2);
}

// ---- Shadow ----------------------------------------------------------------

// The shadow of a canvas's picture comes from its alpha: the grid is the
// picture's alpha one cell right and down (its last column and row left
// out), each cell then the mean of the cells around it, as the test sums
// them window by window.
TEST(CanvasShadow, MakeDropShadowOverACanvasAlpha) {
  constexpr int W = 7, H = 5;
  Canvas canvas;
  canvas.Create(W, H, kMagenta, nullptr);
  canvas.SetBackColour(0x3060C0);
  canvas.FillRect(1, 1, 5, 4);
  canvas.SetPixelAlpha(4, 1, 0.5);
  canvas.SetPixel(6, 0, 0x00FF00);  // in the last column: not copied
  canvas.SetPixel(0, 4, 0x00FF00);  // in the last row: copied

  const std::vector<uint32_t> shadow = MakeDropShadow({canvas.GetPixels() + 3, W, H, 4, W * 4});
  ASSERT_EQ(shadow.size(), size_t(W + 2) * (H + 2));

  std::vector<int> grid(size_t(W + 2) * (H + 2), 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (x + 1 < W && y + 1 < H) grid[size_t(y + 1) * (W + 2) + x + 1] = int(canvas.GetPixelAlpha(x, y));
  for (int y = 0; y < H + 2; ++y)
    for (int x = 0; x < W + 2; ++x) {
      int sum = 0, cells = 0;
      for (int v = y - 1; v <= y + 1; ++v)
        for (int u = x - 1; u <= x + 1; ++u)
          if (u >= 0 && v >= 0 && u < W + 2 && v < H + 2) {
            sum += grid[size_t(v) * (W + 2) + u];
            ++cells;
          }
      const uint32_t pixel = shadow[size_t(y) * (W + 2) + x];
      EXPECT_EQ(pixel >> 24, uint32_t(sum / cells)) << x << "," << y;
      EXPECT_EQ(pixel & 0xFFFFFF, 0u) << "black at " << x << "," << y;
    }
  // Inside the filled block the shadow is dense; one cell outside the grid's
  // shape it is clear.
  EXPECT_GT(shadow[size_t(3) * (W + 2) + 3] >> 24, 200u);
  EXPECT_EQ(shadow[size_t(0) * (W + 2) + 8] >> 24, 0u);
}

}  // namespace

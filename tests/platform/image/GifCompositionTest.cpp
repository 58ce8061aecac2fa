// How animated GIF frames are composed: offsets, transparent pixels, the
// three disposals, and when the result must leave the palette for true colour.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/image/ImageDecoder.h"
#include "tests/support/ImageFixtures.h"

namespace {

using namespace fixtures;

struct GifCase {
  GifCase(std::string n, Bytes f, bool pal, int k, bool a, std::vector<Bytes> fr, std::vector<int> d = {})
      : name(std::move(n)),
        file(std::move(f)),
        paletted(pal),
        key(k),
        alpha(a),
        frames(std::move(fr)),
        delays(std::move(d)) {}
  std::string name;
  Bytes file;
  bool paletted;
  // The transparent index, or -1 for none. The true-colour cases expect -1, because there
  // transparency moves into the alpha bytes.
  int key;
  bool alpha;
  // The layout follows the case: one index byte a pixel when paletted, four bytes a pixel in true
  // colour.
  std::vector<Bytes> frames;  // each composed frame as the decoder lays it out
  std::vector<int> delays;    // empty: all 0
};

// True-colour pixels for expectations.
Bytes Px(std::initializer_list<Rgba> pixels) {
  return ToBgra(pixels);
}
Rgba Op(const Rgb& c) {
  return {c.r, c.g, c.b, 255};
}
// An uncovered true-colour pixel is expected as four zero bytes, its colour included.
const Rgba kClear{0, 0, 0, 0};

// MakeGif takes the screen size, the global table and the background index. A frame lists left,
// top, width, height, indices, delay, transparent index (-1 for none) and disposal: 1 keeps it, 2
// clears its area, 3 puts back what was there before.
std::vector<GifCase> Cases() {
  const std::vector<Rgb> p = Palette(4);
  const std::vector<Rgb> other{{1, 2, 3}, {4, 5, 6}};
  std::vector<GifCase> cases;

  // The first frame's whole area is cleared to index 3, although the background is 1. The second
  // then draws 0 in the middle, giving 3 0 3.
  cases.push_back({"restore to background, transparent index known: the area turns transparent",
                   MakeGif(3, 1, p, 1, {{0, 0, 3, 1, {0, 1, 2}, 0, 3, 2}, {1, 0, 1, 1, {0}, 0, 3, 1}}),
                   true,
                   3,
                   false,
                   {{0, 1, 2}, {3, 0, 3}}});
  // The same steps without a transparent index clear to the background 2, giving 2 0 2.
  cases.push_back({"restore to background, no transparent index: the background colour",
                   MakeGif(3, 1, p, 2, {{0, 0, 3, 1, {0, 1, 2}, 0, -1, 2}, {1, 0, 1, 1, {0}, 0, -1, 1}}),
                   true,
                   -1,
                   false,
                   {{0, 1, 2}, {2, 0, 2}}});
  // The middle frame turns 0 1 2 into 2 2 2 and is then undone, so the last frame draws its 0 over
  // 0 1 2 and not over the twos.
  cases.push_back(
      {"restore to previous",
       MakeGif(
           3, 1, p, 0,
           {{0, 0, 3, 1, {0, 1, 2}, 0, -1, 1}, {0, 0, 2, 1, {2, 2}, 0, -1, 3}, {2, 0, 1, 1, {0}, 0, -1, 1}}),
       true,
       -1,
       false,
       {{0, 1, 2}, {2, 2, 2}, {0, 1, 0}}});
  // Nothing was drawn before the first frame, so what comes back is the screen filled with
  // background 2: 2 0 2, then 2 2 2, then 1 2 2.
  cases.push_back({"restore to previous on the first frame goes back to the empty screen",
                   MakeGif(3, 1, p, 2, {{1, 0, 1, 1, {0}, 0, -1, 3}, {0, 0, 1, 1, {1}, 0, -1, 1}}),
                   true,
                   -1,
                   false,
                   {{2, 0, 2}, {1, 2, 2}}});
  // At (2, 1) on a 3x2 screen just the frame's first pixel is inside, which is the last pixel of
  // the picture. Rows must still advance by the frame's full width.
  cases.push_back(
      {"a frame reaching past the screen is cut at its edge",
       MakeGif(3, 2, p, 0,
               {{0, 0, 3, 2, {0, 0, 0, 0, 0, 0}, 0, -1, 1}, {2, 1, 3, 2, {1, 2, 3, 1, 2, 3}, 0, -1, 1}}),
       true,
       -1,
       false,
       {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}}});
  cases.push_back({"uncovered screen is transparent when a frame names a transparent index",
                   MakeGif(3, 1, p, 1, {{1, 0, 1, 1, {0}, 4, 3, 1}}),
                   true,
                   3,
                   false,
                   {{3, 0, 3}},
                   {4}});
  {
    GifFrame second{0, 0, 2, 1, {1, 0}};
    // Without a control block of its own this frame must not inherit delay 5 or key 3. The key
    // reported for the picture remains 3, since the first frame named it.
    second.control = false;
    cases.push_back({"a control block applies to the next frame only",
                     MakeGif(2, 1, p, 0, {{0, 0, 2, 1, {3, 3}, 5, 3, 1}, second}),
                     true,
                     3,
                     false,
                     {{3, 3}, {1, 0}},
                     {5, 0}});
  }
  {
    GifFrame local{1, 0, 1, 1, {0}};
    // Index 0 now means two different colours in one picture, which a single palette cannot
    // express.
    local.localTable = other;
    cases.push_back({"a frame with a colour table of its own: true colour",
                     MakeGif(2, 1, p, 0, {{0, 0, 2, 1, {0, 1}}, local}),
                     false,
                     -1,
                     false,
                     {Px({Op(p[0]), Op(p[1])}), Px({Op(p[0]), Op(other[0])})}});
  }
  {
    GifFrame same{1, 0, 1, 1, {2}};
    same.localTable = p;
    cases.push_back({"a colour table of its own equal to the global one stays paletted",
                     MakeGif(2, 1, p, 0, {{0, 0, 2, 1, {0, 1}}, same}),
                     true,
                     -1,
                     false,
                     {{0, 1}, {0, 2}}});
  }
  {
    // Transparent index 1 is named but not drawn. The first frame covers one pixel of three, so
    // the last one is still clear at the end and the picture needs alpha.
    GifFrame local{1, 0, 1, 1, {0}, 0, 1};
    local.localTable = other;
    cases.push_back({"true colour keeps uncovered pixels transparent",
                     MakeGif(3, 1, p, 0, {{0, 0, 1, 1, {2}, 0, 3, 1}, local}),
                     false,
                     -1,
                     true,
                     {Px({Op(p[2]), kClear, kClear}), Px({Op(p[2]), Op(other[0]), kClear})}});
  }
  // Index 3 is a colour in the first frame and a hole in the second, so one key cannot describe
  // both. The hole keeps the first frame's colour, so alpha is expected even though these pixels
  // all come out opaque.
  cases.push_back({"a frame drawing the transparent index as a colour: true colour",
                   MakeGif(2, 1, p, 0, {{0, 0, 2, 1, {3, 0}, 0, -1, 1}, {0, 0, 2, 1, {3, 1}, 0, 3, 1}}),
                   false,
                   -1,
                   true,
                   {Px({Op(p[3]), Op(p[0])}), Px({Op(p[3]), Op(p[1])})}});
  {
    // Long rows are drawn many indices at a time: keys next to indices that
    // differ from them in one bit, or in the top bit, must still be told apart.
    const std::vector<uint8_t> under{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    // The key is 0x80. 0x00, 0x81, 0xC0, 0x90 each differ from it in one bit. A row of 19 is no
    // multiple of 8 or 16, so a remainder is drawn too.
    const std::vector<uint8_t> over{0x80, 0x00, 0xFF, 0x7F, 0x81, 0x80, 0x01, 0x80, 0x80, 0x80,
                                    0xC0, 0x80, 0x08, 0x80, 0x80, 0x80, 0x80, 0x90, 0x80};
    Bytes expected;
    for (size_t i = 0; i < under.size(); ++i) expected.push_back(over[i] == 0x80 ? under[i] : over[i]);
    cases.push_back(
        {"a wide frame with a transparent index over another",
         MakeGif(19, 1, Palette(256), 0, {{0, 0, 19, 1, under, 0, -1, 1}, {0, 0, 19, 1, over, 0, 0x80, 1}}),
         true,
         0x80,
         false,
         {under, expected}});
  }
  {
    Bytes file = MakeGif(2, 1, p, 0, {{0, 0, 2, 1, {1, 2}}, {0, 0, 1, 1, {3}}});
    // Unlike a cut inside a frame, both frames are complete here, so the file is expected to
    // decode.
    file.pop_back();  // the trailer byte
    cases.push_back(
        {"data ending after a whole frame without the trailer", file, true, -1, false, {{1, 2}, {3, 2}}});
  }
  return cases;
}

TEST(GifComposition, ComposesFramesAsShown) {
  for (const GifCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    plat::DecodedImage image;
    std::string error;
    ASSERT_TRUE(plat::DecodeImage(c.file, plat::kImageGif, &image, &error)) << error;
    EXPECT_EQ(image.paletted, c.paletted);
    EXPECT_EQ(image.transparentIndex, c.key);
    EXPECT_EQ(image.hasAlpha, c.alpha);
    // This must stop the test on a mismatch, because the loop below uses the decoder's frame
    // number to index the expected frames.
    ASSERT_EQ(image.frameCount, static_cast<int>(c.frames.size()));
    for (int i = 0; i < image.frameCount; ++i) {
      const Bytes frame(image.Frame(i), image.Frame(i) + image.FrameBytes());
      EXPECT_EQ(frame, c.frames[static_cast<size_t>(i)]) << "frame " << i;
    }
    const std::vector<int> delays = c.delays.empty() ? std::vector<int>(c.frames.size(), 0) : c.delays;
    EXPECT_EQ(image.delays, delays);
  }
}

}  // namespace

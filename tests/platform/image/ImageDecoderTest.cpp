// Every format decoded from a file the test makes, to the pixels, palette,
// key and delays the source picture says, with a recorded hash of the decoded
// pixels per case.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/image/ImageDecoder.h"
#include "tests/support/ImageFixtures.h"

namespace {

using namespace fixtures;
using plat::DecodedImage;

// The defaults describe one opaque frame with no palette and no transparency, so a case sets just
// what differs.
struct Expect {
  int width = 0, height = 0, frames = 1;
  bool paletted = false, hasAlpha = false;
  int key = -1;
  // A transparent colour is reported beside the pixels, which keep alpha 255; it is separate from
  // the palette index above and from real alpha.
  bool hasColourKey = false;
  Rgb colourKey;
  std::vector<Rgb> palette;
  std::vector<int> delays;  // empty: every delay 0
  // Frames follow each other. A pixel is four bytes in true colour, one index byte when paletted,
  // or an index and an alpha byte when paletted with alpha.
  Bytes pixels;
  int tolerance = 0;  // largest difference allowed per byte (lossy formats)
};

// The file and the expectation are functions, so they are built when the case runs, under its
// trace, and not while the table is filled.
struct Case {
  std::string name;
  int type;
  std::function<Bytes()> file;
  std::function<Expect()> expect;
  // Cases that decode to the same bytes share a value, such as the 5x3 colour picture stored as
  // TIFF, BMP and TGA. For lossy formats it pins the exact output, which the tolerance alone would
  // not.
  uint64_t hash;  // FNV-1a of the decoded pixels
};

// The flag says whether the decoder must report alpha; it does not touch the pixels, so the caller
// has to supply alpha values that agree with it.
Expect TrueColour(int w, int h, const std::vector<Rgba>& pixels, bool alpha) {
  Expect e;
  e.width = w;
  e.height = h;
  e.hasAlpha = alpha;
  e.pixels = ToBgra(pixels);
  return e;
}

// Cases with alpha beside the index pass no indices and append the pairs themselves.
Expect Paletted(int w, int h, const std::vector<Rgb>& palette, const std::vector<uint8_t>& indices,
                int key = -1) {
  Expect e;
  e.width = w;
  e.height = h;
  e.paletted = true;
  e.palette = palette;
  e.key = key;
  e.pixels = indices;
  return e;
}

uint8_t Scale5(unsigned v) {
  // Adding 15, half of 31 rounded down, rounds to the nearest value: 1 gives 270 / 31 = 8, 16
  // gives 4095 / 31 = 132, and 31 gives 255.
  return static_cast<uint8_t>((v * 255 + 15) / 31);
}

// ---- cases by format ---------------------------------------------------------

void AddPngCases(std::vector<Case>& cases) {
  cases.push_back({"png rgba", plat::kImagePng, [] { return PngRgba(5, 4, Picture(5, 4, true)); },
                   [] { return TrueColour(5, 4, Picture(5, 4, true), true); }, 0x846c88cbe5e17861});
  cases.push_back({"png palette, tRNS names one transparent index", plat::kImagePng,
                   [] {
                     // The tRNS list is shorter than the palette, and entries left out are opaque.
                     // With one zero and no partial value the result can stay one byte a pixel
                     // with key 2.
                     return PngPalette(6, 3, IndexPicture(6, 3, 4), Palette(4), {255, 255, 0});
                   },
                   [] { return Paletted(6, 3, Palette(4), IndexPicture(6, 3, 4), 2); }, 0x29508cd515b660b6});
  cases.push_back({"png 4-bit palette, tRNS with partial alpha", plat::kImagePng,
                   [] {
                     // Index 0 is clear while 1 and 4 are partly so. One key cannot say that, so
                     // the decoder is expected to write an alpha byte after each index.
                     return PngPalette(7, 3, IndexPicture(7, 3, 5), Palette(5), {0, 128, 255, 255, 40}, 4);
                   },
                   [] {
                     Expect e = Paletted(7, 3, Palette(5), {});
                     e.hasAlpha = true;
                     const uint8_t alpha[] = {0, 128, 255, 255, 40};
                     // Index 4, for instance, becomes the bytes 4 and 40.
                     for (uint8_t i : IndexPicture(7, 3, 5)) e.pixels.insert(e.pixels.end(), {i, alpha[i]});
                     return e;
                   },
                   0x934e1548bfda05d4});
  // Nine one-bit pixels need two bytes a row, and the seven spare bits of the second must not turn
  // into pixels.
  cases.push_back({"png 1-bit palette, no tRNS", plat::kImagePng,
                   [] { return PngPalette(9, 2, IndexPicture(9, 2, 2), Palette(2), {}, 1); },
                   [] { return Paletted(9, 2, Palette(2), IndexPicture(9, 2, 2)); }, 0x19a13066a426459a});
  cases.push_back({"png rgb with a tRNS colour", plat::kImagePng,
                   [] {
                     const auto pic = Picture(4, 3, false);
                     PngSpec s{4, 3, PNG_COLOR_TYPE_RGB, 8};
                     for (int y = 0; y < 3; ++y) {
                       Bytes row;
                       for (int x = 0; x < 4; ++x)
                         row.insert(row.end(), {pic[y * 4 + x].r, pic[y * 4 + x].g, pic[y * 4 + x].b});
                       s.rows.push_back(row);
                     }
                     s.hasTransColour = true;
                     // Entry 5 is the pixel at (1, 1) of a picture four wide, so the key colour
                     // does occur in the image.
                     s.transRed = pic[5].r;
                     s.transGreen = pic[5].g;
                     s.transBlue = pic[5].b;
                     return MakePng(s);
                   },
                   [] {
                     // The pixels stay opaque, the keyed one included; the colour is reported
                     // apart from them.
                     Expect e = TrueColour(4, 3, Picture(4, 3, false), false);
                     const Rgba key = Picture(4, 3, false)[5];
                     e.hasColourKey = true;
                     e.colourKey = {key.r, key.g, key.b};
                     return e;
                   },
                   0x3987e2a63f8259a9});
  cases.push_back({"png 2-bit grey", plat::kImagePng,
                   [] {
                     PngSpec s{6, 2, PNG_COLOR_TYPE_GRAY, 2};
                     const auto v = IndexPicture(6, 2, 4);
                     // Six pixels of two bits fill a byte and a half, so rows end in unused bits
                     // here as well.
                     for (int y = 0; y < 2; ++y) s.rows.push_back(PackRow(v.data() + y * 6, 6, 2));
                     return MakePng(s);
                   },
                   [] {
                     std::vector<Rgba> p;
                     for (uint8_t i : IndexPicture(6, 2, 4)) {
                       // Two-bit greys spread over the full range in steps of 85, so 3 becomes
                       // 255.
                       const uint8_t g = static_cast<uint8_t>(i * 85);
                       p.push_back({g, g, g, 255});
                     }
                     return TrueColour(6, 2, p, false);
                   },
                   0xb9a6b7b0e925b617});
  cases.push_back({"png grey with a tRNS grey", plat::kImagePng,
                   [] {
                     PngSpec s{4, 2, PNG_COLOR_TYPE_GRAY, 8};
                     // Grey 30 occurs in both rows. The key is a single grey in the file and is
                     // expected back with all three parts equal.
                     s.rows = {{10, 20, 30, 40}, {50, 30, 70, 80}};
                     s.hasTransColour = true;
                     s.transGray = 30;
                     return MakePng(s);
                   },
                   [] {
                     std::vector<Rgba> p;
                     for (uint8_t g : {10, 20, 30, 40, 50, 30, 70, 80}) p.push_back({g, g, g, 255});
                     Expect e = TrueColour(4, 2, p, false);
                     e.hasColourKey = true;
                     e.colourKey = {30, 30, 30};
                     return e;
                   },
                   0xd17e86520102f0a7});
  cases.push_back(
      {"png grey and alpha", plat::kImagePng,
       [] {
         PngSpec s{3, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8};
         s.rows = {{1, 0, 2, 100, 3, 255}, {4, 7, 5, 8, 6, 9}};
         return MakePng(s);
       },
       [] {
         // The first pixel keeps its grey of 1 although its alpha is 0: the colour under a clear
         // pixel is not wiped here, unlike in the TIFF case with alpha.
         return TrueColour(
             3, 2, {{1, 1, 1, 0}, {2, 2, 2, 100}, {3, 3, 3, 255}, {4, 4, 4, 7}, {5, 5, 5, 8}, {6, 6, 6, 9}},
             true);
       },
       0x8314e5f870c22ecb});
  cases.push_back({"png 16-bit rgb keeps the high bytes", plat::kImagePng,
                   [] {
                     const auto pic = Picture(3, 3, false);
                     PngSpec s{3, 3, PNG_COLOR_TYPE_RGB, 16};
                     for (int y = 0; y < 3; ++y) {
                       Bytes row;
                       for (int x = 0; x < 3; ++x) {
                         const Rgba& c = pic[y * 3 + x];
                         // The low bytes differ by channel to tell cutting from rounding: a red
                         // with low byte 0xFF would go up by one if rounded, and the high byte is
                         // expected unchanged.
                         row.insert(row.end(), {c.r, 0xFF, c.g, 0x80, c.b, 0x01});
                       }
                       s.rows.push_back(row);
                     }
                     return MakePng(s);
                   },
                   [] { return TrueColour(3, 3, Picture(3, 3, false), false); }, 0xec99135680d145b2});
  cases.push_back({"png 16-bit rgb with a tRNS colour keys the exact colour only", plat::kImagePng,
                   [] {
                     PngSpec s{2, 1, PNG_COLOR_TYPE_RGB, 16};
                     // Both pixels share their high bytes; only the first is the key.
                     s.rows = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x12, 0x35, 0x56, 0x78, 0x9A, 0xBC}};
                     s.hasTransColour = true;
                     // The key is compared at 16 bits. Cut to eight, 0x1234 and 0x1235 are both
                     // 0x12, and a colour key would hide both pixels.
                     s.transRed = 0x1234;
                     s.transGreen = 0x5678;
                     s.transBlue = 0x9ABC;
                     return MakePng(s);
                   },
                   [] {
                     // An eight-bit key could not separate the two, so the answer has to be alpha:
                     // 0 for the match and 255 for its neighbour, with equal colours.
                     return TrueColour(2, 1, {{0x12, 0x56, 0x9A, 0}, {0x12, 0x56, 0x9A, 255}}, true);
                   },
                   0x1c499ab8a42fd788});
  cases.push_back(
      {"png interlaced rgba", plat::kImagePng,
       [] {
         const auto pic = Picture(9, 9, true);
         // The interlace pattern repeats every eight pixels, so nine by nine leaves a partial
         // block at the right and at the bottom.
         PngSpec s{9, 9, PNG_COLOR_TYPE_RGB_ALPHA, 8};
         s.interlace = true;
         for (int y = 0; y < 9; ++y) {
           Bytes row;
           for (int x = 0; x < 9; ++x)
             row.insert(row.end(), {pic[y * 9 + x].r, pic[y * 9 + x].g, pic[y * 9 + x].b, pic[y * 9 + x].a});
           s.rows.push_back(row);
         }
         return MakePng(s);
       },
       [] { return TrueColour(9, 9, Picture(9, 9, true), true); }, 0x5d45442050978b8c});
}

void AddGifCases(std::vector<Case>& cases) {
  // Three frames over a 4x3 screen, index 3 transparent; the second frame sits
  // at (1, 1) and lets the first show through where it is transparent.
  cases.push_back({"gif three frames, delays 0, 7 and 12, transparent index", plat::kImageGif,
                   [] {
                     // The first frame draws the transparent index as well. Nothing lies beneath
                     // it, so those pixels stay index 3 in the result.
                     GifFrame f0{0, 0, 4, 3, {0, 1, 2, 3, 1, 2, 3, 0, 2, 0, 1, 2}, 0, 3, 1};
                     // Its two rows are "keep, 0" and "keep, 1". Row 1 turns from 1 2 3 0 into 1 2
                     // 0 0, and row 2 already held a 1 where one is drawn.
                     GifFrame f1{1, 1, 2, 2, {3, 0, 3, 1}, 7, 3, 1};
                     GifFrame f2{0, 0, 1, 1, {1}, 12, 3, 1};
                     return MakeGif(4, 3, Palette(4), 0, {f0, f1, f2});
                   },
                   [] {
                     // Each line holds one whole composed frame, not just the part that frame
                     // changed.
                     Expect e = Paletted(4, 3, Palette(4), {0, 1, 2, 3, 1, 2, 3, 0, 2, 0, 1, 2,   //
                                                            0, 1, 2, 3, 1, 2, 0, 0, 2, 0, 1, 2,   //
                                                            1, 1, 2, 3, 1, 2, 0, 0, 2, 0, 1, 2},  //
                                         3);
                     e.frames = 3;
                     e.delays = {0, 7, 12};
                     return e;
                   },
                   0x394991b9eb534805});
  cases.push_back({"gif one frame keeps its delay", plat::kImageGif,
                   [] {
                     // A single picture is not an animation, yet its delay of 5 has to be
                     // reported.
                     return MakeGif(3, 2, Palette(2), 0, {{0, 0, 3, 2, {0, 1, 1, 0, 0, 1}, 5}});
                   },
                   [] {
                     Expect e = Paletted(3, 2, Palette(2), {0, 1, 1, 0, 0, 1});
                     e.delays = {5};
                     return e;
                   },
                   0x6b30c4d80283c1b8});
  cases.push_back(
      {"gif interlaced frame", plat::kImageGif,
       [] {
         // The rows of an interlaced GIF are stored in the order 0 8, 4, 2 6, 1 3 5 7. Nine rows
         // is the smallest height that gives the first pass two rows.
         GifFrame f{0, 0, 2, 9, {}, 0, -1, 0};
         // Row y holds y and 8 - y, so no two rows are alike and a row put in the wrong place
         // shows. The indices are given in picture order.
         for (int y = 0; y < 9; ++y)
           f.indices.insert(f.indices.end(), {static_cast<uint8_t>(y), static_cast<uint8_t>(8 - y)});
         f.interlace = true;
         f.control = false;
         return MakeGif(2, 9, Palette(16), 0, {f});
       },
       [] {
         Bytes v;
         for (int y = 0; y < 9; ++y)
           v.insert(v.end(), {static_cast<uint8_t>(y), static_cast<uint8_t>(8 - y)});
         return Paletted(2, 9, Palette(16), v);
       },
       0xe997bb372f469ab5});
}

void AddJpegCases(std::vector<Case>& cases) {
  cases.push_back({"jpeg rgb", plat::kImageJpeg, [] { return MakeJpeg(8, 8, Picture(8, 8, false), 3, 100); },
                   [] {
                     Expect e = TrueColour(8, 8, Picture(8, 8, false), false);
                     // Even at quality 100 the change of colour space and the rounding move values
                     // a little, so the bytes cannot be compared exactly.
                     e.tolerance = 6;
                     return e;
                   },
                   0xd725705125ace298});
  cases.push_back({"jpeg grey", plat::kImageJpeg, [] { return MakeJpeg(8, 8, Picture(8, 8, false), 1, 100); },
                   [] {
                     std::vector<Rgba> p;
                     // The red channel alone serves as the grey level of the expected picture.
                     for (const Rgba& c : Picture(8, 8, false)) p.push_back({c.r, c.r, c.r, 255});
                     Expect e = TrueColour(8, 8, p, false);
                     // Grey has no colour conversion to round, so less difference is allowed than
                     // for colour.
                     e.tolerance = 2;
                     return e;
                   },
                   0x77fc86b687132f71});
  // Adobe CMYK is stored inverted: with the K byte at 255 (no black ink) the
  // C, M and Y bytes are the red, green and blue that come out.
  cases.push_back({"jpeg adobe cmyk", plat::kImageJpeg,
                   [] { return MakeJpeg(8, 8, Picture(8, 8, false), 4, 100); },
                   [] {
                     Expect e = TrueColour(8, 8, Picture(8, 8, false), false);
                     e.tolerance = 6;
                     return e;
                   },
                   0x8fa4fa36016ac98e});
}

std::vector<Rgba> TiffAlphaPicture() {
  std::vector<Rgba> p = Picture(4, 3, false);
  const uint8_t alpha[] = {255, 200, 128, 0};
  // The picture is four wide, so each column has one alpha: opaque, 200, 128 and clear.
  for (size_t i = 0; i < p.size(); ++i) p[i].a = alpha[i % 4];
  return p;
}

void AddTiffCases(std::vector<Case>& cases) {
  cases.push_back({"tiff rgb", plat::kImageTiff,
                   [] { return MakeTiffColour(5, 3, Picture(5, 3, false), false, COMPRESSION_NONE); },
                   [] { return TrueColour(5, 3, Picture(5, 3, false), false); }, 0x71fa0ea0e05e4de5});
  cases.push_back({"tiff rgba, lzw", plat::kImageTiff,
                   [] { return MakeTiffColour(4, 3, TiffAlphaPicture(), true, COMPRESSION_LZW); },
                   [] {
                     std::vector<Rgba> p = TiffAlphaPicture();
                     for (Rgba& c : p)
                       if (c.a == 0) c = {0, 0, 0, 0};  // no colour survives alpha 0
                     Expect e = TrueColour(4, 3, p, true);
                     // Partly clear colours may come back one step off, while a pixel with alpha 0
                     // is expected as four zero bytes.
                     e.tolerance = 1;
                     return e;
                   },
                   0x4640e2b47f7f47c3});
  cases.push_back({"tiff 8-bit palette", plat::kImageTiff,
                   [] { return MakeTiffPalette(5, 3, IndexPicture(5, 3, 7), Palette(7), 8); },
                   [] {
                     std::vector<Rgb> palette = Palette(7);
                     // The colour map of an 8-bit TIFF has room for 256 colours, so the seven used
                     // here are followed by black entries, and the decoder is expected to keep
                     // them.
                     palette.resize(256);
                     return Paletted(5, 3, palette, IndexPicture(5, 3, 7));
                   },
                   0x56d3ce4f420b07b1});
  cases.push_back({"tiff 4-bit palette", plat::kImageTiff,
                   [] { return MakeTiffPalette(5, 3, IndexPicture(5, 3, 16), Palette(16), 4); },
                   [] { return Paletted(5, 3, Palette(16), IndexPicture(5, 3, 16)); }, 0xfc219d04c2b6ad26});
}

void AddBmpCases(std::vector<Case>& cases) {
  cases.push_back({"bmp 8-bit, odd width", plat::kImageBmp,
                   [] {
                     // BMP rows are padded to four bytes, so five pixels take eight. The three
                     // extra bytes must be skipped between rows.
                     BmpSpec s{5, 3, 8};
                     s.palette = Palette(4);
                     s.pixelData = BmpIndexRows(5, 3, 8, IndexPicture(5, 3, 4), false);
                     return MakeBmp(s);
                   },
                   [] { return Paletted(5, 3, Palette(4), IndexPicture(5, 3, 4)); }, 0x1b29e89f1b022212});
  cases.push_back({"bmp 4-bit", plat::kImageBmp,
                   [] {
                     // Seven pixels at four bits are three and a half bytes, stored in a row of
                     // four.
                     BmpSpec s{7, 2, 4};
                     s.palette = Palette(16);
                     s.pixelData = BmpIndexRows(7, 2, 4, IndexPicture(7, 2, 16), false);
                     return MakeBmp(s);
                   },
                   [] { return Paletted(7, 2, Palette(16), IndexPicture(7, 2, 16)); }, 0x6cd4f56a97c41912});
  cases.push_back({"bmp 1-bit", plat::kImageBmp,
                   [] {
                     // Eleven bits spill into a second byte, and the row is still padded to four.
                     BmpSpec s{11, 2, 1};
                     s.palette = Palette(2);
                     s.pixelData = BmpIndexRows(11, 2, 1, IndexPicture(11, 2, 2), false);
                     return MakeBmp(s);
                   },
                   [] { return Paletted(11, 2, Palette(2), IndexPicture(11, 2, 2)); }, 0xe33fc0cd3e948132});
  cases.push_back({"bmp 24-bit bottom-up, odd width", plat::kImageBmp,
                   [] {
                     // Fifteen bytes of colour and one of padding: a reader that ignored the
                     // padding would drift by a byte a row.
                     BmpSpec s{5, 3, 24};
                     s.pixelData = BmpRows(5, 3, 24, Picture(5, 3, false), false);
                     return MakeBmp(s);
                   },
                   [] { return TrueColour(5, 3, Picture(5, 3, false), false); }, 0x71fa0ea0e05e4de5});
  cases.push_back({"bmp 24-bit top-down", plat::kImageBmp,
                   [] {
                     // A negative height means the first stored row is the top one. It must agree
                     // with the last argument of the row builder, which takes the height as a
                     // positive number.
                     BmpSpec s{5, -3, 24};
                     s.pixelData = BmpRows(5, 3, 24, Picture(5, 3, false), true);
                     return MakeBmp(s);
                   },
                   [] { return TrueColour(5, 3, Picture(5, 3, false), false); }, 0x71fa0ea0e05e4de5});
  cases.push_back({"bmp 32-bit with alpha", plat::kImageBmp,
                   [] {
                     BmpSpec s{3, 2, 32};
                     s.pixelData = BmpRows(3, 2, 32, Picture(3, 2, true), false);
                     return MakeBmp(s);
                   },
                   [] { return TrueColour(3, 2, Picture(3, 2, true), true); }, 0xfb23a56dc064687d});
  cases.push_back({"bmp 32-bit whose fourth bytes are all zero is opaque", plat::kImageBmp,
                   [] {
                     auto pic = Picture(3, 2, false);
                     // A fourth byte of zero throughout would make the picture invisible if read
                     // as alpha, so the result is expected opaque with no alpha reported. One
                     // non-zero byte, as in the case above, makes it count.
                     for (Rgba& c : pic) c.a = 0;
                     BmpSpec s{3, 2, 32};
                     s.pixelData = BmpRows(3, 2, 32, pic, false);
                     return MakeBmp(s);
                   },
                   [] { return TrueColour(3, 2, Picture(3, 2, false), false); }, 0x5fd5075689ab29b6});
  cases.push_back({"bmp 16-bit 5-5-5", plat::kImageBmp,
                   [] {
                     BmpSpec s{3, 2, 16};
                     s.pixelData = BmpRows(3, 2, 16, Picture(3, 2, false), false);
                     return MakeBmp(s);
                   },
                   [] {
                     auto p = Picture(3, 2, false);
                     // Each channel keeps its top five bits and is widened again, so this expects
                     // the loss of the format and not the source colours.
                     for (Rgba& c : p) c = {Scale5(c.r >> 3), Scale5(c.g >> 3), Scale5(c.b >> 3), 255};
                     return TrueColour(3, 2, p, false);
                   },
                   0xcd0ad272f44007d2});
  cases.push_back({"bmp 16-bit 5-6-5 bit fields", plat::kImageBmp,
                   [] {
                     // Compression 3 says that masks give the place of each channel.
                     BmpSpec s{2, 1, 16, 3};
                     s.masks[0] = 0xF800;
                     // Green has six bits here, so a fixed 5-5-5 reading would give wrong colours.
                     s.masks[1] = 0x07E0;
                     s.masks[2] = 0x001F;
                     // Pure red, then green 63 with blue 1.
                     s.pixelData = {0x00, 0xF8, 0xE1, 0x07};
                     return MakeBmp(s);
                   },
                   [] {
                     // Green 63 is the top of a six-bit channel and must become 255, while blue 1
                     // of 31 becomes 8.
                     return TrueColour(2, 1, {{255, 0, 0, 255}, {0, 255, Scale5(1), 255}}, false);
                   },
                   0x7ee543e895689a0b});
  cases.push_back({"bmp 124-byte header, 32-bit bit fields with alpha", plat::kImageBmp,
                   [] {
                     BmpSpec s{2, 1, 32, 3};
                     // This longer header holds the masks itself, with a fourth one for alpha.
                     s.headerSize = 124;
                     // Red sits in the top byte and alpha in the lowest, the reverse of the usual
                     // order, so a decoder that skipped the masks would swap channels.
                     s.masks[0] = 0xFF000000;
                     s.masks[1] = 0x00FF0000;
                     s.masks[2] = 0x0000FF00;
                     s.masks[3] = 0x000000FF;
                     // Stored little-endian: alpha, blue, green, red.
                     s.pixelData = {0x80, 0x30, 0x20, 0x10, 0xFF, 0x60, 0x50, 0x40};
                     return MakeBmp(s);
                   },
                   [] {
                     return TrueColour(2, 1, {{0x10, 0x20, 0x30, 0x80}, {0x40, 0x50, 0x60, 0xFF}}, true);
                   },
                   0xa4117bcaeb7b1f38});
  cases.push_back({"bmp 12-byte core header, 8-bit", plat::kImageBmp,
                   [] {
                     BmpSpec s{5, 2, 8};
                     s.coreHeader = true;
                     // The 12-byte header has no field for the number of colours, so an 8-bit
                     // picture brings a full palette of 256.
                     s.palette = Palette(256);
                     s.pixelData = BmpIndexRows(5, 2, 8, IndexPicture(5, 2, 9), false);
                     return MakeBmp(s);
                   },
                   [] { return Paletted(5, 2, Palette(256), IndexPicture(5, 2, 9)); }, 0xe007d2266b716d54});
  // 4x3, rows coded bottom-up: a run; a literal of three and a run; a jump of
  // two pixels and a run, then the end of the picture.
  cases.push_back({"bmp rle8 with runs, literals and a jump", plat::kImageBmp,
                   [] {
                     BmpSpec s{4, 3, 8, 1};
                     s.palette = Palette(4);
                     s.pixelData = {4, 1, 0, 0,                    //
                                    0, 3, 2, 3, 1, 0, 1, 2, 0, 0,  //
                                    0, 2, 2, 0, 2, 3, 0, 1};
                     return MakeBmp(s);
                   },
                   [] {
                     // The bottom row is the run 1 1 1 1. The middle row is the literal 2 3 1, a
                     // padding byte, then one 2. The top row skips two pixels, which stay index 0,
                     // and ends in 3 3.
                     return Paletted(4, 3, Palette(4), {0, 0, 3, 3, 2, 3, 1, 2, 1, 1, 1, 1});
                   },
                   0x779983a4a26dd60f});
  cases.push_back({"bmp rle4", plat::kImageBmp,
                   [] {
                     BmpSpec s{5, 2, 4, 2};
                     s.palette = Palette(16);
                     // A run alternates the two halves of its byte: five of 0x12 is 1 2 1 2 1. The
                     // literal of three takes 3, 4 and 5 from two bytes, which is already an even
                     // count, so no padding follows.
                     s.pixelData = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x66, 0, 1};
                     return MakeBmp(s);
                   },
                   [] {
                     // The first row coded is the bottom one, so it comes second here.
                     return Paletted(5, 2, Palette(16), {3, 4, 5, 6, 6, 1, 2, 1, 2, 1});
                   },
                   0x47df7e76516c2e70});
}

Bytes IconDib(int w, int h, int bitCount, const Bytes& colourRows, const Bytes& mask,
              const std::vector<Rgb>& palette) {
  // The header's height covers the colour rows and the mask rows, so it is twice the icon's own
  // height. Both parts must be built for the single height and appended in this order.
  BmpSpec s{w, 2 * h, bitCount};
  s.palette = palette;
  s.pixelData = colourRows;
  s.pixelData.insert(s.pixelData.end(), mask.begin(), mask.end());
  return MakeDib(s);
}

std::vector<uint8_t> MaskPicture(int w, int h) {
  std::vector<uint8_t> m;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) m.push_back((x + y) % 3 == 0);
  return m;
}

void AddIcoCases(std::vector<Case>& cases) {
  cases.push_back({"ico with two images gives the first, AND mask as alpha", plat::kImageIco,
                   [] {
                     IcoImage first{4, 4, 8,
                                    IconDib(4, 4, 8, BmpIndexRows(4, 4, 8, IndexPicture(4, 4, 4), false),
                                            IconMask(4, 4, MaskPicture(4, 4)), Palette(4))};
                     // The second image differs in size and depth, so choosing the larger bit
                     // count instead of the first entry would fail the case.
                     IcoImage second{2, 2, 32,
                                     IconDib(2, 2, 32, BmpRows(2, 2, 32, Picture(2, 2, true), false),
                                             IconMask(2, 2, {0, 0, 0, 0}), {})};
                     return MakeIco({first, second});
                   },
                   [] {
                     // The palette is kept, and the mask goes into an alpha byte after each index,
                     // since this picture has no index reserved for transparency.
                     Expect e = Paletted(4, 4, Palette(4), {});
                     e.hasAlpha = true;
                     const auto idx = IndexPicture(4, 4, 4);
                     const auto mask = MaskPicture(4, 4);
                     for (size_t i = 0; i < idx.size(); ++i)
                       e.pixels.insert(e.pixels.end(), {idx[i], static_cast<uint8_t>(mask[i] ? 0 : 255)});
                     return e;
                   },
                   0xb675f278581a2d9});
  cases.push_back({"ico 32-bit alpha wins over the mask", plat::kImageIco,
                   [] {
                     return MakeIco({{3, 2, 32,
                                      IconDib(3, 2, 32, BmpRows(3, 2, 32, Picture(3, 2, true), false),
                                              IconMask(3, 2, {1, 1, 1, 1, 1, 1}), {})}});
                   },
                   [] { return TrueColour(3, 2, Picture(3, 2, true), true); }, 0xfb23a56dc064687d});
  cases.push_back({"ico 24-bit with a mask", plat::kImageIco,
                   [] {
                     return MakeIco({{3, 3, 24,
                                      IconDib(3, 3, 24, BmpRows(3, 3, 24, Picture(3, 3, false), false),
                                              IconMask(3, 3, MaskPicture(3, 3)), {})}});
                   },
                   [] {
                     auto p = Picture(3, 3, false);
                     const auto mask = MaskPicture(3, 3);
                     for (size_t i = 0; i < p.size(); ++i)
                       if (mask[i]) p[i].a = 0;
                     return TrueColour(3, 3, p, true);
                   },
                   0xa88d8f12ffec4ebf});
  cases.push_back({"ico holding a png", plat::kImageIco,
                   [] {
                     // The entry holds a complete PNG file in place of a bitmap and a mask, so the
                     // result matches the plain PNG case down to the hash.
                     return MakeIco({{5, 4, 32, PngRgba(5, 4, Picture(5, 4, true))}});
                   },
                   [] { return TrueColour(5, 4, Picture(5, 4, true), true); }, 0x846c88cbe5e17861});
}

// Writes pixels in the stored order of a TGA. Bottom-up starts with the last picture row; two
// bytes a pixel means 5-5-5, three means blue, green, red, and four adds alpha.
Bytes TgaColours(const std::vector<Rgba>& p, int bytes, bool topDown, int w, int h) {
  Bytes out;
  for (int i = 0; i < h; ++i) {
    const int y = topDown ? i : h - 1 - i;
    for (int x = 0; x < w; ++x) {
      const Rgba& c = p[static_cast<size_t>(y * w + x)];
      if (bytes == 2) {
        // Pure red gives 31 << 10 = 0x7C00, stored as 00 7C with the low byte first. The top bit
        // stays 0.
        const unsigned v = ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3);
        out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
      } else {
        out.insert(out.end(), {c.b, c.g, c.r});
        if (bytes == 4) out.push_back(c.a);
      }
    }
  }
  return out;
}

Bytes TgaIndices(const std::vector<uint8_t>& v, bool topDown, int w, int h) {
  Bytes out;
  for (int i = 0; i < h; ++i) {
    const int y = topDown ? i : h - 1 - i;
    // Rows change places but the indices inside a row keep their order.
    out.insert(out.end(), v.begin() + y * w, v.begin() + (y + 1) * w);
  }
  return out;
}

Bytes TgaMap(const std::vector<Rgb>& palette) {
  Bytes out;
  // Map entries are stored blue first, like pixels.
  for (const Rgb& c : palette) out.insert(out.end(), {c.b, c.g, c.r});
  return out;
}

// Blocks of one colour, so runs cross the ends of rows.
std::vector<Rgba> BlockPicture(int w, int h) {
  std::vector<Rgba> p;
  // Four pixels share a colour. On a picture six wide the second block is pixels 4 to 7, which
  // crosses the end of the first row. The largest use has 18 pixels, so red stops at 160 and green
  // at 120 and neither wraps.
  for (int i = 0; i < w * h; ++i)
    p.push_back({static_cast<uint8_t>((i / 4) * 40), static_cast<uint8_t>(200 - (i / 4) * 20), 7, 255});
  return p;
}

void AddTgaCases(std::vector<Case>& cases) {
  cases.push_back({"tga type 1, bottom-up", plat::kImageTga,
                   [] {
                     // Image type, width, height and bits a pixel; with no descriptor given, rows
                     // run from the bottom up.
                     TgaSpec s{1, 5, 3, 8};
                     s.colourMap = TgaMap(Palette(4));
                     // The id text lies between the header and the colour map, so a decoder that
                     // did not skip it would read these two bytes as colour.
                     s.id = {'i', 'd'};
                     s.pixelData = TgaIndices(IndexPicture(5, 3, 4), false, 5, 3);
                     return MakeTga(s);
                   },
                   [] { return Paletted(5, 3, Palette(4), IndexPicture(5, 3, 4)); }, 0x1b29e89f1b022212});
  cases.push_back({"tga type 1, map starting at index 2", plat::kImageTga,
                   [] {
                     TgaSpec s{1, 3, 1, 8, 0x20};
                     // The map's first entry belongs to index 2, so pixel value 2 means the first
                     // colour stored.
                     s.mapFirst = 2;
                     s.colourMap = TgaMap(Palette(3));
                     s.pixelData = {2, 3, 4};
                     return MakeTga(s);
                   },
                   [] {
                     // The expected palette is filled with two black entries in front. That way
                     // the pixel values stay as they are in the file and still find their colours.
                     std::vector<Rgb> palette{{0, 0, 0}, {0, 0, 0}};
                     for (const Rgb& c : Palette(3)) palette.push_back(c);
                     return Paletted(3, 1, palette, {2, 3, 4});
                   },
                   0xeaa3721875e21702});
  cases.push_back({"tga type 1, 32-bit map with one clear entry", plat::kImageTga,
                   [] {
                     TgaSpec s{1, 4, 1, 8, 0x20};
                     s.mapEntryBits = 32;
                     // Entries are blue, green, red, alpha. The second has alpha 0 and the others
                     // 255.
                     s.colourMap = {1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 255};
                     s.pixelData = {0, 1, 2, 1};
                     return MakeTga(s);
                   },
                   [] {
                     // One fully clear entry among opaque ones can be told by a key, so index 1 is
                     // expected as the transparent index and no alpha is added.
                     return Paletted(4, 1, {{3, 2, 1}, {6, 5, 4}, {9, 8, 7}}, {0, 1, 2, 1}, 1);
                   },
                   0x4475307f98e050ab});
  cases.push_back({"tga type 2, 24-bit top-down", plat::kImageTga,
                   [] {
                     // The 0x20 in the descriptor puts the first stored row at the top, which must
                     // agree with the flag given to the row builder.
                     TgaSpec s{2, 5, 3, 24, 0x20};
                     s.pixelData = TgaColours(Picture(5, 3, false), 3, true, 5, 3);
                     return MakeTga(s);
                   },
                   [] { return TrueColour(5, 3, Picture(5, 3, false), false); }, 0x71fa0ea0e05e4de5});
  cases.push_back({"tga type 2, 32-bit with alpha", plat::kImageTga,
                   [] {
                     // The 0x08 in the descriptor says that eight bits of each pixel are alpha.
                     TgaSpec s{2, 4, 2, 32, 0x08};
                     s.pixelData = TgaColours(Picture(4, 2, true), 4, false, 4, 2);
                     return MakeTga(s);
                   },
                   [] { return TrueColour(4, 2, Picture(4, 2, true), true); }, 0xbe8edbe43c262c9d});
  cases.push_back({"tga type 2, 16-bit right-to-left", plat::kImageTga,
                   [] {
                     // Right-to-left: each stored row is the picture's row mirrored.
                     auto pic = Picture(3, 2, false);
                     std::vector<Rgba> mirrored;
                     for (int y = 0; y < 2; ++y)
                       for (int x = 2; x >= 0; --x) mirrored.push_back(pic[y * 3 + x]);
                     // 0x30 joins two flags: 0x20 for rows from the top and 0x10 for pixels from
                     // the right.
                     TgaSpec s{2, 3, 2, 16, 0x30};
                     s.pixelData = TgaColours(mirrored, 2, true, 3, 2);
                     return MakeTga(s);
                   },
                   [] {
                     auto p = Picture(3, 2, false);
                     // Same picture and same loss as the 16-bit BMP case, so both record one hash.
                     for (Rgba& c : p) c = {Scale5(c.r >> 3), Scale5(c.g >> 3), Scale5(c.b >> 3), 255};
                     return TrueColour(3, 2, p, false);
                   },
                   0xcd0ad272f44007d2});
  cases.push_back({"tga type 3 grey", plat::kImageTga,
                   [] {
                     TgaSpec s{3, 3, 2, 8, 0x20};
                     // One byte a pixel with no map: grey comes out as true colour with three
                     // equal channels, not as a palette.
                     s.pixelData = {0, 50, 100, 150, 200, 250};
                     return MakeTga(s);
                   },
                   [] {
                     std::vector<Rgba> p;
                     for (uint8_t g : {0, 50, 100, 150, 200, 250}) p.push_back({g, g, g, 255});
                     return TrueColour(3, 2, p, false);
                   },
                   0x9ccb5cc2de093607});
  cases.push_back({"tga type 9, run-length indices", plat::kImageTga,
                   [] {
                     TgaSpec s{9, 6, 2, 8};
                     s.colourMap = TgaMap(Palette(4));
                     // Stored from the bottom row up, the indices read 3 3 3 3 1 0 and then 0 0 0
                     // 1 2 3, so four zeros in sequence straddle the end of a row.
                     s.pixelData = TgaRle(TgaIndices({0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 1, 0}, false, 6, 2), 1);
                     return MakeTga(s);
                   },
                   [] {
                     return Paletted(6, 2, Palette(4), {0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 1, 0});
                   },
                   0xdcefc7f8e4c891cc});
  cases.push_back({"tga type 10, runs across rows", plat::kImageTga,
                   [] {
                     TgaSpec s{10, 6, 3, 24, 0x20};
                     // The decoder must carry a run on into the next row instead of starting
                     // afresh there.
                     s.pixelData = TgaRle(TgaColours(BlockPicture(6, 3), 3, true, 6, 3), 3);
                     return MakeTga(s);
                   },
                   [] { return TrueColour(6, 3, BlockPicture(6, 3), false); }, 0x68f4c5358f7d0f91});
  cases.push_back({"tga type 11, run-length grey", plat::kImageTga,
                   [] {
                     TgaSpec s{11, 5, 1, 8, 0x20};
                     // A run of three and then two single values, so both kinds of packet can
                     // occur in one short row.
                     s.pixelData = TgaRle({9, 9, 9, 4, 5}, 1);
                     return MakeTga(s);
                   },
                   [] {
                     std::vector<Rgba> p;
                     for (uint8_t g : {9, 9, 9, 4, 5}) p.push_back({g, g, g, 255});
                     return TrueColour(5, 1, p, false);
                   },
                   0x9b1597de98ee9718});
}

std::vector<uint8_t> Bytes8Picture(int w, int h) {
  std::vector<uint8_t> v;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) v.push_back(static_cast<uint8_t>(x < 2 ? 0xC7 : x * 50 + y * 70));
  return v;
}

void AddPcxCases(std::vector<Case>& cases) {
  cases.push_back({"pcx 8-bit with its 256-colour palette", plat::kImagePcx,
                   [] {
                     // Width, height, bits, planes and bytes a line. A line has six bytes for five
                     // pixels.
                     PcxSpec s{5, 3, 8, 1, 6};
                     s.endPalette = Palette(256);
                     const auto v = Bytes8Picture(5, 3);
                     for (int y = 0; y < 3; ++y) {
                       Bytes line(v.begin() + y * 5, v.begin() + (y + 1) * 5);
                       // The sixth byte fills the line up and must not appear in the picture.
                       line.push_back(0);
                       s.lines.push_back(line);
                     }
                     return MakePcx(s);
                   },
                   [] { return Paletted(5, 3, Palette(256), Bytes8Picture(5, 3)); }, 0x364e9e855b28e04d});
  cases.push_back({"pcx 24-bit, three planes", plat::kImagePcx,
                   [] {
                     PcxSpec s{3, 2, 8, 3, 4};
                     const auto pic = BlockPicture(3, 2);
                     for (int y = 0; y < 2; ++y) {
                       // A line is three planes of four bytes: red from 0, green from 4 and blue
                       // from 8. The last byte of each is filler, as the picture is three wide.
                       Bytes line(12, 0);
                       for (int x = 0; x < 3; ++x) {
                         line[static_cast<size_t>(x)] = pic[y * 3 + x].r;
                         line[static_cast<size_t>(4 + x)] = pic[y * 3 + x].g;
                         line[static_cast<size_t>(8 + x)] = pic[y * 3 + x].b;
                       }
                       s.lines.push_back(line);
                     }
                     return MakePcx(s);
                   },
                   [] { return TrueColour(3, 2, BlockPicture(3, 2), false); }, 0xf395a7e74afc8bb9});
  cases.push_back({"pcx 1-bit", plat::kImagePcx,
                   [] {
                     // Ten pixels take two bytes a line, with six bits left over.
                     PcxSpec s{10, 2, 1, 1, 2};
                     const auto v = IndexPicture(10, 2, 2);
                     for (int y = 0; y < 2; ++y) s.lines.push_back(PackRow(v.data() + y * 10, 10, 1));
                     return MakePcx(s);
                   },
                   [] {
                     // One bit in one plane is expected as fixed black and white, with a set bit
                     // being white.
                     return Paletted(10, 2, {{0, 0, 0}, {255, 255, 255}}, IndexPicture(10, 2, 2));
                   },
                   0xde3e9e7219fde9b3});
  cases.push_back({"pcx 16 colours in four planes, uncompressed", plat::kImagePcx,
                   [] {
                     PcxSpec s{9, 2, 1, 4, 2};
                     s.headerPalette = Palette(16);
                     // The lines are stored as they are, so bytes with both top bits set are
                     // pixels here and not run counts.
                     s.rle = false;
                     const auto v = IndexPicture(9, 2, 16);
                     for (int y = 0; y < 2; ++y) {
                       Bytes line;
                       for (int plane = 0; plane < 4; ++plane) {
                         std::vector<uint8_t> bits;
                         // Plane 0 holds the lowest bit of each index. Index 5 puts 1, 0, 1, 0
                         // into planes 0 to 3, and the decoder has to gather them in the same
                         // order.
                         for (int x = 0; x < 9; ++x) bits.push_back((v[y * 9 + x] >> plane) & 1);
                         const Bytes packed = PackRow(bits.data(), 9, 1);
                         line.insert(line.end(), packed.begin(), packed.end());
                       }
                       s.lines.push_back(line);
                     }
                     return MakePcx(s);
                   },
                   [] { return Paletted(9, 2, Palette(16), IndexPicture(9, 2, 16)); }, 0xcaa17729cc6e9af4});
}

void AddWbmpCases(std::vector<Case>& cases) {
  cases.push_back({"wbmp", plat::kImageWbmp, [] { return MakeWbmp(10, 3, IndexPicture(10, 3, 2)); },
                   [] {
                     // WBMP has no palette of its own, so black for 0 and white for 1 are supplied
                     // by the decoder.
                     return Paletted(10, 3, {{0, 0, 0}, {255, 255, 255}}, IndexPicture(10, 3, 2));
                   },
                   0x3736f1080832d968});
  cases.push_back({"wbmp wider than 127 (two-byte size)", plat::kImageWbmp,
                   [] { return MakeWbmp(130, 1, IndexPicture(130, 1, 2)); },
                   [] {
                     return Paletted(130, 1, {{0, 0, 0}, {255, 255, 255}}, IndexPicture(130, 1, 2));
                   },
                   0xbdeea8672f51c93a});
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  AddPngCases(cases);
  AddGifCases(cases);
  AddJpegCases(cases);
  AddTiffCases(cases);
  AddBmpCases(cases);
  AddIcoCases(cases);
  AddTgaCases(cases);
  AddPcxCases(cases);
  AddWbmpCases(cases);
  return cases;
}

TEST(ImageDecoder, DecodesEveryFormatToTheSourcePicture) {
  for (const Case& c : AllCases()) {
    SCOPED_TRACE(c.name);
    const Bytes file = c.file();
    const Expect e = c.expect();
    DecodedImage image;
    std::string error;
    // A file that fails to decode ends the whole test, so cases later in the list are not run; the
    // trace names the one that stopped it.
    ASSERT_TRUE(plat::DecodeImage(file, c.type, &image, &error)) << error;
    EXPECT_EQ(image.width, e.width);
    EXPECT_EQ(image.height, e.height);
    EXPECT_EQ(image.frameCount, e.frames);
    EXPECT_EQ(image.paletted, e.paletted);
    EXPECT_EQ(image.hasAlpha, e.hasAlpha);
    EXPECT_EQ(image.transparentIndex, e.key);
    EXPECT_EQ(image.hasTransparentColour, e.hasColourKey);
    // The colour is compared just when a key is expected, since without the flag its value means
    // nothing.
    if (e.hasColourKey) {
      EXPECT_EQ(image.transparentColour, (plat::PaletteEntry{e.colourKey.r, e.colourKey.g, e.colourKey.b}));
    }
    std::vector<Rgb> palette;
    // The palette is converted to the fixtures' colour type, so that whole lists can be compared,
    // length included.
    for (const auto& p : image.palette) palette.push_back({p.red, p.green, p.blue});
    EXPECT_EQ(palette, e.palette);
    std::vector<int> delays =
        e.delays.empty() ? std::vector<int>(static_cast<size_t>(e.frames), 0) : e.delays;
    EXPECT_EQ(image.delays, delays);
    // The loop below reads both buffers with one index, so unequal sizes must stop here.
    ASSERT_EQ(image.pixels.size(), e.pixels.size());
    if (e.tolerance == 0) {
      EXPECT_EQ(image.pixels, e.pixels);
    } else {
      int worst = 0;
      for (size_t i = 0; i < e.pixels.size(); ++i)
        worst = std::max(worst, std::abs(image.pixels[i] - e.pixels[i]));
      EXPECT_LE(worst, e.tolerance);
    }
    const uint64_t hash = Fnv1a(image.pixels);
    // On a mismatch the new value is printed in hex, ready to compare with the one in the table.
    EXPECT_EQ(hash, c.hash) << std::hex << "recorded hash: 0x" << hash;
  }
}

TEST(ImageDecoder, RefusesFormatsItHasNoDecoderFor) {
  // The data is not empty, so the refusal has to come from the type and not from a lack of bytes.
  const Bytes someBytes(64, 0x11);
  struct Refusal {
    int type;
    const char* start;
  };
  // Two are known formats without a decoder, and their errors carry a name. The plain numbers,
  // zero and a negative one included, are expected to be repeated in the text.
  for (const Refusal& r :
       {Refusal{plat::kImageWmf, "wmf: "}, Refusal{plat::kImageMng, "mng: "}, Refusal{11, "image type 11"},
        Refusal{0, "image type 0"}, Refusal{-4, "image type -4"}}) {
    DecodedImage image;
    image.width = 9;  // stale content must go
    std::string error;
    EXPECT_FALSE(plat::DecodeImage(someBytes, r.type, &image, &error));
    EXPECT_EQ(error.rfind(r.start, 0), 0u) << error;
    EXPECT_EQ(image.width, 0);
    EXPECT_TRUE(image.pixels.empty());
  }
}

}  // namespace

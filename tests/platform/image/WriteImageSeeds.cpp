// Writes the seed corpus of the image_decode fuzz target: one small good file
// of each kind, each behind the byte that selects its format there.
//   write-image-seeds FOLDER
#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/image/ImageDecoder.h"
#include "tests/support/ImageFixtures.h"

namespace {

using namespace fixtures;

// The fuzz target's order of type codes.
int Selector(int type) {
  // The position in this array, not the type's own value, becomes the first byte of the seed: PNG
  // gives 3, TIFF gives 5. The order has to stay in step with the fuzz target, or seeds would
  // reach a decoder of another format.
  const int codes[] = {plat::kImageBmp,  plat::kImageGif,  plat::kImageJpeg, plat::kImagePng,
                       plat::kImageIco,  plat::kImageTiff, plat::kImageTga,  plat::kImagePcx,
                       plat::kImageWbmp, plat::kImageWmf,  plat::kImageMng};
  for (int i = 0; i < 11; ++i)
    if (codes[i] == type) return i;
  // A type that is not in the table gets 0, the same byte as BMP.
  return 0;
}

bool Write(const std::string& folder, const std::string& name, int type, const Bytes& file) {
  Bytes seed{static_cast<uint8_t>(Selector(type))};
  seed.insert(seed.end(), file.begin(), file.end());
  const std::string path = folder + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(seed.data(), 1, seed.size(), f) == seed.size();
  // fclose is called first so that the file is closed after a short write too. Its result counts
  // because buffered bytes may fail to reach the disk only at that point.
  return std::fclose(f) == 0 && ok;
}

Bytes IconDib8() {
  // The height is 8 for a 4 by 4 picture because the DIB inside an icon counts the colour rows and
  // the mask rows together. The mask is therefore appended after the colour rows.
  BmpSpec s{4, 8, 8};
  s.palette = Palette(4);
  s.pixelData = BmpIndexRows(4, 4, 8, IndexPicture(4, 4, 4), false);
  const Bytes mask = IconMask(4, 4, {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1});
  s.pixelData.insert(s.pixelData.end(), mask.begin(), mask.end());
  return MakeDib(s);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  // The &= operator does not short-circuit, so one failed write does not keep the later seeds from
  // being written; it only turns the exit code to 1.
  bool ok = true;
  ok &= Write(dir, "png-rgba", plat::kImagePng, PngRgba(5, 4, Picture(5, 4, true)));
  ok &= Write(dir, "png-palette-trns", plat::kImagePng,
              PngPalette(6, 3, IndexPicture(6, 3, 4), Palette(4), {255, 0, 128}, 2));
  {
    PngSpec s{9, 9, PNG_COLOR_TYPE_GRAY, 16};
    s.interlace = true;
    // Nine 16-bit samples take 18 bytes. Row y is filled with the byte y * 20, so row 1 holds the
    // sample 0x1414, which is the transparent grey set below.
    for (int y = 0; y < 9; ++y) s.rows.push_back(Bytes(18, static_cast<uint8_t>(y * 20)));
    s.hasTransColour = true;
    s.transGray = 0x1414;
    ok &= Write(dir, "png-grey16-interlaced-trns", plat::kImagePng, MakePng(s));
  }
  // The later frames cover 2 by 2 and 1 by 1 pixels of the 4 by 3 canvas, so the decoder has to
  // combine them with what is already there.
  ok &= Write(dir, "gif-three-frames", plat::kImageGif,
              MakeGif(4, 3, Palette(4), 0,
                      {{0, 0, 4, 3, IndexPicture(4, 3, 4), 0, 3, 1},
                       {1, 1, 2, 2, {3, 0, 3, 1}, 7, 3, 2},
                       {0, 0, 1, 1, {1}, 12, 3, 3}}));
  {
    GifFrame local{1, 0, 2, 2, {0, 1, 1, 0}, 4, 1};
    // Two colours are enough for this frame's indexes 0 and 1, while the frame before it uses
    // index 2 and so depends on the shared table.
    local.localTable = Palette(2);
    local.interlace = true;
    ok &= Write(dir, "gif-local-table", plat::kImageGif,
                MakeGif(3, 2, Palette(4), 2, {{0, 0, 1, 1, {2}}, local}));
  }
  ok &= Write(dir, "jpeg-rgb", plat::kImageJpeg, MakeJpeg(16, 8, Picture(16, 8, false), 3, 75));
  ok &= Write(dir, "jpeg-grey", plat::kImageJpeg, MakeJpeg(8, 8, Picture(8, 8, false), 1, 75));
  ok &= Write(dir, "jpeg-cmyk", plat::kImageJpeg, MakeJpeg(8, 8, Picture(8, 8, true), 4, 75));
  ok &= Write(dir, "tiff-rgba-lzw", plat::kImageTiff,
              MakeTiffColour(5, 3, Picture(5, 3, true), true, COMPRESSION_LZW));
  ok &= Write(dir, "tiff-palette4", plat::kImageTiff,
              MakeTiffPalette(5, 3, IndexPicture(5, 3, 16), Palette(16), 4));
  {
    BmpSpec s{5, 3, 8};
    s.palette = Palette(4);
    s.pixelData = BmpIndexRows(5, 3, 8, IndexPicture(5, 3, 4), false);
    ok &= Write(dir, "bmp-8", plat::kImageBmp, MakeBmp(s));
  }
  {
    BmpSpec s{4, 3, 8, 1};
    s.palette = Palette(4);
    // The stream mixes all kinds of RLE8 code: a run of four 1s and an end of line; three literal
    // pixels 2, 3, 1 with a padding byte, then a single 2; and a delta of two pixels to the right
    // followed by two 3s and the end mark.
    s.pixelData = {4, 1, 0, 0, 0, 3, 2, 3, 1, 0, 1, 2, 0, 0, 0, 2, 2, 0, 2, 3, 0, 1};
    ok &= Write(dir, "bmp-rle8", plat::kImageBmp, MakeBmp(s));
  }
  {
    BmpSpec s{5, 2, 4, 2};
    s.palette = Palette(16);
    // A run of five alternates the nibbles 1 and 2, giving 1 2 1 2 1. The second line has three
    // literal pixels 3, 4, 5, whose two bytes need no padding, and then two 6s.
    s.pixelData = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x66, 0, 1};
    ok &= Write(dir, "bmp-rle4", plat::kImageBmp, MakeBmp(s));
  }
  {
    // The negative height means that rows are stored top down, which is why BmpRows gets true here
    // and false for the other bitmaps. Compression 3 makes the colour masks below count.
    BmpSpec s{3, -2, 32, 3};
    s.headerSize = 124;
    s.masks[0] = 0x00FF0000;
    s.masks[1] = 0x0000FF00;
    s.masks[2] = 0x000000FF;
    s.masks[3] = 0xFF000000;
    s.pixelData = BmpRows(3, 2, 32, Picture(3, 2, true), true);
    ok &= Write(dir, "bmp-v5-32-top-down", plat::kImageBmp, MakeBmp(s));
  }
  {
    BmpSpec s{3, 2, 16};
    s.pixelData = BmpRows(3, 2, 16, Picture(3, 2, false), false);
    ok &= Write(dir, "bmp-16", plat::kImageBmp, MakeBmp(s));
  }
  ok &= Write(dir, "ico-8-mask", plat::kImageIco, MakeIco({{4, 4, 8, IconDib8()}, {4, 4, 8, IconDib8()}}));
  ok &= Write(dir, "ico-png", plat::kImageIco, MakeIco({{5, 4, 32, PngRgba(5, 4, Picture(5, 4, true))}}));
  {
    TgaSpec s{10, 6, 3, 24, 0x20};
    Bytes raw;
    // The first component changes every four pixels, so the 18 pixels form stretches of 4, 4, 4, 4
    // and 2, some of which cross the end of a 6-pixel row.
    for (int i = 0; i < 18; ++i) raw.insert(raw.end(), {static_cast<uint8_t>(i / 4), 9, 200});
    s.pixelData = TgaRle(raw, 3);
    ok &= Write(dir, "tga-rle24", plat::kImageTga, MakeTga(s));
  }
  {
    TgaSpec s{1, 4, 2, 8};
    s.mapEntryBits = 32;
    // Twelve bytes make three 32-bit entries, so the pixel indexes must stay within 0 to 2.
    s.colourMap = {1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 128};
    s.pixelData = {0, 1, 2, 1, 0, 0, 2, 2};
    ok &= Write(dir, "tga-map32", plat::kImageTga, MakeTga(s));
  }
  {
    TgaSpec s{11, 5, 1, 8, 0x30};
    s.pixelData = TgaRle({9, 9, 9, 4, 5}, 1);
    ok &= Write(dir, "tga-rle-grey", plat::kImageTga, MakeTga(s));
  }
  {
    PcxSpec s{5, 3, 8, 1, 6};
    s.endPalette = Palette(256);
    // Lines are given unpacked, 6 bytes each for 5 pixels. The values 0xC7 and 200 lie at or above
    // 0xC0, where PCX reads a byte as a run count, so even a single one has to be stored as a run.
    s.lines = {{0xC7, 0xC7, 1, 2, 3, 0}, {4, 4, 4, 4, 200, 0}, {0, 1, 0, 1, 0, 0}};
    ok &= Write(dir, "pcx-8", plat::kImagePcx, MakePcx(s));
  }
  {
    PcxSpec s{3, 2, 8, 3, 4};
    // Each line holds three colour planes one after another, each with 3 pixels and a padding
    // byte, 12 bytes in all.
    s.lines = {{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}, Bytes(12, 0xD0)};
    ok &= Write(dir, "pcx-24", plat::kImagePcx, MakePcx(s));
  }
  {
    PcxSpec s{9, 2, 1, 4, 2};
    s.headerPalette = Palette(16);
    // Nine one-bit pixels need 2 bytes per plane, and four planes make 8 bytes a line.
    s.lines = {Bytes(8, 0x5A), Bytes(8, 0xA5)};
    ok &= Write(dir, "pcx-ega", plat::kImagePcx, MakePcx(s));
  }
  ok &= Write(dir, "wbmp", plat::kImageWbmp, MakeWbmp(10, 3, IndexPicture(10, 3, 2)));
  ok &= Write(dir, "wmf", plat::kImageWmf, Bytes{0xD7, 0xCD, 0xC6, 0x9A, 0, 0});
  return ok ? 0 : 1;
}

// Damaged and hostile files: each is refused with an empty result and a reason
// that names the format, and no cut or changed byte of a good file makes a
// decoder read or write out of bounds (the sanitizer build checks that).
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/image/ImageDecoder.h"
#include "tests/support/ImageFixtures.h"

namespace {

using namespace fixtures;

// The returned name is the prefix the tests expect an error text to start with. A type not listed
// gives "?", so a test run with it would look for "?: ".
const char* FormatName(int type) {
  switch (type) {
    case plat::kImageBmp:
      return "bmp";
    case plat::kImageGif:
      return "gif";
    case plat::kImageJpeg:
      return "jpeg";
    case plat::kImagePng:
      return "png";
    case plat::kImageIco:
      return "ico";
    case plat::kImageTiff:
      return "tiff";
    case plat::kImageTga:
      return "tga";
    case plat::kImagePcx:
      return "pcx";
    case plat::kImageWbmp:
      return "wbmp";
  }
  return "?";
}

// What any successful decode must hold, whatever bytes it came from.
void ExpectWellFormed(const plat::DecodedImage& image) {
  // ASSERT in a helper returns from the helper and not from the test that called it, so a bad
  // width skips the checks below while the calling loop goes on.
  ASSERT_GT(image.width, 0);
  ASSERT_GT(image.height, 0);
  ASSERT_GT(image.frameCount, 0);
  // Frames lie back to back with no gap, so the size must match exactly: three 4x3 paletted frames
  // of one byte a pixel make 36 bytes.
  ASSERT_EQ(image.pixels.size(), image.FrameBytes() * static_cast<size_t>(image.frameCount));
  ASSERT_EQ(image.delays.size(), static_cast<size_t>(image.frameCount));
  if (image.paletted) {
    ASSERT_FALSE(image.palette.empty());
    ASSERT_LE(image.palette.size(), 256u);
    // The cast matters: -1 stands for no transparent index, and compared as an unsigned number it
    // would be larger than the palette size and fail.
    ASSERT_LT(image.transparentIndex, static_cast<int>(image.palette.size()));
    // A paletted picture with alpha stores an index byte and an alpha byte per pixel. Stepping by
    // the pixel size checks the index bytes alone; an alpha of 255 would fail against a palette of
    // four.
    for (size_t i = 0; i < image.pixels.size(); i += static_cast<size_t>(image.BytesPerPixel()))
      ASSERT_LT(image.pixels[i], image.palette.size());
  } else {
    ASSERT_TRUE(image.palette.empty());
  }
}

// The checks here are EXPECT, so one wrong refusal reports its text and leftover fields together.
void ExpectRefused(const Bytes& file, int type, const char* reason) {
  plat::DecodedImage image;
  std::string error;
  EXPECT_FALSE(plat::DecodeImage(file, type, &image, &error));
  // Searching backwards from position 0 can match at the very start only, so this is a "starts
  // with" test: "bmp: truncated" passes for a BMP, while the same words later in the text do not.
  EXPECT_EQ(error.rfind(std::string(FormatName(type)) + ": ", 0), 0u) << error;
  if (reason) {
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
  // A decoder may fail after it has read a valid size or some frames, so the result is checked
  // field by field for anything left behind.
  EXPECT_EQ(image.width, 0);
  EXPECT_EQ(image.frameCount, 0);
  EXPECT_TRUE(image.pixels.empty());
  EXPECT_TRUE(image.palette.empty());
}

// The file is taken by value, so the good original can be cut again by the next entry. The length
// kept must not exceed the size, or the file would grow with zeros.
Bytes Cut(Bytes b, size_t keep) {
  b.resize(keep);
  return b;
}

// The two bytes must already exist, because nothing here grows the buffer. Bits above the lowest
// 16 are dropped by the casts.
void PutBE16(Bytes& b, size_t off, unsigned v) {
  b[off] = static_cast<uint8_t>(v >> 8);
  b[off + 1] = static_cast<uint8_t>(v);
}
void PutBE32(Bytes& b, size_t off, uint32_t v) {
  // The high half goes first: 100000 is 0x000186A0 and is stored as 00 01 86 A0.
  PutBE16(b, off, v >> 16);
  PutBE16(b, off + 2, v & 0xFFFF);
}
void PutLE16(Bytes& b, size_t off, unsigned v) {
  b[off] = static_cast<uint8_t>(v);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
}
void PutLE32(Bytes& b, size_t off, uint32_t v) {
  // The low half goes first: 1000000 is 0x000F4240 and is stored as 40 42 0F 00.
  PutLE16(b, off, v & 0xFFFF);
  PutLE16(b, off + 2, v >> 16);
}

// PNG chunks with their CRC recomputed, so libpng's checks pass and the
// decoder's own limits are what refuse the file.
void FixPngCrc(Bytes& png, size_t chunk) {
  // The argument is the offset of the chunk's length field, which counts the data alone, not the
  // type or the CRC. Widening each byte before the shift keeps a first byte of 128 or more out of
  // the sign bit of an int.
  const uint32_t length = (uint32_t{png[chunk]} << 24) | (uint32_t{png[chunk + 1]} << 16) |
                          (uint32_t{png[chunk + 2]} << 8) | png[chunk + 3];
  // A PNG CRC covers the type and the data but not the length, hence the start four bytes in and
  // the four bytes added to the count.
  const uLong crc = crc32(0, png.data() + chunk + 4, 4 + length);
  // The CRC follows length, type and data. For the header chunk at 8, with 13 bytes of data, that
  // is offset 29.
  PutBE32(png, chunk + 8 + length, static_cast<uint32_t>(crc));
}

size_t FindPngChunk(const Bytes& png, const char* type) {
  // Chunks start after the 8-byte signature, and 12 bytes is the smallest one: length, type and
  // CRC around no data. The result is the offset of the length field, or npos when the walk
  // reaches the end.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) |
                            (uint32_t{png[at + 2]} << 8) | png[at + 3];
    if (std::memcmp(png.data() + at + 4, type, 4) == 0) return at;
    at += 12 + length;
  }
  return std::string::npos;
}

// The chunk must be present, because the offset found is used at once without a test for npos.
Bytes RemovePngChunk(Bytes png, const char* type) {
  const size_t at = FindPngChunk(png, type);
  const uint32_t length =
      (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) | (uint32_t{png[at + 2]} << 8) | png[at + 3];
  // The whole chunk goes, its 12 bytes of framing included, so the next chunk moves up and the
  // rest of the file still parses.
  png.erase(png.begin() + static_cast<long>(at), png.begin() + static_cast<long>(at + 12 + length));
  return png;
}

Bytes PngWithSize(uint32_t w, uint32_t h) {
  // The image data stays that of a 2x2 picture; the header alone claims the new size.
  Bytes png = PngRgba(2, 2, Picture(2, 2, true));
  // The width follows the 8-byte signature, the length and the type, at offset 16, and the height
  // follows at 20. Both must be written before the CRC is computed over them.
  PutBE32(png, 16, w);
  PutBE32(png, 20, h);
  FixPngCrc(png, 8);
  return png;
}

// A GIF written byte by byte: screen, optional two-entry global table, one
// 1x1 frame at the given size fields (its LZW data codes one pixel).
Bytes HandGif(unsigned screenW, unsigned screenH, bool globalTable, unsigned frameW, unsigned frameH) {
  Bytes b{'G', 'I', 'F', '8', '9', 'a'};
  // Thirteen bytes are the 6-byte signature and the 7-byte screen block: width, height, flags,
  // background index and aspect.
  b.resize(13, 0);
  PutLE16(b, 6, screenW);
  PutLE16(b, 8, screenH);
  // The top bit announces a global table, and size bits of 0 mean two entries, which is the six
  // bytes added next.
  b[10] = globalTable ? 0x80 : 0x00;
  if (globalTable) b.insert(b.end(), {0, 0, 0, 255, 255, 255});
  b.insert(b.end(), {0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // The frame block is ten bytes: separator, left, top, width, height and flags. Counted from the
  // end, width is at 5 and height at 3, which holds only while nothing has been appended after the
  // block.
  PutLE16(b, b.size() - 5, frameW);
  PutLE16(b, b.size() - 3, frameH);
  // With a minimum code size of 2, codes are three bits, read from the low bit up. 0x44 0x01
  // therefore reads 4 (clear), 0 (the pixel) and 5 (end). A zero ends the data and 0x3B the file.
  b.insert(b.end(), {2, 2, 0x44, 0x01, 0, 0x3B});
  return b;
}

Bytes JpegWithSize(unsigned w, unsigned h) {
  Bytes jpeg = MakeJpeg(8, 8, Picture(8, 8, false), 3, 90);
  // The first FF C0 pair is taken as the baseline frame header. After the marker come two length
  // bytes and a precision byte, then the height at 5 and the width at 7. The loop bound keeps the
  // last byte written inside the file.
  for (size_t i = 0; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      PutBE16(jpeg, i + 5, h);
      PutBE16(jpeg, i + 7, w);
      break;
    }
  return jpeg;
}

Bytes Bmp8() {
  // Five one-byte pixels are padded to a row of eight, so the three rows take 24 bytes.
  BmpSpec s{5, 3, 8};
  s.palette = Palette(4);
  s.pixelData = BmpIndexRows(5, 3, 8, IndexPicture(5, 3, 4), false);
  return MakeBmp(s);
}

Bytes BmpRle8(Bytes code, int height = 2) {
  // Four pixels wide, with compression 1 for RLE8, so the code bytes passed in decide where a row
  // or the picture is overrun.
  BmpSpec s{4, height, 8, 1};
  s.palette = Palette(4);
  s.pixelData = std::move(code);
  return MakeBmp(s);
}

Bytes Ico8() {
  // An icon's bitmap header counts colour rows and mask rows together, so a 4x4 icon says height
  // 8. The colour rows must come before the mask.
  BmpSpec s{4, 8, 8};
  s.palette = Palette(4);
  s.pixelData = BmpIndexRows(4, 4, 8, IndexPicture(4, 4, 4), false);
  const Bytes mask = IconMask(4, 4, std::vector<uint8_t>(16, 1));
  s.pixelData.insert(s.pixelData.end(), mask.begin(), mask.end());
  return MakeIco({{4, 4, 8, MakeDib(s)}});
}

Bytes Tga24() {
  // Type 2, 3 by 2 pixels at 24 bits: 18 bytes of pixels after the 18-byte header.
  TgaSpec s{2, 3, 2, 24};
  s.pixelData = Bytes(18, 7);
  return MakeTga(s);
}

Bytes Pcx8(bool endPalette) {
  // Width, height, bits, planes and bytes a line. With no end palette an 8-bit picture has nothing
  // to give its indices colours.
  PcxSpec s{4, 2, 8, 1, 4};
  if (endPalette) s.endPalette = Palette(256);
  s.lines = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  return MakePcx(s);
}

struct Damage {
  const char* name;
  int type;
  Bytes file;
  const char* reason;  // a part of the reason, or null when the library words it
};

// Each entry starts from a file that would otherwise decode and spoils one thing, so the reason
// given can be tied to that damage.
std::vector<Damage> DamagedFiles() {
  const Bytes png = PngRgba(5, 4, Picture(5, 4, true));
  const Bytes gif =
      MakeGif(4, 3, Palette(4), 0, {{0, 0, 4, 3, IndexPicture(4, 3, 4)}, {1, 1, 2, 2, {0, 1, 2, 3}, 7}});
  const Bytes jpeg = MakeJpeg(16, 16, Picture(16, 16, false), 3, 90);
  const Bytes tiff = MakeTiffColour(5, 3, Picture(5, 3, false), false, COMPRESSION_NONE);
  std::vector<Damage> d;

  d.push_back({"png cut inside the image data", plat::kImagePng, Cut(png, png.size() / 2), nullptr});
  d.push_back({"png signature only", plat::kImagePng, Cut(png, 8), nullptr});
  d.push_back({"png not a png", plat::kImagePng, Bytes(40, 'x'), "not a PNG"});
  {
    Bytes b = png;
    // Eight bytes into the chunk the data starts; two more skip the zlib header, so the compressed
    // stream still opens normally.
    b[FindPngChunk(b, "IDAT") + 10] ^= 0x55;  // the CRC no longer matches
    d.push_back({"png image data with a bad CRC", plat::kImagePng, b, nullptr});
  }
  // Ten thousand million pixels do not fit in 32 bits: a product computed there would wrap to
  // 1410065408.
  d.push_back({"png 100000 x 100000", plat::kImagePng, PngWithSize(100000, 100000), nullptr});
  d.push_back({"png 20000 x 20000 passes each side but not the pixel limit", plat::kImagePng,
               PngWithSize(20000, 20000), "too large"});
  d.push_back({"png palette image without its palette", plat::kImagePng,
               RemovePngChunk(PngPalette(4, 2, IndexPicture(4, 2, 4), Palette(4), {}), "PLTE"), nullptr});

  // The last three bytes are the trailer, the end of the sub-blocks and the final byte of coded
  // data, so the second frame is incomplete.
  d.push_back({"gif cut inside a frame", plat::kImageGif, Cut(gif, gif.size() - 3), nullptr});
  d.push_back({"gif header only", plat::kImageGif, Cut(gif, 13), nullptr});
  d.push_back({"gif not a gif", plat::kImageGif, Bytes(40, 'x'), nullptr});
  d.push_back({"gif 65535 x 65535 screen", plat::kImageGif, HandGif(65535, 65535, true, 1, 1), "too large"});
  // The screen is small here and the frame is huge, so a limit applied to the screen size alone
  // would let this one through.
  d.push_back({"gif 65535 x 65535 frame", plat::kImageGif, HandGif(4, 4, true, 65535, 65535), "too large"});
  d.push_back(
      {"gif frame without any colour table", plat::kImageGif, HandGif(1, 1, false, 1, 1), "colour table"});
  {
    Bytes b = HandGif(4, 4, true, 1, 1);
    b.resize(13 + 6);  // no frame at all: the trailer follows the screen and its table
    b.push_back(0x3B);
    d.push_back({"gif without frames", plat::kImageGif, b, "no frames"});
  }

  // Everything before the scan is intact, so the size is known and the shortage shows up while the
  // pixels are read.
  d.push_back({"jpeg cut inside the scan", plat::kImageJpeg, Cut(jpeg, jpeg.size() - 40), "truncated"});
  d.push_back({"jpeg markers only", plat::kImageJpeg, Bytes{0xFF, 0xD8, 0xFF, 0xD9}, nullptr});
  d.push_back({"jpeg not a jpeg", plat::kImageJpeg, Bytes(40, 'x'), nullptr});
  d.push_back({"jpeg 65500 x 65500", plat::kImageJpeg, JpegWithSize(65500, 65500), "too large"});

  d.push_back({"tiff cut in half", plat::kImageTiff, Cut(tiff, tiff.size() / 2), nullptr});
  d.push_back({"tiff header only", plat::kImageTiff, Cut(tiff, 8), nullptr});
  {
    Bytes b = tiff;
    // Bytes 4 to 7 of a TIFF hold the offset of its first directory.
    PutLE32(b, 4, 0x7FFFFFF0);  // directory far past the end
    d.push_back({"tiff directory outside the file", plat::kImageTiff, b, nullptr});
  }

  d.push_back({"bmp cut inside the pixels", plat::kImageBmp, Cut(Bmp8(), Bmp8().size() - 9), "truncated"});
  d.push_back({"bmp file header only", plat::kImageBmp, Cut(Bmp8(), 14), "truncated"});
  {
    Bytes b = Bmp8();
    // The info header starts at 14, with the width 4 bytes in and the height 8 bytes in.
    PutLE32(b, 18, 1000000);
    PutLE32(b, 22, 1000000);
    d.push_back({"bmp 1000000 x 1000000", plat::kImageBmp, b, "too large"});
  }
  {
    Bytes b = Bmp8();
    // The count of colours used sits 32 bytes into the info header; an 8-bit picture can have at
    // most 256.
    PutLE32(b, 14 + 32, 1000);
    d.push_back({"bmp with 1000 palette entries", plat::kImageBmp, b, "colour count"});
  }
  {
    Bytes b = Bmp8();
    PutLE16(b, 14 + 14, 7);
    d.push_back({"bmp with 7 bits a pixel", plat::kImageBmp, b, "bit count"});
  }
  {
    Bytes b = Bmp8();
    PutLE32(b, 14 + 16, 4);
    d.push_back({"bmp with embedded JPEG compression", plat::kImageBmp, b, "compression"});
  }
  // A run of five on a row of four, then the end code. The entries below go wrong in the literal,
  // in the jump and in the number of rows.
  d.push_back({"bmp rle8 run past the row", plat::kImageBmp, BmpRle8({5, 1, 0, 1}), "past the picture"});
  // A literal of five has an odd length, so a padding byte precedes the end code 0, 1.
  d.push_back({"bmp rle8 literal past the row", plat::kImageBmp, BmpRle8({0, 5, 1, 1, 1, 1, 1, 0, 0, 1}),
               "past the picture"});
  // The jump moves one pixel across and nine rows on in a picture of two rows.
  d.push_back(
      {"bmp rle8 jump past the picture", plat::kImageBmp, BmpRle8({0, 2, 1, 9, 0, 1}), "past the picture"});
  d.push_back({"bmp rle8 run after the last row", plat::kImageBmp,
               BmpRle8({4, 1, 0, 0, 4, 1, 0, 0, 4, 1, 0, 1}), "past the picture"});
  d.push_back({"bmp rle8 ending before its rows", plat::kImageBmp, BmpRle8({4, 1, 0, 0}), "truncated"});
  d.push_back({"bmp rle8 cut inside a literal", plat::kImageBmp, BmpRle8({0, 4, 1, 1}), "truncated"});
  {
    BmpSpec s{4, -2, 8, 1};
    s.palette = Palette(4);
    // The code fills both rows properly, so the negative height is all there is to refuse.
    s.pixelData = {4, 1, 0, 0, 4, 1, 0, 1};
    d.push_back({"bmp rle8 top-down", plat::kImageBmp, MakeBmp(s), "top-down"});
  }
  {
    BmpSpec s{4, 2, 8, 2};
    s.palette = Palette(4);
    s.pixelData = {0, 1};
    d.push_back({"bmp rle4 code on an 8-bit image", plat::kImageBmp, MakeBmp(s), "bit count"});
  }

  // The header and one directory entry take 22 bytes, which leaves 18 bytes of an image the entry
  // says is longer.
  d.push_back({"ico image outside the file", plat::kImageIco, Cut(Ico8(), 40), "outside the file"});
  {
    BmpSpec s{4, 8, 8};
    s.palette = Palette(4);
    s.pixelData = BmpIndexRows(4, 4, 8, IndexPicture(4, 4, 4), false);
    s.pixelData.resize(s.pixelData.size() + 6, 0);  // 16 bytes of mask are due
    d.push_back({"ico AND mask cut", plat::kImageIco, MakeIco({{4, 4, 8, MakeDib(s)}}), "AND mask"});
  }
  {
    Bytes b = Ico8();
    PutLE16(b, 4, 0);
    d.push_back({"ico with no images", plat::kImageIco, b, "no images"});
  }
  {
    Bytes b = Ico8();
    // The type field holds 1 for an icon and 2 for a cursor.
    PutLE16(b, 2, 3);
    d.push_back({"ico of an unknown type", plat::kImageIco, b, "not an icon"});
  }

  d.push_back({"tga cut inside the pixels", plat::kImageTga, Cut(Tga24(), 30), "truncated"});
  d.push_back({"tga header cut", plat::kImageTga, Cut(Tga24(), 10), "truncated"});
  {
    TgaSpec s{10, 3, 2, 24};
    // The top bit of 0x86 marks a run, and its low seven bits hold the count less one.
    s.pixelData = {0x86, 1, 2, 3};  // a run of 7 on a 6-pixel picture
    d.push_back({"tga run past the picture", plat::kImageTga, MakeTga(s), "past the picture"});
  }
  {
    TgaSpec s{10, 3, 2, 24};
    s.pixelData = {0x05, 1, 2, 3};  // a literal of 6 with one pixel given
    d.push_back({"tga literal cut", plat::kImageTga, MakeTga(s), "truncated"});
  }
  {
    Bytes b = Tga24();
    b[2] = 32;
    d.push_back({"tga of an unknown type", plat::kImageTga, b, "image type"});
  }
  {
    TgaSpec s{1, 2, 1, 8};
    s.pixelData = {0, 0};
    d.push_back({"tga colour-mapped without a map", plat::kImageTga, MakeTga(s), "map"});
  }

  {
    // Three planes of four bytes give 12 bytes a line. A cut at 130 leaves the 128-byte header and
    // two bytes of coded data.
    PcxSpec s{3, 2, 8, 3, 4};
    s.lines = {Bytes(12, 9), Bytes(12, 200)};
    d.push_back({"pcx cut inside the lines", plat::kImagePcx, Cut(MakePcx(s), 130), "truncated"});
  }
  d.push_back({"pcx 8-bit without its palette", plat::kImagePcx, Pcx8(false), "palette"});
  {
    Bytes b = Pcx8(true);
    PutLE16(b, 66, 2);  // two bytes a line for four pixels
    d.push_back({"pcx line shorter than the width", plat::kImagePcx, b, "line too short"});
  }
  {
    Bytes b = Pcx8(true);
    // Width is x max - x min + 1; with x max at 3 that is 3 - 10 + 1 = -6.
    PutLE16(b, 4, 10);  // x min past x max
    d.push_back({"pcx with a negative width", plat::kImagePcx, b, "bad size"});
  }
  {
    Bytes b = Pcx8(true);
    b[3] = 16;
    d.push_back({"pcx 16 bits a plane", plat::kImagePcx, b, "unsupported"});
  }

  // Ten pixels take two bytes a row, so the whole file is 4 + 6 bytes and the cut falls in the
  // middle of the second row.
  d.push_back({"wbmp cut inside the rows", plat::kImageWbmp, Cut(MakeWbmp(10, 3, IndexPicture(10, 3, 2)), 7),
               "truncated"});
  d.push_back({"wbmp of type 1", plat::kImageWbmp, Bytes{1, 0, 1, 1, 0}, "type 0"});
  // In this size coding the top bit says another byte follows and seven bits count, so five bytes
  // carry 35 bits, more than a 32-bit number holds.
  d.push_back({"wbmp size of five bytes", plat::kImageWbmp, Bytes{0, 0, 0x81, 0x81, 0x81, 0x81, 0x01, 1, 0},
               "truncated header"});
  d.push_back({"wbmp of zero width", plat::kImageWbmp, Bytes{0, 0, 0, 1, 0}, "empty"});
  return d;
}

TEST(DamagedImages, AreRefusedWithAnEmptyResult) {
  for (const Damage& d : DamagedFiles()) {
    SCOPED_TRACE(d.name);
    ExpectRefused(d.file, d.type, d.reason);
  }
}

TEST(DamagedImages, NoDataIsRefusedByEveryFormat) {
  for (int type : {plat::kImageBmp, plat::kImageGif, plat::kImageJpeg, plat::kImagePng, plat::kImageIco,
                   plat::kImageTiff, plat::kImageTga, plat::kImagePcx, plat::kImageWbmp}) {
    SCOPED_TRACE(FormatName(type));
    ExpectRefused({}, type, "no data");
    // One zero byte is shorter than any of the headers. The wording differs by format, so just the
    // prefix is checked.
    ExpectRefused({0}, type, nullptr);
  }
}

// The limits, set small so small files reach them.
TEST(DamagedImages, LimitsRefuseBeforeAllocating) {
  // A 4x3 screen at one byte a pixel is 12 bytes a frame however small the later frames are, so
  // three frames make 36.
  const Bytes gif = MakeGif(4, 3, Palette(4), 0,
                            {{0, 0, 4, 3, IndexPicture(4, 3, 4)}, {0, 0, 1, 1, {1}}, {0, 0, 1, 1, {2}}});
  struct Limit {
    const char* name;
    int type;
    Bytes file;
    plat::DecodeLimits limits;
    bool accepted;
  };
  // The limits read: longest side, pixels, bytes of output, frames. Pairs one below and exactly at
  // a value pin the limit as inclusive, and the other limits are left wide so that one alone can
  // trigger.
  const std::vector<Limit> table = {
      {"side of 5 over a limit of 4",
       plat::kImagePng,
       PngRgba(5, 2, Picture(5, 2, false)),
       {4, 100, 1000, 10},
       false},
      {"side of 5 at a limit of 5",
       plat::kImagePng,
       PngRgba(5, 2, Picture(5, 2, false)),
       {5, 100, 1000, 10},
       true},
      {"15 pixels over a limit of 14", plat::kImageBmp, Bmp8(), {100, 14, 1000, 10}, false},
      {"15 pixels at a limit of 15", plat::kImageBmp, Bmp8(), {100, 15, 1000, 10}, true},
      {"three frames over a limit of two", plat::kImageGif, gif, {100, 100, 1000, 2}, false},
      {"three frames at a limit of three", plat::kImageGif, gif, {100, 100, 1000, 3}, true},
      {"36 bytes of frames over a limit of 35", plat::kImageGif, gif, {100, 100, 35, 10}, false},
      {"36 bytes of frames at a limit of 36", plat::kImageGif, gif, {100, 100, 36, 10}, true},
      {"80 bytes of BGRA over a limit of 79",
       plat::kImageTga,
       MakeTga([] {
         // Five by four pixels take 60 bytes in the file but 80 once widened to four bytes each,
         // so the byte limit has to count the output and not the input.
         TgaSpec s{2, 5, 4, 24};
         s.pixelData = Bytes(60, 3);
         return s;
       }()),
       {100, 100, 79, 10},
       false},
      {"a WBMP over the side limit",
       plat::kImageWbmp,
       MakeWbmp(10, 3, IndexPicture(10, 3, 2)),
       {9, 100, 1000, 10},
       false},
  };
  for (const Limit& l : table) {
    SCOPED_TRACE(l.name);
    plat::DecodedImage image;
    std::string error;
    EXPECT_EQ(plat::DecodeImage(l.file, l.type, &image, &error, l.limits), l.accepted) << error;
    if (!l.accepted) {
      // Too many frames has wording of its own; the other limits share "too large".
      EXPECT_TRUE(error.find("too large") != std::string::npos ||
                  error.find("too many frames") != std::string::npos)
          << error;
      EXPECT_TRUE(image.pixels.empty());
    }
  }
}

// Good files of every format, cut at every length and with each byte changed
// in turn: every outcome is either a refusal with an empty result or a
// well-formed picture.
TEST(DamagedImages, CutsAndChangedBytesNeverBreakADecoder) {
  // The files are kept tiny because a file of n bytes is decoded 4n times: n cuts and three
  // changes to each byte.
  std::vector<std::pair<int, Bytes>> files = {
      {plat::kImagePng, PngPalette(6, 3, IndexPicture(6, 3, 4), Palette(4), {255, 0, 128}, 2)},
      {plat::kImageGif,
       MakeGif(4, 3, Palette(4), 0,
               {{0, 0, 4, 3, IndexPicture(4, 3, 4), 0, 3, 2}, {1, 1, 2, 2, {0, 1, 2, 3}, 7, -1, 3}})},
      {plat::kImageJpeg, MakeJpeg(8, 8, Picture(8, 8, false), 3, 50)},
      {plat::kImageTiff, MakeTiffPalette(5, 3, IndexPicture(5, 3, 16), Palette(16), 4)},
      {plat::kImageBmp, Bmp8()},
      {plat::kImageBmp, BmpRle8({2, 1, 0, 2, 0, 3, 1, 2, 3, 0, 0, 0, 0, 1})},
      {plat::kImageIco, Ico8()},
      {plat::kImageTga, MakeTga([] {
         TgaSpec s{9, 6, 2, 8};
         s.colourMap = {1, 2, 3, 4, 5, 6};
         s.pixelData = TgaRle({0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1}, 1);
         return s;
       }())},
      {plat::kImagePcx, Pcx8(true)},
      {plat::kImageWbmp, MakeWbmp(10, 3, IndexPicture(10, 3, 2))},
  };
  for (const auto& [type, file] : files) {
    SCOPED_TRACE(FormatName(type));
    std::vector<Bytes> variants;
    // Lengths run from nothing to one byte short, so the undamaged file is not among the variants.
    for (size_t n = 0; n < file.size(); ++n) variants.push_back(Cut(file, n));
    for (size_t i = 0; i < file.size(); ++i)
      for (uint8_t change : {uint8_t{0xFF}, uint8_t{0x80}, uint8_t{0x01}}) {
        Bytes b = file;
        // The three changes flip all bits, the top bit and the lowest bit: 0x02 becomes 0xFD, 0x82
        // and 0x03. Together they hit flags, make sizes huge and shift counts by one.
        b[i] ^= change;
        variants.push_back(b);
      }
    for (const Bytes& b : variants) {
      plat::DecodedImage image;
      std::string error;
      // Acceptance is a proper outcome, since a changed colour or pixel byte can still leave a
      // readable file.
      if (plat::DecodeImage(b, type, &image, &error)) {
        ExpectWellFormed(image);
      } else {
        // This ASSERT stands in the test body, so the first bad refusal ends the whole test,
        // unlike a failure inside the helper above.
        ASSERT_EQ(error.rfind(std::string(FormatName(type)) + ": ", 0), 0u) << error;
        ASSERT_TRUE(image.pixels.empty());
      }
    }
  }
}

}  // namespace

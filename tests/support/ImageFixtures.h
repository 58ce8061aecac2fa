// Small picture files made by the tests and benchmarks: PNG, GIF, JPEG and
// TIFF through the encoders of the Debian libraries, the small formats written
// byte by byte from their layouts. Nothing here uses the decoders under test.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};
struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A w x h picture with a different colour at every pixel; with `alpha` the
// alpha varies too, otherwise it is 255.
std::vector<Rgba> Picture(int w, int h, bool alpha);
// w x h indices cycling through `colours` values.
std::vector<uint8_t> IndexPicture(int w, int h, int colours);
// `count` distinct palette colours.
std::vector<Rgb> Palette(int count);
// Pixels as the decoder lays out true colour: blue, green, red, alpha.
Bytes ToBgra(const std::vector<Rgba>& pixels);
// Indices packed most significant bit first, `bits` per value, one row.
Bytes PackRow(const uint8_t* values, int count, int bits);

// libpng. Rows are as stored in the file (packed samples, 16-bit big-endian).
struct PngSpec {
  PngSpec(int w, int h, int type, int depth) : width(w), height(h), colourType(type), bitDepth(depth) {}
  int width = 0, height = 0;
  int colourType = 0;  // PNG_COLOR_TYPE_*
  int bitDepth = 8;
  bool interlace = false;
  std::vector<Bytes> rows;
  std::vector<Rgb> palette;
  Bytes trns;  // palette images: alpha by index
  bool hasTransColour = false;
  uint16_t transRed = 0, transGreen = 0, transBlue = 0, transGray = 0;
  bool srgb = false;  // an sRGB chunk (perceptual), as libpng's simplified writer adds
};
Bytes MakePng(const PngSpec& spec);
Bytes PngRgba(int w, int h, const std::vector<Rgba>& pixels, bool srgb = false);
Bytes PngPalette(int w, int h, const std::vector<uint8_t>& indices, const std::vector<Rgb>& palette,
                 const Bytes& trns, int bitDepth = 8);

// giflib's encoder.
struct GifFrame {
  GifFrame(int x, int y, int w, int h, std::vector<uint8_t> v, int delayTime = 0, int keyIndex = -1,
           int dispose = 0)
      : left(x),
        top(y),
        width(w),
        height(h),
        indices(std::move(v)),
        delay(delayTime),
        key(keyIndex),
        disposal(dispose) {}
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> indices;  // width * height, rows top-down
  int delay = 0;
  int key = -1;
  int disposal = 0;
  bool control = true;  // write a graphics control block
  bool interlace = false;
  std::vector<Rgb> localTable;  // empty: the global table
};
Bytes MakeGif(int screenWidth, int screenHeight, const std::vector<Rgb>& globalTable, int background,
              const std::vector<GifFrame>& frames);

// libjpeg. `components` 1 (grey, from the red channel), 3 (RGB) or 4 (the
// four channels written as Adobe CMYK, as given).
Bytes MakeJpeg(int w, int h, const std::vector<Rgba>& pixels, int components, int quality);

// libtiff. Colour: 3 or 4 samples of 8 bits (4: unassociated alpha).
// Palette: `bits` per index with a 16-bit colour map made from `palette`.
Bytes MakeTiffColour(int w, int h, const std::vector<Rgba>& pixels, bool alpha, int compression);
Bytes MakeTiffPalette(int w, int h, const std::vector<uint8_t>& indices, const std::vector<Rgb>& palette,
                      int bits);

// Device-independent bitmaps, written from the layout.
struct BmpSpec {
  BmpSpec(int w, int h, int bits, uint32_t comp = 0)
      : width(w), height(h), bitCount(bits), compression(comp) {}
  int width = 0, height = 0;  // height < 0: rows top-down
  int bitCount = 24;
  uint32_t compression = 0;
  std::vector<Rgb> palette;
  bool coreHeader = false;  // 12-byte header, 3-byte palette entries
  int headerSize = 40;      // 40, 108 or 124 when not core
  uint32_t masks[4] = {0, 0, 0, 0};
  Bytes pixelData;  // as stored: rows in file order, padded (or the RLE code)
};
Bytes MakeDib(const BmpSpec& spec);  // header, palette, pixels (no file header)
Bytes MakeBmp(const BmpSpec& spec);  // with the file header
// Rows in file order, each padded to 4 bytes, from top-down pixels.
Bytes BmpRows(int w, int h, int bitCount, const std::vector<Rgba>& pixels, bool topDown);
Bytes BmpIndexRows(int w, int h, int bitCount, const std::vector<uint8_t>& indices, bool topDown);
// The AND mask of an icon from top-down flags (1 transparent).
Bytes IconMask(int w, int h, const std::vector<uint8_t>& transparent);

// An icon directory over the given images (each a DIB or PNG file).
struct IcoImage {
  int width = 0, height = 0, bitCount = 0;
  Bytes data;
};
Bytes MakeIco(const std::vector<IcoImage>& images);

struct TgaSpec {
  TgaSpec(int type, int w, int h, int bits, uint8_t desc = 0)
      : imageType(type), width(w), height(h), depth(bits), descriptor(desc) {}
  int imageType = 2;
  int width = 0, height = 0, depth = 24;
  uint8_t descriptor = 0;
  int mapFirst = 0, mapEntryBits = 24;
  Bytes colourMap;  // entries as stored
  Bytes id;
  Bytes pixelData;  // as stored (raw or RLE)
};
Bytes MakeTga(const TgaSpec& spec);
// Run-length code of elements of `bytes` each: runs of 2 or more repeat, the
// rest as literals. Packets may cross rows.
Bytes TgaRle(const Bytes& elements, int bytes);

struct PcxSpec {
  PcxSpec(int w, int h, int bitsPerPlane, int planeCount, int lineBytes)
      : width(w), height(h), bits(bitsPerPlane), planes(planeCount), bytesPerLine(lineBytes) {}
  int width = 0, height = 0, bits = 8, planes = 1, bytesPerLine = 0;
  std::vector<Rgb> headerPalette;  // up to 16
  std::vector<Rgb> endPalette;     // 256 entries for 8-bit x 1 plane
  bool rle = true;
  std::vector<Bytes> lines;  // each planes * bytesPerLine bytes
};
Bytes MakePcx(const PcxSpec& spec);

Bytes MakeWbmp(int w, int h, const std::vector<uint8_t>& bits);

// FNV-1a, 64-bit.
uint64_t Fnv1a(const Bytes& bytes);

}  // namespace fixtures

// Decoding of the common picture formats from memory: every frame, frame
// delays, the palette, the transparent index or colour and the alpha channel,
// with rows top-down so a caller copies row y of a frame to row y of its own
// buffer. Palettes stay palettes: a paletted file gives palette indices.
//
// Every decoder checks each size it reads against the bytes it has and the
// limits below before it allocates; a damaged file gives false, an empty
// result and the reason in `error`, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plat {

// Type codes by file extension, as the resource table hands them over.
enum ImageType : int {
  kImageBmp = 1,   // ".bmp"
  kImageGif = 2,   // ".gif"
  kImageJpeg = 3,  // ".jpg", ".jpeg"
  kImagePng = 4,   // ".png"
  kImageIco = 5,   // ".ico"
  kImageTiff = 6,  // ".tif"
  kImageTga = 7,   // ".tga"
  kImagePcx = 8,   // ".pcx"
  kImageWbmp = 9,  // ".wbmp"
  kImageWmf = 10,  // ".wmf": no decoder on this system, always refused
  kImageMng = 17,  // ".mng": no decoder on this system, always refused
};

struct PaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// What one decode may cost. A file whose sizes pass any of these is refused
// before the memory is taken.
struct DecodeLimits {
  uint32_t maxSide = 65535;               // width and height each (descriptors hold 16 bits)
  uint64_t maxFramePixels = 64ull << 20;  // width * height of one frame
  uint64_t maxTotalBytes = 256ull << 20;  // decoded pixels of all frames together
  int maxFrames = 4096;                   // frames of an animation
};

// A decoded picture. `pixels` holds every frame, stacked: frame i is rows
// i*height to (i+1)*height-1 of a buffer `width` pixels wide, rows top-down,
// no padding. A pixel is:
//   - paletted without alpha: 1 byte, the palette index;
//   - paletted with alpha: 2 bytes, the index then the alpha value;
//   - true colour: 4 bytes blue, green, red, alpha (0 transparent, 255
//     opaque). Without `hasAlpha` every alpha byte is 255; a transparent
//     colour, if any, is left for the caller to key out.
// Every index in `pixels`, and `transparentIndex`, is below palette.size().
struct DecodedImage {
  int width = 0;
  int height = 0;
  int frameCount = 0;
  bool paletted = false;
  // The image carries a per-pixel alpha channel.
  bool hasAlpha = false;
  // Paletted: the index the file names transparent, -1 for none. The file
  // may name one that no pixel uses.
  int transparentIndex = -1;
  // True colour: the colour the file names transparent, when it names one.
  bool hasTransparentColour = false;
  PaletteEntry transparentColour;
  std::vector<PaletteEntry> palette;  // paletted images only, 1 to 256 entries
  std::vector<uint8_t> pixels;
  // One per frame, in hundredths of a second, as the file gives it. 0 means
  // the file gave none (or gave 0); the caller picks its default.
  std::vector<int> delays;

  // A transparent index or colour is named (not counting an alpha channel).
  bool IsTransparent() const { return transparentIndex >= 0 || hasTransparentColour; }
  int BytesPerPixel() const { return paletted ? (hasAlpha ? 2 : 1) : 4; }
  size_t FrameBytes() const {
    return static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(BytesPerPixel());
  }
  const uint8_t* Frame(int i) const { return pixels.data() + static_cast<size_t>(i) * FrameBytes(); }
};

// Decodes `data` as the format of `typeCode` (an ImageType). On success
// `out` holds at least one frame. On failure `out` is empty and `error`
// (when given) says why, beginning with the format's name.
//
// What each format gives:
//   bmp   1/4/8-bit paletted (also RLE8, RLE4), 16/24/32-bit true colour, rows
//         bottom-up or top-down; 32-bit alpha counts when any pixel's alpha
//         byte is not 0 (all zero is the usual unused fourth byte).
//   gif   every frame, composed as shown: frame offsets, the transparent index
//         of each frame and its disposal (keep, restore to background, restore
//         to previous). The area no frame covered, and the area restored to
//         background, is the transparent index when a frame names one, else
//         the background colour. The result stays paletted, with the first
//         transparent index any frame names, while all frames share one colour
//         table and no frame draws that index as a colour; otherwise the
//         frames are composed in true colour with alpha.
//   jpeg  true colour (greyscale, YCbCr, RGB, CMYK and YCCK files).
//   png   paletted files stay paletted: a tRNS chunk that makes exactly one
//         index fully transparent (and leaves the rest opaque) gives that
//         transparent index, any other tRNS gives per-pixel alpha. Grey and RGB
//         become true colour; an 8-bit tRNS colour is given as the transparent
//         colour, a 16-bit one as alpha. 16-bit samples keep their high byte.
//   ico   the first image of the directory only: a PNG, or a DIB whose AND
//         mask becomes per-pixel alpha (unless 32-bit pixels carry alpha).
//   tiff  the first page: 1/2/4/8-bit palette files stay paletted, everything
//         else libtiff can read becomes true colour (alpha un-premultiplied).
//   tga   types 1, 2, 3, 9, 10, 11; 8-bit indices, 15/16/24/32-bit colour.
//   pcx   1-bit, 2/4/8-bit paletted, 1-bit x 4 planes (16 colours), 24-bit.
//   wbmp  type 0, as a two-entry palette: index 0 black, 1 white.
//   wmf, mng and unknown codes are refused.
bool DecodeImage(std::span<const uint8_t> data, int typeCode, DecodedImage* out, std::string* error,
                 const DecodeLimits& limits = {});

}  // namespace plat

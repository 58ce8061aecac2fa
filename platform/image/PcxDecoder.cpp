// PCX: 1-bit, 2/4/8-bit paletted, 1-bit x 4 planes (16 colours), 8-bit x 3
// planes (24-bit colour) and x 4 planes (with alpha); run-length coded or raw.
#include <algorithm>
#include <vector>

#include "platform/base/Bytes.h"
#include "platform/image/DecoderParts.h"

namespace plat::image_decode {

namespace {

// Turns a PCX file held in memory into palette indices or blue, green, red, alpha pixels.
// DecodePcx checks the header, takes a palette from the end of the file, from the header or from a
// fixed black and white pair, and sizes the output. It then pulls one scan line at a time, all
// planes together, out of a PcxStream and rearranges it into a row of pixels. The stream keeps its
// place and any unfinished run between calls, so lines have to be read in file order.
constexpr size_t kHeaderSize = 128;
constexpr size_t kEndPaletteSize = 769;  // marker 0x0C and 256 RGB triples

// The coded bytes as one stream of scan-line bytes. A run may carry over from
// one line to the next.
class PcxStream {
 public:
  PcxStream(std::span<const uint8_t> code, bool rle) : code_(code), rle_(rle) {}
  // Fills all of `out` or returns false when the code ends first, in which case the front of `out`
  // may already be written. With the bytes C5 07 and n = 3 it writes 07 07 07 and keeps two more
  // for the next call.
  bool Read(uint8_t* out, size_t n) {
    for (size_t i = 0; i < n;) {
      if (runLeft_ == 0) {
        if (pos_ >= code_.size()) return false;
        const uint8_t b = code_[pos_++];
        // Two set top bits mark a count, so a coded pixel of 0xC0 or more has to come as a run: C1
        // FF is a single FF. In raw data such bytes are plain pixels.
        if (rle_ && (b & 0xC0) == 0xC0) {
          if (pos_ >= code_.size()) return false;
          runLeft_ = b & 0x3F;
          runValue_ = code_[pos_++];
          continue;  // a run of length 0 is passed over
        }
        runLeft_ = 1;
        runValue_ = b;
      }
      const size_t take = std::min(n - i, runLeft_);
      std::fill_n(out + i, take, runValue_);
      i += take;
      runLeft_ -= take;
    }
    return true;
  }

 private:
  std::span<const uint8_t> code_;
  bool rle_;
  size_t pos_ = 0;
  size_t runLeft_ = 0;
  uint8_t runValue_ = 0;
};

}  // namespace

bool DecodePcx(std::span<const uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
               std::string* error) {
  // The full header is required up front because the reads at fixed offsets below, the 16-colour
  // palette included, are not checked again.
  if (data.size() < kHeaderSize || data[0] != 0x0A) return Fail(error, "not a PCX file");
  const uint8_t encoding = data[2], bits = data[3], planes = data[65];
  const uint16_t xMin = GetU16(data.data(), 4), yMin = GetU16(data.data(), 6);
  const uint16_t xMax = GetU16(data.data(), 8), yMax = GetU16(data.data(), 10);
  const size_t bytesPerLine = GetU16(data.data(), 66);
  if (encoding > 1) return Fail(error, "unknown encoding");
  if (xMax < xMin || yMax < yMin) return Fail(error, "bad size");
  // Both corners belong to the picture, so 0 to 319 is 320 pixels wide.
  const size_t width = size_t{xMax} - xMin + 1, height = size_t{yMax} - yMin + 1;
  if (!CheckFrameSize(width, height, limits, error)) return false;

  const bool mono = bits == 1 && planes == 1;
  const bool low = (bits == 2 || bits == 4) && planes == 1;
  const bool ega = bits == 1 && planes == 4;
  const bool indexed8 = bits == 8 && planes == 1;
  const bool colour = bits == 8 && (planes == 3 || planes == 4);
  if (!mono && !low && !ega && !indexed8 && !colour) return Fail(error, "unsupported bits and planes");
  // bytesPerLine counts one plane. It may exceed the need, and the padding is skipped, but a
  // smaller value would let the pixel loops read outside their plane: 10 pixels of 1 bit need (10
  // + 7) / 8 = 2 bytes.
  if (bytesPerLine < (width * bits + 7) / 8) return Fail(error, "line too short for the width");

  std::span<const uint8_t> code = data.subspan(kHeaderSize);
  if (indexed8) {
    if (data.size() < kHeaderSize + kEndPaletteSize || data[data.size() - kEndPaletteSize] != 0x0C)
      return Fail(error, "256-colour palette missing");
    // The palette is cut off so that short pixel data fails instead of running on into the
    // colours.
    code = code.first(code.size() - kEndPaletteSize);
    const uint8_t* p = data.data() + data.size() - kEndPaletteSize + 1;
    out->palette.resize(256);
    for (size_t i = 0; i < 256; ++i) out->palette[i] = {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
  } else if (mono) {
    out->palette = {{0, 0, 0}, {255, 255, 255}};
  } else if (low || ega) {
    const size_t entries = ega ? 16 : size_t{1} << bits;
    for (size_t i = 0; i < entries; ++i)
      out->palette.push_back({data[16 + 3 * i], data[17 + 3 * i], data[18 + 3 * i]});
  }
  out->paletted = !colour;
  if (!SizeFrames(out, width, height, 1, limits, error)) return false;

  PcxStream stream(code, encoding == 1);
  std::vector<uint8_t> line(bytesPerLine * planes);
  bool anyAlpha = false;
  for (size_t y = 0; y < height; ++y) {
    if (!stream.Read(line.data(), line.size())) return Fail(error, "truncated pixel data");
    uint8_t* dst = out->pixels.data() + y * width * static_cast<size_t>(out->BytesPerPixel());
    if (colour) {
      for (size_t x = 0; x < width; ++x) {
        dst[4 * x + 0] = line[2 * bytesPerLine + x];
        dst[4 * x + 1] = line[bytesPerLine + x];
        dst[4 * x + 2] = line[x];
        dst[4 * x + 3] = planes == 4 ? line[3 * bytesPerLine + x] : 255;
        anyAlpha = anyAlpha || dst[4 * x + 3] != 0;
      }
    } else if (ega) {
      for (size_t x = 0; x < width; ++x) {
        uint8_t index = 0;
        // Plane 0 gives the lowest bit of the index, and the leftmost pixel is the top bit of its
        // byte. Pixel 9 is bit 6 of byte 1; set in planes 0 and 2 only, it gives index 5.
        for (size_t plane = 0; plane < 4; ++plane)
          index |= static_cast<uint8_t>(((line[plane * bytesPerLine + x / 8] >> (7 - x % 8)) & 1) << plane);
        dst[x] = index;
      }
    } else {
      const unsigned mask = (1u << bits) - 1;
      for (size_t x = 0; x < width; ++x) {
        // With 4 bits, pixel 3 starts at bit 12: byte 1, shift 8 - 4 - 4 = 0, the low half.
        const size_t bit = x * bits;
        dst[x] = static_cast<uint8_t>((line[bit / 8] >> (8 - bits - bit % 8)) & mask);
      }
    }
  }
  if (colour && planes == 4) {
    // A fourth plane that is zero throughout is not an alpha channel.
    out->hasAlpha = anyAlpha;
    if (!anyAlpha)
      for (size_t i = 3; i < out->pixels.size(); i += 4) out->pixels[i] = 255;
  }
  return true;
}

}  // namespace plat::image_decode

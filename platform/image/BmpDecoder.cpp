// Device-independent bitmaps, in ".bmp" files and inside icons: 1/4/8-bit
// paletted (also RLE8 and RLE4), 16-bit (5-5-5 or bit masks), 24-bit, 32-bit
// (plain or bit masks), rows bottom-up or top-down.
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/base/Bytes.h"
#include "platform/image/DecoderParts.h"

namespace plat::image_decode {

namespace {

// Compression codes as the header stores them. CheckCompression decides which bit counts go with
// each; DecodeDibPixels sends the two run-length codes to DecodeRle and the others to DecodeRows.
enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// The header in one form, whichever layout it was stored in. ReadDibInfo fills it and the decoding
// steps rely on its checks. Offsets count from the start of the DIB, not of the .bmp file, which
// has 14 more bytes in front.
struct DibInfo {
  uint32_t headerSize = 0;
  int64_t width = 0;
  int64_t height = 0;  // rows, always positive
  bool topDown = false;
  int bitCount = 0;
  uint32_t compression = kRgb;
  // 0 stands for the full palette of the bit count, for example 16 entries at 4 bits.
  uint32_t coloursUsed = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  size_t entrySize = 4;              // bytes per palette entry
  size_t paletteStart = 0;           // offset of the palette
  // Counts the palette entries the header declares, even when fewer are present or read, so it may
  // lie past the end of the data.
  size_t tableEnd = 0;               // offset of the first byte after header, masks and palette
  int paletteCount = 0;              // entries of the palette that are read (paletted only)
};

// Reads either the 12-byte header with 16-bit sizes or a longer one with 32-bit fields, then works
// out where masks and palette end. On success width and height are at least 1, which later `height
// - 1` arithmetic depends on. Whether the compression suits the bit count is left to
// CheckCompression.
bool ReadDibInfo(std::span<const uint8_t> dib, DibInfo* info, std::string* error) {
  ByteReader r(dib);
  info->headerSize = r.U32();
  if (!r.ok()) return Fail(error, "truncated header");
  if (info->headerSize == 12) {
    info->width = r.U16();
    info->height = r.U16();
    r.U16();  // planes
    info->bitCount = r.U16();
    info->entrySize = 3;
  } else if (info->headerSize >= 16 && info->headerSize <= 1024) {
    // The size field is already consumed, so the rest of the header is headerSize - 4 bytes. After
    // this check, reads through `h` are in range up to headerSize.
    if (!r.Need(info->headerSize - 4)) return Fail(error, "truncated header");
    const uint8_t* h = dib.data();
    // A field that the header is too short to hold reads as 0. A 16-byte header thus gets
    // compression 0, plain rows, and coloursUsed 0, a full palette.
    auto field = [&](size_t off) { return off + 4 <= info->headerSize ? GetU32(h, off) : 0u; };
    info->width = static_cast<int32_t>(field(4));
    const int32_t height = static_cast<int32_t>(field(8));
    info->bitCount = GetU16(h, 14);
    info->compression = field(16);
    info->coloursUsed = field(32);
    if (height == INT32_MIN) return Fail(error, "bad size");
    // A negative height marks rows stored top first: -32 gives 32 rows with topDown set.
    info->topDown = height < 0;
    info->height = height < 0 ? -static_cast<int64_t>(height) : height;
    if (info->headerSize >= 52) {
      info->masks[0] = field(40);
      info->masks[1] = field(44);
      info->masks[2] = field(48);
    }
    if (info->headerSize >= 56) info->masks[3] = field(52);
    // An OS/2 header of 64 bytes uses 3 and 4 for compressions of its own.
    if (info->headerSize == 64 && info->compression >= 3) return Fail(error, "unsupported compression");
  } else {
    return Fail(error, "unknown header");
  }
  if (!r.ok()) return Fail(error, "truncated header");
  if (info->width <= 0 || info->height <= 0) return Fail(error, "bad size");

  size_t pos = info->headerSize;
  // A 40-byte header has no room for masks, so they follow it and push the palette back by 12 or
  // 16 bytes. Longer headers hold the masks inside, where they were read above.
  if (info->headerSize == 40 && (info->compression == kBitFields || info->compression == kAlphaBitFields)) {
    const size_t count = info->compression == kAlphaBitFields ? 4 : 3;
    if (dib.size() < pos + 4 * count) return Fail(error, "truncated bit masks");
    for (size_t i = 0; i < count; ++i) info->masks[i] = GetU32(dib.data(), pos + 4 * i);
    pos += 4 * count;
  }
  if (info->coloursUsed > 256) return Fail(error, "bad colour count");
  size_t entries = info->coloursUsed;
  // Only what the data really holds is read as palette. With a 40-byte header, 8 bits and
  // coloursUsed 16, the palette takes 64 bytes and tableEnd is 104. Above 8 bits a declared
  // palette is not read, but tableEnd still steps over it.
  if (info->bitCount <= 8) {
    if (entries == 0) entries = size_t{1} << info->bitCount;
    const size_t available = pos < dib.size() ? (dib.size() - pos) / info->entrySize : 0;
    info->paletteCount = static_cast<int>(std::min({entries, size_t{256}, available}));
    if (info->paletteCount == 0) return Fail(error, "palette missing");
  }
  info->paletteStart = pos;
  info->tableEnd = pos + entries * info->entrySize;
  return true;
}

// Entries are stored blue, green, red, and are turned round to red first. A fourth byte, where
// entrySize is 4, is ignored. paletteCount was cut to the bytes available, so the reads stay
// inside `dib`.
void ReadPalette(std::span<const uint8_t> dib, const DibInfo& info, DecodedImage* out) {
  out->palette.resize(static_cast<size_t>(info.paletteCount));
  for (int i = 0; i < info.paletteCount; ++i) {
    const uint8_t* e = dib.data() + info.paletteStart + static_cast<size_t>(i) * info.entrySize;
    out->palette[static_cast<size_t>(i)] = {e[2], e[1], e[0]};
  }
}

// One colour channel described by a bit mask, scaled to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  explicit Channel(uint32_t m) : mask(m) {
    // A zero mask has no lowest bit: countr_zero would give 32, and shifting a 32-bit value that
    // far is undefined. Such a channel keeps bits at 0, and Get returns 0 for it.
    if (m) {
      shift = std::countr_zero(m);
      bits = std::bit_width(m >> shift);
    }
  }
  // Channels of 8 bits or more keep their top 8 bits. Narrower ones are stretched with rounding so
  // that the largest value becomes 255: in a 5-bit channel 31 gives 255, and 16 gives (16 * 255 +
  // 15) / 31 = 132.
  uint8_t Get(uint32_t pixel) const {
    if (!mask) return 0;
    const uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
    const uint32_t top = (1u << bits) - 1;
    return static_cast<uint8_t>((v * 255u + top / 2) / top);
  }
};

// Uncompressed rows to the result, bottom-up or top-down as the header says.
bool DecodeRows(std::span<const uint8_t> pixels, const DibInfo& info, DecodedImage* out, std::string* error) {
  const size_t width = static_cast<size_t>(info.width), height = static_cast<size_t>(info.height);
  // Rows are packed to whole bytes and then padded to a multiple of 4: 3 pixels at 24 bits take 9
  // bytes, with a stride of 12.
  const size_t rowBytes = (width * static_cast<size_t>(info.bitCount) + 7) / 8;
  const size_t stride = (rowBytes + 3) & ~size_t{3};
  // The last row's padding may be missing; its pixels may not.
  if (pixels.size() < stride * (height - 1) + rowBytes) return Fail(error, "truncated pixel data");

  uint32_t masks[4] = {info.masks[0], info.masks[1], info.masks[2], info.masks[3]};
  const bool fields = info.compression == kBitFields || info.compression == kAlphaBitFields;
  // Without bit-mask compression the standard layouts apply, replacing any masks a long header
  // carried. Plain 32-bit pixels get an alpha mask too; whether that byte really is alpha is
  // settled after the rows are read.
  if (info.bitCount == 16 && !fields) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
    masks[3] = 0;
  } else if (info.bitCount == 32 && !fields) {
    masks[0] = 0x00FF0000;
    masks[1] = 0x0000FF00;
    masks[2] = 0x000000FF;
    masks[3] = 0xFF000000;
  }
  const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);

  bool anyAlpha = false;
  for (size_t y = 0; y < height; ++y) {
    // Output rows run top first, so for a bottom-up picture output row 0 comes from the last
    // stored row.
    const uint8_t* src = pixels.data() + (info.topDown ? y : height - 1 - y) * stride;
    uint8_t* dst = out->pixels.data() + y * width * static_cast<size_t>(out->BytesPerPixel());
    switch (info.bitCount) {
      case 1:
      case 2:
      case 4: {
        const int bits = info.bitCount;
        const unsigned mask = (1u << bits) - 1;
        for (size_t x = 0; x < width; ++x) {
          const size_t bit = x * static_cast<size_t>(bits);
          // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 0 shifts by 4
          // and x = 1 by 0; both read byte 0.
          dst[x] = static_cast<uint8_t>((src[bit / 8] >> (8 - bits - static_cast<int>(bit % 8))) & mask);
        }
        break;
      }
      case 8:
        std::memcpy(dst, src, width);
        break;
      case 24:
        for (size_t x = 0; x < width; ++x, src += 3, dst += 4) {
          dst[0] = src[0];
          dst[1] = src[1];
          dst[2] = src[2];
          dst[3] = 255;
        }
        break;
      case 16:
      case 32: {
        const size_t step = static_cast<size_t>(info.bitCount / 8);
        for (size_t x = 0; x < width; ++x, src += step, dst += 4) {
          const uint32_t p = step == 2 ? GetU16(src, 0) : GetU32(src, 0);
          // Output pixels are blue, green, red, alpha in memory, the same order the 24-bit case
          // copies.
          dst[0] = blue.Get(p);
          dst[1] = green.Get(p);
          dst[2] = red.Get(p);
          dst[3] = alpha.Get(p);
          anyAlpha = anyAlpha || dst[3] != 0;
        }
        break;
      }
      default:
        return Fail(error, "unsupported bit count");
    }
  }
  if (!out->paletted) {
    // A fourth byte that is zero everywhere is the unused byte of an opaque
    // picture, not an alpha channel that hides it all.
    out->hasAlpha = alpha.mask != 0 && anyAlpha;
    if (!out->hasAlpha)
      for (size_t i = 3; i < out->pixels.size(); i += 4) out->pixels[i] = 255;
  }
  return true;
}

// RLE8 and RLE4: runs and literal runs, end-of-line, end-of-picture and jumps.
// Rows are coded bottom-up. A run that passes the end of its row or of the
// picture is a damaged file.
bool DecodeRle(std::span<const uint8_t> code, const DibInfo& info, DecodedImage* out, std::string* error) {
  // The code width comes from the compression alone. CheckCompression has matched it to the bit
  // count, so the output is paletted, with one byte per pixel.
  const int bits = info.compression == kRle8 ? 8 : 4;
  const int64_t width = info.width, height = info.height;
  // x and y are the writing position, y counted from the bottom row. `i` never passes code.size(),
  // which keeps the unsigned `code.size() - i` below from wrapping.
  int64_t x = 0, y = 0;
  size_t i = 0;
  // Writes one index and moves right, turning the bottom-up y into a top-down row. It checks no
  // bounds, so both kinds of run test their full length before calling it.
  auto put = [&](uint8_t index) {
    out->pixels[static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) + static_cast<size_t>(x++)] =
        index;
  };
  for (;;) {
    if (code.size() - i < 2) {
      if (y >= height) return true;  // every row was given; the end marker is missing
      return Fail(error, "truncated run data");
    }
    const uint8_t count = code[i], value = code[i + 1];
    i += 2;
    // A run repeats one byte. In RLE4 its two halves alternate, high first: count 5 with value
    // 0x12 writes 1 2 1 2 1. A full row does not wrap by itself; x stays at width until an
    // end-of-line or a jump moves on.
    if (count > 0) {
      if (y >= height || x + count > width) return Fail(error, "run past the picture");
      for (int k = 0; k < count; ++k) put(bits == 8 ? value : (k % 2 == 0 ? value >> 4 : value & 0x0F));
      continue;
    }
    if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      // The end marker is accepted at any point; pixels not reached by then are not written here.
      return true;
    } else if (value == 2) {
      if (code.size() - i < 2) return Fail(error, "truncated run data");
      // Jumps only go right and up the picture. Landing exactly on width or height is allowed,
      // because a marker may follow; a run there fails its own check.
      x += code[i];
      y += code[i + 1];
      i += 2;
      if (x > width || y > height) return Fail(error, "jump past the picture");
    } else {
      // A literal run gives `value` indices, padded to an even number of bytes. Five RLE4 indices
      // take 3 bytes and are followed by one pad byte.
      const size_t bytes = bits == 8 ? value : (value + 1u) / 2;
      const size_t padded = bytes + (bytes & 1);
      if (code.size() - i < bytes) return Fail(error, "truncated run data");
      if (y >= height || x + value > width) return Fail(error, "run past the picture");
      for (int k = 0; k < value; ++k) {
        const uint8_t b = code[i + static_cast<size_t>(bits == 8 ? k : k / 2)];
        put(bits == 8 ? b : (k % 2 == 0 ? b >> 4 : b & 0x0F));
      }
      // The pad byte may be missing at the very end of the data, so the step is capped at what is
      // left.
      i += std::min(padded, code.size() - i);
    }
  }
}

// Runs before any pixel is decoded, so DecodeRows meets only bit counts it has a case for.
// DecodeRle always fills from the bottom row, hence the refusal of top-down run-length pictures.
bool CheckCompression(const DibInfo& info, std::string* error) {
  switch (info.compression) {
    case kRgb:
      if (info.bitCount == 1 || info.bitCount == 2 || info.bitCount == 4 || info.bitCount == 8 ||
          info.bitCount == 16 || info.bitCount == 24 || info.bitCount == 32)
        return true;
      return Fail(error, "unsupported bit count");
    case kRle8:
    case kRle4:
      if (info.bitCount != (info.compression == kRle8 ? 8 : 4))
        return Fail(error, "bad run-length bit count");
      if (info.topDown) return Fail(error, "run-length rows cannot be top-down");
      return true;
    case kBitFields:
    case kAlphaBitFields:
      if (info.bitCount == 16 || info.bitCount == 32) return true;
      return Fail(error, "bad bit count for bit masks");
    default:
      return Fail(error, "unsupported compression");
  }
}

// The pixels at `pixelOffset` of `dib` into `out`, by the header in `info`.
bool DecodeDibPixels(std::span<const uint8_t> dib, const DibInfo& info, size_t pixelOffset,
                     const DecodeLimits& limits, DecodedImage* out, std::string* error) {
  if (!CheckCompression(info, error)) return false;
  if (!CheckFrameSize(static_cast<uint64_t>(info.width), static_cast<uint64_t>(info.height), limits, error))
    return false;
  // Set before SizeFrames lays out the pixels, because paletted rows are written as one byte per
  // pixel and the others as four.
  out->paletted = info.bitCount <= 8;
  if (out->paletted) ReadPalette(dib, info, out);
  if (!SizeFrames(out, static_cast<uint64_t>(info.width), static_cast<uint64_t>(info.height), 1, limits,
                  error))
    return false;
  if (pixelOffset > dib.size()) return Fail(error, "truncated pixel data");
  const std::span<const uint8_t> pixels = dib.subspan(pixelOffset);
  if (info.compression == kRle8 || info.compression == kRle4) return DecodeRle(pixels, info, out, error);
  return DecodeRows(pixels, info, out, error);
}

}  // namespace

// Strips the 14-byte file header and decodes the rest as a DIB, from the pixel offset chosen
// below.
bool DecodeBmp(std::span<const uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
               std::string* error) {
  if (data.size() < 14 || data[0] != 'B' || data[1] != 'M') return Fail(error, "not a BMP file");
  const std::span<const uint8_t> dib = data.subspan(14);
  DibInfo info;
  if (!ReadDibInfo(dib, &info, error)) return false;
  // The file header's pixel offset is trusted when it lies past the header
  // and inside the file; some writers get it wrong, and the pixels then follow
  // the palette.
  const size_t offBits = GetU32(data.data(), 10);
  size_t pixelOffset = info.tableEnd;
  // The stored offset counts from the start of the file, while pixelOffset counts from the DIB.
  // With a 40-byte header, the smallest offset accepted is 54, which becomes 40.
  if (offBits >= 14 + info.headerSize && offBits < data.size()) pixelOffset = offBits - 14;
  return DecodeDibPixels(dib, info, pixelOffset, limits, out, error);
}

// Decodes the colour rows like a plain DIB, then applies the 1-bit AND mask stored after them. The
// mask is consulted only when the pixels brought no alpha of their own.
bool DecodeIconDib(std::span<const uint8_t> dib, const DecodeLimits& limits, DecodedImage* out,
                   std::string* error) {
  DibInfo info;
  if (!ReadDibInfo(dib, &info, error)) return false;
  if (info.topDown) return Fail(error, "icon rows cannot be top-down");
  if (info.compression != kRgb && info.compression != kBitFields)
    return Fail(error, "unsupported icon compression");
  // The header's height counts the colour rows and the AND mask rows.
  info.height /= 2;
  // A stored height of 1 halves to 0, which would make `height - 1` wrap in the size checks.
  if (info.height == 0) return Fail(error, "bad size");
  if (!DecodeDibPixels(dib, info, info.tableEnd, limits, out, error)) return false;
  if (out->hasAlpha) return true;  // 32-bit pixels carry their own alpha

  const size_t width = static_cast<size_t>(info.width), height = static_cast<size_t>(info.height);
  const size_t colourStride = ((width * static_cast<size_t>(info.bitCount) + 7) / 8 + 3) & ~size_t{3};
  const size_t maskStride = ((width + 7) / 8 + 3) & ~size_t{3};
  // A 32 x 32 icon at 4 bits with a 40-byte header and 16 palette entries has its table end at 104
  // and 512 bytes of colour rows, so the mask starts at 616 and needs 128 bytes.
  const size_t maskOffset = info.tableEnd + colourStride * height;
  if (maskOffset > dib.size() || dib.size() - maskOffset < maskStride * (height - 1) + (width + 7) / 8) {
    // A 32-bit icon may leave its mask out; any other needs it.
    if (info.bitCount == 32) return true;
    return Fail(error, "truncated AND mask");
  }
  // A set bit means transparent. Mask rows are bottom-up like the colour rows, with the leftmost
  // pixel in the highest bit.
  auto masked = [&](size_t x, size_t y) {
    const uint8_t* row = dib.data() + maskOffset + (height - 1 - y) * maskStride;
    return (row[x / 8] >> (7 - x % 8)) & 1;
  };
  // A mask with no bit set hides nothing, so the picture stays as decoded, without an alpha
  // channel.
  bool anyMasked = false;
  for (size_t y = 0; y < height && !anyMasked; ++y)
    for (size_t x = 0; x < width && !anyMasked; ++x) anyMasked = masked(x, y);
  if (!anyMasked) return true;

  if (out->paletted) {
    // Indices become index, alpha pairs.
    const std::vector<uint8_t> indices = std::move(out->pixels);
    // The indices were moved out first, and hasAlpha is set before SizeFrames, because the pixels
    // are laid out afresh at two bytes each.
    out->hasAlpha = true;
    if (!SizeFrames(out, width, height, 1, limits, error)) return false;
    for (size_t y = 0; y < height; ++y)
      for (size_t x = 0; x < width; ++x) {
        uint8_t* p = out->pixels.data() + (y * width + x) * 2;
        p[0] = indices[y * width + x];
        p[1] = masked(x, y) ? 0 : 255;
      }
  } else {
    out->hasAlpha = true;
    for (size_t y = 0; y < height; ++y)
      for (size_t x = 0; x < width; ++x)
        if (masked(x, y)) out->pixels[(y * width + x) * 4 + 3] = 0;
  }
  return true;
}

}  // namespace plat::image_decode

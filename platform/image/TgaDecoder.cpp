// Targa: colour-mapped (types 1 and 9), true colour (2 and 10) and grey (3 and
// 11), raw or run-length coded; 8-bit indices, 15/16/24/32-bit colour, 8-bit
// grey; any of the four origins.
#include <algorithm>
#include <vector>

#include "platform/base/Bytes.h"
#include "platform/image/DecoderParts.h"

namespace plat::image_decode {

namespace {

// Bits 0-3 of the descriptor: alpha bits; bit 4: right to left; bit 5: top down.
constexpr uint8_t kRightToLeft = 0x10;
constexpr uint8_t kTopDown = 0x20;

uint8_t Five(unsigned v) {
  return static_cast<uint8_t>(((v & 0x1F) * 255u + 15u) / 31u);
}

// A colour element of 2, 3 or 4 bytes to blue, green, red, alpha. 16-bit
// elements give their top bit as alpha; whether it counts is up to the caller.
void ToBgra(const uint8_t* e, int bytes, uint8_t* out) {
  if (bytes == 2) {
    const unsigned p = GetU16(e, 0);
    out[0] = Five(p);
    out[1] = Five(p >> 5);
    out[2] = Five(p >> 10);
    out[3] = (p & 0x8000) ? 255 : 0;
  } else {
    out[0] = e[0];
    out[1] = e[1];
    out[2] = e[2];
    out[3] = bytes == 4 ? e[3] : 255;
  }
}

}  // namespace

bool DecodeTga(std::span<const uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
               std::string* error) {
  ByteReader r(data);
  const uint8_t idLength = r.U8(), mapType = r.U8(), imageType = r.U8();
  const uint16_t mapFirst = r.U16(), mapLength = r.U16();
  const uint8_t mapEntryBits = r.U8();
  r.Skip(4);  // origin
  const uint16_t width = r.U16(), height = r.U16();
  const uint8_t depth = r.U8(), descriptor = r.U8();
  if (!r.ok()) return Fail(error, "truncated header");
  const bool rle = imageType >= 9;
  const int kind = rle ? imageType - 8 : imageType;
  if (kind < 1 || kind > 3 || mapType > 1) return Fail(error, "unsupported image type");
  if (kind == 1 && (mapType != 1 || depth != 8))
    return Fail(error, "colour-mapped image needs a map and 8-bit indices");
  if (kind == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
    return Fail(error, "unsupported depth");
  if (kind == 3 && depth != 8) return Fail(error, "unsupported grey depth");
  if (!CheckFrameSize(width, height, limits, error)) return false;
  r.Skip(idLength);

  // The colour map, placed at its first entry index.
  std::vector<uint8_t> mapAlpha;
  if (mapType == 1) {
    if (mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32)
      return Fail(error, "unsupported colour map entry size");
    const int entryBytes = (mapEntryBits + 7) / 8;
    const std::span<const uint8_t> map =
        r.View(static_cast<size_t>(mapLength) * static_cast<size_t>(entryBytes));
    if (!r.ok()) return Fail(error, "truncated colour map");
    if (kind == 1) {
      const size_t entries = std::min<size_t>(size_t{mapFirst} + mapLength, 256);
      if (entries == 0 || mapFirst >= 256) return Fail(error, "colour map misses every index");
      out->palette.resize(entries);
      mapAlpha.assign(entries, 255);
      bool anyAlpha = false;
      for (size_t i = mapFirst; i < entries; ++i) {
        uint8_t bgra[4];
        ToBgra(map.data() + (i - mapFirst) * static_cast<size_t>(entryBytes), entryBytes, bgra);
        out->palette[i] = {bgra[2], bgra[1], bgra[0]};
        if (entryBytes == 4) {
          mapAlpha[i] = bgra[3];
          anyAlpha = anyAlpha || bgra[3] != 0;
        }
      }
      // A map whose alpha is zero throughout does not use it.
      if (!anyAlpha) mapAlpha.assign(entries, 255);
    }
  }

  IndexAlpha indexAlpha;
  if (kind == 1) {
    indexAlpha = ClassifyIndexAlpha(mapAlpha);
    out->paletted = true;
    out->hasAlpha = indexAlpha.kind == IndexAlpha::kPerPixel;
    out->transparentIndex = indexAlpha.keyIndex;
  }
  if (!SizeFrames(out, width, height, 1, limits, error)) return false;

  const int elementBytes = (depth + 7) / 8;
  const int outBytes = out->BytesPerPixel();
  const size_t total = static_cast<size_t>(width) * height;
  // Pixel n of the stream goes where the origin bits put it.
  auto place = [&](size_t n) {
    size_t row = n / width, col = n % width;
    if (!(descriptor & kTopDown)) row = height - 1 - row;
    if (descriptor & kRightToLeft) col = width - 1 - col;
    return out->pixels.data() + (row * width + col) * static_cast<size_t>(outBytes);
  };
  bool anyAlpha = false;
  auto convert = [&](const uint8_t* e, uint8_t* px) {
    if (kind == 1) {
      px[0] = e[0];
      if (outBytes == 2) px[1] = e[0] < mapAlpha.size() ? mapAlpha[e[0]] : 255;
    } else if (kind == 3) {
      px[0] = px[1] = px[2] = e[0];
      px[3] = 255;
    } else {
      ToBgra(e, elementBytes, px);
      anyAlpha = anyAlpha || px[3] != 0;
    }
  };

  size_t n = 0;
  while (n < total) {
    if (!rle) {
      const std::span<const uint8_t> e = r.View(static_cast<size_t>(elementBytes));
      if (!r.ok()) return Fail(error, "truncated pixel data");
      convert(e.data(), place(n++));
      continue;
    }
    const uint8_t packet = r.U8();
    const size_t count = (packet & 0x7Fu) + 1;
    if (!r.ok()) return Fail(error, "truncated run data");
    if (count > total - n) return Fail(error, "run past the picture");
    if (packet & 0x80) {
      const std::span<const uint8_t> e = r.View(static_cast<size_t>(elementBytes));
      if (!r.ok()) return Fail(error, "truncated run data");
      uint8_t px[4];
      convert(e.data(), px);
      for (size_t k = 0; k < count; ++k) std::copy_n(px, outBytes, place(n++));
    } else {
      const std::span<const uint8_t> run = r.View(count * static_cast<size_t>(elementBytes));
      if (!r.ok()) return Fail(error, "truncated run data");
      for (size_t k = 0; k < count; ++k)
        convert(run.data() + k * static_cast<size_t>(elementBytes), place(n++));
    }
  }

  if (kind == 2) {
    // 32-bit alpha counts unless it is zero throughout; 16-bit alpha only when
    // the descriptor says the pixels have an alpha bit.
    out->hasAlpha = depth == 32 ? anyAlpha : (depth == 16 && (descriptor & 0x0F) == 1 && anyAlpha);
    if (!out->hasAlpha)
      for (size_t i = 3; i < out->pixels.size(); i += 4) out->pixels[i] = 255;
  }
  return true;
}

}  // namespace plat::image_decode

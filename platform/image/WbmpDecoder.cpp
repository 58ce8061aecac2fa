// Wireless bitmaps, type 0: one bit per pixel, rows padded to a byte, 1 white.
#include "platform/image/DecoderParts.h"

namespace plat::image_decode {

namespace {

// A multi-byte integer: 7 bits a byte, most significant first, the top bit
// set on every byte but the last. Four bytes (28 bits) are more than any
// size needs.
bool ReadMultiByte(std::span<const uint8_t> data, size_t* pos, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (*pos >= data.size()) return false;
    const uint8_t b = data[(*pos)++];
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) {
      *value = v;
      return true;
    }
  }
  return false;
}

}  // namespace

bool DecodeWbmp(std::span<const uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
                std::string* error) {
  size_t pos = 0;
  uint32_t type = 0, width = 0, height = 0;
  if (!ReadMultiByte(data, &pos, &type) || type != 0) return Fail(error, "not a type 0 WBMP file");
  // The fixed header byte; its extension headers are not used by type 0.
  if (pos >= data.size() || data[pos++] != 0) return Fail(error, "unsupported header");
  if (!ReadMultiByte(data, &pos, &width) || !ReadMultiByte(data, &pos, &height))
    return Fail(error, "truncated header");
  if (!CheckFrameSize(width, height, limits, error)) return false;
  const size_t stride = (static_cast<size_t>(width) + 7) / 8;
  if (data.size() - pos < stride * height) return Fail(error, "truncated pixel data");
  out->paletted = true;
  out->palette = {{0, 0, 0}, {255, 255, 255}};
  if (!SizeFrames(out, width, height, 1, limits, error)) return false;
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* row = data.data() + pos + y * stride;
    uint8_t* dst = out->pixels.data() + y * width;
    for (size_t x = 0; x < width; ++x) dst[x] = (row[x / 8] >> (7 - x % 8)) & 1;
  }
  return true;
}

}  // namespace plat::image_decode

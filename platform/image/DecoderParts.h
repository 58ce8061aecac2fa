// What the format decoders share: the limit checks that size the result, the
// error text, and the per-index alpha rule of paletted formats. Internal to
// platform/image.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/image/ImageDecoder.h"

namespace plat::image_decode {

// Each format's decoder. `out` is empty on entry; on false `error` holds the
// reason (without the format's name, which DecodeImage puts in front).
bool DecodeBmp(std::span<const uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
               std::string* error);
bool DecodeGif(std::span<const uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
               std::string* error);
bool DecodeJpeg(std::span<const uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
                std::string* error);
bool DecodePng(std::span<const uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
               std::string* error);
bool DecodeIco(std::span<const uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
               std::string* error);
bool DecodeTiff(std::span<const uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
                std::string* error);
bool DecodeTga(std::span<const uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
               std::string* error);
bool DecodePcx(std::span<const uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
               std::string* error);
bool DecodeWbmp(std::span<const uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
                std::string* error);

// A device-independent bitmap as an icon holds it: the info header at the
// start of `dib`, then the palette, the pixels and the AND mask.
bool DecodeIconDib(std::span<const uint8_t> dib, const DecodeLimits& limits, DecodedImage* out,
                   std::string* error);

inline bool Fail(std::string* error, const char* reason) {
  if (error) *error = reason;
  return false;
}

// Checks a frame size against the limits and sizes `out` for `frames` frames
// of it (pixels zeroed, one zero delay per frame). `paletted` and `hasAlpha`
// must already be set: they fix the bytes per pixel.
bool SizeFrames(DecodedImage* out, uint64_t width, uint64_t height, int frames, const DecodeLimits& limits,
                std::string* error);

// The frame size alone against the limits, before anything is allocated.
bool CheckFrameSize(uint64_t width, uint64_t height, const DecodeLimits& limits, std::string* error);

// How the per-index alpha values of a paletted file (PNG tRNS, 32-bit TGA
// colour maps) are given: none of them below 255 gives an opaque image; one
// index at 0 with all others at 255 gives that transparent index; anything else
// gives per-pixel alpha.
struct IndexAlpha {
  enum Kind { kOpaque, kKeyIndex, kPerPixel } kind = kOpaque;
  int keyIndex = -1;
};
IndexAlpha ClassifyIndexAlpha(std::span<const uint8_t> alphaByIndex);

// Turns 1-byte indices at the start of each row (stride 2 * width) into
// index, alpha pairs, the alpha looked up in `alphaByIndex` (255 past its end).
void ExpandIndexAlpha(uint8_t* rows, int width, int height, std::span<const uint8_t> alphaByIndex);

}  // namespace plat::image_decode

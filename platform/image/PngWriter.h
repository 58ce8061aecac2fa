// PNG files of 32-bit pixels, for screenshots of what was presented and the
// pictures tests keep to be looked at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Pixels are 32-bit words 0xAARRGGBB (in memory blue, green, red, alpha),
// `stride` pixels apart from row to row. With `keepAlpha` false the alpha byte
// is ignored and the picture is written opaque, as a window shows it.
struct PixelRows {
  const uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// The PNG file's bytes; empty when the size is not 1..65535 on both sides.
std::vector<uint8_t> EncodePng(const PixelRows& rows, bool keepAlpha);
// Writes the PNG to `path` (a path of this machine); false when it cannot.
bool SavePng(const std::string& path, const PixelRows& rows, bool keepAlpha);

}  // namespace plat

/*
 * Encodes small pixel grids to PNG in memory, decodes them again with libpng and compares the
 * channels, so the writer is judged by an independent reader. A second test passes sizes and a
 * null pointer that must give an empty result, and a path that cannot be opened.
 */
#include "platform/image/PngWriter.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <vector>

namespace {

// Reads the PNG back with libpng's simplified API as RGBA bytes.
std::vector<uint8_t> DecodeRgba(const std::vector<uint8_t>& file, int* w, int* h) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // On failure w and h keep the caller's zeros, so its size assertions stop the test before the
  // empty vector is indexed.
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
  *w = static_cast<int>(image.width);
  *h = static_cast<int>(image.height);
  return out;
}

TEST(PngWriter, RoundTripsPixelsWithAndWithoutAlpha) {
  // Three pixels wide, two high, with one pixel of padding per row.
  const uint32_t px[] = {0xFF112233, 0x80445566, 0x00778899, 0xDEADBEEF,
                         0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xDEADBEEF};
  const plat::PixelRows rows{px, 3, 2, 4};
  for (bool alpha : {true, false}) {
    int w = 0, h = 0;
    const auto rgba = DecodeRgba(plat::EncodePng(rows, alpha), &w, &h);
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 2);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        const uint32_t p = px[y * 4 + x];
        // The source steps by its stride of 4 and the decoded copy by its width of 3: pixel (1,1)
        // is px[5] but starts at byte 16 of rgba.
        const uint8_t* q = &rgba[(y * 3 + x) * 4];
        EXPECT_EQ(q[0], static_cast<uint8_t>(p >> 16));
        EXPECT_EQ(q[1], static_cast<uint8_t>(p >> 8));
        EXPECT_EQ(q[2], static_cast<uint8_t>(p));
        EXPECT_EQ(q[3], alpha ? static_cast<uint8_t>(p >> 24) : 0xFF);
      }
    }
  }
}

TEST(PngWriter, RefusesSizesItCannotWrite) {
  const uint32_t px[1] = {0};
  EXPECT_TRUE(plat::EncodePng({px, 0, 1, 1}, false).empty());
  EXPECT_TRUE(plat::EncodePng({px, 1, 0, 1}, false).empty());
  // A stride of 1 is shorter than the width of 2, so the row cannot be described.
  EXPECT_TRUE(plat::EncodePng({px, 2, 1, 1}, false).empty());
  EXPECT_TRUE(plat::EncodePng({nullptr, 1, 1, 1}, false).empty());
  EXPECT_FALSE(plat::SavePng("/nonexistent-folder/x.png", {px, 1, 1, 1}, false));
}

}  // namespace

// The pixels of a picture object's soft drop shadow: black, one pixel larger
// on every side than the frame, with the frame's alpha shape blurred by a
// 3 x 3 box filter. The object layer makes a canvas of them and links it to
// the object, two pixels right of and below it and just beneath it in depth.
#pragma once

#include <cstdint>
#include <vector>

// How far right and down of its object a shadow lies, and how far beneath it
// in depth.
inline constexpr double kShadowOffset = 2.0;
inline constexpr double kShadowDepth = 1e-7;

// The largest shadow made, in pixels; a larger frame gets none rather than
// ask for work memory it cannot have.
inline constexpr int64_t kMaxShadowPixels = int64_t{1} << 26;

// The alpha of a frame: `alpha` points at the alpha byte of pixel (0, 0);
// pixels are `pixelBytes` apart in a row (1 for a plane of alpha bytes, 4 for
// blue, green, red, alpha pixels) and rows `rowBytes` apart.
struct ShadowSource {
  const uint8_t* alpha = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pixelBytes = 4;
  int32_t rowBytes = 0;
};

// The shadow's (width + 2) x (height + 2) pixels, rows top first, each blue,
// green, red 0 and the blurred alpha. The frame lands one pixel right of and
// below the grid's corner, without its last column and row, as the shadow has
// always been made. Empty for a frame of no pixels or one past the limit.
std::vector<uint32_t> MakeDropShadow(const ShadowSource& source);

// The centre the shadow canvas is placed at for an object whose top-left
// corner is (left, top) and whose frame is width x height: halves in integer
// division, then the offset.
struct ShadowCentre {
  double x = 0;
  double y = 0;
};
ShadowCentre GetShadowCentre(double left, double top, int32_t width, int32_t height);

// Blurs one byte of every pixel of a width x height grid in place with a 3 x
// 3 box: each byte becomes the integer mean of the bytes in its window, the
// window cut at the grid's edges (4 cells in a corner, 6 along an edge, 9
// inside). Window sums come from a summed-area table completed before any
// byte is written, so the blur reads the unblurred values. `bytes` points at
// the byte of pixel (0, 0); pixels are `pixelBytes` apart, rows `rowBytes`.
void BlurBytes3x3(uint8_t* bytes, int32_t width, int32_t height, int32_t pixelBytes, int32_t rowBytes);

// The same for each of the four bytes of 32-bit pixels (rows `width` apart).
void BoxBlur3x3(uint32_t* pixels, int32_t width, int32_t height);

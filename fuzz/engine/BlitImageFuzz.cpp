// Draws a small image built from the input bytes with parameters taken from
// the input: any geometry, flags, angle, global alpha, tint and source
// rectangle. Every buffer (surface, pixels, palette) is sized exactly, so the
// sanitizers catch a read or write outside any of them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/core/image/Blitter.h"
#include "engine/core/image/ImageInfo.h"
#include "platform/base/Bytes.h"
#include "platform/log/DailyLog.h"

namespace {

// Mostly small values near the surface, now and then any 32-bit value.
int32_t Coordinate(plat::ByteReader& in) {
  const uint8_t small = in.U8();
  return small == 0x7F ? in.I32() : static_cast<int8_t>(small);
}

// Target sizes stay within what a scaled copy can be made of, negatives and
// zero included.
int32_t TargetSize(plat::ByteReader& in) {
  return static_cast<int16_t>(in.U16()) % 300;
}

double Angle(plat::ByteReader& in) {
  static constexpr double kAngles[] = {0, 0, 0.5, -0.5, 1, -1, 90, 180, 270, 360, 45, -30, 400, 1e12};
  const uint8_t pick = in.U8();
  if (pick < std::size(kAngles)) return kAngles[pick];
  if (pick == 0xFF) {
    const uint64_t bits = in.U64();
    double raw;
    std::memcpy(&raw, &bits, sizeof raw);
    return raw;
  }
  return static_cast<int16_t>(in.U16()) / 16.0;
}

double GlobalAlpha(plat::ByteReader& in) {
  static constexpr double kAlphas[] = {1, 1, 0.5, 0.25, 0.999, 0, -1, 1.5};
  return kAlphas[in.U8() % std::size(kAlphas)];
}

}  // namespace

// Refused inputs would each add a daily-log line; fuzzing writes no logs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::SetLogFilesEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::ByteReader in(data, size);
  ImageInfo image;
  image.flags = in.U32();
  image.width = static_cast<uint16_t>(in.U8() % 13);
  image.height = static_cast<uint16_t>(in.U8() % 13);
  image.frameCount = static_cast<uint16_t>(in.U8() % 4);
  image.colourKey = in.U16();
  image.framesPerRow = 1;
  // The buffer may hold fewer bytes than the frames need.
  const size_t frameBytes = ImageFrameBytes(image);
  const size_t full = frameBytes * (image.frameCount ? image.frameCount : 1);
  const size_t shortBy = full ? in.U8() % (full + 1) : 0;
  const size_t pixelBytes = full - shortBy;
  image.byteSize = static_cast<uint32_t>(pixelBytes);
  image.paletteCount = in.U8();
  const size_t paletteBytes = in.U8() % 2 ? 0 : PaletteBytes(image);
  if (pixelBytes) image.pixels.reset(new uint8_t[pixelBytes]());
  if (paletteBytes) image.palette.reset(new uint8_t[paletteBytes]());

  SurfaceInfo surface;
  surface.surfaceWidth = 1 + in.U8() % 40;
  surface.surfaceHeight = 1 + in.U8() % 40;
  std::vector<uint32_t> surfacePixels(size_t(surface.surfaceWidth) * surface.surfaceHeight);
  surface.surfacePixels = reinterpret_cast<uint8_t*>(surfacePixels.data());

  BlitParams params;
  params.angle = Angle(in);
  params.centreX = Coordinate(in);
  params.centreY = Coordinate(in);
  params.positionX = Coordinate(in);
  params.positionY = Coordinate(in);
  params.targetWidth = TargetSize(in);
  params.targetHeight = TargetSize(in);
  params.radius = Coordinate(in);
  params.drawFlags = in.U32();
  params.clipLeft = Coordinate(in);
  params.clipTop = Coordinate(in);
  params.clipRight = Coordinate(in);
  params.clipBottom = Coordinate(in);
  const int sourceX = Coordinate(in), sourceY = Coordinate(in);
  const int sourceWidth = Coordinate(in), sourceHeight = Coordinate(in);
  const double alpha = GlobalAlpha(in);
  const uint32_t tint = in.U8() % 2 ? NO_TINT : in.U32();
  // Whatever is left fills the pixels, the palette and the surface.
  if (pixelBytes) in.Bytes(image.pixels.get(), std::min(pixelBytes, in.remaining()));
  if (paletteBytes) in.Bytes(image.palette.get(), std::min(paletteBytes, in.remaining()));
  in.Bytes(surfacePixels.data(), std::min(surfacePixels.size() * 4, in.remaining()));

  BlitImage(surface, params, image, sourceX, sourceY, sourceWidth, sourceHeight, alpha, tint);
  (void)GetBlitBounds(params);
  (void)ClipBlitRect(surface, params);
  return 0;
}

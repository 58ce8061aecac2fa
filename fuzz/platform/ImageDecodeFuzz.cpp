// Picture files from the resources: the first byte picks the format's type
// code, the rest is the file. Any bytes must either be refused with an empty
// result or decode to a picture that keeps every promise of DecodedImage.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/image/ImageDecoder.h"

namespace {

constexpr int kTypeCodes[] = {plat::kImageBmp,  plat::kImageGif,  plat::kImageJpeg, plat::kImagePng,
                              plat::kImageIco,  plat::kImageTiff, plat::kImageTga,  plat::kImagePcx,
                              plat::kImageWbmp, plat::kImageWmf,  plat::kImageMng};

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int type = kTypeCodes[data[0] % (sizeof kTypeCodes / sizeof kTypeCodes[0])];
  // Smaller than the defaults so that a few header bytes cannot make every run
  // spend its time clearing a quarter of a gigabyte.
  plat::DecodeLimits limits;
  limits.maxFramePixels = 4u << 20;
  limits.maxTotalBytes = 32u << 20;
  limits.maxFrames = 512;
  plat::DecodedImage image;
  std::string error;
  if (!plat::DecodeImage(std::span<const uint8_t>(data + 1, size - 1), type, &image, &error, limits)) {
    Check(!error.empty() && image.pixels.empty() && image.width == 0 && image.palette.empty());
    return 0;
  }
  Check(image.width > 0 && image.height > 0 && image.frameCount > 0 && image.frameCount <= limits.maxFrames);
  Check(image.pixels.size() == image.FrameBytes() * static_cast<size_t>(image.frameCount));
  Check(image.pixels.size() <= limits.maxTotalBytes);
  Check(image.delays.size() == static_cast<size_t>(image.frameCount));
  if (image.paletted) {
    Check(!image.palette.empty() && image.palette.size() <= 256 && !image.hasTransparentColour);
    Check(image.transparentIndex < static_cast<int>(image.palette.size()));
    const size_t step = static_cast<size_t>(image.BytesPerPixel());
    for (size_t i = 0; i < image.pixels.size(); i += step) Check(image.pixels[i] < image.palette.size());
  } else {
    Check(image.palette.empty() && image.transparentIndex == -1);
    if (!image.hasAlpha)
      for (size_t i = 3; i < image.pixels.size(); i += 4) Check(image.pixels[i] == 255);
  }
  return 0;
}

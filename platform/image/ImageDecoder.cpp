/*
 * Runs the decoder a type code selects and holds its result to the promises of the header.
 * DecodeImage empties the result, looks the code up in a table and calls that decoder, which sizes
 * its output through the helpers at the top. The palette is then padded and the whole result
 * checked, in that order. A failure in any of these steps leaves the result empty and puts the
 * format's name before the reason.
 */
#include "platform/image/ImageDecoder.h"

#include <algorithm>

#include "platform/image/DecoderParts.h"

namespace plat {

namespace image_decode {

bool CheckFrameSize(uint64_t width, uint64_t height, const DecodeLimits& limits, std::string* error) {
  if (width == 0 || height == 0) return Fail(error, "empty picture");
  if (width > limits.maxSide || height > limits.maxSide) return Fail(error, "picture too large");
  // The side test above keeps this product from overflowing: both factors fit in 32 bits by now.
  // With the default limits 65535 x 1024 passes and 65535 x 1025 does not.
  if (width * height > limits.maxFramePixels) return Fail(error, "picture too large");
  return true;
}

bool SizeFrames(DecodedImage* out, uint64_t width, uint64_t height, int frames, const DecodeLimits& limits,
                std::string* error) {
  if (!CheckFrameSize(width, height, limits, error)) return false;
  if (frames < 1 || frames > limits.maxFrames) return Fail(error, "too many frames");
  // BytesPerPixel reads the flags the decoder has already set. By default one true colour frame of
  // 8192 x 8192 takes exactly the 256 MiB allowed, and a second is refused. Nothing in `out`
  // changes until this check has passed.
  const uint64_t bytes =
      width * height * static_cast<uint64_t>(out->BytesPerPixel()) * static_cast<uint64_t>(frames);
  if (bytes > limits.maxTotalBytes) return Fail(error, "picture too large");
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(height);
  out->frameCount = frames;
  out->pixels.assign(static_cast<size_t>(bytes), 0);
  out->delays.assign(static_cast<size_t>(frames), 0);
  return true;
}

IndexAlpha ClassifyIndexAlpha(std::span<const uint8_t> alphaByIndex) {
  IndexAlpha result;
  int zeros = 0;
  for (size_t i = 0; i < alphaByIndex.size(); ++i) {
    const uint8_t a = alphaByIndex[i];
    if (a == 255) continue;
    // `zeros` counts only entries equal to 0, since the first test short-circuits. So 255, 0, 255
    // gives key index 1, while a second 0, or a single 128, settles on per-pixel alpha at once.
    if (a != 0 || ++zeros > 1) {
      result.kind = IndexAlpha::kPerPixel;
      result.keyIndex = -1;
      return result;
    }
    // Provisional: a later entry below 255 still turns this into per-pixel alpha.
    result.kind = IndexAlpha::kKeyIndex;
    result.keyIndex = static_cast<int>(i);
  }
  return result;
}

// With width 3, the index in byte 2 moves to bytes 4 and 5, then byte 1 to 2 and 3, then byte 0 to
// 0 and 1. The buffer must already hold two bytes per pixel.
void ExpandIndexAlpha(uint8_t* rows, int width, int height, std::span<const uint8_t> alphaByIndex) {
  const size_t stride = static_cast<size_t>(width) * 2;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = rows + static_cast<size_t>(y) * stride;
    // Back to front, so no index is overwritten before it is read.
    for (int x = width - 1; x >= 0; --x) {
      const uint8_t index = row[x];
      row[2 * x] = index;
      row[2 * x + 1] = index < alphaByIndex.size() ? alphaByIndex[index] : 255;
    }
  }
}

}  // namespace image_decode

namespace {

using namespace image_decode;

using Decoder = bool (*)(std::span<const uint8_t>, const DecodeLimits&, DecodedImage*, std::string*);

struct Format {
  int typeCode;
  const char* name;
  Decoder decode;
};

// A null decoder marks a format that is known but refused, so its error differs from that of an
// unknown code.
constexpr Format kFormats[] = {
    {kImageBmp, "bmp", DecodeBmp}, {kImageGif, "gif", DecodeGif}, {kImageJpeg, "jpeg", DecodeJpeg},
    {kImagePng, "png", DecodePng}, {kImageIco, "ico", DecodeIco}, {kImageTiff, "tiff", DecodeTiff},
    {kImageTga, "tga", DecodeTga}, {kImagePcx, "pcx", DecodePcx}, {kImageWbmp, "wbmp", DecodeWbmp},
    {kImageWmf, "wmf", nullptr},   {kImageMng, "mng", nullptr},
};

// Pads the palette so that every index in the pixels, and the transparent
// index, names an entry: a file may use indices its colour table lacks, and
// whoever draws the pixels looks each one up.
void CoverIndices(DecodedImage* image) {
  if (image->palette.size() >= 256) return;  // every byte already names an entry
  // Starting at 0 turns "no transparent index" (-1) into a need for one entry, so an empty palette
  // gets at least that.
  int highest = std::max(image->transparentIndex, 0);
  const size_t step = static_cast<size_t>(image->BytesPerPixel());
  if (step == 1) {
    if (!image->pixels.empty())
      highest = std::max<int>(highest, *std::max_element(image->pixels.begin(), image->pixels.end()));
  } else {
    // Steps over the alpha bytes, which must not count as indices.
    for (size_t i = 0; i < image->pixels.size(); i += step)
      highest = std::max<int>(highest, image->pixels[i]);
  }
  // Only ever grows: 16 entries with a highest index of 20 become 21, the added ones black.
  if (image->palette.size() < static_cast<size_t>(highest) + 1)
    image->palette.resize(static_cast<size_t>(highest) + 1);
}

// The promises of the header, checked once for every format.
bool WellFormed(const DecodedImage& image) {
  if (image.width < 1 || image.height < 1 || image.frameCount < 1) return false;
  // FrameBytes depends on the flags, so a decoder that changes the bytes per pixel after
  // SizeFrames is caught here.
  if (image.pixels.size() != image.FrameBytes() * static_cast<size_t>(image.frameCount)) return false;
  if (image.delays.size() != static_cast<size_t>(image.frameCount)) return false;
  if (image.paletted) {
    if (image.palette.empty() || image.palette.size() > 256 || image.hasTransparentColour) return false;
    if (image.transparentIndex >= static_cast<int>(image.palette.size())) return false;
  } else if (!image.palette.empty() || image.transparentIndex >= 0) {
    return false;
  }
  return true;
}

}  // namespace

bool DecodeImage(std::span<const uint8_t> data, int typeCode, DecodedImage* out, std::string* error,
                 const DecodeLimits& limits) {
  *out = DecodedImage{};
  const Format* format = nullptr;
  for (const Format& f : kFormats)
    if (f.typeCode == typeCode) format = &f;
  if (!format) {
    if (error) *error = "image type " + std::to_string(typeCode) + " is not a known format";
    return false;
  }
  if (!format->decode) {
    if (error) *error = std::string(format->name) + ": format not supported on this system";
    return false;
  }
  std::string reason;
  // Decoders never see empty input, and always get a string for the reason even when the caller
  // passed none.
  bool ok = data.size() > 0 ? format->decode(data, limits, out, &reason) : Fail(&reason, "no data");
  // Must come before WellFormed, which refuses an empty palette or a transparent index beyond its
  // end.
  if (ok && out->paletted) CoverIndices(out);
  if (ok && !WellFormed(*out)) ok = Fail(&reason, "decoder gave an inconsistent picture");
  // A decoder can fail after sizing `out`, as DecodeJpeg does on truncated rows, so partial pixels
  // are dropped here.
  if (!ok) {
    *out = DecodedImage{};
    if (error) *error = std::string(format->name) + ": " + (reason.empty() ? "cannot decode" : reason);
    return false;
  }
  return true;
}

}  // namespace plat

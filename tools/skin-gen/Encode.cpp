/*
 * Turns drawn surfaces into image files and float samples into WAV files, all built in memory.
 * Surfaces are first appended to one pixel list with straight alpha, frame after frame; the item's
 * file extension then picks the encoder. Only the .pps path stores all the frames, while the
 * others write the first one. Headers are written at fixed offsets into zeroed buffers, so fields
 * not set stay zero. An empty result means there was nothing to encode or the extension is
 * unknown.
 */
#include "tools/skin-gen/Encode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/core/image/ImageInfo.h"
#include "engine/core/image/PpsImage.h"
#include "platform/base/Bytes.h"
#include "platform/image/PngWriter.h"

namespace skin {

// Adds the surface below the frames already held. Width and height are overwritten each time while
// the encoders use one size for all frames, so every surface appended to the same list must be
// equally large and hold 32-bit pixels.
void AppendFrame(cairo_surface_t* surface, Frames& frames) {
  // Drawing still pending must reach the pixel memory before it is read directly.
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  frames.width = w;
  frames.height = h;
  frames.count += 1;
  frames.pixels.reserve(frames.pixels.size() + static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    // Rows are found by the stride, which may be larger than the width times 4.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      uint32_t p = row[x];
      uint32_t a = p >> 24;
      // Nothing can be recovered from a fully transparent pixel, and dividing by its alpha would
      // fail.
      if (a == 0) {
        frames.pixels.push_back(0);
        continue;
      }
      // Cairo keeps colours multiplied by alpha; files keep them straight.
      auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
      uint32_t r = un((p >> 16) & 0xff), g = un((p >> 8) & 0xff), b = un(p & 0xff);
      frames.pixels.push_back(a << 24 | r << 16 | g << 8 | b);
    }
  }
}

// Turns a cap measured from the frame's edge into an offset from its middle, with odd sizes
// rounded up: cap 8 gives -2 at size 20 and -3 at size 21.
int SliceOrigin(int size, int cap) {
  return cap - (size + 1) / 2;
}

namespace {

// Fully transparent pixels count too: one pixel that is not opaque is enough to mark the whole
// image as having alpha.
bool HasPartialAlpha(const Frames& frames) {
  return std::any_of(frames.pixels.begin(), frames.pixels.end(),
                     [](uint32_t p) { return (p >> 24) != 0xff; });
}

std::vector<uint8_t> EncodePpsFile(const SkinItem& item, const Frames& frames) {
  ImageInfo image;
  image.width = static_cast<uint16_t>(frames.width);
  image.height = static_cast<uint16_t>(frames.height);
  image.frameCount = static_cast<uint16_t>(frames.count);
  image.byteSize = static_cast<uint32_t>(frames.pixels.size() * 4);
  image.pixels = std::make_unique<uint8_t[]>(image.byteSize);
  std::memcpy(image.pixels.get(), frames.pixels.data(), image.byteSize);
  image.colourKey = NO_TINT;
  // Frames lie one under another, which matches the order in which they were appended, so the
  // pixels can be copied in one block.
  image.framesPerRow = 1;
  if (HasPartialAlpha(frames)) image.flags |= IMGF_ALPHA;
  if (frames.count > 1) {
    image.durations = std::make_unique<uint32_t[]>(frames.count);
    // All frames share one duration, 100 unless the item gives "ms". A single frame gets no
    // durations.
    std::fill_n(image.durations.get(), frames.count, static_cast<uint32_t>(item.IntArg("ms", 100)));
    image.flags |= IMGF_DURATIONS;
  }
  // Tests for the argument itself, not its value, so an explicit cap of 0 still stores an origin.
  if (item.args.count("cap")) {
    int cap = item.IntArg("cap", 0);
    image.originX = static_cast<int16_t>(SliceOrigin(frames.width, cap));
    image.originY = static_cast<int16_t>(SliceOrigin(frames.height, cap));
    image.flags |= IMGF_ORIGIN;
  }
  return EncodePps(image, nullptr, PPS_SMALLEST);
}

std::vector<uint8_t> EncodeBmp(const Frames& frames) {
  const int w = frames.width, h = frames.height;
  // BMP rows are padded to a multiple of 4 bytes: 5 pixels need 15 and take 16.
  const int rowBytes = (w * 3 + 3) & ~3;
  std::vector<uint8_t> out(54 + static_cast<size_t>(rowBytes) * h, 0);
  out[0] = 'B';
  out[1] = 'M';
  plat::PutU32(out.data(), 2, static_cast<uint32_t>(out.size()));
  // Pixels start at 54: a 14-byte file header and a 40-byte bitmap header.
  plat::PutU32(out.data(), 10, 54);
  plat::PutU32(out.data(), 14, 40);
  plat::PutI32(out.data(), 18, w);
  plat::PutI32(out.data(), 22, h);  // bottom-up rows
  plat::PutU16(out.data(), 26, 1);
  plat::PutU16(out.data(), 28, 24);
  plat::PutU32(out.data(), 34, static_cast<uint32_t>(rowBytes * h));
  plat::PutU32(out.data(), 38, 2835);
  plat::PutU32(out.data(), 42, 2835);
  for (int y = 0; y < h; ++y) {
    uint8_t* dst = out.data() + 54 + static_cast<size_t>(h - 1 - y) * rowBytes;
    for (int x = 0; x < w; ++x) {
      uint32_t p = frames.pixels[static_cast<size_t>(y) * w + x];
      // Stored as blue, green, red. Alpha is dropped without blending, so a transparent pixel
      // comes out black.
      dst[x * 3] = static_cast<uint8_t>(p);
      dst[x * 3 + 1] = static_cast<uint8_t>(p >> 8);
      dst[x * 3 + 2] = static_cast<uint8_t>(p >> 16);
    }
  }
  return out;
}

// One 32-bit image in an icon: the bitmap header says twice the height (the
// colour rows, then the AND mask), rows bottom-up.
std::vector<uint8_t> EncodeIco(const Frames& frames) {
  const int w = frames.width, h = frames.height;
  // The mask has one bit a pixel, with rows padded to 4 bytes: 48 pixels take 8 bytes.
  const int maskRow = ((w + 31) / 32) * 4;
  const size_t imageBytes = 40 + static_cast<size_t>(w) * h * 4 + static_cast<size_t>(maskRow) * h;
  std::vector<uint8_t> out(6 + 16 + imageBytes, 0);
  plat::PutU16(out.data(), 2, 1);  // icon
  plat::PutU16(out.data(), 4, 1);  // one image
  // The size field is one byte, and 0 stands for 256.
  out[6] = static_cast<uint8_t>(w >= 256 ? 0 : w);
  out[7] = static_cast<uint8_t>(h >= 256 ? 0 : h);
  plat::PutU16(out.data(), 10, 1);
  plat::PutU16(out.data(), 12, 32);
  plat::PutU32(out.data(), 14, static_cast<uint32_t>(imageBytes));
  // The image follows the 6-byte header and one 16-byte directory entry.
  plat::PutU32(out.data(), 18, 22);
  uint8_t* bmp = out.data() + 22;
  plat::PutU32(bmp, 0, 40);
  plat::PutI32(bmp, 4, w);
  plat::PutI32(bmp, 8, h * 2);
  plat::PutU16(bmp, 12, 1);
  plat::PutU16(bmp, 14, 32);
  plat::PutU32(bmp, 20, static_cast<uint32_t>(imageBytes - 40));
  uint8_t* pix = bmp + 40;
  uint8_t* mask = pix + static_cast<size_t>(w) * h * 4;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t p = frames.pixels[static_cast<size_t>(y) * w + x];
      plat::PutU32(pix, (static_cast<size_t>(h - 1 - y) * w + x) * 4, p);
      if ((p >> 24) == 0)
        mask[static_cast<size_t>(h - 1 - y) * maskRow + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  return out;
}

}  // namespace

std::vector<uint8_t> EncodePicture(const SkinItem& item, const Frames& frames) {
  if (frames.count < 1 || frames.width < 1 || frames.height < 1) return {};
  const std::string ext = item.Extension();
  if (ext == ".pps") return EncodePpsFile(item, frames);
  if (ext == ".png") {
    plat::PixelRows rows{frames.pixels.data(), frames.width, frames.height, frames.width};
    return plat::EncodePng(rows, true);
  }
  if (ext == ".bmp") return EncodeBmp(frames);
  if (ext == ".ico") return EncodeIco(frames);
  return {};
}

std::vector<uint8_t> EncodeWav(const std::vector<float>& samples, int rate) {
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> out(44 + dataBytes, 0);
  std::copy_n("RIFF", 4, out.begin());
  // The RIFF size leaves out its own first 8 bytes: 4410 samples make 8820 data bytes, 8856 here
  // and a file of 8864.
  plat::PutU32(out.data(), 4, 36 + dataBytes);
  std::copy_n("WAVEfmt ", 8, out.begin() + 8);
  plat::PutU32(out.data(), 16, 16);
  plat::PutU16(out.data(), 20, 1);  // PCM
  plat::PutU16(out.data(), 22, 1);  // mono
  plat::PutU32(out.data(), 24, static_cast<uint32_t>(rate));
  plat::PutU32(out.data(), 28, static_cast<uint32_t>(rate * 2));
  plat::PutU16(out.data(), 32, 2);
  plat::PutU16(out.data(), 34, 16);
  std::copy_n("data", 4, out.begin() + 36);
  plat::PutU32(out.data(), 40, dataBytes);
  for (size_t i = 0; i < samples.size(); ++i) {
    // Without the limit, a sample beyond 1 would not fit 16 bits and could flip its sign. Full
    // scale is 32767 either way, so -1 becomes -32767, stored as 0x8001.
    float s = std::clamp(samples[i], -1.0f, 1.0f);
    plat::PutU16(out.data(), 44 + i * 2, static_cast<uint16_t>(static_cast<int16_t>(std::lround(s * 32767))));
  }
  return out;
}

}  // namespace skin

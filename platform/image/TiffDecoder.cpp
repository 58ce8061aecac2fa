// TIFF through libtiff, read from memory through client procedures. Errors go
// to a handler of this decode only (never to libtiff's process-wide one), and
// libtiff's own allocations are capped by the decode's byte limit.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/image/DecoderParts.h"

namespace plat::image_decode {

namespace {

// Decodes the first page of a TIFF held in memory through libtiff. DecodeTiff opens it with
// callbacks that all work on one source struct, which holds the bytes, the read position and the
// first error text, and which must outlive the TIFF handle. Simple paletted pages go to
// DecodePalettePage, which keeps their indices; everything else goes to DecodeRgbaPage, where
// libtiff converts the page to colour. Both set the format fields of the output before sizing it,
// and then fill its pixels.
struct TiffSource {
  const uint8_t* data;
  size_t size;
  uint64_t pos;
  char message[200];
};

// Gives what is left when less than `length` remains: at position 90 of 100, a request for 20
// returns 10. Testing the position first keeps the subtraction from wrapping, since a seek may
// have gone past the end.
tmsize_t ReadProc(thandle_t handle, void* out, tmsize_t length) {
  auto* source = static_cast<TiffSource*>(handle);
  if (length <= 0 || source->pos >= source->size) return 0;
  const size_t n = std::min(static_cast<uint64_t>(length), source->size - source->pos);
  std::memcpy(out, source->data + source->pos, n);
  source->pos += n;
  return static_cast<tmsize_t>(n);
}

// Fills a slot libtiff asks for; the file is opened for reading.
tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
  return 0;
}

// The offset is unsigned, so a step back arrives as a huge number and the addition wraps to the
// right place: -8 from the end of 100 bytes gives 92. An unknown `whence` leaves the position as
// it was.
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR)
    base = source->pos;
  else if (whence == SEEK_END)
    base = source->size;
  else if (whence != SEEK_SET)
    return static_cast<toff_t>(-1);
  // A position past the end is allowed; reads there give nothing.
  const uint64_t target = base + offset;
  source->pos = target;
  return target;
}

// The bytes belong to the caller of DecodeTiff, so there is nothing to release.
int CloseProc(thandle_t) {
  return 0;
}

toff_t SizeProc(thandle_t handle) {
  return static_cast<TiffSource*>(handle)->size;
}

// Zero tells libtiff that no mapping is to be had, and it reads through ReadProc instead.
int MapProc(thandle_t, void**, toff_t*) {
  return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

// Keeps the first message and ignores later ones. Returning 1 marks the error as handled, which
// stops libtiff from passing it to the process-wide handler.
int OnError(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* source = static_cast<TiffSource*>(user);
  if (source->message[0] == 0) std::vsnprintf(source->message, sizeof source->message, format, args);
  return 1;
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct OptionsFree {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};
struct TiffClose {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

// A colour map whose entries all fit in 8 bits was written by a program that
// forgot to scale them to 16.
uint8_t MapEntry(uint16_t value, bool eightBit) {
  // A 16-bit entry keeps its high byte: 0x8000 becomes 128.
  return eightBit ? static_cast<uint8_t>(value) : value >> 8;
}

// Expects what DecodeTiff has checked: one sample of 1, 2, 4 or 8 bits, in strips. Tiled pages
// cannot be read by scan line.
bool DecodePalettePage(TIFF* tif, TiffSource* source, uint32_t width, uint32_t height, uint16_t bits,
                       const DecodeLimits& limits, DecodedImage* out, std::string* error) {
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
    return Fail(error, "colour map missing");
  const size_t entries = size_t{1} << bits;
  bool eightBit = true;
  // A single value of 256 or more anywhere marks the whole map as 16-bit.
  for (size_t i = 0; i < entries; ++i) eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
  out->paletted = true;
  out->palette.resize(entries);
  for (size_t i = 0; i < entries; ++i)
    out->palette[i] = {MapEntry(red[i], eightBit), MapEntry(green[i], eightBit), MapEntry(blue[i], eightBit)};
  if (!SizeFrames(out, width, height, 1, limits, error)) return false;
  const tmsize_t lineBytes = TIFFScanlineSize(tif);
  // The unpacking loop relies on this: 5 pixels of 4 bits are 20 bits and need 3 bytes.
  if (lineBytes <= 0 || static_cast<uint64_t>(lineBytes) < (static_cast<uint64_t>(width) * bits + 7) / 8)
    return Fail(error, "bad scan line size");
  std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
  const unsigned mask = (1u << bits) - 1;
  for (uint32_t y = 0; y < height; ++y) {
    // Lines are asked for from the top down, which suits compressed strips, as they decode only
    // forwards.
    if (TIFFReadScanline(tif, line.data(), y, 0) < 0)
      return Fail(error, source->message[0] ? source->message : "damaged strip");
    uint8_t* dst = out->pixels.data() + static_cast<size_t>(y) * width;
    for (uint32_t x = 0; x < width; ++x) {
      const size_t bit = static_cast<size_t>(x) * bits;
      // The leftmost pixel sits in the highest bits. With 2 bits, pixel 5 starts at bit 10: byte
      // 1, shift 8 - 2 - 2 = 4.
      dst[x] = static_cast<uint8_t>((line[bit / 8] >> (8 - bits - bit % 8)) & mask);
    }
  }
  return true;
}

// libtiff writes its words straight into the output buffer, and the loop at the end reorders them
// in place, so no second picture-sized buffer is needed.
bool DecodeRgbaPage(TIFF* tif, TiffSource* source, uint32_t width, uint32_t height,
                    const DecodeLimits& limits, DecodedImage* out, std::string* error) {
  char message[1024] = {0};
  TIFFRGBAImage img;
  std::memset(&img, 0, sizeof img);
  // The 1 asks libtiff to stop at the first damaged part, so that TIFFRGBAImageGet fails instead
  // of carrying on.
  if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&img, tif, 1, message))
    return Fail(error, message[0] ? message : "unsupported layout");
  // Declared only after a successful begin, so each later return releases the image state.
  struct End {
    TIFFRGBAImage* img;
    ~End() { TIFFRGBAImageEnd(img); }
  } end{&img};
  // Must be set before the pixels are fetched; libtiff's default puts the bottom row first.
  img.req_orientation = ORIENTATION_TOPLEFT;
  out->hasAlpha = img.alpha != 0;
  if (!SizeFrames(out, width, height, 1, limits, error)) return false;
  // The raster is one 32-bit word per pixel, red in the low byte.
  auto* raster = reinterpret_cast<uint32_t*>(out->pixels.data());
  if (!TIFFRGBAImageGet(&img, raster, width, height))
    return Fail(error, source->message[0] ? source->message : "damaged strip");
  uint8_t* p = out->pixels.data();
  const size_t count = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < count; ++i, p += 4) {
    // The word is copied out first, because `p` points at the same four bytes and overwrites them
    // below.
    const uint32_t word = raster[i];
    uint8_t r = static_cast<uint8_t>(TIFFGetR(word)), g = static_cast<uint8_t>(TIFFGetG(word));
    uint8_t b = static_cast<uint8_t>(TIFFGetB(word)), a = static_cast<uint8_t>(TIFFGetA(word));
    if (out->hasAlpha && a != 255) {
      // libtiff hands colour multiplied by alpha; the pixels here are not.
      auto unmultiply = [a](uint8_t c) {
        // Colour 64 at alpha 128 gives (64 * 255 + 64) / 128 = 128. The cap catches colour greater
        // than its alpha, and alpha 0 gives black without dividing.
        return a == 0 ? uint8_t{0} : static_cast<uint8_t>(std::min(255u, (c * 255u + a / 2u) / a));
      };
      r = unmultiply(r);
      g = unmultiply(g);
      b = unmultiply(b);
    }
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = out->hasAlpha ? a : 255;
  }
  return true;
}

}  // namespace

bool DecodeTiff(std::span<const uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
                std::string* error) {
  TiffSource source{data.data(), data.size(), 0, {}};
  std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return Fail(error, "out of memory");
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, &source);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(limits.maxTotalBytes));
  // "m": never map; the procedures above are the only way to the bytes.
  std::unique_ptr<TIFF, TiffClose> tif(TIFFClientOpenExt("memory", "rm", &source, ReadProc, WriteProc,
                                                         SeekProc, CloseProc, SizeProc, MapProc, UnmapProc,
                                                         options.get()));
  if (!tif) return Fail(error, source.message[0] ? source.message : "not a TIFF file");

  uint32_t width = 0, height = 0;
  if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height))
    return Fail(error, "size missing");
  if (!CheckFrameSize(width, height, limits, error)) return false;

  // Photometric is read without a default: if the tag is missing it stays 0, which is not the
  // palette value, and the page takes the RGBA route.
  uint16_t photometric = 0, bits = 0, samples = 0, planar = PLANARCONFIG_CONTIG;
  TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
  const bool palette = photometric == PHOTOMETRIC_PALETTE && samples == 1 && planar == PLANARCONFIG_CONTIG &&
                       !TIFFIsTiled(tif.get()) && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
  if (palette) return DecodePalettePage(tif.get(), &source, width, height, bits, limits, out, error);
  return DecodeRgbaPage(tif.get(), &source, width, height, limits, out, error);
}

}  // namespace plat::image_decode

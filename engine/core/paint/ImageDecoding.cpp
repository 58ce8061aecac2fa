/*
 * Turns an extension hash into a decoder type and a decoder's picture into the engine's image
 * descriptor. PaintModule::DecodeImage uses the two in that order: the type picks the decoder, and
 * the same type goes into the conversion, where it matters for icons. The conversion runs its
 * checks first, then builds a local descriptor along a paletted or a true-colour branch, and hands
 * it over as its last step. The copies rely on the size checks before them, so a new copy needs
 * its bound checked up there too.
 */
#include "engine/core/paint/ImageDecoding.h"

#include <array>
#include <cstring>
#include <utility>

#include "engine/core/image/NameHash.h"
#include "platform/base/Types.h"

namespace {

struct ExtensionType {
  const char* extension;
  int type;
};
constexpr ExtensionType kExtensionTypes[] = {
    {".pps", IMAGE_TYPE_PPS},   {".bmp", plat::kImageBmp},   {".gif", plat::kImageGif},
    {".jpg", plat::kImageJpeg}, {".jpeg", plat::kImageJpeg}, {".png", plat::kImagePng},
    {".ico", plat::kImageIco},  {".tif", plat::kImageTiff},  {".tga", plat::kImageTga},
    {".pcx", plat::kImagePcx},  {".wbmp", plat::kImageWbmp}, {".wmf", plat::kImageWmf},
    {".mng", plat::kImageMng},
};
constexpr size_t kExtensionCount = sizeof kExtensionTypes / sizeof kExtensionTypes[0];

// Returns false so that a check can refuse the picture in a single return statement; a null
// `error` drops the reason.
bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// Alpha-less true colour with a transparent colour: pixels of that colour get
// alpha 0, the others stay opaque. Returns how many were keyed out.
size_t KeyOutColour(const uint8_t* in, uint8_t* out, size_t count, plat::PaletteEntry key) {
  // Laid out like a pixel read as a little-endian word, blue lowest: red 0x12, green 0x34, blue
  // 0x56 give 0x123456.
  const uint32_t keyBgr = uint32_t{key.blue} | uint32_t{key.green} << 8 | uint32_t{key.red} << 16;
  size_t keyed = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t pixel;
    // Copied through memcpy because the byte buffers promise no alignment for 32-bit access.
    std::memcpy(&pixel, in + i * 4, 4);
    const bool transparent = (pixel & 0xFFFFFF) == keyBgr;
    keyed += transparent;
    // With key 0x123456, pixel 0xFF123456 becomes 0x00123456; another colour has its alpha byte
    // set to 0xFF whatever it was.
    pixel = transparent ? pixel & 0xFFFFFF : pixel | 0xFF000000u;
    std::memcpy(out + i * 4, &pixel, 4);
  }
  return keyed;
}

}  // namespace

int ImageTypeOfExtension(uint32_t extensionHash) {
  // The table is hashed once, on the first call; later calls only compare. Index i here belongs to
  // index i of kExtensionTypes.
  static const std::array<uint32_t, kExtensionCount> hashes = [] {
    std::array<uint32_t, kExtensionCount> h{};
    for (size_t i = 0; i < kExtensionCount; ++i) h[i] = HashExtension(kExtensionTypes[i].extension);
    return h;
  }();
  for (size_t i = 0; i < kExtensionCount; ++i)
    if (hashes[i] == extensionHash) return kExtensionTypes[i].type;
  return IMAGE_TYPE_NONE;
}

uint32_t FrameDurationMs(int delay) {
  // A delay of 5 gives 50 ms; 0 and negative delays give 40. The cast comes before the
  // multiplication, which is therefore unsigned.
  return delay > 0 ? static_cast<uint32_t>(delay) * 10 : 40;
}

bool ConvertDecodedImage(const plat::DecodedImage& decoded, int typeCode, ImageInfo& out,
                         std::string* error) {
  // Emptied before the first check, so a refused picture leaves nothing of an earlier one behind.
  out = ImageInfo{};
  // The descriptor holds width and height in 16 bits; this bound is what makes the narrowing casts
  // below lossless.
  if (decoded.width <= 0 || decoded.height <= 0 || decoded.width > UINT16_MAX || decoded.height > UINT16_MAX)
    return Fail(error, "picture size out of range");
  if (decoded.frameCount <= 0) return Fail(error, "picture without frames");
  // An icon shows its first image only.
  const size_t frames = typeCode == plat::kImageIco ? 1 : static_cast<size_t>(decoded.frameCount);
  // Tested after the icon rule, so the number of images in an icon file does not count against the
  // limit.
  if (frames > UINT16_MAX) return Fail(error, "too many frames");
  const size_t frameBytes = decoded.FrameBytes();
  // Compared with the file's full frame count, even for an icon. Since `frames` is never larger,
  // copying `total` bytes stays inside the decoded pixels.
  if (decoded.pixels.size() != frameBytes * static_cast<size_t>(decoded.frameCount))
    return Fail(error, "pixels do not fill the frames");
  if (decoded.delays.size() != static_cast<size_t>(decoded.frameCount))
    return Fail(error, "frame delays do not match the frames");
  const size_t total = frameBytes * frames;
  if (total > UINT32_MAX) return Fail(error, "picture too large");
  if (decoded.paletted) {
    if (decoded.palette.empty() || decoded.palette.size() > 256)
      return Fail(error, "palette size out of range");
    // Only the upper end is tested: a negative index means that there is no transparent one.
    if (decoded.transparentIndex >= static_cast<int>(decoded.palette.size()))
      return Fail(error, "transparent index outside the palette");
  }

  ImageInfo image;
  image.width = static_cast<uint16_t>(decoded.width);
  image.height = static_cast<uint16_t>(decoded.height);
  image.frameCount = static_cast<uint16_t>(frames);
  image.framesPerRow = 1;
  image.byteSize = static_cast<uint32_t>(total);
  image.pixels.reset(new uint8_t[total]);
  if (decoded.hasAlpha) image.flags |= IMGF_ALPHA;
  size_t transparentPixels = 0;
  if (decoded.paletted) {
    image.flags |= IMGF_PALETTE;
    image.paletteCount = static_cast<uint16_t>(decoded.palette.size());
    // Three bytes per entry in the order red, green, blue, unlike the pixels of true colour, which
    // start with blue; entry 2 begins at byte 6.
    image.palette.reset(new uint8_t[decoded.palette.size() * 3]);
    for (size_t i = 0; i < decoded.palette.size(); ++i) {
      image.palette[i * 3] = decoded.palette[i].red;
      image.palette[i * 3 + 1] = decoded.palette[i].green;
      image.palette[i * 3 + 2] = decoded.palette[i].blue;
    }
    // An index fits in a byte, so the value for "none", 256, cannot be mistaken for one.
    image.colourKey =
        decoded.transparentIndex >= 0 ? static_cast<uint32_t>(decoded.transparentIndex) : NO_PALETTE_KEY;
    // `total` includes the alpha bytes of a picture that has them. There index and alpha
    // alternate, and a byte search could hit an alpha value, so the search below is limited to
    // pictures without alpha.
    std::memcpy(image.pixels.get(), decoded.pixels.data(), total);
    // Without alpha only whether some pixel has the transparent index
    // matters; the first one settles it.
    if (!decoded.hasAlpha && decoded.transparentIndex >= 0)
      transparentPixels = std::memchr(image.pixels.get(), decoded.transparentIndex, total) != nullptr;
  } else {
    image.colourKey = decoded.hasTransparentColour
                          ? plat::RGB(decoded.transparentColour.red, decoded.transparentColour.green,
                                      decoded.transparentColour.blue)
                          : NO_TINT;
    // The decoders give alpha 255 to every pixel of a picture without alpha.
    if (decoded.hasAlpha || !decoded.hasTransparentColour)
      std::memcpy(image.pixels.get(), decoded.pixels.data(), total);
    else
      transparentPixels =
          KeyOutColour(decoded.pixels.data(), image.pixels.get(), total / 4, decoded.transparentColour);
  }
  // A named transparent index or colour that no pixel uses leaves nothing to
  // skip: the image is drawn as opaque.
  if (decoded.IsTransparent() && (decoded.hasAlpha || transparentPixels > 0)) image.flags |= IMGF_TRANSPARENT;
  // A single frame gets neither the flag nor the array, so the flag has to be tested before
  // `durations` is read. Delays of 10 and 0 become 100 and 40 ms.
  if (frames >= 2) {
    image.flags |= IMGF_DURATIONS;
    image.durations.reset(new uint32_t[frames]);
    for (size_t i = 0; i < frames; ++i) image.durations[i] = FrameDurationMs(decoded.delays[i]);
  }
  // `out` is filled only here, after the last step that can refuse the picture.
  out = std::move(image);
  return true;
}

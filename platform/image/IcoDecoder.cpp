// Icon and cursor files: the first image of the directory only, stored as a
// PNG or as a bitmap with an AND mask.
#include <cstring>

#include "platform/base/Bytes.h"
#include "platform/image/DecoderParts.h"

namespace plat::image_decode {

bool DecodeIco(std::span<const uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
               std::string* error) {
  ByteReader r(data);
  const uint16_t reserved = r.U16(), type = r.U16(), count = r.U16();
  if (!r.ok() || reserved != 0 || (type != 1 && type != 2)) return Fail(error, "not an icon file");
  if (count == 0) return Fail(error, "no images");
  // Directory entry: width, height, colours, reserved, planes or hot spot x,
  // bit count or hot spot y, bytes of the image, offset of the image.
  r.Skip(8);
  const uint32_t bytes = r.U32(), offset = r.U32();
  if (!r.ok()) return Fail(error, "truncated directory");
  if (offset > data.size() || bytes > data.size() - offset || bytes == 0)
    return Fail(error, "image outside the file");
  const std::span<const uint8_t> image = data.subspan(offset, bytes);
  static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (image.size() >= 8 && std::memcmp(image.data(), kPngSignature, 8) == 0)
    return DecodePng(image, limits, out, error);
  return DecodeIconDib(image, limits, out, error);
}

}  // namespace plat::image_decode

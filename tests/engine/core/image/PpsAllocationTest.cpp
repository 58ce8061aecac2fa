// What refusing a damaged pps file costs in memory: a header may claim a
// frame of up to 256 MiB, and the decoder must see that the planes that
// follow cannot fill it before it allocates anything that large.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/image/PpsImage.h"
#include "platform/base/Bytes.h"
#include "tests/engine/core/EngineTestHome.h"
#include "tests/engine/core/image/PeakAllocation.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kTenMegabytes = 10u << 20;

struct Plane {
  Bytes colour;
  Bytes alpha;
};

// A one-frame true-colour file of `type` whose header claims w x h pixels
// and whose frame stores the given planes.
Bytes OneFrameFile(int type, uint16_t w, uint16_t h, uint32_t flags, uint8_t frameFlags, const Plane& plane) {
  const uint32_t frameBytes = uint32_t{w} * h * 4;
  Bytes file;
  plat::ByteWriter out(file);
  out.Bytes("pps", 3);
  out.U8(static_cast<uint8_t>(type));
  out.U32(flags);
  out.U16(1);
  out.U16(w);
  out.U16(h);
  out.U16(0);
  out.U32(0xff00ff);
  out.U32(frameBytes);
  out.U32(static_cast<uint32_t>(32 + 20 + plane.colour.size() + plane.alpha.size()));
  out.U32(0);
  out.U8(frameFlags);
  out.Zeros(3);
  out.U32(0);
  out.U32(static_cast<uint32_t>(plane.colour.size()));
  out.U32(static_cast<uint32_t>(plane.alpha.size()));
  out.U32(frameBytes);
  out.Bytes(plane.colour.data(), plane.colour.size());
  out.Bytes(plane.alpha.data(), plane.alpha.size());
  return file;
}

// Long runs of one BGR element covering `elements` elements: the code with
// the most output per byte the run-length code has.
Bytes LongRuns(size_t elements) {
  Bytes code;
  for (; elements > 0; elements -= std::min<size_t>(elements, 16383)) {
    const size_t n = std::min<size_t>(elements, 16383);
    code.push_back(static_cast<uint8_t>((n & 63) << 2 | 2));
    code.push_back(static_cast<uint8_t>(n >> 6));
    code.insert(code.end(), {1, 2, 3});
  }
  return code;
}

class PpsAllocation : public EngineTestHome {};

TEST_F(PpsAllocation, AFileWhosePlanesCannotFillItsFrameIsRefusedBeforeTheFrameIsAllocated) {
  struct Case {
    const char* what;
    Bytes file;
  };
  const Case cases[] = {
      {"a 3-byte zlib plane for an 8192 x 8192 frame (55 bytes)",
       OneFrameFile(PPS_ZLIB, 8192, 8192, 0, 0, {{0x78, 0x9c, 0x01}, {}})},
      {"a 3-byte run-length plane for an 8192 x 8192 frame",
       OneFrameFile(PPS_RLE, 8192, 8192, 0, 0, {{0xFE, 0xFF, 0x01}, {}})},
      {"a raw plane shorter than its 8192 x 8192 frame",
       OneFrameFile(PPS_RAW, 8192, 8192, 0, 0, {{1, 2, 3}, {}})},
      {"a colour plane that fills a 4096 x 4096 frame with an alpha plane that cannot",
       OneFrameFile(PPS_RLE_ZLIB, 4096, 4096, IMGF_ALPHA, PPS_FRAME_ALPHA,
                    {LongRuns(4096 * 4096), {0x78, 0x9c}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageInfo out;
    PeakAllocation peak;
    EXPECT_EQ(DecodePps(c.file.data(), c.file.size(), out), 0u);
    EXPECT_LT(peak.Bytes(), kTenMegabytes);
    EXPECT_EQ(out.pixels, nullptr);
  }
  ASSERT_EQ(cases[0].file.size(), 55u);
}

TEST_F(PpsAllocation, PlanesAtTheLargestExpansionOfTheirCodeStillDecode) {
  // One colour over 1024 x 1024 pixels, stored by each code at its most
  // compact; the pixels take 4 MiB.
  ImageInfo image;
  image.width = 1024;
  image.height = 1024;
  image.frameCount = 1;
  image.flags = IMGF_ALPHA;
  image.byteSize = 1024 * 1024 * 4;
  image.pixels.reset(new uint8_t[image.byteSize]);
  for (uint32_t i = 0; i < image.byteSize; i += 4) std::memcpy(image.pixels.get() + i, "\x01\x02\x03\xff", 4);
  for (int type : {PPS_RLE, PPS_RLE_ZLIB, PPS_ZLIB, PPS_SMALLEST}) {
    SCOPED_TRACE(type);
    const Bytes file = EncodePps(image, nullptr, type);
    ASSERT_LT(file.size(), 8192u);
    ImageInfo out;
    ASSERT_EQ(DecodePps(file.data(), file.size(), out), image.byteSize);
    EXPECT_EQ(std::memcmp(out.pixels.get(), image.pixels.get(), image.byteSize), 0);
  }
}

}  // namespace

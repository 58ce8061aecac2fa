// The pps file format: run-length goldens, header layout, round trips over
// every compression type and image kind, and refusal of bad files.
#include "engine/core/image/PpsImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/kernel/ZlibBuffers.h"
#include "platform/base/Bytes.h"
#include "platform/base/Random.h"
#include "tests/engine/core/EngineTestHome.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Spelled with parentheses on purpose: braces would make a vector of the two values n and value.
Bytes Repeat(size_t n, uint8_t value) {
  return Bytes(n, value);
}
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes Sequence(size_t n) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i);
  return out;
}

TEST(PpsRle, GoldensForBytePlanes) {
  struct Case {
    const char* what;
    Bytes plane;
    Bytes code;
  };
  // An item starts with a code byte: bit 0 marks literals, bit 1 the long form, and the upper six
  // bits hold the count. 0x0C is 3 << 2, a run of three; 0x0D is the same count as literals. The
  // long form keeps the count's low six bits there and the rest in a second byte: 0x02 0x01 is 0 +
  // (1 << 6) = 64, and 0xFE 0xFF is 63 + (255 << 6) = 16383, the largest count.
  const Case cases[] = {
      {"two runs", {7, 7, 7, 9, 9, 9}, {0x0C, 0x07, 0x0C, 0x09}},
      {"a literal between runs", {7, 7, 7, 5, 9, 9, 9}, {0x0C, 0x07, 0x05, 0x05, 0x0C, 0x09}},
      {"63 is short", Repeat(63, 4), {0xFC, 0x04}},
      {"64 is long", Repeat(64, 4), {0x02, 0x01, 0x04}},
      {"16383 is one long run", Repeat(16383, 4), {0xFE, 0xFF, 0x04}},
      {"16384 leaves a run of one", Repeat(16384, 4), {0xFE, 0xFF, 0x04, 0x04, 0x04}},
      {"a single element", {0x5A}, {0x05, 0x5A}},
      {"literals", {1, 2, 3}, {0x0D, 1, 2, 3}},
      {"a pair is a run", {1, 2, 2}, {0x05, 1, 0x08, 2}},
      {"64 literals are long", Sequence(64), Concat({{0x03, 0x01}, Sequence(64)})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RleEncode8(c.plane.data(), c.plane.size()), c.code) << c.what;
    Bytes decoded(c.plane.size());
    EXPECT_TRUE(RleDecode(c.code.data(), c.code.size(), 1, decoded.data(), decoded.size())) << c.what;
    EXPECT_EQ(decoded, c.plane) << c.what;
  }
}

TEST(PpsRle, GoldensForTripletPlanes) {
  // Counts are in elements of three bytes here: 0x0C repeats one triplet three times and 0x05
  // introduces one literal triplet. The encoder is therefore given 4 elements, while the decoder
  // is given the plane's 12 bytes.
  const Bytes plane{1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6};
  const Bytes code{0x0C, 1, 2, 3, 0x05, 4, 5, 6};
  EXPECT_EQ(RleEncode24(plane.data(), 4), code);
  Bytes decoded(plane.size());
  ASSERT_TRUE(RleDecode(code.data(), code.size(), 3, decoded.data(), decoded.size()));
  EXPECT_EQ(decoded, plane);
}

TEST(PpsRle, DecodeRefusesCodesThatDoNotFit) {
  struct Case {
    const char* what;
    Bytes code;
    size_t outBytes;
  };
  // Input and output are both bounded, and the output has to be filled exactly. The last case is
  // well formed, but 0x08 writes a run of two into three bytes.
  const Case cases[] = {
      {"run past the output", {0x0C, 7}, 2},
      {"literal past the input", {0x0D, 1, 2}, 3},
      {"long form without its count byte", {0x02}, 64},
      {"run without its element", {0x0C}, 3},
      {"long run past the output", {0xFE, 0xFF, 0x04}, 100},
      {"output not filled", {0x08, 1}, 3},
  };
  for (const Case& c : cases) {
    Bytes out(c.outBytes, 0xEE);
    EXPECT_FALSE(RleDecode(c.code.data(), c.code.size(), 1, out.data(), out.size())) << c.what;
  }
}

// Random pixels with runs in them, so that every item kind of the code appears.
void FillPixels(plat::Rng& rng, uint8_t* pixels, size_t bytes, size_t stride) {
  // The loop checks only where a pixel starts, so bytes must be a multiple of stride or the last
  // memcpy would write past the end. stride may be at most 4, the size of value.
  size_t i = 0;
  while (i < bytes) {
    // About one run in four may be long, up to 200 pixels, which passes the 63 elements the short
    // form can count. The others are one to three pixels, which leaves literals between the runs.
    size_t runPixels = 1 + rng.Below(rng.Below(4) == 0 ? 200 : 3);
    uint8_t value[4];
    // Half of the bytes are cut down to the values 0 to 3, so that neighbouring elements also
    // match by chance.
    for (auto& v : value) v = static_cast<uint8_t>(rng.Next32() & (rng.Below(2) ? 0xFF : 0x03));
    for (size_t k = 0; k < runPixels && i < bytes; ++k, i += stride) std::memcpy(pixels + i, value, stride);
  }
}

enum class Kind { kTrueColour, kTrueColourAlpha, kPaletted, kPalettedAlpha, kPaletteBlock };

// Fills in a whole image of the given kind with pixels drawn from rng. A palette-block image gets
// its flags but no palette here; a test that compares palettes has to attach the block itself.
void MakeImage(ImageInfo& image, Kind kind, int w, int h, int frames, uint32_t extraFlags, plat::Rng& rng) {
  image.width = static_cast<uint16_t>(w);
  image.height = static_cast<uint16_t>(h);
  image.frameCount = static_cast<uint16_t>(frames);
  image.framesPerRow = 1;
  image.flags = extraFlags;
  image.colourKey = 0xff00ff;
  switch (kind) {
    case Kind::kTrueColour:
      break;
    case Kind::kTrueColourAlpha:
      image.flags |= IMGF_ALPHA | IMGF_TRANSPARENT;
      break;
    case Kind::kPaletted:
      image.flags |= IMGF_PALETTE;
      break;
    case Kind::kPalettedAlpha:
      image.flags |= IMGF_PALETTE | IMGF_ALPHA;
      break;
    case Kind::kPaletteBlock:
      image.flags |= IMGF_PALETTE_BLOCK | IMGF_TRANSPARENT;
      break;
  }
  if (kind == Kind::kPaletted || kind == Kind::kPalettedAlpha) {
    // 200 entries of three bytes make the 600 bytes below. The colour key is a palette index for
    // these kinds, replacing the RGB value set above.
    image.paletteCount = 200;
    image.palette.reset(new uint8_t[600]);
    for (int i = 0; i < 600; ++i) image.palette[i] = static_cast<uint8_t>(rng.Next32());
    image.colourKey = 17;
  }
  // The bytes per pixel depend on the image's flags, so this must come after the switch.
  const size_t stride = static_cast<size_t>(ImageBytesPerPixel(image));
  image.byteSize = static_cast<uint32_t>(size_t(w) * h * frames * stride);
  image.pixels.reset(new uint8_t[image.byteSize]);
  FillPixels(rng, image.pixels.get(), image.byteSize, stride);
  if (kind == Kind::kTrueColour)
    for (size_t i = 3; i < image.byteSize; i += 4) image.pixels[i] = 255;  // no alpha channel: opaque
  if (image.flags & IMGF_DURATIONS) {
    // The delays differ from frame to frame (40, 50, 60 and so on), so a decoder that mixed up the
    // frames would be noticed.
    image.durations.reset(new uint32_t[frames]);
    for (int i = 0; i < frames; ++i) image.durations[i] = 40 + 10 * i;
  }
  if (image.flags & IMGF_ORIGIN) {
    image.originX = -2;
    image.originY = 5;
  }
}

void ExpectSameImage(const ImageInfo& a, const ImageInfo& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.frameCount, b.frameCount);
  EXPECT_EQ(a.flags, b.flags);
  EXPECT_EQ(a.colourKey, b.colourKey);
  EXPECT_EQ(a.paletteCount, b.paletteCount);
  // The sizes must stop the comparison when they differ, because memcmp below reads that many
  // bytes from both buffers. An assertion here leaves only this helper; the calling test goes on.
  ASSERT_EQ(a.byteSize, b.byteSize);
  EXPECT_EQ(0, std::memcmp(a.pixels.get(), b.pixels.get(), a.byteSize));
  ASSERT_EQ(PaletteBytes(a), PaletteBytes(b));
  if (PaletteBytes(a)) {
    EXPECT_EQ(0, std::memcmp(a.palette.get(), b.palette.get(), PaletteBytes(a)));
  }
  EXPECT_EQ(a.originX, b.originX);
  EXPECT_EQ(a.originY, b.originY);
  // Both images must have durations or neither, which lets the loop below test only a's pointer
  // before it reads b's.
  ASSERT_EQ(a.durations != nullptr, b.durations != nullptr);
  for (int i = 0; a.durations && i < a.frameCount; ++i) EXPECT_EQ(a.durations[i], b.durations[i]);
}

// A one-frame descriptor with a copy of the test's bytes.
ImageInfo OneFrame(const uint8_t* pixels, size_t bytes, int w, int h, uint32_t flags = 0) {
  ImageInfo image;
  image.width = static_cast<uint16_t>(w);
  image.height = static_cast<uint16_t>(h);
  image.frameCount = 1;
  image.flags = flags;
  // The image owns a copy, so a test may change image.pixels without touching its own array.
  // byteSize follows the bytes given and is not checked against w x h.
  image.pixels = CopyImageBuffer(pixels, bytes);
  image.byteSize = static_cast<uint32_t>(bytes);
  return image;
}

class PpsFile : public EngineTestHome {};

TEST_F(PpsFile, HeaderGoldenForASmallImage) {
  uint8_t pixels[8] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
  ImageInfo image = OneFrame(pixels, 8, 2, 1, IMGF_ALPHA);
  image.colourKey = 0xff00ff;
  // The sizes in these bytes add up as 32 for the file header, 20 for the frame header and 8 for
  // two raw pixels, 60 or 0x3C in all. Multi-byte fields are little-endian.
  const Bytes expected{
      'p',  'p',  's',  0x01,              // magic, type
      0x08, 0x00, 0x00, 0x00,              // flags
      0x01, 0x00, 0x02, 0x00, 0x01, 0x00,  // frames, width, height
      0x00, 0x00,                          // reserved
      0xFF, 0x00, 0xFF, 0x00,              // colour key
      0x08, 0x00, 0x00, 0x00,              // pixel bytes
      0x3C, 0x00, 0x00, 0x00,              // file size 60
      0x00, 0x00, 0x00, 0x00,              // palette count, reserved
      0x04, 0x00, 0x00, 0x00,              // frame flags: alpha
      0x00, 0x00, 0x00, 0x00,              // delay
      0x08, 0x00, 0x00, 0x00,              // colour plane bytes
      0x00, 0x00, 0x00, 0x00,              // alpha plane bytes
      0x08, 0x00, 0x00, 0x00,              // raw frame bytes
      0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80,
  };
  EXPECT_EQ(EncodePps(image, nullptr, PPS_RAW), expected);
}

TEST_F(PpsFile, RleFrameGolden) {
  // Two equal opaque pixels without an alpha channel: colour plane 08 BGR, no alpha plane.
  uint8_t pixels[8] = {1, 2, 3, 255, 1, 2, 3, 255};
  const ImageInfo image = OneFrame(pixels, 8, 2, 1);
  Bytes file = EncodePps(image, nullptr, PPS_RLE);
  // The colour plane is four bytes: 0x08 is 2 << 2, a run of two, followed by the one BGR triplet.
  // The frame header still gives 8 as the raw frame size, since that counts the decoded pixels.
  ASSERT_EQ(file.size(), 32u + 20 + 4);
  EXPECT_EQ(Bytes(file.begin() + 32, file.end()),
            (Bytes{0x00, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0x08, 1, 2, 3}));
}

TEST_F(PpsFile, OriginWordAndDelays) {
  plat::Rng rng(3);
  ImageInfo image;
  MakeImage(image, Kind::kTrueColourAlpha, 3, 2, 2, IMGF_ORIGIN | IMGF_DURATIONS, rng);
  Bytes file = EncodePps(image, nullptr, PPS_RAW);
  ASSERT_GE(file.size(), 4u);
  // The origin is the file's last word, x in the upper half and y in the lower: -2 as 16 bits is
  // 0xFFFE, and 5 is 0x0005.
  EXPECT_EQ(plat::GetU32(file.data(), file.size() - 4), 0xFFFE0005u);
  EXPECT_EQ(plat::GetU32(file.data(), 32 + 4), 40u) << "first frame's delay";
  // A frame's delay is 4 bytes into its header. The second header follows the file header (32),
  // the first frame header (20) and a raw 3 x 2 frame of 4-byte pixels (24).
  EXPECT_EQ(plat::GetU32(file.data(), 32 + 20 + 24 + 4), 50u) << "second frame's delay";
  ImageInfo decoded;
  ASSERT_EQ(DecodePps(file.data(), file.size(), decoded), image.byteSize);
  EXPECT_EQ(decoded.originX, -2);
  EXPECT_EQ(decoded.originY, 5);

  // A single frame stores delay 0 even with durations.
  ImageInfo single;
  MakeImage(single, Kind::kTrueColour, 3, 2, 1, IMGF_DURATIONS, rng);
  Bytes one = EncodePps(single, nullptr, PPS_ZLIB);
  EXPECT_EQ(plat::GetU32(one.data(), 32 + 4), 0u);
}

TEST_F(PpsFile, RoundTripsEveryTypeAndKind) {
  plat::Rng rng(2121);
  const Kind kinds[] = {Kind::kTrueColour, Kind::kTrueColourAlpha, Kind::kPaletted, Kind::kPalettedAlpha,
                        Kind::kPaletteBlock};
  const int types[] = {PPS_RAW, PPS_RLE, PPS_RLE_ZLIB, PPS_ZLIB, PPS_SMALLEST};
  const uint32_t extras[] = {0, IMGF_DURATIONS | IMGF_ORIGIN | IMGF_CHANGED | 0x10000};
  uint8_t block[PALETTE_BLOCK_BYTES];
  for (auto& b : block) b = static_cast<uint8_t>(rng.Next32());
  for (Kind kind : kinds)
    for (int type : types)
      for (uint32_t extra : extras) {
        SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " type " << type << " extra " << extra);
        ImageInfo image;
        // The extra flags include durations, and a single frame's delay is written as 0, so its
        // duration could not come back. Three frames keep theirs.
        const int frames = extra ? 3 : 1;
        MakeImage(image, kind, 1 + int(rng.Below(40)), 1 + int(rng.Below(30)), frames, extra, rng);
        // The block handed to the encoder is what the file stores, so the image must hold the same
        // block for the palettes to compare equal.
        if (kind == Kind::kPaletteBlock) {
          image.palette = CopyImageBuffer(block, PALETTE_BLOCK_BYTES);
        }
        Bytes file = EncodePps(image, block, type);
        ASSERT_FALSE(file.empty());
        // The word at offset 24 is the file's own length and must match what was written for each
        // type and kind.
        EXPECT_EQ(plat::GetU32(file.data(), 24), file.size());
        ImageInfo decoded;
        ASSERT_EQ(DecodePps(file.data(), file.size(), decoded), image.byteSize);
        ExpectSameImage(image, decoded);
      }
}

TEST_F(PpsFile, DecodingIntoAFilledDescriptorReplacesWhatItHeld) {
  // The sanitizer build reports the first image's buffers if they leaked.
  plat::Rng rng(12);
  ImageInfo first, second;
  MakeImage(first, Kind::kPaletted, 4, 3, 2, IMGF_DURATIONS, rng);
  MakeImage(second, Kind::kTrueColourAlpha, 5, 2, 1, 0, rng);
  const Bytes firstFile = EncodePps(first, nullptr, PPS_ZLIB);
  const Bytes secondFile = EncodePps(second, nullptr, PPS_RLE);
  ImageInfo out;
  // These three fields are not in the file. Decoding must keep the caller's values through both
  // calls, while everything the file does describe is replaced.
  out.id = 9;
  out.framesPerRow = 1;
  out.timeStamp = 77;
  ASSERT_EQ(DecodePps(firstFile.data(), firstFile.size(), out), first.byteSize);
  ASSERT_NE(out.palette, nullptr);
  ASSERT_EQ(DecodePps(secondFile.data(), secondFile.size(), out), second.byteSize);
  ExpectSameImage(second, out);
  // The first file filled palette and durations and the second has neither, so both must be
  // emptied and not merely left unwritten.
  EXPECT_EQ(out.palette, nullptr);
  EXPECT_EQ(out.durations, nullptr);
  EXPECT_EQ(out.id, 9);
  EXPECT_EQ(out.framesPerRow, 1);
  EXPECT_EQ(out.timeStamp, 77u);
}

TEST_F(PpsFile, TrueColourWithoutAlphaDecodesOpaqueExceptRaw) {
  uint8_t pixels[8] = {1, 2, 3, 0x11, 4, 5, 6, 0x22};
  const ImageInfo image = OneFrame(pixels, 8, 2, 1);
  for (int type : {PPS_RAW, PPS_RLE, PPS_RLE_ZLIB, PPS_ZLIB, PPS_SMALLEST}) {
    Bytes file = EncodePps(image, nullptr, type);
    ImageInfo decoded;
    ASSERT_EQ(DecodePps(file.data(), file.size(), decoded), 8u) << type;
    // The raw type stores four bytes per pixel, so the fourth byte survives as it was. The other
    // types store BGR only when the image has no alpha flag, and the decoder fills in 255.
    const uint8_t alpha0 = type == PPS_RAW ? 0x11 : 255, alpha1 = type == PPS_RAW ? 0x22 : 255;
    EXPECT_EQ(Bytes(decoded.pixels.get(), decoded.pixels.get() + 8),
              (Bytes{1, 2, 3, alpha0, 4, 5, 6, alpha1}))
        << type;
  }
}

TEST_F(PpsFile, SmallestTypeTakesRleOnATieAndZlibWhenSmaller) {
  plat::Rng rng(6);
  bool tie = false;
  // Random short planes are tried until one takes equally many bytes in both codes; only such a
  // plane shows which code wins a tie. The attempt limit makes the test fail rather than run on if
  // none turns up.
  for (int attempt = 0; attempt < 20000 && !tie; ++attempt) {
    const size_t n = 1 + rng.Below(40);
    Bytes plane(n);
    for (auto& b : plane) b = static_cast<uint8_t>(rng.Below(3));
    if (RleEncode8(plane.data(), n).size() != CompressData(plane.data(), n).size()) continue;
    tie = true;
    std::vector<uint8_t> pixels(plane.begin(), plane.end());
    uint8_t palette[9] = {};
    ImageInfo image = OneFrame(pixels.data(), n, static_cast<int>(n), 1, IMGF_PALETTE);
    image.paletteCount = 3;
    image.palette = CopyImageBuffer(palette, sizeof palette);
    Bytes file = EncodePps(image, nullptr, PPS_SMALLEST);
    // The palette of three 3-byte entries follows the 32-byte header, so the first frame header
    // starts at 32 + 9. Its first byte is the frame flags, which name the code that was chosen.
    EXPECT_EQ(file[32 + 9], PPS_FRAME_INDEXED | PPS_FRAME_RLE);
  }
  EXPECT_TRUE(tie) << "no plane with equal sizes found";

  std::vector<uint8_t> pattern(4096);
  // The values repeat every seven bytes and no two neighbours are equal. The run-length code can
  // therefore store only literals and grows, while zlib finds the repeats.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i % 7);
  uint8_t palette[21] = {};
  ImageInfo image = OneFrame(pattern.data(), pattern.size(), 64, 64, IMGF_PALETTE);
  image.paletteCount = 7;
  image.palette = CopyImageBuffer(palette, sizeof palette);
  Bytes file = EncodePps(image, nullptr, PPS_SMALLEST);
  EXPECT_EQ(file[32 + 21], PPS_FRAME_INDEXED | PPS_FRAME_ZLIB);
}

TEST_F(PpsFile, PaletteBlockWithoutTransparencyHasNoKey) {
  plat::Rng rng(8);
  ImageInfo image;
  MakeImage(image, Kind::kPaletteBlock, 4, 4, 1, 0, rng);
  // MakeImage gives every palette-block image the transparent flag. With it cleared, the key set
  // below must not come through the file.
  image.flags &= ~IMGF_TRANSPARENT;
  image.colourKey = 9;
  Bytes file = EncodePps(image, nullptr, PPS_RLE);
  ImageInfo decoded;
  ASSERT_NE(DecodePps(file.data(), file.size(), decoded), 0u);
  EXPECT_EQ(decoded.colourKey, NO_PALETTE_KEY);
  // Neither the image nor the encode call supplied a block, so the file carries zeros in its
  // place.
  EXPECT_EQ(Bytes(decoded.palette.get(), decoded.palette.get() + PALETTE_BLOCK_BYTES),
            Bytes(PALETTE_BLOCK_BYTES, 0));
}

TEST_F(PpsFile, EncoderRefusesWhatItCannotWrite) {
  uint8_t pixels[4] = {};
  ImageInfo image = OneFrame(pixels, 4, 1, 1);
  EXPECT_TRUE(EncodePps(image, nullptr, 2).empty());
  EXPECT_TRUE(EncodePps(image, nullptr, 7).empty());
  // One byte less than the single 1 x 1 frame needs.
  image.byteSize = 3;
  EXPECT_TRUE(EncodePps(image, nullptr, PPS_RAW).empty()) << "buffer shorter than one frame";
  // Fewer frames than counted: the last one is stored again.
  image.byteSize = 4;
  image.frameCount = 2;
  image.pixels[0] = 9;
  Bytes file = EncodePps(image, nullptr, PPS_RAW);
  // Two frames of a 20-byte header and 4 pixel bytes each. The buffer holds one pixel, so both
  // frames carry its 9, and the pixel-bytes word counts both frames as 8.
  ASSERT_EQ(file.size(), 32u + 2 * 24);
  EXPECT_EQ(file[32 + 20], 9);
  EXPECT_EQ(file[32 + 24 + 20], 9);
  EXPECT_EQ(plat::GetU32(file.data(), 20), 8u);
}

// Every refusal leaves the caller's descriptor as it was.
void ExpectRefused(const Bytes& file, const char* what) {
  // The id is set beforehand so that a decoder which clears the descriptor before refusing the
  // file is caught as well.
  ImageInfo out;
  out.id = 77;
  EXPECT_EQ(DecodePps(file.data(), file.size(), out), 0u) << what;
  EXPECT_EQ(out.id, 77) << what;
  EXPECT_EQ(out.pixels, nullptr) << what;
  EXPECT_EQ(out.width, 0) << what;
}

TEST_F(PpsFile, RefusesEveryTruncation) {
  plat::Rng rng(4);
  ImageInfo image;
  MakeImage(image, Kind::kPalettedAlpha, 9, 7, 2, IMGF_ORIGIN | IMGF_DURATIONS, rng);
  for (int type : {PPS_RAW, PPS_RLE, PPS_ZLIB, PPS_SMALLEST}) {
    Bytes file = EncodePps(image, nullptr, type);
    // Every proper prefix is tried, from the empty file to one byte short, so that each field and
    // plane gets cut somewhere.
    for (size_t n = 0; n < file.size(); ++n) {
      Bytes cut(file.begin(), file.begin() + n);
      ExpectRefused(cut, "truncated");
      // Also with the header's file size cut to match.
      if (n >= 32) {
        // With the size corrected, the comparison of header size and data length no longer catches
        // the cut, and the checks on the planes, the delays and the origin word have to.
        plat::PutU32(cut.data(), 24, static_cast<uint32_t>(n));
        ExpectRefused(cut, "truncated with a matching size");
      }
    }
  }
  // A refusal is also written to the daily log.
  EXPECT_NE(DailyLog().find("pps image refused: "), std::string::npos);
}

TEST_F(PpsFile, RefusesCorruptedFiles) {
  plat::Rng rng(5);
  ImageInfo image;
  MakeImage(image, Kind::kTrueColourAlpha, 12, 5, 1, 0, rng);
  const Bytes rle = EncodePps(image, nullptr, PPS_RLE);
  const Bytes zlib = EncodePps(image, nullptr, PPS_ZLIB);
  struct Case {
    const char* what;
    const Bytes* base;
    size_t offset;
    uint32_t value;
    int width;  // bytes written: 1 or 4
  };
  // Each case changes one field of a file that otherwise decodes. Offsets from 32 lie in the frame
  // header and those from 32 + 20 in the colour plane, as a true-colour file has no palette
  // between. The 0xFE written over the first code byte makes a long run of at least 63 elements,
  // more than the 12 x 5 = 60 pixels.
  const Case cases[] = {
      {"magic", &rle, 0, 'q', 1},
      {"type 2", &rle, 3, 2, 1},
      {"type 7", &rle, 3, 7, 1},
      {"zero width", &rle, 10, 0, 1},
      {"file size past the data", &rle, 24, 0xFFFF, 4},
      {"pixel bytes", &rle, 20, 12 * 5 * 4 + 4, 4},
      {"huge frame count", &rle, 8, 0xFFFF, 1},
      {"frame raw bytes", &rle, 32 + 16, 100, 4},
      {"colour plane past the file", &rle, 32 + 8, 0x7FFFFFFF, 4},
      {"indexed flag on a true-colour frame", &rle, 32, PPS_FRAME_INDEXED | PPS_FRAME_ALPHA, 1},
      {"colour plane code overruns", &rle, 32 + 20, 0xFE, 1},
      {"damaged zlib colour plane", &zlib, 32 + 20 + 2, 0x55, 1},
      {"zlib plane length", &zlib, 32 + 8, 3, 4},
  };
  for (const Case& c : cases) {
    Bytes file = *c.base;
    // A one-byte case keeps only the low byte of its value, so the frame count's 0xFFFF is written
    // as 255.
    if (c.width == 1)
      file[c.offset] = static_cast<uint8_t>(c.value);
    else
      plat::PutU32(file.data(), c.offset, c.value);
    ExpectRefused(file, c.what);
  }
  // Shows that the refusals come from the changes and not from the file they started with.
  ImageInfo ok;
  EXPECT_NE(DecodePps(rle.data(), rle.size(), ok), 0u) << "the unchanged file decodes";
}

TEST_F(PpsFile, SaveWritesTheHeadersLength) {
  plat::Rng rng(9);
  ImageInfo image;
  MakeImage(image, Kind::kTrueColourAlpha, 5, 5, 1, 0, rng);
  Bytes file = EncodePps(image, nullptr, PPS_RAW);
  Bytes padded = file;
  // Ten bytes follow the image in the buffer. The saved file must end where the header says and
  // leave them out.
  padded.resize(file.size() + 10, 0xAA);
  const std::string path = home_ + "saved.pps";
  EXPECT_EQ(SavePpsFile(padded.data(), padded.size(), path), 1);
  std::string written = ReadHomeFile("saved.pps");
  EXPECT_EQ(Bytes(written.begin(), written.end()), file);
  padded[0] = 'x';
  // With a damaged magic the save must fail before it creates a file.
  EXPECT_EQ(SavePpsFile(padded.data(), padded.size(), home_ + "bad.pps"), 0);
  EXPECT_EQ(ReadHomeFile("bad.pps"), "<missing>");
  // One byte less than the header claims, so the save would have to read past the data.
  EXPECT_EQ(SavePpsFile(file.data(), file.size() - 1, home_ + "short.pps"), 0);
}

}  // namespace

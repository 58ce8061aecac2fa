/*
 * Builds small images with known buffers and checks how ImageInfo handles sizes, frame numbers and
 * ownership. A shared builder supplies images whose contents depend on the flags, and these are
 * then freed, moved or copied. The buffers belong to the image object, so the cases compare
 * addresses as well as contents: a move hands a buffer over, while a deep copy must make its own.
 */
#include "engine/core/image/ImageInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace {

ImageInfo OwnedImage(uint32_t flags) {
  ImageInfo image;
  image.id = 7;
  image.width = 2;
  image.height = 1;
  image.frameCount = 3;
  image.flags = flags;
  // Two pixels by one row, three frames, 4 bytes each: 24 bytes whatever the flags, so paletted
  // images get the same buffer.
  image.byteSize = 2 * 1 * 3 * 4;
  image.pixels.reset(new uint8_t[image.byteSize]);
  for (uint32_t i = 0; i < image.byteSize; ++i) image.pixels[i] = static_cast<uint8_t>(i);
  if (flags & IMGF_DURATIONS) image.durations.reset(new uint32_t[3]{40, 70, 100});
  if (flags & IMGF_PALETTE) {
    image.paletteCount = 2;
    image.palette.reset(new uint8_t[6]{1, 2, 3, 4, 5, 6});
  }
  // Both values differ from what a copy is expected to hold (1 and 0), so a copy that carried them
  // over would be noticed.
  image.framesPerRow = 2;
  image.timeStamp = 1234;
  return image;
}

TEST(ImageInfo, FrameIndexWrapsModuloFrameCount) {
  struct Case {
    int frame, count, expected;
  };
  // In C++ -1 % 3 is -1, so a negative frame needs correcting to reach 2, the last frame. A count
  // of 0 must give 0 without dividing.
  const Case cases[] = {{7, 3, 1}, {0, 1, 0}, {5, 1, 0}, {2, 3, 2}, {-1, 3, 2}, {4, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(ReduceFrameIndex(c.frame, c.count), c.expected) << c.frame << " " << c.count;
}

TEST(ImageInfo, BytesPerPixelByFormat) {
  ImageInfo image;
  image.width = 3;
  image.height = 2;
  struct Case {
    uint32_t flags;
    int bytes;
  };
  const Case cases[] = {{0, 4},
                        {IMGF_ALPHA, 4},
                        {IMGF_PALETTE, 1},
                        {IMGF_PALETTE | IMGF_ALPHA, 2},
                        {IMGF_PALETTE_BLOCK | IMGF_ALPHA, 2}};
  for (const Case& c : cases) {
    image.flags = c.flags;
    EXPECT_EQ(ImageBytesPerPixel(image), c.bytes);
    // The size is for one frame of 3 x 2 = 6 pixels: 24 bytes in true colour, 6 for plain indices
    // and 12 with an alpha byte beside each index.
    EXPECT_EQ(ImageFrameBytes(image), size_t(6 * c.bytes));
  }
}

TEST(ImageInfo, FreeZeroesAndTwiceIsHarmless) {
  ImageInfo image = OwnedImage(IMGF_DURATIONS | IMGF_PALETTE | IMGF_ALPHA);
  FreeImageInfo(image);
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(image.id, 0);
  EXPECT_EQ(image.flags, 0u);
  FreeImageInfo(image);  // the first free zeroed it
  ImageInfo empty;
  FreeImageInfo(empty);
}

TEST(ImageInfo, BuffersAreFreedWhateverTheFlagsSay) {
  // The flags describe the content; the sanitizer build reports a leak if a
  // buffer the flags do not mention were kept.
  ImageInfo block = OwnedImage(IMGF_PALETTE_BLOCK);
  block.palette.reset(new uint8_t[PALETTE_BLOCK_BYTES]());
  FreeImageInfo(block);
  EXPECT_EQ(block.palette, nullptr);
  ImageInfo unflagged = OwnedImage(0);
  unflagged.durations.reset(new uint32_t[3]());
  unflagged.palette.reset(new uint8_t[6]());
  FreeImageInfo(unflagged);
  EXPECT_EQ(unflagged.durations, nullptr);
}

TEST(ImageInfo, AMoveLeavesTheSourceEmpty) {
  ImageInfo source = OwnedImage(IMGF_DURATIONS | IMGF_PALETTE);
  const uint8_t* pixels = source.pixels.get();
  ImageInfo moved(std::move(source));
  // The same address shows that the buffer changed hands and was not copied.
  EXPECT_EQ(moved.pixels.get(), pixels);
  EXPECT_EQ(moved.byteSize, 24u);
  EXPECT_EQ(moved.frameCount, 3);
  ImageInfo again;
  again = std::move(moved);
  // The plain numbers must be cleared too. A member-wise move would leave byteSize, frameCount and
  // flags set in the source, describing buffers it no longer has.
  for (const ImageInfo* empty : {&source, &moved}) {
    EXPECT_EQ(empty->pixels, nullptr);
    EXPECT_EQ(empty->durations, nullptr);
    EXPECT_EQ(empty->palette, nullptr);
    EXPECT_EQ(empty->byteSize, 0u);
    EXPECT_EQ(empty->frameCount, 0);
    EXPECT_EQ(empty->flags, 0u);
  }
  EXPECT_EQ(again.durations[1], 70u);
}

TEST(ImageInfo, DeepCopyOwnsItsBuffers) {
  ImageInfo src = OwnedImage(IMGF_DURATIONS | IMGF_PALETTE);
  ImageInfo dest = OwnedImage(IMGF_DURATIONS);  // freed by the copy
  CopyImageInfo(dest, src, true);
  ASSERT_NE(dest.pixels, src.pixels);
  ASSERT_NE(dest.durations, src.durations);
  ASSERT_NE(dest.palette, src.palette);
  EXPECT_EQ(0, std::memcmp(dest.pixels.get(), src.pixels.get(), src.byteSize));
  EXPECT_EQ(dest.durations[2], 100u);
  EXPECT_EQ(dest.palette[5], 6);
  // The layout and the time stamp are not taken over from the source, which holds 2 and 1234.
  EXPECT_EQ(dest.framesPerRow, 1);
  EXPECT_EQ(dest.timeStamp, 0u);
  EXPECT_EQ(dest.id, 7);

  ImageInfo bare;
  // Without the pixels, the dimensions are still copied but byteSize becomes 0, so the size
  // matches the absent buffer.
  CopyImageInfo(bare, src, false);
  EXPECT_EQ(bare.pixels, nullptr);
  EXPECT_EQ(bare.byteSize, 0u);
  EXPECT_EQ(bare.width, 2);
  FreeImageInfo(bare);
  FreeImageInfo(dest);
  FreeImageInfo(src);
}

}  // namespace

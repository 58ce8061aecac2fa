/*
 * Checks that a handle from an ImageStore finds its image only while that image is in the store
 * that issued it. Handles pair a slot with a generation, and the tests look them up through the
 * store's Find and through the handle's own Get, since the two must agree. They then remove,
 * reuse, clear or destroy and look the same handles up again. A stale handle must give null, and
 * must not give the slot's next image.
 */
#include "engine/core/image/ImageStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

ImageInfo ImageWithId(int32_t id) {
  ImageInfo image;
  image.id = id;
  image.width = 1;
  image.height = 1;
  image.frameCount = 1;
  image.byteSize = 4;
  // The trailing parentheses zero the four bytes, which match the byteSize of one 1 x 1 pixel set
  // above.
  image.pixels.reset(new uint8_t[4]());
  return image;
}

TEST(ImageStoreTest, ARemovedImageLeavesEveryHandleToItStaleAlsoWhenItsSlotIsReused) {
  ImageStore store;
  const ImageHandle first = store.Add(ImageWithId(2));
  const ImageHandle second = store.Add(ImageWithId(3));
  ASSERT_NE(store.Find(first), nullptr);
  EXPECT_EQ(store.Find(first)->id, 2);
  EXPECT_EQ(second.Get()->id, 3);
  EXPECT_EQ(store.GetCount(), 2u);
  const ImageHandle copy = first;  // a view's copy of the reference
  EXPECT_TRUE(store.Remove(first));
  EXPECT_FALSE(store.Remove(copy)) << "removed already";
  EXPECT_EQ(copy.Get(), nullptr);
  EXPECT_EQ(store.Find(copy), nullptr);
  // The freed slot takes the next image under a new generation.
  const ImageHandle third = store.Add(ImageWithId(4));
  EXPECT_EQ(third.GetSlot(), first.GetSlot());
  EXPECT_NE(third.GetGeneration(), first.GetGeneration());
  EXPECT_EQ(copy.Get(), nullptr);
  EXPECT_EQ(third.Get()->id, 4);
  EXPECT_EQ(store.GetCount(), 2u);
}

TEST(ImageStoreTest, HandlesThatFindNothing) {
  ImageStore store, other;
  const ImageHandle mine = store.Add(ImageWithId(2));
  const ImageHandle theirs = other.Add(ImageWithId(2));
  const ImageHandle empty;
  struct Case {
    const char* what;
    const ImageHandle& handle;
  };
  // Case holds references, so the handles tried are the originals declared above. Both stores hold
  // one image, so a lookup by slot alone could mistake theirs for mine.
  for (const Case& c : {Case{"empty", empty}, Case{"another store's", theirs}}) {
    EXPECT_EQ(store.Find(c.handle), nullptr) << c.what;
    EXPECT_FALSE(store.Remove(c.handle)) << c.what;
  }
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.Get(), nullptr);
  EXPECT_NE(store.Find(mine), nullptr);
  EXPECT_NE(other.Find(theirs), nullptr);
}

TEST(ImageStoreTest, ClearingOrDestroyingTheStoreMakesItsHandlesStale) {
  // The sanitizer build reports a handle that reads a freed image or table.
  ImageHandle kept;
  {
    ImageStore store;
    const ImageHandle cleared = store.Add(ImageWithId(2));
    store.Clear();
    EXPECT_EQ(cleared.Get(), nullptr);
    EXPECT_EQ(store.GetCount(), 0u);
    // This handle is declared outside the block, so it outlives the store it came from.
    kept = store.Add(ImageWithId(3));
    EXPECT_EQ(kept.Get()->id, 3);
  }
  EXPECT_FALSE(kept.IsEmpty());
  EXPECT_EQ(kept.Get(), nullptr);
}

}  // namespace

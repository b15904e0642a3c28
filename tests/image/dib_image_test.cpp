#include "image/dib_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "test_support.h"

namespace folivant {
namespace {

TEST(DibImageTest, StrideAndBlockLayoutFollowTheWidth) {
  struct Case {
    int32_t width, height;
    int64_t stride;
  };
  const Case cases[] = {{1, 1, 4}, {4, 2, 12}, {5, 3, 16}, {0, 7, 0}, {47, 33, 144}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    EXPECT_EQ(dibStride(c.width, 24), c.stride);
    OwnedDibImage guard(allocateDibImage(c.width, c.height, false));
    const DibImage& image = guard.get();
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(image.header), image.pixels + c.stride * c.height);
    EXPECT_EQ(image.header->biSize, 40u);
    EXPECT_EQ(image.header->biWidth, c.width);
    EXPECT_EQ(image.header->biHeight, c.height);
    EXPECT_EQ(image.header->biPlanes, 1);
    EXPECT_EQ(image.header->biBitCount, 24);
    EXPECT_EQ(image.header->biCompression, 0u);
    EXPECT_EQ(image.header->biSizeImage, static_cast<uint32_t>(c.stride * c.height));
    EXPECT_EQ(image.header->biXPelsPerMeter, 0);
    EXPECT_EQ(image.header->biYPelsPerMeter, 0);
    EXPECT_EQ(image.header->biClrUsed, 0u);
    EXPECT_EQ(image.header->biClrImportant, 0u);
  }
}

TEST(DibImageTest, DisplayedRowsAreStoredBottomUp) {
  OwnedDibImage guard(allocateDibImage(3, 2, true));
  const DibImage& image = guard.get();
  EXPECT_EQ(dibRow(image, 0), image.pixels + 12);  // top row is the last in memory
  EXPECT_EQ(dibRow(image, 1), image.pixels);
}

TEST(DibImageTest, RefusesSizesBeyondTheLimits) {
  EXPECT_TRUE(isAcceptedInputSize(1, 1));
  EXPECT_TRUE(isAcceptedInputSize(0, 0));
  EXPECT_FALSE(isAcceptedInputSize(-1, 5));
  EXPECT_FALSE(isAcceptedInputSize(5, -1));
  // 30000 x 30000 x 3 bytes is 2.7 GB: past the input limit.
  EXPECT_FALSE(isAcceptedInputSize(30000, 30000));
  EXPECT_TRUE(isAcceptedInputSize(20000, 30000));  // 1.8 GB
  EXPECT_FALSE(isAcceptedInputSize(INT32_MAX, 1));
  // Past the 32-bit biSizeImage no block is allocated at all.
  EXPECT_EQ(allocateDibImage(INT32_MAX, 2, false).pixels, nullptr);
  EXPECT_EQ(allocateDibImage(-1, 2, false).pixels, nullptr);
}

// Small blocks come from the ordinary heap; large ones start on a huge page, and every byte asked
// for is there to be written, also beyond the last whole huge page.
TEST(DibImageTest, HugeAlignedBlocksHoldWhatWasAskedFor) {
  constexpr int64_t kMiB = int64_t{1} << 20;
  EXPECT_EQ(allocateHugeAligned(0), nullptr);
  for (const int64_t bytes : {int64_t{1}, 4 * kMiB - 1, 4 * kMiB, 5 * kMiB + 17}) {
    SCOPED_TRACE(bytes);
    auto* block = static_cast<uint8_t*>(allocateHugeAligned(bytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, 7, static_cast<size_t>(bytes));
    EXPECT_EQ(block[bytes - 1], 7);
    if (bytes >= 4 * kMiB) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (2 * kMiB), 0u);
    }
    std::free(block);
  }
}

TEST(DibImageTest, SlotAllocationFillsTheChosenSlotOnly) {
  ImageSlots slots;
  ASSERT_EQ(allocateSlotImage(slots, 0, 5, 3, 24, 16), 1);
  EXPECT_EQ(slots.gray.pixels, nullptr);
  EXPECT_EQ(slots.rotated.header->biWidth, 5);
  EXPECT_EQ(slots.rotated.header->biSizeImage, 48u);
  ASSERT_EQ(allocateSlotImage(slots, 1, 3, 5, 24, 12), 1);
  EXPECT_EQ(slots.gray.header->biHeight, 5);
  EXPECT_EQ(allocateSlotImage(slots, 2, 3, 5, 24, 12), 0);
  EXPECT_EQ(allocateSlotImage(slots, 1, 5, 3, 24, 12), 0);  // stride too short for the width
  freeDibImage(slots.rotated);
  freeDibImage(slots.gray);
}

TEST(DibImageTest, SlotAllocationTakesOnlyTheImagesOwnStride) {
  struct Case {
    int32_t width, bitCount;
    int64_t stride;
    int32_t result;
  };
  const Case cases[] = {
      {5, 24, 16, 1}, {5, 24, 15, 0}, {5, 24, 20, 0}, {5, 24, 17, 0},
      {4, 24, 12, 1}, {4, 24, 16, 0}, {3, 8, 4, 1},   {3, 8, 8, 0},
      {0, 24, 0, 1},  {0, 24, 4, 0},  {1, 24, -4, 0}, {1, 24, INT64_MAX, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.width << " x " << c.bitCount << " bits, stride " << c.stride);
    ImageSlots slots;
    EXPECT_EQ(allocateSlotImage(slots, 0, c.width, 2, c.bitCount, c.stride), c.result);
    if (c.result == 1) {
      // The header lies right after the rows, where dibRow and the writers look for it.
      EXPECT_EQ(reinterpret_cast<uint8_t*>(slots.rotated.header),
                slots.rotated.pixels + 2 * c.stride);
      EXPECT_EQ(slots.rotated.header->biSizeImage, 2 * c.stride);
    } else {
      EXPECT_EQ(slots.rotated.pixels, nullptr);
    }
    freeDibImage(slots.rotated);
  }
}

TEST(DibImageTest, ReplaceLoadedMovesTheTransitSlotAndEmptiesIt) {
  ImageSlots slots;
  slots.loaded = allocateDibImage(2, 2, true);
  ASSERT_EQ(allocateSlotImage(slots, 0, 3, 1, 24, 12), 1);
  ASSERT_EQ(allocateSlotImage(slots, 1, 4, 1, 24, 12), 1);
  const DibImage rotated = slots.rotated;
  const DibImage gray = slots.gray;

  replaceLoaded(slots, slots.rotated);
  EXPECT_EQ(slots.loaded.pixels, rotated.pixels);
  EXPECT_EQ(slots.loaded.header, rotated.header);
  EXPECT_EQ(slots.rotated.pixels, nullptr);
  EXPECT_EQ(slots.rotated.header, nullptr);

  replaceLoaded(slots, slots.gray);
  EXPECT_EQ(slots.loaded.pixels, gray.pixels);
  EXPECT_EQ(slots.gray.pixels, nullptr);
  EXPECT_EQ(slots.gray.header, nullptr);

  // Freeing every slot frees each block once: a slot left holding a moved block would be freed a
  // second time here (a sanitizer build reports it), and a block the move dropped would leak.
  freeDibImage(slots.loaded);
  freeDibImage(slots.rotated);
  freeDibImage(slots.gray);
}

}  // namespace
}  // namespace folivant

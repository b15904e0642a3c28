#include "image/dib_image.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace folivant

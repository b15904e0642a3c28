// The brightness plane against the 24-bit picture it stands for: each byte the rounded mean of its
// pixel, the counts those of the pixel sums, and its turns the turns of the picture.
#include "image/brightness_plane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geometry/rotation.h"
#include "test_support.h"

namespace folivant {
namespace {

// An odd size, so that the photograph's rows carry padding and the plane's do not.
DibImage randomPhoto(int32_t width, int32_t height, uint32_t seed) {
  std::mt19937 rng(seed);
  return test::makeImage(width, height, [&](int32_t, int32_t) {
    return test::Bgr{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                     static_cast<uint8_t>(rng())};
  });
}

// Every byte of the plane, row by row, against the picture's pixels.
void expectPlaneOf(const BrightnessPlane& plane, const DibImage& image) {
  ASSERT_EQ(plane.width(), dibWidth(image));
  ASSERT_EQ(plane.height(), dibHeight(image));
  int32_t differing = 0;
  for (int32_t y = 0; y < plane.height(); ++y) {
    for (int32_t x = 0; x < plane.width(); ++x) {
      const test::Bgr p = test::pixelAt(image, x, y);
      const auto mean = static_cast<uint8_t>(std::floor((p.b + p.g + p.r) / 3.0 + 0.5));
      differing += plane.row(y)[x] != mean ? 1 : 0;
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST(BrightnessPlaneTest, HoldsTheRoundedMeanAndCountsThePixelSums) {
  struct Case {
    int32_t width, height;
  };
  // Widths below, at and beyond the four, the sixteen and the 32 pixels the rows are worked in,
  // and with every form taking a part of one row.
  const Case cases[] = {{1, 1},  {3, 2},  {4, 5},  {16, 3}, {17, 2},
                        {32, 2}, {33, 3}, {47, 33}, {49, 4}, {115, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    OwnedDibImage photo(randomPhoto(c.width, c.height, 7));
    const BrightnessPlane plane = test::planeOf(photo.get());
    expectPlaneOf(plane, photo.get());
    PixelSumCounts expected{};
    for (int32_t y = 0; y < c.height; ++y) {
      for (int32_t x = 0; x < c.width; ++x) {
        const test::Bgr p = test::pixelAt(photo.get(), x, y);
        ++expected[p.b + p.g + p.r];
      }
    }
    EXPECT_EQ(plane.sumCounts(), expected);
  }
  // The extremes of the sum: 0 and 765 land on 0 and 255; 2 rounds up, 1 down.
  OwnedDibImage extremes(test::makeImage(4, 1, [](int32_t x, int32_t) {
    const uint8_t values[][3] = {{0, 0, 0}, {255, 255, 255}, {1, 1, 0}, {1, 0, 0}};
    return test::Bgr{values[x][0], values[x][1], values[x][2]};
  }));
  const BrightnessPlane plane = test::planeOf(extremes.get());
  EXPECT_EQ(plane.row(0)[0], 0);
  EXPECT_EQ(plane.row(0)[1], 255);
  EXPECT_EQ(plane.row(0)[2], 1);
  EXPECT_EQ(plane.row(0)[3], 0);
}

// Rows set into a turned plane land where rotateImage takes the photograph's pixels; the counts
// are the photograph's.
TEST(BrightnessPlaneTest, TurnsAsThePhotographTurns) {
  struct Case {
    int32_t width, height;
  };
  // Beyond 64 rows and columns, and with rows worked in every form.
  const Case cases[] = {{131, 67}, {33, 47}, {1, 3}};
  for (const Case& c : cases) {
    OwnedDibImage photo(randomPhoto(c.width, c.height, 3));
    const PixelSumCounts counts = test::planeOf(photo.get()).sumCounts();
    for (int32_t rotation : {0, 90, 180, 270}) {
      SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " turned " << rotation);
      BrightnessPlane plane;
      ASSERT_TRUE(plane.allocate(c.width, c.height, rotation));
      for (int32_t y = 0; y < c.height; ++y) plane.setRow(y, dibRow(photo.get(), y));
      if (rotation == 0) {
        expectPlaneOf(plane, photo.get());
      } else {
        ImageSlots slots;
        ASSERT_EQ(rotateImage(photo.get().header, slots, photo.get().pixels, rotation), 1);
        OwnedDibImage turned(slots.rotated);
        expectPlaneOf(plane, turned.get());
      }
      EXPECT_EQ(plane.sumCounts(), counts);
    }
  }
  // Angles no photograph is turned by are refused.
  for (int32_t rotation : {45, -90, 360}) {
    SCOPED_TRACE(rotation);
    BrightnessPlane plane;
    EXPECT_FALSE(plane.allocate(5, 4, rotation));
    EXPECT_TRUE(plane.empty());
  }
}

TEST(BrightnessPlaneTest, RefusesEmptySidesAndClearsWhatItHeld) {
  BrightnessPlane plane;
  OwnedDibImage photo(randomPhoto(5, 4, 1));
  plane = test::planeOf(photo.get());
  ASSERT_FALSE(plane.empty());
  struct Case {
    int32_t width, height;
  };
  const Case cases[] = {{0, 5}, {5, 0}, {-1, 5}, {5, -1}, {INT32_MAX, INT32_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    EXPECT_FALSE(plane.allocate(c.width, c.height));
    EXPECT_TRUE(plane.empty());
    EXPECT_EQ(plane.width(), 0);
    EXPECT_EQ(plane.height(), 0);
  }
  ASSERT_TRUE(plane.allocate(2, 1));
  EXPECT_EQ(plane.sumCounts(), PixelSumCounts{});
}

}  // namespace
}  // namespace folivant

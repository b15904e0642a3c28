// Quarter and half turns and the gray preview: sizes and strides of the result, where every pixel
// lands, round trips back to the source, and the rounded-down gray value.
#include "geometry/rotation.h"

#include <gtest/gtest.h>

#include <cstring>

#include <random>

#include "test_support.h"

namespace folivant {
namespace {

using test::Bgr;

// The generator is built afresh from the seed on each call, so equal arguments give equal pixels;
// the full-circle test relies on this for a second copy of its source. The callers wrap the result
// in an OwnedDibImage.
DibImage randomImage(int32_t width, int32_t height, uint32_t seed) {
  std::mt19937 rng(seed);
  return test::makeImage(width, height, [&](int32_t, int32_t) {
    return Bgr{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
               static_cast<uint8_t>(rng())};
  });
}

// Turns `image` and hands the result over to the caller (empty when the turn failed).
DibImage turned(const DibImage& image, int32_t angle) {
  ImageSlots slots;
  // A failed turn comes back as an image without pixels, which is why the tests assert on pixels
  // before they read the header.
  if (rotateImage(image.header, slots, image.pixels, angle) != 1) return DibImage{};
  return slots.rotated;
}

TEST(RotateImageTest, ResultSizeAndStrideFollowTheAngle) {
  struct Case {
    int32_t angle, width, height;
    int64_t stride;
  };
  // A row is three bytes a pixel, padded to a multiple of four: width 3 takes 9 bytes and a stride
  // of 12, width 5 takes 15 bytes and a stride of 16.
  const Case cases[] = {{90, 3, 5, 12}, {180, 5, 3, 16}, {270, 3, 5, 12}};
  OwnedDibImage source(randomImage(5, 3, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    OwnedDibImage result(turned(source.get(), c.angle));
    const DibImage& image = result.get();
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.header->biWidth, c.width);
    EXPECT_EQ(image.header->biHeight, c.height);
    EXPECT_EQ(image.header->biBitCount, 24);
    // The size counts the row padding: 12 * 5 = 60 bytes after a quarter turn, 16 * 3 = 48 after a
    // half turn.
    EXPECT_EQ(image.header->biSizeImage, static_cast<uint32_t>(c.stride * c.height));
    // The pixel rows come first in memory and the header follows directly behind the last one, so
    // the two pointers differ by exactly the image size.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(image.header), image.pixels + c.stride * c.height);
  }
}

TEST(RotateImageTest, EveryPixelLandsWhereTheTurnPutsIt) {
  struct Case {
    int32_t angle;
    // Where the source's top-left pixel ends up, as a corner of the result.
    bool right, bottom;
  };
  const Case cases[] = {{90, true, false}, {180, true, true}, {270, false, true}};
  const int32_t w = 7, h = 4;  // odd width: padding differs between the two orientations
  OwnedDibImage source(randomImage(w, h, 2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    OwnedDibImage result(turned(source.get(), c.angle));
    ASSERT_NE(result.get().pixels, nullptr);
    const int32_t outW = result.get().header->biWidth, outH = result.get().header->biHeight;
    // The corner is stated apart from the formulas below, so a turn in the wrong direction fails
    // here even if those formulas had the same mistake.
    EXPECT_EQ(test::pixelAt(result.get(), c.right ? outW - 1 : 0, c.bottom ? outH - 1 : 0),
              test::pixelAt(source.get(), 0, 0));
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        int32_t dx = 0, dy = 0;
        // The comma keeps both assignments under the one if. For 90 degrees, source pixel (6, 3)
        // of the 7 by 4 image goes to (4 - 1 - 3, 6) = (0, 6), the bottom-left corner of the 4 by
        // 7 result.
        if (c.angle == 90) dx = h - 1 - y, dy = x;
        if (c.angle == 180) dx = w - 1 - x, dy = h - 1 - y;
        if (c.angle == 270) dx = y, dy = w - 1 - x;
        ASSERT_EQ(test::pixelAt(result.get(), dx, dy), test::pixelAt(source.get(), x, y))
            << "source pixel " << x << "," << y;
      }
    }
  }
}

TEST(RotateImageTest, TurnsThatAddUpToAFullCircleGiveTheSourceBack) {
  // Each sequence adds up to 360 degrees, except the last, which makes 720.
  const std::vector<std::vector<int32_t>> sequences = {
      {90, 270}, {270, 90}, {180, 180}, {90, 90, 90, 90}, {270, 180, 270}};
  // Both orientations have padded rows: 47 pixels take 141 bytes in 144, 33 pixels take 99 in 100.
  OwnedDibImage source(randomImage(47, 33, 3));
  OwnedDibImage pristine(randomImage(47, 33, 3));
  for (const auto& sequence : sequences) {
    SCOPED_TRACE(testing::Message() << "turns: " << sequence.size() << ", first " << sequence[0]);
    OwnedDibImage current(turned(source.get(), sequence[0]));
    for (size_t i = 1; i < sequence.size(); ++i) {
      ASSERT_NE(current.get().pixels, nullptr);
      OwnedDibImage next(turned(current.get(), sequence[i]));
      // After the swap, next holds the picture before this turn and releases it at the end of the
      // pass, while current carries the newest one on.
      std::swap(current.get(), next.get());
    }
    ASSERT_NE(current.get().pixels, nullptr);
    EXPECT_TRUE(test::samePixels(current.get(), source.get()));
  }
  EXPECT_TRUE(test::samePixels(source.get(), pristine.get())) << "the source was changed";
}

TEST(RotateImageTest, OnePixelImageIsCopiedByEveryAngle) {
  // Three different bytes, so that a changed channel order would show even in a single pixel.
  OwnedDibImage source(test::makeImage(1, 1, [](int32_t, int32_t) { return Bgr{1, 2, 3}; }));
  for (int32_t angle : {90, 180, 270}) {
    SCOPED_TRACE(angle);
    OwnedDibImage result(turned(source.get(), angle));
    ASSERT_NE(result.get().pixels, nullptr);
    EXPECT_TRUE(test::samePixels(result.get(), source.get()));
    EXPECT_EQ(result.get().header->biSizeImage, 4u);
  }
}

TEST(RotateImageTest, RefusesOtherAnglesAndLeavesTheSlotAlone) {
  OwnedDibImage source(randomImage(5, 3, 4));
  uint8_t sentinel = 0;
  // 450 and -90 equal 90 and 270 modulo a full circle, yet they are refused too: the angle is
  // matched as given, not reduced first.
  for (int32_t angle : {0, 45, -90, 360, 450}) {
    SCOPED_TRACE(angle);
    ImageSlots slots;
    // The address only marks the slot, so that a refused turn which cleared or replaced it would
    // be noticed. It points at a local variable, so this slot must not be handed to an
    // OwnedDibImage.
    slots.rotated.pixels = &sentinel;
    EXPECT_EQ(rotateImage(source.get().header, slots, source.get().pixels, angle), 0);
    EXPECT_EQ(slots.rotated.pixels, &sentinel);
    EXPECT_EQ(slots.rotated.header, nullptr);
    EXPECT_EQ(slots.loaded.pixels, nullptr);
    EXPECT_EQ(slots.gray.pixels, nullptr);
  }
}

TEST(GrayPreviewTest, MeanOfTheThreeBytesRoundedDown) {
  struct Case {
    Bgr in;
    uint8_t gray;
  };
  // 10 + 20 + 31 = 61 gives 20, and 255 + 255 + 254 = 764 gives 254. Rounding to nearest would
  // turn the second case into 255 and the third, 2 / 3, into 1.
  const Case cases[] = {
      {{10, 20, 31}, 20},     {{255, 255, 254}, 254}, {{0, 0, 2}, 0},
      {{255, 255, 255}, 255}, {{0, 1, 1}, 0},         {{100, 0, 0}, 33},
  };
  const int32_t count = static_cast<int32_t>(std::size(cases));
  // One case per column of a 2-row image whose rows are padded (18 bytes in a row of 20).
  OwnedDibImage source(test::makeImage(count, 2, [&](int32_t x, int32_t) { return cases[x].in; }));
  ImageSlots slots;
  ASSERT_EQ(makeGrayPreview(source.get().header, slots, source.get().pixels), 1);
  OwnedDibImage gray(slots.gray);
  EXPECT_EQ(slots.rotated.pixels, nullptr);
  EXPECT_EQ(gray.get().header->biWidth, count);
  EXPECT_EQ(gray.get().header->biHeight, 2);
  EXPECT_EQ(gray.get().header->biSizeImage, source.get().header->biSizeImage);
  for (int32_t x = 0; x < count; ++x) {
    SCOPED_TRACE(x);
    const uint8_t g = cases[x].gray;
    EXPECT_EQ(test::pixelAt(gray.get(), x, 0), (Bgr{g, g, g}));
    // The second row starts after the first one's padding, so a gray conversion that ignored the
    // stride would show here.
    EXPECT_EQ(test::pixelAt(gray.get(), x, 1), (Bgr{g, g, g}));
  }
}

// Made in place, the picture's pixels become those of the copy: the worked cases, and random
// pixels in rows longer than the sixteen pixels worked at a time, with a partial block at the end.
TEST(GrayPreviewTest, InPlaceTheSameAsTheCopy) {
  // One generator serves all the sizes, so each gets different pixels, and the fixed seed keeps
  // them the same from run to run.
  std::mt19937 rng(11);
  struct Case {
    int32_t width, height;
  };
  // Width 6 stays below one block of sixteen, 16 fills exactly one, and 53 makes three blocks and
  // five pixels over.
  for (const Case c : {Case{6, 2}, Case{16, 3}, Case{53, 9}}) {
    SCOPED_TRACE(c.width);
    OwnedDibImage source(test::makeImage(c.width, c.height, [&](int32_t x, int32_t y) {
      if (x == 0 && y == 0) return Bgr{255, 255, 255};
      if (x == 1 && y == 0) return Bgr{255, 255, 254};
      return Bgr{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                 static_cast<uint8_t>(rng())};
    }));
    ImageSlots slots;
    // The copy has to be made first, because the call in place overwrites the source that both
    // start from.
    ASSERT_EQ(makeGrayPreview(source.get().header, slots, source.get().pixels), 1);
    OwnedDibImage gray(slots.gray);
    makeGrayPreviewInPlace(source.get());
    for (int32_t y = 0; y < c.height; ++y) {
      // Only the pixel bytes are compared, 159 of the 160 in a row for width 53, so the padding
      // may differ.
      EXPECT_EQ(std::memcmp(dibRow(source.get(), y), dibRow(gray.get(), y), 3 * size_t(c.width)),
                0)
          << "row " << y;
    }
  }
}

}  // namespace
}  // namespace folivant

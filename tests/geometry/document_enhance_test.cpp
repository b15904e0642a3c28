// The "Documentation" treatment: the gamma table's values, the behaviour on uniform pages and lone
// pixels, and equality with the direct method (padded copy, 289-value sum per pixel and channel)
// on pages of many shapes.
#include "geometry/document_enhance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "test_support.h"

namespace folivant {
namespace {

using test::Bgr;

// Works in place: the result overwrites the page's own pixels, so whatever needs the original must
// read it first. Returns 1 when done and 0 when the arguments are refused.
int32_t enhance(DibImage& image) {
  return enhanceDocument(dibWidth(image), dibHeight(image), static_cast<int32_t>(dibStride(image)),
                         image.pixels);
}

// The method step by step: a padded copy with the edges repeated, the 17 x 17 sum of every
// window, the doubled difference from the mean clamped, then the curve.
std::vector<uint8_t> directEnhance(const DibImage& page) {
  // Eight extra pixels on each side let the window of a corner pixel stay inside the copy.
  const int w = dibWidth(page), h = dibHeight(page);
  const int pw = w + 16, ph = h + 16;
  std::vector<uint8_t> padded(3 * static_cast<size_t>(pw) * ph);
  // Coordinates here are those of the padded copy: page pixel (x, y) sits at (x + 8, y + 8).
  auto at = [&](int x, int y, int ch) -> uint8_t& {
    return padded[3 * (static_cast<size_t>(y) * pw + x) + ch];
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Bgr p = test::pixelAt(page, x, y);
      at(x + 8, y + 8, 0) = p.b, at(x + 8, y + 8, 1) = p.g, at(x + 8, y + 8, 2) = p.r;
    }
    // Column 8 holds the page's first column and w + 7 its last; each is repeated outwards eight
    // times.
    for (int x = 0; x < 8; ++x) {
      for (int ch = 0; ch < 3; ++ch) {
        at(x, y + 8, ch) = at(8, y + 8, ch);
        at(w + 8 + x, y + 8, ch) = at(w + 7, y + 8, ch);
      }
    }
  }
  // Whole padded rows are copied, side borders included, so this must follow the loop above. That
  // is how the four corner blocks get the value of the page's corner pixel.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < pw; ++x) {
      for (int ch = 0; ch < 3; ++ch) {
        at(x, y, ch) = at(x, 8, ch);
        at(x, h + 8 + y, ch) = at(x, h + 7, ch);
      }
    }
  }
  const auto& table = documentGammaTable();
  // Rows are packed at 3 * w bytes with no padding at their ends, unlike the image's own rows,
  // which follow its stride.
  std::vector<uint8_t> out(3 * static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int ch = 0; ch < 3; ++ch) {
        int sum = 0;
        // The window starts at padded (x, y) and ends at (x + 16, y + 16), which centres it on
        // page pixel (x, y).
        for (int dy = 0; dy < 17; ++dy) {
          for (int dx = 0; dx < 17; ++dx) sum += at(x + dx, y + dy, ch);
        }
        // The fraction is dropped, not rounded: one black pixel among 288 white ones gives 73440 /
        // 289 = 254.1, so 254.
        const int mean = static_cast<int>(sum / 289.0);
        const int d = std::clamp(2 * at(x + 8, y + 8, ch) - mean, 0, 255);
        out[3 * (static_cast<size_t>(y) * w + x) + ch] = table[d];
      }
    }
  }
  return out;
}

TEST(DocumentGammaTableTest, KnownValues) {
  const int d[] = {0,   1,   2,   4,   8,   16,  32,  64,  100, 128,
                   160, 192, 200, 218, 224, 240, 250, 254, 255};
  const int out[] = {0,   48,  59,  73,  90,  110, 136, 168, 192, 207,
                     221, 233, 236, 242, 244, 250, 253, 254, 254};
  const auto& table = documentGammaTable();
  for (size_t i = 0; i < std::size(d); ++i) {
    SCOPED_TRACE(d[i]);
    EXPECT_EQ(table[d[i]], out[i]);
  }
  // Equal neighbours are allowed, as 254 and 255 both give 254. Together with that last value,
  // this keeps the whole table at or below 254.
  for (int i = 1; i < 256; ++i) EXPECT_LE(table[i - 1], table[i]) << "not rising at " << i;
}

TEST(EnhanceDocumentTest, EqualsTheDirectWindowSums) {
  struct Shape {
    int32_t width, height;
  };
  // Pages narrower or lower than the window make it reach past both opposite edges at once; on 1 x
  // 1 all 289 samples are the same pixel. In 17 x 17 only the middle pixel has a window wholly on
  // the page.
  std::vector<Shape> shapes = {{1, 1}, {1, 23}, {29, 1}, {2, 2}, {17, 17}, {18, 40}, {40, 18}};
  // The fixed seed repeats the same draws in each run, so a failing shape comes back.
  std::mt19937 rng(21);
  for (int i = 0; i < 6; ++i) {
    shapes.push_back({static_cast<int32_t>(1 + rng() % 60), static_cast<int32_t>(1 + rng() % 50)});
  }
  enum Content { kRandom, kNearUniform, kDistinctChannels };
  for (const Shape& s : shapes) {
    for (Content content : {kRandom, kNearUniform, kDistinctChannels}) {
      SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " content " << content);
      OwnedDibImage page(test::makeImage(s.width, s.height, [&](int32_t x, int32_t y) {
        const auto r = static_cast<uint8_t>(rng());
        switch (content) {
          case kRandom:
            return Bgr{r, r, r};
          case kNearUniform: {
            // Levels 200 to 204 keep d between 2 * 200 - 204 = 196 and 2 * 204 - 200 = 208. The
            // clamp never acts here, so the mean itself is put to the test.
            const auto v = static_cast<uint8_t>(200 + r % 5);
            return Bgr{v, v, v};
          }
          default:  // three unrelated channels, one of them a gradient
            return Bgr{r, static_cast<uint8_t>(rng()), static_cast<uint8_t>(5 * x + 3 * y)};
        }
      }));
      // Must come before enhance(), which overwrites the page this reads.
      const std::vector<uint8_t> want = directEnhance(page.get());
      ASSERT_EQ(enhance(page.get()), 1);
      for (int32_t y = 0; y < s.height; ++y) {
        for (int32_t x = 0; x < s.width; ++x) {
          const uint8_t* w = &want[3 * (static_cast<size_t>(y) * s.width + x)];
          ASSERT_EQ(test::pixelAt(page.get(), x, y), (Bgr{w[0], w[1], w[2]}))
              << "pixel " << x << "," << y;
        }
      }
    }
  }
}

TEST(EnhanceDocumentTest, UniformPageTakesTheCurveValueEverywhere) {
  struct Case {
    uint8_t level, out;
  };
  // On a uniform page the mean equals the level, so d = 2 * 128 - 128 = 128 and the result is
  // simply the table's value, 207.
  const Case cases[] = {{0, 0}, {128, 207}, {255, 254}, {218, 242}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.level});
    // Most windows on this small page cross an edge. With zeros outside instead of repeated edges,
    // the corner of a 128 page would have mean 81 * 128 / 289 = 35 and d = 221, not 128.
    OwnedDibImage page(test::makeImage(23, 19, [&](int32_t, int32_t) {
      return Bgr{c.level, c.level, c.level};
    }));
    ASSERT_EQ(enhance(page.get()), 1);
    for (int32_t y = 0; y < 19; ++y) {
      for (int32_t x = 0; x < 23; ++x) {
        ASSERT_EQ(test::pixelAt(page.get(), x, y), (Bgr{c.out, c.out, c.out}))
            << "pixel " << x << "," << y;  // corners and edges like the middle
      }
    }
  }
}

TEST(EnhanceDocumentTest, LonePixelKeepsItsLevelAndItsSurroundingsTheirs) {
  struct Case {
    uint8_t background, spot;
    uint8_t backgroundOut, spotOut;
  };
  // Black in white: the spot's mean is 254, so d clamps to 0; every white pixel near it has
  // d = 510 - 254, clamped to 255. White in black: the spot's mean is 0 and d clamps to 255.
  const Case cases[] = {{255, 0, 254, 0}, {0, 255, 0, 254}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.spot});
    // The spot touches the means of columns 7 to 23 and rows 5 to 21, so the page holds pixels
    // both within and beyond its reach.
    OwnedDibImage page(test::makeImage(31, 27, [&](int32_t x, int32_t y) {
      const uint8_t v = (x == 15 && y == 13) ? c.spot : c.background;
      return Bgr{v, v, v};
    }));
    ASSERT_EQ(enhance(page.get()), 1);
    for (int32_t y = 0; y < 27; ++y) {
      for (int32_t x = 0; x < 31; ++x) {
        const uint8_t v = (x == 15 && y == 13) ? c.spotOut : c.backgroundOut;
        ASSERT_EQ(test::pixelAt(page.get(), x, y), (Bgr{v, v, v})) << "pixel " << x << "," << y;
      }
    }
  }
}

TEST(EnhanceDocumentTest, RefusesBadArgumentsWithoutTouchingThePage) {
  OwnedDibImage page(test::makeImage(5, 4, [](int32_t x, int32_t y) {
    return Bgr{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 9};
  }));
  // A second image from the same formula, not a view of the first, so it still holds the starting
  // values after the calls below.
  OwnedDibImage pristine(test::makeImage(5, 4, [](int32_t x, int32_t y) {
    return Bgr{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 9};
  }));
  uint8_t* pixels = page.get().pixels;
  EXPECT_EQ(enhanceDocument(0, 4, 16, pixels), 0);
  EXPECT_EQ(enhanceDocument(5, 0, 16, pixels), 0);
  EXPECT_EQ(enhanceDocument(5, 4, 14, pixels), 0);  // a row shorter than its pixels
  EXPECT_EQ(enhanceDocument(5, 4, 16, nullptr), 0);
  EXPECT_TRUE(test::samePixels(page.get(), pristine.get()));
}

}  // namespace
}  // namespace folivant

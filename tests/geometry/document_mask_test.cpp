#include "geometry/document_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace folivant {
namespace {

using Grid = std::vector<std::string>;

// A photograph drawn from a character grid; each character names a colour in `legend`.
DibImage photoFromGrid(const Grid& rows, const std::map<char, test::Bgr>& legend) {
  return test::makeImage(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()),
                         [&](int32_t x, int32_t y) { return legend.at(rows[y][x]); });
}

// A mask drawn from a grid: '#' white, '.' black.
DibImage maskFromGrid(const Grid& rows) {
  return photoFromGrid(rows, {{'#', {255, 255, 255}}, {'.', {0, 0, 0}}});
}

// The mask as a grid; any pixel that is not pure black or pure white shows as '?'.
Grid gridOf(const DibImage& mask) {
  Grid rows;
  for (int32_t y = 0; y < dibHeight(mask); ++y) {
    std::string row;
    for (int32_t x = 0; x < dibWidth(mask); ++x) {
      const test::Bgr p = test::pixelAt(mask, x, y);
      row += p == test::Bgr{255, 255, 255} ? '#' : p == test::Bgr{0, 0, 0} ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// The two steps exactly as the product documents them, written plainly and slowly: a 256-bin
// histogram, Otsu in double precision, a 24-bit two-level picture, the corner vote, and an
// erosion through a padded 3 x (W + 2) x (H + 2) copy and a result buffer of the same size.
struct ReferenceMask {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bgr;  // 3 bytes per pixel, row y = 0 at the top, no padding
  uint8_t& at(int32_t x, int32_t y, int32_t channel) { return bgr[3 * (y * width + x) + channel]; }
};

ReferenceMask referenceMakeMask(const DibImage& photo) {
  ReferenceMask mask;
  mask.width = dibWidth(photo);
  mask.height = dibHeight(photo);
  int64_t counter[256] = {};
  for (int32_t y = 0; y < mask.height; ++y) {
    for (int32_t x = 0; x < mask.width; ++x) {
      const test::Bgr p = test::pixelAt(photo, x, y);
      counter[(p.b + p.g + p.r) / 3] += 1;
    }
  }
  int64_t total = 0;
  for (int64_t c : counter) total += c;
  double p[256], omega[256], mu[256];
  for (int i = 0; i < 256; ++i) p[i] = static_cast<double>(counter[i]) / static_cast<double>(total);
  omega[0] = p[0];
  mu[0] = 0;
  for (int i = 1; i < 256; ++i) {
    omega[i] = omega[i - 1] + p[i];
    mu[i] = mu[i - 1] + i * p[i];
  }
  const double muT = mu[255];
  int threshold = 0;
  double best = 0.0;
  for (int t = 0; t < 256; ++t) {
    const double sigma =
        (muT * omega[t] - mu[t]) * (muT * omega[t] - mu[t]) / ((1 - omega[t]) * omega[t]);
    if (sigma > best) {
      best = sigma;
      threshold = t;
    }
  }
  mask.bgr.assign(3 * static_cast<size_t>(mask.width) * mask.height, 0);
  for (int32_t y = 0; y < mask.height; ++y) {
    for (int32_t x = 0; x < mask.width; ++x) {
      const test::Bgr px = test::pixelAt(photo, x, y);
      const int v = (px.b + px.g + px.r + 1) / 3;
      for (int c = 0; c < 3; ++c) mask.at(x, y, c) = v >= threshold ? 255 : 0;
    }
  }
  const int32_t w = mask.width - 1, h = mask.height - 1;
  const int cornerSum = mask.at(0, 0, 0) + mask.at(w, 0, 0) + mask.at(0, h, 0) + mask.at(w, h, 0);
  if (cornerSum > 510) {
    for (uint8_t& b : mask.bgr) b = b == 255 ? 0 : 255;
  }
  return mask;
}

void referenceErode(ReferenceMask& mask) {
  const int32_t pw = mask.width + 2, ph = mask.height + 2;
  std::vector<uint8_t> padded(3 * static_cast<size_t>(pw) * ph, 0);
  std::vector<uint8_t> result(padded.size(), 0);
  const auto cell = [&](std::vector<uint8_t>& buffer, int32_t c, int32_t r) {
    return &buffer[3 * (static_cast<size_t>(r) * pw + c)];
  };
  for (int32_t r = 0; r < mask.height; ++r) {
    for (int32_t c = 0; c < mask.width; ++c) {
      for (int k = 0; k < 3; ++k) cell(padded, c + 1, r + 1)[k] = mask.at(c, r, k);
    }
  }
  for (int32_t c = 0; c < pw; ++c) {
    for (int k = 0; k < 3; ++k) {
      cell(padded, c, 0)[k] = cell(padded, c, 1)[k];
      cell(padded, c, ph - 1)[k] = cell(padded, c, ph - 2)[k];
    }
  }
  for (int32_t r = 0; r < ph; ++r) {
    for (int k = 0; k < 3; ++k) {
      cell(padded, 0, r)[k] = cell(padded, 1, r)[k];
      cell(padded, pw - 1, r)[k] = cell(padded, pw - 2, r)[k];
    }
  }
  for (int32_t r = 1; r <= mask.height; ++r) {
    for (int32_t c = 1; c <= mask.width; ++c) {
      uint8_t value = cell(padded, c, r)[0];
      if (value == 255) {
        int s = 0;
        for (int dr = -1; dr <= 1; ++dr) {
          for (int dc = -1; dc <= 1; ++dc) s += cell(padded, c + dc, r + dr)[0];
        }
        value = 255;
        for (int k = 1; k <= 8; ++k) {
          if (s == k * 255) value = 0;
        }
      }
      for (int k = 0; k < 3; ++k) cell(result, c, r)[k] = value;
    }
  }
  for (int32_t r = 0; r < mask.height; ++r) {
    for (int32_t c = 0; c < mask.width; ++c) {
      for (int k = 0; k < 3; ++k) mask.at(c, r, k) = cell(result, c + 1, r + 1)[0];
    }
  }
}

// Number of pixels whose bytes differ from the reference (padding not compared).
int mismatches(const DibImage& mask, ReferenceMask& expected) {
  int count = 0;
  for (int32_t y = 0; y < expected.height; ++y) {
    for (int32_t x = 0; x < expected.width; ++x) {
      const test::Bgr p = test::pixelAt(mask, x, y);
      if (p.b != expected.at(x, y, 0) || p.g != expected.at(x, y, 1) ||
          p.r != expected.at(x, y, 2)) {
        ++count;
      }
    }
  }
  return count;
}

TEST(DocumentMaskTest, ThresholdsAndTurnsTheBackgroundBlack) {
  // a: dark table, c: the table's brightest spot, b: bright sheet, d: dark ink, e: mid grey.
  const std::map<char, test::Bgr> legend = {
      {'a', {10, 10, 10}},    {'c', {30, 30, 30}},    {'b', {220, 220, 220}},
      {'d', {20, 20, 20}},    {'e', {40, 40, 40}},    {'B', {200, 200, 200}},
      {'f', {200, 120, 90}},  {'g', {60, 60, 60}},    {'h', {200, 200, 200}},
      {'A', {50, 50, 50}},    {'E', {126, 127, 127}}, {'S', {127, 128, 128}},
      {'W', {255, 255, 255}},
  };
  struct Case {
    const char* name;
    Grid photo;
    Grid mask;
  };
  // clang-format off
  const Case cases[] = {
      // Every sigma is 0/0: T stays 0, all white, four white corners, inverted to all black.
      {"flat colour", {"fff", "fff"}, {"...", "..."}},
      // Two levels: T is the darker one, so all is white and then inverted.
      {"two grey levels", {"ghgh", "hghg", "ghgh"}, {"....", "....", "...."}},
      // The table's brightest level is T itself, so that one spot counts as white.
      {"bright sheet on a dark table",
       {"aaaaaa",
        "abbbba",
        "abbbba",
        "abbbbc",
        "aaaaaa"},
       {"......",
        ".####.",
        ".####.",
        ".#####",
        "......"}},
      // The background is white in all four corners and is turned black; the ink at level T
      // was white and turns black with it.
      {"dark document on a bright background",
       {"BBBBBB",
        "BddddB",
        "BdeddB",
        "BBBBBB"},
       {"......",
        ".####.",
        ".#.##.",
        "......"}},
      {"three white corners invert",
       {"bbbbb",
        "aacab",
        "aaaab"},
       {".....",
        "##.#.",
        "####."}},
      {"two white corners do not invert",
       {"bbbbb",
        "aacaa",
        "aaaaa"},
       {"#####",
        "..#..",
        "....."}},
      // Sums 380 (E) and 383 (S) lie in bins 126 and 127, so T = 127 (127 the top of the darker
      // class). Compared to nearest, E is 127 and S is 128: both white. Binning S as 128 would
      // move T to 128; comparing the rounded-down mean would drop E.
      {"bin rounds down, comparison to nearest",
       {"AAAAA",
        "AESWA",
        "AWWWA",
        "AAAAA"},
       {".....",
        ".###.",
        ".###.",
        "....."}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedDibImage photo(photoFromGrid(c.photo, legend));
    OwnedDibImage mask(makeDocumentMask(photo.get()));
    ASSERT_NE(mask.get().pixels, nullptr);
    EXPECT_EQ(dibWidth(mask.get()), dibWidth(photo.get()));
    EXPECT_EQ(dibHeight(mask.get()), dibHeight(photo.get()));
    EXPECT_EQ(mask.get().header->biSizeImage, photo.get().header->biSizeImage);
    EXPECT_EQ(gridOf(mask.get()), c.mask);
  }
}

TEST(DocumentMaskTest, ErosionKeepsOnlyWhiteWithWhiteNeighbours) {
  struct Case {
    const char* name;
    Grid before;
    Grid after;
  };
  // clang-format off
  const Case cases[] = {
      {"a speck vanishes", {".....", "..#..", "....."}, {".....", ".....", "....."}},
      {"a one-pixel line vanishes", {".......", "#######", "......."},
       {".......", ".......", "......."}},
      {"a 3x3 square keeps its centre",
       {".....",
        ".###.",
        ".###.",
        ".###.",
        "....."},
       {".....",
        ".....",
        "..#..",
        ".....",
        "....."}},
      // The edge repeats beyond the image, so white at an edge is not eaten from that side.
      {"top-left region touching the edges",
       {"###..",
        "###..",
        "###..",
        "....."},
       {"##...",
        "##...",
        ".....",
        "....."}},
      {"bottom-right region touching the edges",
       {".....",
        "..###",
        "..###",
        "..###"},
       {".....",
        ".....",
        "...##",
        "...##"}},
      {"all white stays white", {"###", "###"}, {"###", "###"}},
      {"a single white pixel is its own border", {"#"}, {"#"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedDibImage mask(maskFromGrid(c.before));
    ASSERT_EQ(erodeDocumentMask(mask.get()), 1);
    EXPECT_EQ(gridOf(mask.get()), c.after);
  }
}

TEST(DocumentMaskTest, MatchesAPlainImplementationOnRandomImages) {
  std::mt19937 rng(20240611);
  const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<>(lo, hi)(rng); };
  for (int round = 0; round < 60; ++round) {
    const int32_t width = round == 0 ? 1 : uniform(1, 40);
    const int32_t height = round == 0 ? 1 : uniform(1, 30);
    const int kind = round % 3;
    SCOPED_TRACE(testing::Message()
                 << "round " << round << ", " << width << "x" << height << ", kind " << kind);
    // Kind 0: any bytes. Kind 1: a few grey levels with slight noise, so that ties between
    // thresholds and sums near the bin edges are common. Kind 2: a bright block on noise.
    const int levels[] = {uniform(0, 255), uniform(0, 255), uniform(0, 255)};
    const int bx0 = uniform(0, width - 1), by0 = uniform(0, height - 1);
    const int bx1 = uniform(bx0, width - 1), by1 = uniform(by0, height - 1);
    OwnedDibImage photo(test::makeImage(width, height, [&](int32_t x, int32_t y) {
      if (kind == 0) {
        return test::Bgr{static_cast<uint8_t>(uniform(0, 255)),
                         static_cast<uint8_t>(uniform(0, 255)),
                         static_cast<uint8_t>(uniform(0, 255))};
      }
      int base = kind == 1 ? levels[uniform(0, 2)] : uniform(0, 90);
      if (kind == 2 && x >= bx0 && x <= bx1 && y >= by0 && y <= by1) base = uniform(150, 255);
      const auto channel = [&] {
        return static_cast<uint8_t>(std::clamp(base + uniform(-1, 1), 0, 255));
      };
      return test::Bgr{channel(), channel(), channel()};
    }));
    ReferenceMask expected = referenceMakeMask(photo.get());
    OwnedDibImage mask(makeDocumentMask(photo.get()));
    ASSERT_NE(mask.get().pixels, nullptr);
    EXPECT_EQ(mismatches(mask.get(), expected), 0) << "mask";
    referenceErode(expected);
    ASSERT_EQ(erodeDocumentMask(mask.get()), 1);
    EXPECT_EQ(mismatches(mask.get(), expected), 0) << "eroded mask";
    // Rows without padding end right at the next row or, for the last one, at the header.
    EXPECT_EQ(std::memcmp(mask.get().header, photo.get().header, sizeof(BITMAPINFOHEADER)), 0);
    // The plane's levels give every sum the level of its rounded mean.
    DocumentLevels bySum;
    BrightnessLevels byMean;
    ASSERT_EQ(documentMaskLevels(photo.get(), bySum), 1);
    ASSERT_EQ(brightnessMaskLevels(test::planeOf(photo.get()), byMean), 1);
    int32_t differing = 0;
    for (int32_t sum = 0; sum <= 765; ++sum) differing += bySum[sum] != byMean[(sum + 1) / 3];
    EXPECT_EQ(differing, 0) << "levels of the brightness plane";
  }
}

// Masks that are not strictly two-level: a few pixels with other first bytes or with unequal
// bytes among white and black blobs, from none to many. Only a white centre whose window sums to
// a multiple of 255 below nine whites turns black; every pixel ends with its result in all three
// bytes.
TEST(DocumentMaskTest, ErosionMatchesThePlainImplementationOnAnyBytes) {
  std::mt19937 rng(7);
  const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<>(lo, hi)(rng); };
  const auto byte = [&] { return static_cast<uint8_t>(uniform(0, 255)); };
  for (int round = 0; round < 40; ++round) {
    const int32_t width = uniform(1, 40), height = uniform(1, 24);
    const int strayPerMille = std::array{0, 3, 30, 300}[round % 4];
    SCOPED_TRACE(testing::Message() << "round " << round << ", " << width << "x" << height
                                    << ", stray " << strayPerMille << "/1000");
    const int bx0 = uniform(0, width - 1), by0 = uniform(0, height - 1);
    const int bx1 = uniform(bx0, width - 1), by1 = uniform(by0, height - 1);
    OwnedDibImage mask(test::makeImage(width, height, [&](int32_t x, int32_t y) {
      if (uniform(0, 999) < strayPerMille) {
        switch (uniform(0, 2)) {
          case 0:
            return test::Bgr{byte(), byte(), byte()};
          case 1:
            return test::Bgr{255, 255, byte()};
          default:
            return test::Bgr{0, byte(), 0};
        }
      }
      const bool white = (x >= bx0 && x <= bx1 && y >= by0 && y <= by1) || uniform(0, 40) == 0;
      return white ? test::Bgr{255, 255, 255} : test::Bgr{0, 0, 0};
    }));
    ReferenceMask expected;
    expected.width = width;
    expected.height = height;
    expected.bgr.resize(3 * static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const test::Bgr p = test::pixelAt(mask.get(), x, y);
        expected.at(x, y, 0) = p.b;
        expected.at(x, y, 1) = p.g;
        expected.at(x, y, 2) = p.r;
      }
    }
    referenceErode(expected);
    ASSERT_EQ(erodeDocumentMask(mask.get()), 1);
    EXPECT_EQ(mismatches(mask.get(), expected), 0);
  }
}

TEST(DocumentMaskTest, RefusesAnEmptyImage) {
  DibImage empty;
  EXPECT_EQ(makeDocumentMask(empty).pixels, nullptr);
  EXPECT_EQ(erodeDocumentMask(empty), 0);
  BrightnessLevels levels;
  EXPECT_EQ(brightnessMaskLevels(BrightnessPlane{}, levels), 0);
}

}  // namespace
}  // namespace folivant

#include "geometry/outline_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "book_spread.h"
#include "geometry/document_mask.h"
#include "image/jpeg_codec.h"
#include "test_support.h"

namespace folivant {
namespace {

using Grid = std::vector<std::string>;

const test::Bgr kWhite{255, 255, 255};
const test::Bgr kBlack{0, 0, 0};

// '#' white, '.' black.
DibImage maskFromGrid(const Grid& rows) {
  return test::makeImage(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()),
                         [&](int32_t x, int32_t y) { return rows[y][x] == '#' ? kWhite : kBlack; });
}

// A sheet given by its columns: column x is white from row top[x] to row bottom[x] (empty when
// top > bottom).
DibImage maskFromColumns(int32_t height, const std::vector<int>& top,
                         const std::vector<int>& bottom) {
  return test::makeImage(static_cast<int32_t>(top.size()), height, [&](int32_t x, int32_t y) {
    return y >= top[x] && y <= bottom[x] ? kWhite : kBlack;
  });
}

PageEntry entryWith(Point tl, Point bl, Point br, Point tr, Point foldTop, Point foldBottom) {
  PageEntry entry;
  entry.rotation = 90;
  entry.topLeft = tl;
  entry.bottomLeft = bl;
  entry.bottomRight = br;
  entry.topRight = tr;
  entry.foldTop = foldTop;
  entry.foldBottom = foldBottom;
  return entry;
}

// A stale entry that no search result can be mistaken for.
PageEntry staleEntry() {
  return entryWith({-7, -8}, {-9, -10}, {-11, -12}, {-13, -14}, {-15, -16}, {-17, -18});
}

std::string describe(Point p) {
  return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

// The search as documented, step by step, with the candidate lists kept whole.
void referenceOutline(const DibImage& mask, int32_t splitPages, PageEntry& entry) {
  const int w = dibWidth(mask), h = dibHeight(mask);
  const auto white = [&](int x, int y) { return test::pixelAt(mask, x, y) == kWhite; };
  struct Scan {
    Point* target;
    int x0, xs, y0, ys;
  };
  const Scan scans[] = {{&entry.topLeft, 0, 1, 0, 1},
                        {&entry.bottomLeft, 0, 1, h - 1, -1},
                        {&entry.bottomRight, w - 1, -1, h - 1, -1},
                        {&entry.topRight, w - 1, -1, 0, 1}};
  for (const Scan& s : scans) {
    bool found = false;
    for (int d = 0; d <= w - 1 && !found; ++d) {
      for (int k = 0; k <= d && k <= h - 1 && !found; ++k) {
        const int x = s.x0 + s.xs * (d - k), y = s.y0 + s.ys * k;
        if (white(x, y)) {
          *s.target = Point{x, y};
          found = true;
        }
      }
    }
  }
  if (splitPages == 0) return;
  const Point tl = entry.topLeft, bl = entry.bottomLeft, br = entry.bottomRight,
              tr = entry.topRight;

  std::vector<Point> candidates;
  const int midTop = tl.x + std::abs(tr.x - tl.x) / 2;
  int depth = (6 * std::max(tl.y, tr.y)) / 5;
  for (int x = midTop - std::abs(bl.x - tl.x); x < midTop + std::abs(br.x - tr.x); ++x) {
    if (x < 0 || x >= w) continue;
    Point candidate{x, std::min(tl.y, tr.y)};
    for (int y = 0; y < depth && y < h; ++y) {
      if (white(x, y)) {
        candidate.y = y;
        break;
      }
    }
    candidates.push_back(candidate);
  }
  if (candidates.empty()) candidates.push_back({midTop, 0});
  Point best = candidates[0];
  for (const Point& c : candidates) {
    if (c.y > best.y) best = c;
  }
  const Point foldTop = best;

  candidates.clear();
  const int midBottom = bl.x + std::abs(br.x - bl.x) / 2;
  depth = (6 * (h - 1 - std::min(bl.y, br.y))) / 5;
  for (int x = midBottom - std::abs(bl.x - tl.x); x < midBottom + std::abs(br.x - tr.x); ++x) {
    if (x < 0 || x >= w) continue;
    Point candidate{x, std::max(bl.y, br.y)};
    for (int k = 0; k < depth && h - 1 - k >= 0; ++k) {
      if (white(x, h - 1 - k)) {
        candidate.y = h - 1 - k;
        break;
      }
    }
    candidates.push_back(candidate);
  }
  if (candidates.empty()) candidates.push_back({midBottom, h - 1});
  best = candidates[0];
  for (const Point& c : candidates) {
    if (c.y < best.y) best = c;
  }
  entry.foldTop = foldTop;
  entry.foldBottom = best;
}

TEST(OutlineSearchTest, CornerScansFindTheNearestWhitePixels) {
  struct Case {
    const char* name;
    Grid mask;
    Point tl, bl, br, tr;
  };
  // clang-format off
  const Case cases[] = {
      {"rectangle",
       {"........",
        "..####..",
        "..####..",
        "..####..",
        "........",
        "........"},
       {2, 1}, {2, 3}, {5, 3}, {5, 1}},
      // Every corner has two white pixels at the same distance: the top corners take the one on
      // the higher row, the bottom corners the one on the lower row.
      {"ties along a diagonal",
       {".......",
        "..#.#..",
        ".#...#.",
        ".......",
        ".#...#.",
        "..#.#..",
        "......."},
       {2, 1}, {2, 5}, {4, 5}, {4, 1}},
      {"single white pixel", {"#"}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
      // Distances stop at W - 1, so a wide image's scans still reach across its full height.
      {"wide image, pixels on the far rows",
       {"...........",
        "...........",
        "...#...#...",
        "...........",
        "..........."},
       {3, 2}, {3, 2}, {7, 2}, {7, 2}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedDibImage mask(maskFromGrid(c.mask));
    PageEntry entry = staleEntry();
    findPageOutline(mask.get(), 0, entry);
    PageEntry expected = staleEntry();
    expected.topLeft = c.tl;
    expected.bottomLeft = c.bl;
    expected.bottomRight = c.br;
    expected.topRight = c.tr;
    EXPECT_EQ(entry, expected) << "tl " << describe(entry.topLeft) << " bl "
                               << describe(entry.bottomLeft) << " br "
                               << describe(entry.bottomRight) << " tr " << describe(entry.topRight);
  }
}

TEST(OutlineSearchTest, NothingFoundLeavesTheEntryAlone) {
  // clang-format off
  const Grid masks[] = {
      {"......", "......", "......"},  // all black
      {"."},
      // Taller than wide: the white pixel is farther than W - 1 from every corner.
      {"...", "...", "...", "...", ".#.", "...", "...", "...", "..."},
  };
  // clang-format on
  for (const Grid& grid : masks) {
    SCOPED_TRACE(testing::Message() << grid.size() << " rows");
    OwnedDibImage mask(maskFromGrid(grid));
    PageEntry entry = staleEntry();
    findPageOutline(mask.get(), 0, entry);
    EXPECT_EQ(entry, staleEntry());
  }
}

TEST(OutlineSearchTest, FoldEndsAreTheDeepestSagAndHighestRiseInTheBand) {
  // A spread 16 wide and 32 high: top corners (4,10) and (11,10), bottom corners (1,21) and
  // (14,21), so both bands are columns 4..9 and both walks are 12 rows deep. The top edge sags to
  // row 11 in columns 6 and 8 and to row 12 in column 7, one row past the walk; the bottom edge
  // rises to row 20 in columns 5 and 8 and to row 19 in column 7, also one past the walk.
  //                            0   1   2   3   4   5   6   7   8   9  10  11  12  13  14  15
  const std::vector<int> top = {99, 14, 13, 12, 10, 10, 11, 12, 11, 10, 10, 10, 12, 13, 14, 99};
  const std::vector<int> bottom = {0, 21, 21, 21, 21, 20, 21, 19, 20, 21, 21, 21, 21, 21, 21, 0};
  OwnedDibImage mask(maskFromColumns(32, top, bottom));
  PageEntry entry = staleEntry();
  findPageOutline(mask.get(), 1, entry);
  const PageEntry expected = entryWith({4, 10}, {1, 21}, {14, 21}, {11, 10}, {6, 11}, {5, 20});
  EXPECT_EQ(entry, expected) << "foldTop " << describe(entry.foldTop) << " foldBottom "
                             << describe(entry.foldBottom);

  // With the split off the fold points are neither searched nor written.
  entry = staleEntry();
  findPageOutline(mask.get(), 0, entry);
  EXPECT_EQ(entry.foldTop, staleEntry().foldTop);
  EXPECT_EQ(entry.foldBottom, staleEntry().foldBottom);
}

TEST(OutlineSearchTest, FoldSearchFromCornersLeftInTheEntry) {
  struct Case {
    const char* name;
    Grid mask;
    PageEntry before;
    Point foldTop, foldBottom;
  };
  // clang-format off
  const Case cases[] = {
      // No slant: both bands are empty and the fold runs from the middle of the top edge on the
      // top row to the middle of the bottom edge on the bottom row.
      {"rectangle",
       {"........",
        "..####..",
        "..####..",
        "..####..",
        "........",
        "........"},
       staleEntry(), {3, 0}, {3, 5}},
      {"single white pixel", {"#"}, staleEntry(), {0, 0}, {0, 0}},
      // Nothing is white: the corners stay and the fold is computed from them. Top corners on
      // row 0 make the walk 0 rows deep, so every column gives its fallback (row 0) and the
      // leftmost column of the band wins; the bottom corners at rows 3 and 4 make the bottom
      // walk 1 row deep and the fallback row 4.
      {"all black, corners from before",
       {"......", "......", "......", "......", "......"},
       entryWith({1, 0}, {0, 3}, {5, 4}, {3, 0}, {9, 9}, {9, 9}), {1, 0}, {1, 4}},
      // The top band reaches from column -9 to 1 and only columns 0 and 1 are looked at; the
      // bottom band, columns -15 to -5, holds no column of the image and takes the empty-band
      // answer with midBottom = -10 + 13 / 2 = -4.
      {"band columns outside the image are skipped",
       {"......", "......", "......", "......", "......"},
       entryWith({1, 0}, {-10, 4}, {3, 4}, {3, 0}, {9, 9}, {9, 9}), {0, 0}, {-4, 4}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedDibImage mask(maskFromGrid(c.mask));
    PageEntry entry = c.before;
    findPageOutline(mask.get(), 1, entry);
    EXPECT_EQ(entry.rotation, c.before.rotation);
    EXPECT_EQ(entry.foldTop, c.foldTop) << describe(entry.foldTop);
    EXPECT_EQ(entry.foldBottom, c.foldBottom) << describe(entry.foldBottom);
  }
}

TEST(OutlineSearchTest, FoldWalksGoOneFifthPastTheFartherCorner) {
  // A 3-wide image whose few white pixels are out of reach of the corner scans, so the corners
  // given stay. Top corners at rows maxY and 0 make the top walk `depth` rows deep with fallback
  // row 0; the bottom corners mirror that. Column 0 is white just past the walk, column 1 on its
  // last row, so only column 1 is found, on row depth - 1 from its edge.
  struct Case {
    int maxY, depth;
  };
  const Case cases[] = {{100, 120}, {199, 238}, {5, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "1.2 x " << c.maxY);
    const int32_t height = 2 * c.depth + 4;
    OwnedDibImage mask(test::makeImage(3, height, [&](int32_t x, int32_t y) {
      const int fromBottom = height - 1 - y;
      const bool white = (x == 0 && (y == c.depth || fromBottom == c.depth)) ||
                         (x == 1 && (y == c.depth - 1 || fromBottom == c.depth - 1));
      return white ? kWhite : kBlack;
    }));
    PageEntry entry =
        entryWith({1, c.maxY}, {0, height - 1 - c.maxY}, {2, height - 1}, {1, 0}, {}, {});
    const PageEntry before = entry;
    findPageOutline(mask.get(), 1, entry);
    EXPECT_EQ(entry.topLeft, before.topLeft);
    EXPECT_EQ(entry.foldTop, (Point{1, c.depth - 1})) << describe(entry.foldTop);
    EXPECT_EQ(entry.foldBottom, (Point{1, height - c.depth})) << describe(entry.foldBottom);
  }
}

TEST(OutlineSearchTest, MatchesAPlainImplementationOnRandomMasks) {
  std::mt19937 rng(99);
  const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<>(lo, hi)(rng); };
  for (int round = 0; round < 300; ++round) {
    const int32_t width = uniform(1, 30), height = uniform(1, 30);
    // Sparse noise, dense noise or a few blobs; sometimes nothing at all.
    const int kind = round % 4;
    std::vector<std::array<int, 4>> blobs(3);
    for (auto& b : blobs) {
      b[0] = uniform(0, width - 1);
      b[1] = uniform(0, height - 1);
      b[2] = uniform(b[0], width - 1);
      b[3] = uniform(b[1], height - 1);
    }
    OwnedDibImage mask(test::makeImage(width, height, [&](int32_t x, int32_t y) {
      bool white = false;
      if (kind == 0) white = uniform(0, 30) == 0;
      if (kind == 1) white = uniform(0, 2) != 0;
      if (kind == 2) {
        for (const auto& b : blobs) white |= x >= b[0] && x <= b[2] && y >= b[1] && y <= b[3];
      }
      return white ? kWhite : kBlack;
    }));
    // Corners left from before, some outside the image, for the scans that find nothing.
    const auto anyPoint = [&] { return Point{uniform(-8, width + 8), uniform(-8, height + 8)}; };
    const PageEntry before =
        entryWith(anyPoint(), anyPoint(), anyPoint(), anyPoint(), anyPoint(), anyPoint());
    for (int32_t split = 0; split <= 1; ++split) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << width << "x" << height
                                      << ", kind " << kind << ", split " << split);
      PageEntry expected = before;
      referenceOutline(mask.get(), split, expected);
      PageEntry entry = before;
      findPageOutline(mask.get(), split, entry);
      ASSERT_EQ(entry, expected);
    }
  }
}

// Pixel centres inside the convex polygon (vertices in order) count as inside.
bool insideConvex(const std::vector<Point>& polygon, double x, double y) {
  bool positive = false, negative = false;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
    const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    positive |= cross > 0;
    negative |= cross < 0;
  }
  return !(positive && negative);
}

TEST(OutlineSearchTest, FindsASheetPhotographedInPerspective) {
  const Point tl{40, 30}, bl{25, 170}, br{210, 180}, tr{200, 20};
  const std::vector<Point> sheet = {tl, bl, br, tr};
  std::mt19937 rng(5);
  OwnedDibImage photo(test::makeImage(240, 200, [&](int32_t x, int32_t y) {
    std::uniform_int_distribution<> noise(-12, 12);
    if (insideConvex(sheet, x, y)) {
      return test::Bgr{static_cast<uint8_t>(215 + noise(rng)),
                       static_cast<uint8_t>(225 + noise(rng)),
                       static_cast<uint8_t>(230 + noise(rng))};
    }
    // A wood-like table: dark, with stripes and noise.
    const int base = 45 + ((x / 7 + y / 23) % 3) * 12;
    return test::Bgr{static_cast<uint8_t>(base - 15 + noise(rng)),
                     static_cast<uint8_t>(base + noise(rng)),
                     static_cast<uint8_t>(base + 20 + noise(rng))};
  }));
  OwnedDibImage mask(makeDocumentMask(photo.get()));
  ASSERT_NE(mask.get().pixels, nullptr);
  ASSERT_EQ(erodeDocumentMask(mask.get()), 1);
  PageEntry entry = initialPageEntry(240, 200);
  findPageOutline(mask.get(), 1, entry);
  const std::pair<Point, Point> found[] = {
      {entry.topLeft, tl}, {entry.bottomLeft, bl}, {entry.bottomRight, br}, {entry.topRight, tr}};
  for (const auto& [got, want] : found) {
    EXPECT_LE(std::abs(got.x - want.x), 2) << describe(got) << " for " << describe(want);
    EXPECT_LE(std::abs(got.y - want.y), 2) << describe(got) << " for " << describe(want);
  }
  // A flat sheet has no fold: the fold ends lie on the top and bottom edges near the middle.
  EXPECT_GT(entry.foldTop.x, tl.x);
  EXPECT_LT(entry.foldTop.x, tr.x);
  EXPECT_GT(entry.foldBottom.x, bl.x);
  EXPECT_LT(entry.foldBottom.x, br.x);
  EXPECT_LT(entry.foldTop.y, entry.foldBottom.y);
}

// Photographs through the whole analysis, read from JPEG files: real ones, where only facts that
// any sensible outline has are checked, and made-up open registers on a dark and on a black ground
// (the black one stored with one component, as greyscale cameras store them), where the corners
// and the fold must also lie where the spread's are.
TEST(OutlineSearchTest, FindsPlausibleOutlinesInPhotographs) {
  struct Case {
    std::string name;
    std::filesystem::path file;
    bool spread;
    std::optional<PageEntry> truth;
  };
  const auto photos = test::corpusDir() / "photos";
  std::vector<Case> cases = {
      {"notebook-open-small-page04.jpg", photos / "notebook-open-small-page04.jpg", false, {}},
      {"sheet-far-on-table-page10.jpg", photos / "sheet-far-on-table-page10.jpg", false, {}}};
  test::TempDir dir;
  const std::pair<const char*, test::SpreadLook> spreads[] = {
      {"register-on-dark-cloth.jpg", test::SpreadLook::kDarkCloth},
      {"gray-register-on-black.jpg", test::SpreadLook::kGrayOnBlack}};
  for (const auto& [name, look] : spreads) {
    const std::optional<PageEntry> truth = test::writeBookSpreadJpeg(dir / name, look);
    ASSERT_TRUE(truth.has_value()) << name;
    cases.push_back({name, dir / name, true, truth});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DibImage loaded;
    ASSERT_EQ(readJpegFile(loaded, c.file), 1);
    OwnedDibImage photo(loaded);
    const int32_t width = dibWidth(photo.get()), height = dibHeight(photo.get());
    OwnedDibImage mask(makeDocumentMask(photo.get()));
    ASSERT_NE(mask.get().pixels, nullptr);
    ASSERT_EQ(erodeDocumentMask(mask.get()), 1);
    PageEntry entry = initialPageEntry(width, height);
    findPageOutline(mask.get(), 1, entry);
    const Point& tl = entry.topLeft;
    const Point& bl = entry.bottomLeft;
    const Point& br = entry.bottomRight;
    const Point& tr = entry.topRight;
    for (const Point& p : {tl, bl, br, tr}) {
      EXPECT_TRUE(p.x >= 0 && p.x < width && p.y >= 0 && p.y < height) << describe(p);
    }
    EXPECT_LT(tl.x, tr.x);
    EXPECT_LT(bl.x, br.x);
    EXPECT_LT(tl.y, bl.y);
    EXPECT_LT(tr.y, br.y);
    EXPECT_LT(entry.foldTop.y, entry.foldBottom.y);
    if (c.spread) {
      // The fold of an open book lies in the middle third of the spread.
      const int32_t third = (tr.x - tl.x) / 3;
      EXPECT_GT(entry.foldTop.x, tl.x + third) << describe(entry.foldTop);
      EXPECT_LT(entry.foldTop.x, tr.x - third) << describe(entry.foldTop);
      EXPECT_GT(entry.foldBottom.x, tl.x + third) << describe(entry.foldBottom);
      EXPECT_LT(entry.foldBottom.x, tr.x - third) << describe(entry.foldBottom);
    }
    if (c.truth) {
      // Within a few pixels of the drawn points (the erosion takes one off every side, the JPEG
      // blurs the edges, the binding's notch is blunt at its tip): the fold at the binding, not
      // anywhere in the middle (the middle of the stretch searched lies about 30 pixels beside it).
      const std::pair<Point, Point> points[] = {{tl, c.truth->topLeft},
                                                {bl, c.truth->bottomLeft},
                                                {br, c.truth->bottomRight},
                                                {tr, c.truth->topRight},
                                                {entry.foldTop, c.truth->foldTop},
                                                {entry.foldBottom, c.truth->foldBottom}};
      for (const auto& [got, want] : points) {
        EXPECT_LE(std::abs(got.x - want.x), 5) << describe(got) << " for " << describe(want);
        EXPECT_LE(std::abs(got.y - want.y), 5) << describe(got) << " for " << describe(want);
      }
    }
  }
}

}  // namespace
}  // namespace folivant

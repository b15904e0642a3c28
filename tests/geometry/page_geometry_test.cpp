// Paper sizes in pixels, half-away rounding, the six-step page mapping (worked examples and a
// plain re-statement of the steps on random outlines) and whole resampled pages compared with a
// direct per-pixel loop.
#include "geometry/page_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "geometry/document_enhance.h"
#include "slanted_page.h"
#include "test_support.h"

namespace folivant {
namespace {

using test::Bgr;

// ---- The mapping written out step by step, as a reference for the optimised code. ----

struct Quad {
  // The corners run down the left side, along the bottom and up the right side, the order in which
  // an outline stores its first four points. The brace initialisers below rely on this member
  // order.
  Point tl, bl, br, tr;
};

// Picks the four corners of one page out of the six points of an outline, stored as x, y pairs.
// The last two points, ft and fb, are the ends of the edge that both halves of a spread share.
// Without a split they are ignored, and so is pageIndex.
Quad quadOf(const OutlinePoints& p, int32_t pageIndex, int32_t pageSplit) {
  const Point tl{p[0], p[1]}, bl{p[2], p[3]}, br{p[4], p[5]}, tr{p[6], p[7]}, ft{p[8], p[9]},
      fb{p[10], p[11]};
  if (!pageSplit) return {tl, bl, br, tr};
  // Page 0 is the right half, so the shared edge becomes its left side. Page 1 is the left half
  // and has the shared edge as its right side. Swapping the two would still give plausible pages,
  // but in the wrong slots.
  return pageIndex == 0 ? Quad{ft, fb, br, tr} : Quad{tl, bl, fb, ft};
}

// Negative values are rounded as their mirror image: -2.5 gives -floor(3.0) = -3 and -1.25 gives
// -floor(1.75) = -1. A plain floor(v + 0.5) would turn -2.5 into -2.
double plainRound(double v) { return v >= 0 ? std::floor(v + 0.5) : -std::floor(0.5 - v); }

// Pages at least 2 x 2: the written steps divide by width - 1 and height - 1. Differences are
// taken in 64 bits so that outlines far outside the photograph do not overflow.
Point plainMap(const Quad& q, int k, int j, int width, int height) {
  using I = long long;
  // The x steps first move down both side edges to row j, then across between them. The quotient
  // is formed before it is multiplied by j; the other order could land on the other side of a
  // half, and the tests compare for equality. With TL.x 100, BL.x 90, height 9 and j = 1 this is
  // round(-1.25) = -1.
  const double left = plainRound(j * (static_cast<double>(I{q.bl.x} - q.tl.x) / (height - 1)));
  const double right = plainRound(j * (static_cast<double>(I{q.br.x} - q.tr.x) / (height - 1)));
  // The rounded edge positions, not the exact ones, feed the next step. They are kept in 64 bits
  // because their difference can reach about 4e9 for the outlines with corners near the ends of
  // the 32-bit range.
  const I leftX = q.tl.x + static_cast<I>(left), rightX = q.tr.x + static_cast<I>(right);
  // For the 5 x 9 page of the worked examples at pixel (1, 1), leftX is 99 and rightX is 801, so x
  // = 100 - 1 + round(702 / 4 = 175.5) = 99 + 176 = 275.
  const double x =
      q.tl.x + left + plainRound(k * (static_cast<double>(rightX - leftX) / (width - 1)));
  // The y steps go the other way round: along the top and bottom edges to column k first, then
  // down between them. For the same pixel (1, 1), top is round(-10 / 4 = -2.5) = -3 and bottom is
  // 3.
  const double top = plainRound(k * (static_cast<double>(I{q.tr.y} - q.tl.y) / (width - 1)));
  const double bottom = plainRound(k * (static_cast<double>(I{q.br.y} - q.bl.y) / (width - 1)));
  const I topY = q.tl.y + static_cast<I>(top), bottomY = q.bl.y + static_cast<I>(bottom);
  // Continuing that pixel, topY is 47 and bottomY 953, so y = 50 - 3 + round(906 / 8 = 113.25) =
  // 47 + 113 = 160.
  const double y =
      q.tl.y + top + plainRound(j * (static_cast<double>(bottomY - topY) / (height - 1)));
  // For a pixel of the page each step interpolates between two edge positions, so the result stays
  // within the range of the corner coordinates and fits 32 bits even where the differences did
  // not.
  return Point{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

// A page of the given size filled pixel by pixel from `source` through `map`.
std::vector<uint8_t> pageThrough(const DibImage& source, int width, int height, bool gray,
                                 const std::function<Point(int, int)>& map) {
  // Rows are packed without padding, unlike those of a DibImage, and start out black. Pixels whose
  // source point is skipped below therefore stay black, which is what the page cutter is expected
  // to leave there.
  std::vector<uint8_t> page(3 * static_cast<size_t>(width) * height, 0);
  for (int j = 0; j < height; ++j) {
    for (int k = 0; k < width; ++k) {
      // The map takes the column first and the row second, as plainMap does.
      const Point p = map(k, j);
      if (p.x < 0 || p.y < 0 || p.x >= dibWidth(source) || p.y >= dibHeight(source)) continue;
      const Bgr s = test::pixelAt(source, p.x, p.y);
      uint8_t* out = &page[3 * (static_cast<size_t>(j) * width + k)];
      if (gray) {
        // The three bytes are promoted to int before they are added, so the sum cannot wrap at
        // 255. Dividing by 3.0 keeps the fraction for the rounding: 1 + 2 + 2 gives 1.67 and thus
        // 2, where an integer division would give 1.
        const auto v = static_cast<uint8_t>(plainRound((s.b + s.g + s.r) / 3.0));
        out[0] = out[1] = out[2] = v;
      } else {
        out[0] = s.b, out[1] = s.g, out[2] = s.r;
      }
    }
  }
  return page;
}

// A page of the given size filled pixel by pixel from `source` through plainMap.
std::vector<uint8_t> plainPage(const DibImage& source, const Quad& q, int width, int height,
                               bool gray) {
  // The lambda refers to this function's parameters, which is fine because pageThrough has
  // finished with it before returning.
  return pageThrough(source, width, height, gray,
                     [&](int k, int j) { return plainMap(q, k, j, width, height); });
}

// Index of the first row that differs, or -1.
int firstDifferentRow(const DibImage& page, const std::vector<uint8_t>& expected) {
  // The expected page must have been made for exactly this width and at least this height, as its
  // rows are addressed by the page's own size.
  const int width = dibWidth(page);
  for (int j = 0; j < dibHeight(page); ++j) {
    // Only the 3 * width visible bytes are compared. The bytes that pad a row to its stride are
    // left out, for instance 1 byte of 1312 on a page 437 pixels wide.
    if (std::memcmp(dibRow(page, j), &expected[3 * static_cast<size_t>(j) * width],
                    3 * static_cast<size_t>(width)) != 0) {
      return j;
    }
  }
  return -1;
}

// The corners are given in the order in which the outline stores them. The two points of the
// shared edge may be left out for outlines used without a split, where quadOf does not read them.
OutlinePoints outline(Point tl, Point bl, Point br, Point tr, Point ft = {}, Point fb = {}) {
  return {tl.x, tl.y, bl.x, bl.y, br.x, br.y, tr.x, tr.y, ft.x, ft.y, fb.x, fb.y};
}

// Random outlines around a w x h source: corners scattered inside and well outside it, often
// concave or self-crossing, plus a few degenerate shapes.
std::vector<OutlinePoints> testOutlines(int32_t w, int32_t h, uint32_t seed, int count) {
  // The generator starts from the caller's seed, so a failing outline comes back on the next run.
  std::mt19937 rng(seed);
  // Half the photograph's size is allowed beyond each side: for a width of 1000, x runs from -500
  // to 1500.
  std::uniform_int_distribution<int32_t> xs(-w / 2, w + w / 2), ys(-h / 2, h + h / 2);
  std::vector<OutlinePoints> outlines;
  for (int i = 0; i < count; ++i) {
    OutlinePoints p;
    for (size_t c = 0; c < p.size(); c += 2) p[c] = xs(rng), p[c + 1] = ys(rng);
    outlines.push_back(p);
  }
  outlines.push_back(outline({5, 5}, {5, 5}, {5, 5}, {5, 5}, {5, 5}, {5, 5}));  // one point
  outlines.push_back(outline({0, 0}, {0, h - 1}, {0, h - 1}, {0, 0}, {0, 0}, {0, h - 1}));  // line
  outlines.push_back(outline({w - 1, h - 1}, {w - 1, 0}, {0, 0}, {0, h - 1}, {w / 2, h - 1},
                             {w / 2, 0}));  // flipped
  // Corners far beyond the photograph: the steps no longer fit 32 bits.
  outlines.push_back(outline({-2000000000, 3}, {5, 2000000000}, {w - 1, h - 1}, {1999999999, -7},
                             {w / 2, -1500000000}, {w / 2, h}));
  // Only the top right corner is far away here, so the rows start inside the photograph and leave
  // it along the way.
  outlines.push_back(outline({0, 0}, {0, h - 1}, {w - 1, h - 1}, {w - 1 + (1 << 28), 0}, {w / 2, 0},
                             {w / 2 + 1, h - 1}));
  // The result holds count random outlines followed by the five fixed ones, so with a count above
  // zero the first entry is a random one.
  return outlines;
}

// Every channel of every pixel is drawn anew, so neighbouring pixels nearly always differ and a
// mapping that is off by a single pixel shows up in the comparison.
DibImage randomSource(int32_t w, int32_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  return test::makeImage(w, h, [&](int32_t, int32_t) {
    // Values in a braced list are evaluated from left to right, so the draws reach the channels in
    // a fixed order and the same seed gives the same picture.
    return Bgr{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
               static_cast<uint8_t>(rng())};
  });
}

// Frees the pages when a test leaves its scope, also when a failed ASSERT returns early. After
// resamplePages, rotated holds page 0 and loaded holds page 1 of a spread.
struct PagesGuard {
  ImageSlots slots;
  ~PagesGuard() {
    freeDibImage(slots.rotated);
    freeDibImage(slots.loaded);
    freeDibImage(slots.gray);
  }
};

// The paper size comes before the resolution here, while pagePixelSize takes the resolution first.
// Both are plain integers, so the compiler does not catch a swap: A7 at 150 DPI is settingsFor(7,
// 0, ...) but pagePixelSize(0, 7, ...).
OutputSettings settingsFor(int32_t pageSize, int32_t dpi, int32_t landscape, int32_t split,
                           int32_t gray, int32_t documentation) {
  OutputSettings s;
  s.pageSizeIndex = pageSize, s.dpiIndex = dpi, s.landscape = landscape, s.pageSplit = split;
  s.grayscale = gray, s.documentation = documentation;
  return s;
}

// ---- Paper sizes ----

TEST(PagePixelSizeTest, WorkedSizes) {
  struct Case {
    int32_t dpiIndex, pageSizeIndex, landscape;
    PixelSize size;
  };
  // Sizes are cut off, not rounded: the long side of A4 at 300 DPI is 297 * 300 / 25.4 = 3507.87
  // dots and gives 3507.
  const Case cases[] = {
      {2, 4, 0, {2480, 3507}},    // A4 300 DPI
      {2, 4, 1, {3507, 2480}},    // landscape swaps the sides
      {0, 7, 0, {437, 620}},      // A7 150 DPI, the smallest page
      {4, 8, 0, {24330, 34393}},  // B0 600 DPI, the largest
      {1, 1, 0, {4677, 6622}},    // A1 is 594 x 841 mm: half of 1189 floored
      {0, 9, 7, {6082, 4299}},    // B1 is 728 x 1030 mm; any nonzero landscape counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpiIndex << "/" << c.pageSizeIndex << "/" << c.landscape);
    EXPECT_EQ(pagePixelSize(c.dpiIndex, c.pageSizeIndex, c.landscape), c.size);
  }
}

TEST(PagePixelSizeTest, EverySizeIsTheIntegerFloorOfDotsTimesMillimetres) {
  // The millimetres are what a PDF page's size in points is made from, so they are checked too.
  // ISO A0..A7 and JIS B0..B7 in millimetres, short side first.
  const int32_t mm[16][2] = {{841, 1189},  {594, 841},  {420, 594}, {297, 420},
                             {210, 297},   {148, 210},  {105, 148}, {74, 105},
                             {1030, 1456}, {728, 1030}, {515, 728}, {364, 515},
                             {257, 364},   {182, 257},  {128, 182}, {91, 128}};
  // The position in this list is the resolution index that pagePixelSize takes.
  const int64_t dpi[5] = {150, 200, 300, 400, 600};
  // Indices 0 to 7 are the A sizes and 8 to 15 the B sizes, so the row of the table is the page
  // size index itself.
  for (int32_t size = 0; size < 16; ++size) {
    EXPECT_EQ(paperMillimetres(size, 0), (PaperSize{mm[size][0], mm[size][1]})) << size;
    EXPECT_EQ(paperMillimetres(size, 1), (PaperSize{mm[size][1], mm[size][0]})) << size;
    for (int32_t d = 0; d < 5; ++d) {
      SCOPED_TRACE(testing::Message() << "size " << size << " dpi " << dpi[d]);
      // Multiplying by 10 and dividing by 254 stands for dividing by 25.4 without any floating
      // point, so the floor is exact. For A7 at 150 DPI, 150 * 74 * 10 / 254 = 111000 / 254 = 437.
      const auto shortPx = static_cast<int32_t>(dpi[d] * mm[size][0] * 10 / 254);
      const auto longPx = static_cast<int32_t>(dpi[d] * mm[size][1] * 10 / 254);
      EXPECT_EQ(pagePixelSize(d, size, 0), (PixelSize{shortPx, longPx}));
      EXPECT_EQ(pagePixelSize(d, size, 1), (PixelSize{longPx, shortPx}));
    }
  }
}

TEST(PagePixelSizeTest, LetterAndLegalAreExactInchesAtEveryResolution) {
  struct Case {
    int32_t size, dpiIndex;
    PixelSize portrait;
  };
  // Letter is 8.5 x 11 inches and Legal 8.5 x 14, so each entry is simply inches times dots: at
  // 150 DPI 8.5 * 150 = 1275 and 11 * 150 = 1650. Going through whole millimetres would miss these
  // values.
  const Case cases[] = {
      {kPageSizeLetter, 0, {1275, 1650}}, {kPageSizeLetter, 1, {1700, 2200}},
      {kPageSizeLetter, 2, {2550, 3300}}, {kPageSizeLetter, 3, {3400, 4400}},
      {kPageSizeLetter, 4, {5100, 6600}}, {kPageSizeLegal, 0, {1275, 2100}},
      {kPageSizeLegal, 2, {2550, 4200}},  {kPageSizeLegal, 4, {5100, 8400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << pageSizeName(c.size) << " " << dotsPerInch(c.dpiIndex));
    EXPECT_EQ(pagePixelSize(c.dpiIndex, c.size, 0), c.portrait);
    EXPECT_EQ(pagePixelSize(c.dpiIndex, c.size, 1), (PixelSize{c.portrait.height, c.portrait.width}));
  }
  // The record's sizes keep no whole-millimetre pretence for the inch sizes.
  EXPECT_EQ(paperMillimetres(kPageSizeLetter, 0), PaperSize{});
}

TEST(PaperPointsTest, PdfPagesTakeThePaperSizeInPoints) {
  struct Case {
    int32_t size, landscape;
    PaperPoints points;
  };
  // A point is 1/72 inch, so Letter is 8.5 * 72 = 612 by 11 * 72 = 792. Millimetres are first
  // divided by 25.4, which makes A4 about 595.28 by 841.89 points. Indices outside the known sizes
  // give zero on both sides.
  const Case cases[] = {
      {kPageSizeLetter, 0, {612, 792}},
      {kPageSizeLegal, 0, {612, 1008}},
      {kPageSizeLegal, 1, {1008, 612}},
      {4, 0, {210 * 72.0 / 25.4, 297 * 72.0 / 25.4}},  // A4
      {8, 1, {1456 * 72.0 / 25.4, 1030 * 72.0 / 25.4}},  // B0 landscape
      {kPaperSizeCount, 0, {0, 0}},
      {-1, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << "/" << c.landscape);
    EXPECT_EQ(paperPoints(c.size, c.landscape), c.points);
  }
}

TEST(PagePixelSizeTest, IndicesOutOfRangeGiveAnEmptySize) {
  // Each pair is a resolution index followed by a page size index. One of them is just outside its
  // range while the other is valid, so each check is reached on its own; the last pair has both at
  // the extremes.
  const int32_t bad[][2] = {{-1, 4}, {5, 4}, {2, -1}, {2, 18}, {INT32_MIN, INT32_MAX}};
  for (const auto& b : bad) {
    SCOPED_TRACE(testing::Message() << b[0] << "/" << b[1]);
    EXPECT_EQ(pagePixelSize(b[0], b[1], 0), (PixelSize{0, 0}));
  }
  // Index 16 is the first one past the sizes given in whole millimetres, which is why it is empty
  // here.
  for (const int32_t size : {-1, 16, INT32_MIN}) EXPECT_EQ(paperMillimetres(size, 0), PaperSize{});
}

// ---- Rounding and mapping ----

TEST(RoundHalfAwayTest, HalvesGoAwayFromZero) {
  struct Case {
    double in, out;
  };
  const Case cases[] = {
      {2.5, 3},
      {-2.5, -3},
      {175.5, 176},
      {-1.25, -1},
      {1.25, 1},
      {0, 0},
      {-0.5, -1},
      {0.5, 1},
      {-0.4, 0},
      {113.25, 113},
      {-7, -7},
      // The largest double below one half: adding 0.5 rounds up to 1.0 before the floor.
      {0.49999999999999994, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // The comparison is that of doubles, under which a negative zero equals zero, so the sign of
    // the result for -0.4 is left open.
    EXPECT_EQ(roundHalfAway(c.in), c.out);
  }
}

TEST(MapPagePointTest, WorkedExamples) {
  // The sides lean by 10 pixels and the top and bottom edges slope by 10, so on a 5 x 9 page many
  // steps fall between pixels and the order of the roundings matters.
  const OutlinePoints single = outline({100, 50}, {90, 950}, {810, 960}, {800, 40});
  const OutlinePoints spread =
      outline({100, 50}, {90, 950}, {1810, 960}, {1800, 40}, {950, 30}, {955, 980});
  struct Case {
    const OutlinePoints* points;
    int32_t split, page, column, row;
    Point expected;
  };
  // Take page 0 of the spread at pixel (2, 8). The bottom row runs from x 955 to 1810, so x = 955
  // + round(2 * 855 / 4 = 427.5) = 955 + 428 = 1383. Column 2 goes from y 35 at the top to 970 at
  // the bottom, and the last row gives 970.
  const Case cases[] = {
      {&single, 0, 0, 0, 0, {100, 50}},
      {&single, 0, 0, 4, 0, {800, 40}},
      {&single, 0, 0, 0, 8, {90, 950}},
      {&single, 0, 0, 4, 8, {810, 960}},
      {&single, 0, 0, 2, 4, {450, 500}},
      {&single, 0, 0, 1, 1, {275, 160}},
      {&single, 0, 0, 3, 6, {629, 729}},
      // Page 0 of a spread is the right-hand page, page 1 the left-hand one.
      {&spread, 1, 0, 0, 0, {950, 30}},
      {&spread, 1, 0, 4, 0, {1800, 40}},
      {&spread, 1, 0, 0, 8, {955, 980}},
      {&spread, 1, 0, 4, 8, {1810, 960}},
      {&spread, 1, 0, 2, 8, {1383, 970}},
      {&spread, 1, 1, 0, 0, {100, 50}},
      {&spread, 1, 1, 4, 0, {950, 30}},
      {&spread, 1, 1, 0, 8, {90, 950}},
      {&spread, 1, 1, 4, 8, {955, 980}},
      {&spread, 1, 1, 2, 8, {523, 965}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "split " << c.split << " page " << c.page << " pixel "
                                    << c.column << "," << c.row);
    // Column and row are followed by the page's width and height, here 5 and 9, so the last column
    // is 4 and the last row 8.
    EXPECT_EQ(mapPagePoint(*c.points, c.page, c.column, c.row, 5, 9, c.split), c.expected);
  }
}

TEST(MapPagePointTest, MatchesTheSixStepsOnRandomOutlines) {
  // The sizes begin at 2 x 2, the smallest page plainMap can divide for. Thinner pages have a test
  // of their own with values worked out by hand.
  const int32_t sizes[][2] = {{2, 2}, {5, 9}, {7, 3}, {31, 17}, {100, 61}};
  for (const OutlinePoints& points : testOutlines(1000, 700, 11, 40)) {
    for (const auto& size : sizes) {
      for (int32_t split = 0; split <= 1; ++split) {
        // Without a split only page 0 exists; with one, pages 0 and 1 do.
        for (int32_t page = 0; page <= split; ++page) {
          const Quad q = quadOf(points, page, split);
          for (int32_t j = 0; j < size[1]; ++j) {
            for (int32_t k = 0; k < size[0]; ++k) {
              const Point got = mapPagePoint(points, page, k, j, size[0], size[1], split);
              const Point want = plainMap(q, k, j, size[0], size[1]);
              // An ASSERT ends the test at the first wrong pixel; the millions of comparisons made
              // here could otherwise flood the log with one cause.
              ASSERT_EQ(got, want)
                  << "page " << size[0] << "x" << size[1] << " split " << split << "/" << page
                  << " pixel " << k << "," << j << " TL " << q.tl.x << "," << q.tl.y;
            }
          }
        }
      }
    }
  }
}

TEST(MapPagePointTest, OnePixelWideOrHighPagesRunAlongTheFirstEdge) {
  const OutlinePoints p = outline({100, 50}, {90, 950}, {810, 960}, {800, 40});
  // A single column lies on the left edge, a single row on the top edge.
  EXPECT_EQ(mapPagePoint(p, 0, 0, 0, 1, 9, 0), (Point{100, 50}));
  // The last row still reaches the bottom left corner although the page has no width to step
  // across.
  EXPECT_EQ(mapPagePoint(p, 0, 0, 8, 1, 9, 0), (Point{90, 950}));
  // Half way down the left edge: x = 100 + round(4 * -10 / 8) = 95 and y = 50 + 4 * 900 / 8 = 500.
  EXPECT_EQ(mapPagePoint(p, 0, 0, 4, 1, 9, 0), (Point{95, 500}));
  EXPECT_EQ(mapPagePoint(p, 0, 4, 0, 5, 1, 0), (Point{800, 40}));
  // Half way along the top edge: x = 100 + 2 * 700 / 4 = 450 and y = 50 + round(2 * -10 / 4) = 45.
  EXPECT_EQ(mapPagePoint(p, 0, 2, 0, 5, 1, 0), (Point{450, 45}));
  // With a single pixel there is no step in either direction, and the page is the top left corner.
  EXPECT_EQ(mapPagePoint(p, 0, 0, 0, 1, 1, 0), (Point{100, 50}));
}

// ---- Resampling ----

TEST(ResamplePagesTest, OnePageOrTwoOfThePaperSizeInTheAgreedSlots) {
  OwnedDibImage source(randomSource(30, 20, 5));
  const OutlinePoints p = outline({0, 0}, {0, 19}, {29, 19}, {29, 0}, {15, 0}, {15, 19});
  for (int32_t split = 0; split <= 1; ++split) {
    SCOPED_TRACE(split);
    PagesGuard pages;
    ASSERT_EQ(resamplePages(source.get(), p, settingsFor(7, 0, 0, split, 0, 0), pages.slots), 1);
    for (const DibImage* page : {&pages.slots.rotated, &pages.slots.loaded}) {
      // Without a split there is no second page, so its slot has to stay empty.
      if (page == &pages.slots.loaded && !split) {
        EXPECT_EQ(page->pixels, nullptr);
        continue;
      }
      ASSERT_NE(page->pixels, nullptr);
      EXPECT_EQ(page->header->biWidth, 437);
      EXPECT_EQ(page->header->biHeight, 620);
      EXPECT_EQ(page->header->biBitCount, 24);
      EXPECT_EQ(page->header->biSizeImage, 1312u * 620u);  // stride 1312 for 437 pixels
      // Pixels and header share one block of memory with the pixels first, so the header begins
      // right after the last row.
      EXPECT_EQ(reinterpret_cast<uint8_t*>(page->header), page->pixels + 1312 * 620);
    }
    // Gray pages also go into the two page slots as three equal bytes per pixel. The third slot is
    // not used by the page cutter here.
    EXPECT_EQ(pages.slots.gray.pixels, nullptr);
  }
}

TEST(ResamplePagesTest, PagesEqualADirectPerPixelLoop) {
  const int32_t srcW = 61, srcH = 43;
  OwnedDibImage source(randomSource(srcW, srcH, 7));
  // Different page sizes give different quotients; landscape makes the page wider than high.
  const int32_t layouts[][3] = {{7, 0, 0}, {7, 1, 1}, {15, 0, 0}};
  for (const OutlinePoints& points : testOutlines(srcW, srcH, 13, 4)) {
    for (const auto& layout : layouts) {
      for (int32_t gray = 0; gray <= 1; ++gray) {
        // Splits are tried on the upright layouts and single pages on the landscape one, so both
        // appear without running every combination.
        const int32_t split = layout[2] ? 0 : 1;
        SCOPED_TRACE(testing::Message() << "size " << layout[0] << " dpi " << layout[1] << " gray "
                                        << gray << " TL " << points[0] << "," << points[1]);
        PagesGuard pages;
        ASSERT_EQ(resamplePages(source.get(), points,
                                settingsFor(layout[0], layout[1], layout[2], split, gray, 0),
                                pages.slots),
                  1);
        // The indices are swapped on purpose, as pagePixelSize wants the resolution before the
        // paper size.
        const PixelSize size = pagePixelSize(layout[1], layout[0], layout[2]);
        for (int32_t page = 0; page <= split; ++page) {
          const DibImage& got = page == 0 ? pages.slots.rotated : pages.slots.loaded;
          ASSERT_NE(got.pixels, nullptr);
          // The expected page follows plainMap at every pixel, so any shortcut the page cutter
          // takes along a row has to reproduce each rounding of the written steps.
          const auto want =
              plainPage(source.get(), quadOf(points, page, split), size.width, size.height, gray);
          // On failure the message shows the number of the first wrong row instead of dumping the
          // pixels.
          EXPECT_EQ(firstDifferentRow(got, want), -1) << "page " << page;
        }
      }
    }
  }
}

TEST(ResamplePagesTest, GrayIsTheMeanRoundedHalfAway) {
  struct Case {
    Bgr in;
    uint8_t gray;
  };
  // None of these means can fall on a half, since a sum divided by three leaves 0, 1/3 or 2/3. The
  // rows tell rounding from cutting off: 5 / 3 gives 2, while 4 / 3 gives 1 and 61 / 3 gives 20.
  const Case cases[] = {
      {{1, 1, 2}, 1}, {{1, 2, 2}, 2}, {{255, 255, 255}, 255}, {{0, 0, 1}, 0}, {{10, 20, 31}, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.in.b} << "," << int{c.in.g} << "," << int{c.in.r});
    // A photograph of one colour makes the result independent of the mapping, so only the gray
    // conversion is tested.
    OwnedDibImage source(test::makeImage(4, 4, [&](int32_t, int32_t) { return c.in; }));
    PagesGuard pages;
    ASSERT_EQ(resamplePages(source.get(), outline({0, 0}, {0, 3}, {3, 3}, {3, 0}),
                            settingsFor(7, 0, 0, 0, 1, 0), pages.slots),
              1);
    // The first pixel, the last one of the 437 x 620 page and one in between.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{436, 619}, std::pair{200, 300}}) {
      EXPECT_EQ(test::pixelAt(pages.slots.rotated, x, y), (Bgr{c.gray, c.gray, c.gray}));
    }
  }
}

TEST(ResamplePagesTest, DocumentationEnhancesGrayPagesOnly) {
  OwnedDibImage source(randomSource(40, 30, 9));
  const OutlinePoints p = outline({2, 1}, {0, 29}, {39, 27}, {37, 0}, {20, 0}, {21, 29});
  // Both pages of a spread are cut each time, so the treatment is checked on the second page as
  // well as the first.
  auto run = [&](int32_t gray, int32_t documentation, ImageSlots& slots) {
    return resamplePages(source.get(), p, settingsFor(7, 0, 0, 1, gray, documentation), slots);
  };
  {
    // In colour the documentation flag must change nothing at all.
    PagesGuard plain, documented;
    ASSERT_EQ(run(0, 0, plain.slots), 1);
    ASSERT_EQ(run(0, 1, documented.slots), 1);
    EXPECT_TRUE(test::samePixels(plain.slots.rotated, documented.slots.rotated));
    EXPECT_TRUE(test::samePixels(plain.slots.loaded, documented.slots.loaded));
  }
  {
    // In gray, the flag must equal cutting the plain pages first and then running enhanceDocument
    // over each whole page in place.
    PagesGuard plain, documented;
    ASSERT_EQ(run(1, 0, plain.slots), 1);
    ASSERT_EQ(run(1, 1, documented.slots), 1);
    for (DibImage* page : {&plain.slots.rotated, &plain.slots.loaded}) {
      // The stride is passed besides the width because the rows are padded: 1312 bytes for 437
      // pixels.
      ASSERT_EQ(enhanceDocument(dibWidth(*page), dibHeight(*page),
                                static_cast<int32_t>(dibStride(*page)), page->pixels),
                1);
    }
    EXPECT_TRUE(test::samePixels(plain.slots.rotated, documented.slots.rotated));
    EXPECT_TRUE(test::samePixels(plain.slots.loaded, documented.slots.loaded));
  }
}

// Gray page rows, cut (and treated) one at a time, carry exactly the value resamplePages puts
// into each pixel's three bytes.
TEST(ResamplePagesTest, GrayPageRowsHoldTheGrayPagesValues) {
  OwnedDibImage source(randomSource(90, 70, 11));
  const std::vector<OutlinePoints> outlines = testOutlines(90, 70, 3, 3);
  for (size_t o = 0; o < outlines.size(); ++o) {
    for (int32_t landscape = 0; landscape <= 1; ++landscape) {
      // This runs splits 0 and 1 for upright pages and only split 0 for landscape.
      for (int32_t split = 0; split <= 1 - landscape; ++split) {
        for (int32_t documentation = 0; documentation <= 1; ++documentation) {
          SCOPED_TRACE(testing::Message() << "outline " << o << " landscape " << landscape
                                          << " split " << split << " doc " << documentation);
          const OutputSettings settings = settingsFor(7, 0, landscape, split, 1, documentation);
          PagesGuard pages;
          ASSERT_EQ(resamplePages(source.get(), outlines[o], settings, pages.slots), 1);
          for (int32_t index = 0; index <= split; ++index) {
            const DibImage& page = index == 0 ? pages.slots.rotated : pages.slots.loaded;
            GrayPageRows rows;
            ASSERT_TRUE(rows.start(source.get(), outlines[o], settings, index));
            // The sizes are asserted before any row is read, since the loops below use the width
            // of the rows to walk through the page's memory.
            ASSERT_EQ(rows.width(), dibWidth(page));
            ASSERT_EQ(rows.height(), dibHeight(page));
            std::vector<uint8_t> values(static_cast<size_t>(rows.width()));
            // Differences are counted and checked once per page, so one wrong mapping gives one
            // failure with its number of pixels and not one per pixel.
            int32_t differing = 0;
            for (int32_t y = 0; y < rows.height(); ++y) {
              // Each call yields the next row from the top, one byte per pixel. There is no way to
              // name a row here, so the calls have to run in step with y.
              rows.nextRow(values.data());
              const uint8_t* pixel = dibRow(page, y);
              for (int32_t x = 0; x < rows.width(); ++x, pixel += 3) {
                // One byte of the three is enough, because a gray pixel repeats its value in all
                // of them.
                differing += pixel[0] != values[x] ? 1 : 0;
              }
            }
            EXPECT_EQ(differing, 0);
          }
          GrayPageRows missing;
          // The index after the last page must be refused: 1 without a split and 2 with one.
          EXPECT_FALSE(missing.start(source.get(), outlines[o], settings, split + 1));
        }
      }
    }
  }
  GrayPageRows colour;  // colour pages have no gray rows
  // Everything else about this call is valid; only the grayscale setting is 0.
  EXPECT_FALSE(colour.start(source.get(), outlines[0], settingsFor(7, 0, 0, 0, 0, 0), 0));
}

// Rows cut from the brightness plane are those cut from the photograph itself, whatever the
// outline (inside, beyond, degenerate, far out of 32 bits), mapping, paper, split or treatment.
TEST(ResamplePagesTest, GrayPageRowsFromTheBrightnessPlaneAreThoseOfThePhotograph) {
  const int32_t srcW = 91, srcH = 67;
  OwnedDibImage source(randomSource(srcW, srcH, 41));
  // The plane is made once from the photograph and then serves every outline, paper and mapping
  // below.
  const BrightnessPlane plane = test::planeOf(source.get());
  std::vector<OutlinePoints> outlines = testOutlines(srcW, srcH, 43, 4);
  outlines.push_back(outline({20, 5}, {3, 60}, {88, 61}, {70, 2}, {45, 4}, {47, 62}));
  // Partly beyond the photograph on every side, and as far out as a narrow outline goes: the
  // pixels outside stay black however far out they fall.
  outlines.push_back(outline({-50, -30}, {-40, 90}, {130, 80}, {100, -20}, {40, -25}, {50, 85}));
  // This is 2^28 = 268435456. The outline below reaches it on all sides, so its width and height
  // are 2^29 and products with a page's column or row exceed 32 bits.
  constexpr int32_t kFar = 1 << 28;
  outlines.push_back(
      outline({-kFar, -kFar}, {-kFar + 7, kFar}, {kFar, kFar - 3}, {kFar, -kFar}, {0, -kFar},
              {0, kFar}));
  struct Paper {
    int32_t size, dpi, landscape;
  };
  const Paper papers[] = {{7, 0, 0}, {7, 1, 1}, {6, 0, 0}};
  // Counts the pages that were really compared, so that the test cannot pass with loops that never
  // reach the comparison.
  int32_t compared = 0;
  for (const OutlinePoints& points : outlines) {
    for (const Paper& paper : papers) {
      for (PageMapping mapping : {PageMapping::kBilinear, PageMapping::kPerspective}) {
        for (int32_t split = 0; split <= 1; ++split) {
          for (int32_t documentation = 0; documentation <= 1; ++documentation) {
            SCOPED_TRACE(testing::Message()
                         << "TL " << points[0] << "," << points[1] << " paper " << paper.size << "/"
                         << paper.dpi << "/" << paper.landscape << " perspective "
                         << (mapping == PageMapping::kPerspective) << " split " << split << " doc "
                         << documentation);
            const OutputSettings settings =
                settingsFor(paper.size, paper.dpi, paper.landscape, split, 1, documentation);
            for (int32_t page = 0; page <= split; ++page) {
              GrayPageRows fromPhoto, fromPlane;
              // Both readers get the same outline, settings, page and mapping, and differ only in
              // where the brightness comes from.
              ASSERT_TRUE(fromPhoto.start(source.get(), points, settings, page, mapping));
              ASSERT_TRUE(fromPlane.start(plane, points, settings, page, mapping));
              ASSERT_EQ(fromPlane.width(), fromPhoto.width());
              ASSERT_EQ(fromPlane.height(), fromPhoto.height());
              std::vector<uint8_t> want(static_cast<size_t>(fromPhoto.width()));
              std::vector<uint8_t> got(want.size());
              int32_t differing = 0;
              for (int32_t y = 0; y < fromPhoto.height(); ++y) {
                fromPhoto.nextRow(want.data());
                fromPlane.nextRow(got.data());
                // Whole rows are compared here, so the number reported is one of rows and not of
                // pixels.
                differing += want != got ? 1 : 0;
              }
              EXPECT_EQ(differing, 0) << "page " << page;
              ++compared;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 0);
  GrayPageRows none;
  // The same calls succeed above with a filled plane and gray settings. An empty plane and colour
  // settings must each be refused by themselves.
  EXPECT_FALSE(none.start(BrightnessPlane{}, outlines[0], settingsFor(7, 0, 0, 0, 1, 0), 0));
  EXPECT_FALSE(none.start(plane, outlines[0], settingsFor(7, 0, 0, 0, 0, 0), 0));
}

TEST(ResamplePagesTest, SourcePointsBeyondThePhotographStayBlack) {
  const Bgr colour{10, 200, 30};
  OwnedDibImage source(test::makeImage(40, 30, [&](int32_t, int32_t) { return colour; }));
  // The right half of the outline lies beyond the photograph's right edge.
  const OutlinePoints p = outline({0, 0}, {0, 29}, {79, 29}, {79, 0});
  PagesGuard pages;
  // The documentation flag is set, but the page is in colour, so the pixels still have to carry
  // the untouched colour.
  ASSERT_EQ(resamplePages(source.get(), p, settingsFor(7, 0, 0, 0, 0, 1), pages.slots), 1);
  const DibImage& page = pages.slots.rotated;
  int32_t black = 0, coloured = 0;
  // Every seventh row is enough, since the outline is upright and the edge of the photograph falls
  // in the same column of each row.
  for (int32_t j = 0; j < 620; j += 7) {
    for (int32_t k = 0; k < 437; ++k) {
      // Testing x against the right edge is sufficient, as this outline never goes left of, above
      // or below the photograph.
      const bool inside = mapPagePoint(p, 0, k, j, 437, 620, 0).x < 40;
      const Bgr got = test::pixelAt(page, k, j);
      ASSERT_EQ(got, inside ? colour : Bgr{}) << "pixel " << k << "," << j;
      (inside ? coloured : black) += 1;
    }
  }
  EXPECT_GT(black, 0);
  EXPECT_GT(coloured, 0);
}

TEST(ResamplePagesTest, RefusesSettingsOutOfRangeAndEmptySources) {
  OwnedDibImage source(randomSource(8, 8, 1));
  const OutlinePoints p = outline({0, 0}, {0, 7}, {7, 7}, {7, 0});
  // Two paper sizes and two resolutions, each just outside its range on one side, with the other
  // index valid.
  const OutputSettings bad[] = {settingsFor(18, 0, 0, 1, 1, 1), settingsFor(-1, 0, 0, 1, 1, 1),
                                settingsFor(7, 5, 0, 1, 1, 1), settingsFor(7, -1, 0, 0, 0, 0)};
  for (const OutputSettings& s : bad) {
    SCOPED_TRACE(testing::Message() << s.pageSizeIndex << "/" << s.dpiIndex);
    PagesGuard pages;
    EXPECT_EQ(resamplePages(source.get(), p, s, pages.slots), 0);
    // A refused call must leave both page slots empty, not with a page that was only begun.
    EXPECT_EQ(pages.slots.rotated.pixels, nullptr);
    EXPECT_EQ(pages.slots.loaded.pixels, nullptr);
  }
  PagesGuard pages;
  EXPECT_EQ(resamplePages(DibImage{}, p, settingsFor(7, 0, 0, 1, 1, 1), pages.slots), 0);
  EXPECT_EQ(pages.slots.rotated.pixels, nullptr);
}

// ---- The perspective mapping ----

test::PhotoCorners photoCornersOf(const Quad& q) {
  auto at = [](Point p) {
    return test::PointD{static_cast<double>(p.x), static_cast<double>(p.y)};
  };
  // The corners keep the order of Quad: top left, bottom left, bottom right, top right.
  return {at(q.tl), at(q.bl), at(q.br), at(q.tr)};
}

// Where the diagonals of a quadrilateral cross: the picture of its page's centre in any view.
test::PointD diagonalsCrossing(const Quad& q) {
  // One diagonal starts at the top left corner (a) and has the direction b; the other starts at
  // the bottom left corner (c) and has the direction d.
  const double ax = q.tl.x, ay = q.tl.y, bx = q.br.x - ax, by = q.br.y - ay;
  const double cx = q.bl.x, cy = q.bl.y, dx = q.tr.x - cx, dy = q.tr.y - cy;
  // Solving a + t * b = c + s * d for t gives cross(c - a, d) / cross(b, d). For a square with
  // sides of 2 this is -4 / -8 = 0.5, its middle. The divisor is zero only when the diagonals are
  // parallel, which cannot happen for the convex outlines used here.
  const double t = ((cx - ax) * dy - (cy - ay) * dx) / (bx * dy - by * dx);
  return {ax + t * bx, ay + t * by};
}

// Views of a flat sheet: from below at a slant (far edge about 60% of the near one), turned, from
// the left, mirrored (the corners turning the other way), and the two halves of an open book.
struct View {
  const char* name;
  OutlinePoints points;
  // Nonzero when the outline describes a spread, whose two halves are then tested as separate
  // pages.
  int32_t split;
};
// The grid test at the end picks entries 0, 1 and 4 by position, so new views belong at the end of
// the list.
const View kViews[] = {
    {"slanted", outline({240, 90}, {160, 670}, {690, 690}, {550, 110}), 0},
    {"turned", outline({330, 40}, {60, 520}, {600, 760}, {720, 200}), 0},
    {"from the left", outline({100, 50}, {100, 650}, {600, 520}, {600, 190}), 0},
    {"mirrored", outline({550, 110}, {690, 690}, {160, 670}, {240, 90}), 0},
    {"spread", outline({230, 100}, {60, 690}, {1050, 680}, {860, 110}, {545, 90}, {555, 700}), 1},
};

TEST(MapPagePointTest, PerspectiveIsTheHomographyOfTheCorners) {
  // All sizes are odd, so that (w - 1) / 2 and (h - 1) / 2 name a true centre pixel.
  const int32_t sizes[][2] = {{5, 9}, {31, 17}, {101, 143}};
  for (const View& view : kViews) {
    for (int32_t page = 0; page <= view.split; ++page) {
      const Quad q = quadOf(view.points, page, view.split);
      for (const auto& size : sizes) {
        const int32_t w = size[0], h = size[1];
        SCOPED_TRACE(testing::Message() << view.name << " page " << page << " " << w << "x" << h);
        auto map = [&](int32_t k, int32_t j) {
          return mapPagePoint(view.points, page, k, j, w, h, view.split, PageMapping::kPerspective);
        };
        // The corner pixels land on the corners, as in the bilinear mapping.
        EXPECT_EQ(map(0, 0), q.tl);
        EXPECT_EQ(map(w - 1, 0), q.tr);
        EXPECT_EQ(map(w - 1, h - 1), q.br);
        EXPECT_EQ(map(0, h - 1), q.bl);
        // The centre pixel (odd sizes) lands where the diagonals cross.
        const test::PointD centre = diagonalsCrossing(q);
        const Point mid = map((w - 1) / 2, (h - 1) / 2);
        // Rounding to a whole pixel moves a point by at most half a pixel on each axis; the tiny
        // extra allows for floating-point error in the crossing point.
        EXPECT_LE(std::fabs(mid.x - centre.x), 0.5 + 1e-9);
        EXPECT_LE(std::fabs(mid.y - centre.y), 0.5 + 1e-9);
        // Every pixel is the homography solved independently, rounded to the nearest pixel.
        const test::PagePerspective reference(w, h, photoCornersOf(q));
        int32_t unlikeBilinear = 0;
        for (int32_t j = 0; j < h; ++j) {
          for (int32_t k = 0; k < w; ++k) {
            const Point got = map(k, j);
            const test::PointD want = reference.photoPoint({double(k), double(j)});
            ASSERT_LE(std::fabs(got.x - want.x), 0.5 + 1e-6) << "pixel " << k << "," << j;
            ASSERT_LE(std::fabs(got.y - want.y), 0.5 + 1e-6) << "pixel " << k << "," << j;
            // Counts the pixels at which the two mappings disagree, to show that the views are
            // slanted enough to tell them apart.
            unlikeBilinear +=
                got == mapPagePoint(view.points, page, k, j, w, h, view.split) ? 0 : 1;
          }
        }
        // Only the 101 x 143 page is held to this: more than a quarter of its 14443 pixels must
        // differ. Were the mapping argument ignored, the count would be zero.
        if (w > 100) {
          EXPECT_GT(unlikeBilinear, w * h / 4);
        }
      }
    }
  }
}

TEST(MapPagePointTest, PerspectiveOfARectangleIsBilinearAndOfAParallelogramWithinAPixel) {
  struct Case {
    OutlinePoints points;
    int32_t tolerance;  // 0: the very pixels of the bilinear mapping
  };
  // On upright rectangles the edge steps of the bilinear mapping have nothing to round, so both
  // mappings agree exactly. The last two outlines are parallelograms with slanted sides: there the
  // bilinear steps round the edges before they go across, which can move a pixel by one.
  const Case cases[] = {
      {outline({3, 5}, {3, 29}, {40, 29}, {40, 5}), 0},
      {outline({0, 0}, {0, 619}, {436, 619}, {436, 0}), 0},
      {outline({-20, -10}, {-20, 700}, {1000, 700}, {1000, -10}), 0},
      {outline({100, 50}, {100, 51}, {101, 51}, {101, 50}), 0},
      {outline({900, 700}, {900, 3}, {7, 3}, {7, 700}), 0},  // turned half round
      {outline({100, 50}, {130, 950}, {830, 960}, {800, 60}), 1},
      {outline({10, 300}, {410, 700}, {700, 411}, {300, 11}), 1},
  };
  const int32_t sizes[][2] = {{5, 9}, {31, 17}, {437, 620}};
  for (const Case& c : cases) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(testing::Message() << "TL " << c.points[0] << "," << c.points[1] << " page "
                                      << size[0] << "x" << size[1]);
      int32_t largest = 0;
      for (int32_t j = 0; j < size[1]; ++j) {
        for (int32_t k = 0; k < size[0]; ++k) {
          const Point a = mapPagePoint(c.points, 0, k, j, size[0], size[1], 0);
          const Point b =
              mapPagePoint(c.points, 0, k, j, size[0], size[1], 0, PageMapping::kPerspective);
          // Keeps the largest difference in either direction over the whole page.
          largest = std::max({largest, std::abs(a.x - b.x), std::abs(a.y - b.y)});
        }
      }
      EXPECT_LE(largest, c.tolerance);
    }
    // Whole pages are compared for the rectangles only, because a shift of one pixel in a picture
    // of noise would change the colours completely.
    if (c.tolerance != 0) continue;
    // The page cutter's rounding agrees as well: the very pages, in colour and in gray.
    OwnedDibImage source(randomSource(1100, 720, 31));
    for (int32_t gray = 0; gray <= 1; ++gray) {
      PagesGuard bilinear, perspective;
      // This is the 437 x 620 page, the same size as the last one tried above.
      const OutputSettings settings = settingsFor(7, 0, 0, 0, gray, 0);
      ASSERT_EQ(resamplePages(source.get(), c.points, settings, bilinear.slots), 1);
      ASSERT_EQ(resamplePages(source.get(), c.points, settings, perspective.slots,
                              PageMapping::kPerspective),
                1);
      EXPECT_TRUE(test::samePixels(perspective.slots.rotated, bilinear.slots.rotated)) << gray;
    }
  }
}

// No view of a flat sheet gives these outlines: the perspective mapping cuts them bilinearly,
// pixel for pixel, through mapPagePoint and through the page cutter alike.
TEST(MapPagePointTest, OutlinesNoCameraGivesAreCutBilinearly) {
  struct Case {
    const char* name;
    OutlinePoints points;
  };
  const Case cases[] = {
      {"three corners on a line", outline({0, 0}, {0, 100}, {100, 100}, {50, 50})},
      {"sides crossing", outline({0, 0}, {0, 100}, {100, 0}, {100, 100})},
      {"a corner pushed in", outline({0, 0}, {0, 100}, {100, 100}, {30, 30})},
      {"a point", outline({40, 40}, {40, 40}, {40, 40}, {40, 40})},
      {"a line", outline({0, 10}, {50, 10}, {100, 10}, {20, 10})},
      {"a triangle", outline({0, 0}, {0, 100}, {100, 100}, {0, 0})},
      {"beyond 2^28", outline({-300000000, 0}, {0, 100}, {100, 100}, {100, 0})},
  };
  OwnedDibImage source(randomSource(120, 110, 21));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same 5 x 9 page as in the worked examples, here with both mappings asked for each pixel.
    for (int32_t j = 0; j < 9; ++j) {
      for (int32_t k = 0; k < 5; ++k) {
        ASSERT_EQ(mapPagePoint(c.points, 0, k, j, 5, 9, 0, PageMapping::kPerspective),
                  mapPagePoint(c.points, 0, k, j, 5, 9, 0))
            << "pixel " << k << "," << j;
      }
    }
    PagesGuard bilinear, perspective;
    // One colour page is enough at this point; the test after this one compares colour, gray and
    // gray rows.
    const OutputSettings settings = settingsFor(7, 0, 0, 0, 0, 0);
    ASSERT_EQ(resamplePages(source.get(), c.points, settings, bilinear.slots), 1);
    ASSERT_EQ(resamplePages(source.get(), c.points, settings, perspective.slots,
                            PageMapping::kPerspective),
              1);
    // Equal noise pages mean that the cutter falls back in the same cases as mapPagePoint does; a
    // different condition in one of them would show here.
    EXPECT_TRUE(test::samePixels(perspective.slots.rotated, bilinear.slots.rotated));
  }
}

// The page cutter (colour, gray, and the gray rows with and without the treatment) gives exactly
// the pixels mapPagePoint names, on views of a sheet and on the random outlines, of which those
// that are not convex are cut bilinearly.
TEST(ResamplePagesTest, PerspectivePagesEqualADirectPerPixelLoop) {
  const int32_t srcW = 61, srcH = 43;
  OwnedDibImage source(randomSource(srcW, srcH, 23));
  std::vector<OutlinePoints> outlines = testOutlines(srcW, srcH, 29, 4);
  outlines.push_back(outline({20, 5}, {3, 40}, {58, 41}, {45, 2}, {31, 4}, {33, 41}));
  outlines.push_back(outline({2, 3}, {9, 39}, {50, 30}, {59, 1}, {28, 1}, {31, 36}));
  // A sliver seen almost edge on, and a view mostly beyond the photograph.
  outlines.push_back(outline({0, 0}, {0, 40}, {60, 21}, {60, 19}, {30, 10}, {30, 30}));
  // Only a small part of this view's page falls on the 61 x 43 photograph, so most of it has to
  // stay black.
  outlines.push_back(
      outline({-500, -300}, {-400, 900}, {900, 800}, {700, -200}, {150, -250}, {250, 850}));
  for (const OutlinePoints& points : outlines) {
    for (int32_t split = 0; split <= 1; ++split) {
      for (int32_t gray = 0; gray <= 1; ++gray) {
        SCOPED_TRACE(testing::Message() << "split " << split << " gray " << gray << " TL "
                                        << points[0] << "," << points[1]);
        const OutputSettings settings = settingsFor(7, 0, 0, split, gray, 0);
        const PixelSize size = pagePixelSize(0, 7, 0);
        PagesGuard pages;
        ASSERT_EQ(
            resamplePages(source.get(), points, settings, pages.slots, PageMapping::kPerspective),
            1);
        for (int32_t page = 0; page <= split; ++page) {
          const DibImage& got = page == 0 ? pages.slots.rotated : pages.slots.loaded;
          // The expected page comes from mapPagePoint itself, so this checks that the two ways
          // through the code agree. That the mapping is the right one is checked against an
          // independent reference in PerspectiveIsTheHomographyOfTheCorners.
          const auto want =
              pageThrough(source.get(), size.width, size.height, gray, [&](int k, int j) {
                return mapPagePoint(points, page, k, j, size.width, size.height, split,
                                    PageMapping::kPerspective);
              });
          EXPECT_EQ(firstDifferentRow(got, want), -1) << "page " << page;
          // Colour pages have no gray rows, so the rest applies to gray pages alone.
          if (!gray) continue;
          for (int32_t documentation = 0; documentation <= 1; ++documentation) {
            // The pages are cut again for each value of the documentation flag, and the rows are
            // compared with pages made from the very same settings.
            PagesGuard treated;
            const OutputSettings s = settingsFor(7, 0, 0, split, 1, documentation);
            ASSERT_EQ(
                resamplePages(source.get(), points, s, treated.slots, PageMapping::kPerspective),
                1);
            const DibImage& whole = page == 0 ? treated.slots.rotated : treated.slots.loaded;
            GrayPageRows rows;
            ASSERT_TRUE(rows.start(source.get(), points, s, page, PageMapping::kPerspective));
            std::vector<uint8_t> values(static_cast<size_t>(rows.width()));
            int32_t differing = 0;
            for (int32_t y = 0; y < rows.height(); ++y) {
              rows.nextRow(values.data());
              const uint8_t* pixel = dibRow(whole, y);
              for (int32_t x = 0; x < rows.width(); ++x, pixel += 3) {
                // Here too a gray pixel's first byte stands for all three.
                differing += pixel[0] != values[x] ? 1 : 0;
              }
            }
            EXPECT_EQ(differing, 0) << "page " << page << " documentation " << documentation;
          }
        }
      }
    }
  }
}

// A grid page photographed at a slant comes out with its lines where a flat scan has them; the
// bilinear mapping of the same photograph is tens of pixels off in the middle of the page.
TEST(PerspectiveFlatteningTest, GridCrossingsLandWhereAFlatScanPutsThem) {
  // Grid lines lie 40 pixels apart, and crossings closer than 20 pixels to the edge of the page
  // are not measured.
  constexpr int32_t kSpacing = 40, kMargin = 20;
  const PixelSize size = pagePixelSize(0, 7, 0);  // A7 at 150 DPI: 437 x 620
  OwnedDibImage grid(test::makeGridPage(size.width, size.height, kSpacing));
  ASSERT_NE(grid.get().pixels, nullptr);
  struct Case {
    const char* name;
    int32_t photoWidth, photoHeight;
    OutlinePoints points;
    int32_t split;
  };
  // Each photograph is larger than its outline, so the whole sheet is visible: the slanted one
  // reaches x 690 and y 690 in a picture of 800 x 760.
  const Case cases[] = {
      {"one sheet", 800, 760, kViews[0].points, 0},
      {"turned sheet", 800, 800, kViews[1].points, 0},
      {"spread", 1110, 760, kViews[4].points, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedDibImage photo(test::makeTablePhoto(c.photoWidth, c.photoHeight));
    ASSERT_NE(photo.get().pixels, nullptr);
    // This copies the description of the image, not its pixels, so what is drawn through canvas
    // appears in photo. The memory still belongs to photo, and canvas must neither be freed nor
    // outlive it.
    DibImage canvas = photo.get();
    for (int32_t page = 0; page <= c.split; ++page) {
      // Each half of the spread receives its own view of the same grid, so both pages can be
      // measured against the same positions.
      test::photographPage(canvas, grid.get(), photoCornersOf(quadOf(c.points, page, c.split)));
    }
    const OutputSettings settings = settingsFor(7, 0, 0, c.split, 1, 0);
    PagesGuard flat, bilinear;
    ASSERT_EQ(resamplePages(photo.get(), c.points, settings, flat.slots, PageMapping::kPerspective),
              1);
    // Leaving out the mapping gives the bilinear one, as the control for the comparison below.
    ASSERT_EQ(resamplePages(photo.get(), c.points, settings, bilinear.slots), 1);
    for (int32_t page = 0; page <= c.split; ++page) {
      const test::GridErrors perspectiveErrors = test::measureGridErrors(
          page == 0 ? flat.slots.rotated : flat.slots.loaded, kSpacing, kMargin);
      const test::GridErrors bilinearErrors = test::measureGridErrors(
          page == 0 ? bilinear.slots.rotated : bilinear.slots.loaded, kSpacing, kMargin);
      SCOPED_TRACE(testing::Message()
                   << "page " << page << ": perspective largest " << perspectiveErrors.largest
                   << " mean " << perspectiveErrors.mean << ", bilinear largest "
                   << bilinearErrors.largest << " mean " << bilinearErrors.mean);
      // A crossing that could not be found would drop out of the errors, so none may be missing
      // before the limits below mean anything.
      EXPECT_EQ(perspectiveErrors.missing, 0);
      // Across, 400 / 40 = 10 lines; the next one at 440 would lie outside the 437 pixels. Down,
      // 560 / 40 = 14.
      EXPECT_EQ(perspectiveErrors.measured, 10 * 14);  // 40..400 across, 40..560 down
      EXPECT_LE(perspectiveErrors.largest, 1.5);
      EXPECT_LE(perspectiveErrors.mean, 0.75);
      // The bilinear page has to be clearly wrong. Otherwise the photograph would be too flat for
      // the small perspective errors to prove anything.
      EXPECT_GT(bilinearErrors.largest, 10.0);
      EXPECT_GT(bilinearErrors.mean, 4 * perspectiveErrors.mean);
    }
  }
}

}  // namespace
}  // namespace folivant

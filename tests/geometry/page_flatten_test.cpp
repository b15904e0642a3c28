// Dewarping and whitening of cut pages, on made-up photographs whose answer is known: text pages
// bent into a known surface and photographed in perspective, whose lines must come out straight;
// pages the model cannot be sure of, which must come out exactly as the plane cut gives them;
// pages under shadows and coloured light, whose paper must come out white with the ink still dark.
#include "geometry/page_flatten.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "curled_page.h"
#include "geometry/page_geometry.h"
#include "slanted_page.h"
#include "test_support.h"
#include "text_page.h"

namespace folivant {
namespace {

// A5 at 150 DPI: 874 x 1240 pages, large enough for some twenty lines, small enough to be quick.
OutputSettings pageSettings(int32_t grayscale) {
  OutputSettings s;
  s.pageSizeIndex = 5;
  s.dpiIndex = 0;
  s.pageSplit = 0;
  s.landscape = 0;
  s.grayscale = grayscale;
  s.documentation = 0;
  return s;
}

constexpr int32_t kEm = 22;  // some 10 points at 150 DPI
constexpr int32_t kMargin = 60;

// Words of letters without ascenders or descenders, so that the middle of a word's ink is the
// middle of its line whatever the word.
std::vector<std::string> proseLines(int32_t count) {
  static const char* const kWords[] = {"ocean", "name",  "sure",  "come", "wave", "over",
                                       "case",  "score", "curve", "zone", "save", "arena",
                                       "canoe", "mover", "ruse",  "cream"};
  std::vector<std::string> lines;
  std::mt19937 random(7);
  for (int32_t i = 0; i < count; ++i) {
    std::string line;
    // Every other line is left empty, so that lines stay apart however far a bend moves them.
    if (i % 2 == 0) {
      for (int32_t w = 0; w < 9; ++w) {
        if (!line.empty()) line += ' ';
        line += kWords[random() % std::size(kWords)];
      }
    }
    lines.push_back(line);
  }
  return lines;
}

constexpr test::PhotoCorners kCorners = {{150, 110}, {70, 1390}, {1040, 1420}, {960, 150}};
constexpr int32_t kPhotoWidth = 1100, kPhotoHeight = 1520;

OutlinePoints outlineOf(const test::PhotoCorners& c) {
  auto r = [](double v) { return static_cast<int32_t>(std::lround(v)); };
  return {r(c.topLeft.x),
          r(c.topLeft.y),
          r(c.bottomLeft.x),
          r(c.bottomLeft.y),
          r(c.bottomRight.x),
          r(c.bottomRight.y),
          r(c.topRight.x),
          r(c.topRight.y),
          0,
          0,
          0,
          0};
}

// `page` bent by `lift` and photographed at a slant over a dark table.
OwnedDibImage photographBent(const DibImage& page, const test::PageLift& lift) {
  OwnedDibImage bent(test::bendPage(page, lift));
  OwnedDibImage photo(test::makeTablePhoto(kPhotoWidth, kPhotoHeight));
  if (bent.empty() || photo.empty()) return {};
  test::photographPage(photo.get(), bent.get(), kCorners, 2);
  return photo;
}

struct Cut {
  OwnedDibImage page;
  DewarpReport report;
};

Cut cutPage(const DibImage& photo, const OutputSettings& settings, PageMapping mapping,
            PageFlattening flattening) {
  ImageSlots slots;
  std::vector<DewarpReport> reports;
  Cut cut;
  EXPECT_EQ(
      flattenPages(photo, outlineOf(kCorners), settings, slots, mapping, flattening, &reports), 1);
  cut.page = OwnedDibImage(slots.rotated);
  if (!reports.empty()) cut.report = reports[0];
  return cut;
}

double lightness(const DibImage& page, int32_t x, int32_t y) {
  const uint8_t* p = dibRow(page, y) + 3 * int64_t{x};
  return (p[0] + p[1] + p[2]) / 3.0;
}

// How far the words of each text line lie from a straight level line on the cut page: the middle
// of each word's ink, followed word by word from the line's first word, and the largest spread
// (highest minus lowest) over all lines, in pixels. The page is the flat page's size, so each
// word's columns are where the flat page had them.
double largestLineSpread(const DibImage& page, const std::vector<test::PlacedWord>& words,
                         const test::PageLift& startLift) {
  double largest = 0;
  size_t i = 0;
  while (i < words.size()) {
    size_t end = i;
    while (end < words.size() && words[end].top == words[i].top) ++end;
    double expected = (words[i].top + words[i].bottom) / 2.0 +
                      startLift(words[i].left, (words[i].top + words[i].bottom) / 2.0);
    double low = 1e9, high = -1e9;
    for (size_t w = i; w < end; ++w) {
      double sum = 0, weight = 0;
      const auto top = static_cast<int32_t>(expected - 1.2 * kEm);
      const auto bottom = static_cast<int32_t>(expected + 1.2 * kEm);
      for (int32_t y = std::max(0, top); y <= std::min(dibHeight(page) - 1, bottom); ++y) {
        for (int32_t x = words[w].left + 2; x < words[w].right - 2; ++x) {
          const double ink = 255 - lightness(page, x, y);
          if (ink < 64) continue;
          sum += ink * y;
          weight += ink;
        }
      }
      EXPECT_GT(weight, 0) << "no ink where word '" << words[w].text << "' should be";
      if (weight == 0) return 1e9;
      const double middle = sum / weight;
      low = std::min(low, middle);
      high = std::max(high, middle);
      expected = middle;
    }
    largest = std::max(largest, high - low);
    i = end;
  }
  return largest;
}

// The tolerance the dewarped lines are held to: a tenth of an em, 2.2 pixels here, well inside
// what text recognition copes with; the plane cut of the same photographs is several times off.
constexpr double kStraightTolerance = 0.1 * kEm;

TEST(PageFlattenTest, BentTextLinesComeOutStraight) {
  const PixelSize size = pagePixelSize(0, 5, 0);
  const test::TextPage text =
      test::makeTextPage(size.width, size.height, proseLines(30), kEm, kMargin);
  ASSERT_FALSE(text.image.empty());
  struct Case {
    const char* name;
    test::PageLift lift;
    int32_t grayscale;
    PageMapping mapping;
  };
  const Case cases[] = {
      {"arched page, gray, perspective", test::archLift(size.width, size.height, 18, 0.6), 1,
       PageMapping::kPerspective},
      {"arched the other way, colour, perspective",
       test::archLift(size.width, size.height, -14, 0.0), 0, PageMapping::kPerspective},
      {"curling towards the binding, gray, perspective", test::bindingLift(size.width, 26, 0.4), 1,
       PageMapping::kPerspective},
      {"folded down its middle, gray, perspective", test::creaseLift(size.width, {0, 16, 0}), 1,
       PageMapping::kPerspective},
      {"folded in three, colour, perspective", test::creaseLift(size.width, {0, 14, 2, 12}), 0,
       PageMapping::kPerspective},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedDibImage photo = photographBent(text.image.get(), c.lift);
    ASSERT_FALSE(photo.empty());
    const OutputSettings settings = pageSettings(c.grayscale);
    const Cut plane = cutPage(photo.get(), settings, c.mapping, {});
    const Cut dewarped = cutPage(photo.get(), settings, c.mapping, {true, false});
    const double planeSpread = largestLineSpread(plane.page.get(), text.words, c.lift);
    const double spread = largestLineSpread(dewarped.page.get(), text.words, c.lift);
    EXPECT_TRUE(dewarped.report.applied)
        << dewarped.report.lines << " lines, rms " << dewarped.report.straightRms << " -> "
        << dewarped.report.fittedRms;
    EXPECT_GT(planeSpread, 3 * kStraightTolerance);
    EXPECT_LT(spread, kStraightTolerance) << "plane cut: " << planeSpread;
  }
}

// Pages the text lines cannot vouch for are cut as a plane, to the byte: a flat sheet, a page of
// pictures, one with too few lines, a blank page.
TEST(PageFlattenTest, UnconvincingPagesKeepThePlaneCut) {
  const PixelSize size = pagePixelSize(0, 5, 0);
  const test::TextPage flat =
      test::makeTextPage(size.width, size.height, proseLines(30), kEm, kMargin);
  const test::TextPage fewLines =
      test::makeTextPage(size.width, size.height, proseLines(5), kEm, kMargin);
  ASSERT_FALSE(flat.image.empty());
  ASSERT_FALSE(fewLines.image.empty());
  // Pictures: large discs of noise and of shading, no lines of text nor any straight edge.
  std::mt19937 random(3);
  OwnedDibImage pictures(test::makeImage(size.width, size.height, [&](int32_t x, int32_t y) {
    const int32_t cx = 220 + 430 * (y / 420 % 2), cy = 210 + 420 * (y / 420);
    const bool inPicture = (x - cx) * (x - cx) + (y - cy) * (y - cy) < 190 * 190;
    if (!inPicture) return test::Bgr{250, 250, 250};
    const auto v = static_cast<uint8_t>((x + 2 * y) % 150 + random() % 100);
    return test::Bgr{v, static_cast<uint8_t>(v / 2), static_cast<uint8_t>(255 - v)};
  }));
  OwnedDibImage blank(test::makeImage(size.width, size.height, [](int32_t, int32_t) {
    return test::Bgr{240, 240, 240};
  }));
  const auto noLift = [](double, double) { return 0.0; };
  const auto arch = test::archLift(size.width, size.height, 18, 0.0);
  struct Case {
    const char* name;
    const DibImage& page;
    test::PageLift lift;
  };
  const Case cases[] = {{"flat sheet", flat.image.get(), noLift},
                        {"pictures, bent", pictures.get(), arch},
                        {"three lines, bent", fewLines.image.get(), arch},
                        {"blank, bent", blank.get(), arch}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedDibImage photo = photographBent(c.page, c.lift);
    ASSERT_FALSE(photo.empty());
    for (const int32_t grayscale : {0, 1}) {
      OutputSettings settings = pageSettings(grayscale);
      settings.documentation = grayscale;
      const Cut plane = cutPage(photo.get(), settings, PageMapping::kPerspective, {});
      const Cut dewarped = cutPage(photo.get(), settings, PageMapping::kPerspective, {true, false});
      EXPECT_FALSE(dewarped.report.applied);
      ASSERT_FALSE(dewarped.page.empty());
      const int64_t bytes = dibStride(plane.page.get()) * dibHeight(plane.page.get());
      EXPECT_EQ(std::memcmp(plane.page.get().pixels, dewarped.page.get().pixels,
                            static_cast<size_t>(bytes)),
                0)
          << "gray " << grayscale;
    }
  }
}

// Odd photographs end with pages of the paper's size whatever the treatments: a photograph of a
// few pixels, a blank one, one of pictures only, and the two pages of a spread.
TEST(PageFlattenTest, OddPhotographsStillGivePages) {
  OwnedDibImage tiny(test::makeImage(3, 2, [](int32_t x, int32_t) {
    return test::Bgr{static_cast<uint8_t>(80 * x), 200, 30};
  }));
  OwnedDibImage blank(test::makeImage(640, 480, [](int32_t, int32_t) {
    return test::Bgr{255, 255, 255};
  }));
  std::mt19937 random(5);
  OwnedDibImage noise(test::makeImage(640, 480, [&](int32_t, int32_t) {
    const auto v = static_cast<uint8_t>(random());
    return test::Bgr{v, v, static_cast<uint8_t>(255 - v)};
  }));
  struct Case {
    const char* name;
    const DibImage& photo;
    OutlinePoints outline;
    int32_t pageSplit;
  };
  const Case cases[] = {
      {"3 x 2 photograph", tiny.get(), {0, 0, 0, 1, 2, 1, 2, 0, 0, 0, 0, 0}, 0},
      {"blank", blank.get(), {10, 10, 10, 470, 630, 470, 630, 10, 0, 0, 0, 0}, 0},
      {"noise, spread", noise.get(), {10, 10, 10, 470, 630, 470, 630, 10, 320, 5, 320, 475}, 1},
      {"outline beyond the photograph",
       blank.get(),
       {-500, -500, -500, 900, 1200, 900, 1200, -500, 0, 0, 0, 0},
       0},
  };
  for (const Case& c : cases) {
    for (const auto& [grayscale, mapping] :
         {std::pair{0, PageMapping::kPerspective}, std::pair{1, PageMapping::kPerspective},
          std::pair{1, PageMapping::kBilinear}}) {
      SCOPED_TRACE(std::string(c.name) + (grayscale ? ", gray" : ", colour") +
                   (mapping == PageMapping::kBilinear ? ", bilinear" : ", perspective"));
      OutputSettings settings = pageSettings(grayscale);
      settings.documentation = grayscale;
      settings.pageSplit = c.pageSplit;
      ImageSlots slots;
      ASSERT_EQ(flattenPages(c.photo, c.outline, settings, slots, mapping, {true, true}), 1);
      OwnedDibImage a(slots.rotated), b(slots.loaded);
      const PixelSize size = pagePixelSize(settings.dpiIndex, settings.pageSizeIndex, 0);
      ASSERT_FALSE(a.empty());
      EXPECT_EQ(dibWidth(a.get()), size.width);
      EXPECT_EQ(dibHeight(a.get()), size.height);
      EXPECT_EQ(b.empty(), c.pageSplit == 0);
    }
  }
}

// Lines of ordinary text, capitals, digits, ascenders and descenders mixed, with a blank line
// between each two: what tells which way up a page stands.
std::vector<std::string> letterLines(int32_t count) {
  static const char* const kLines[] = {
      "Invoice 2041 for Kings Hall, 18 July",   "Fifteen boxes to Bath Street, Glasgow",
      "Total before tax 1,284.50 with postage", "Thank you for your business, Judith",
      "Payment within thirty days of the date", "Quantity, description and unit price",
  };
  std::vector<std::string> lines;
  for (int32_t i = 0; i < count; ++i) lines.push_back(i % 2 == 0 ? kLines[i / 2 % 6] : "");
  return lines;
}

// `page` turned a quarter clockwise (`clockwise`) or counter-clockwise.
OwnedDibImage quarterTurned(const DibImage& page, bool clockwise) {
  const int32_t w = dibWidth(page), h = dibHeight(page);
  return OwnedDibImage(test::makeImage(h, w, [&](int32_t x, int32_t y) {
    const uint8_t* p = clockwise ? dibRow(page, h - 1 - x) + 3 * int64_t{y}
                                 : dibRow(page, x) + 3 * int64_t{w - 1 - y};
    return test::Bgr{p[0], p[1], p[2]};
  }));
}

// The share of a page's dark pixels that lie on the words of the flat page it was cut from: near
// 1 when the words are where they were put, far lower on a page turned any other way.
double inkOnWords(const DibImage& page, const std::vector<test::PlacedWord>& words) {
  const int32_t w = dibWidth(page), h = dibHeight(page);
  std::vector<uint8_t> onWord(static_cast<size_t>(w) * h, 0);
  for (const test::PlacedWord& word : words) {
    for (int32_t y = std::max(0, word.top - 6); y < std::min(h, word.bottom + 6); ++y) {
      for (int32_t x = std::max(0, word.left - 6); x < std::min(w, word.right + 6); ++x) {
        onWord[static_cast<size_t>(y) * w + x] = 1;
      }
    }
  }
  double dark = 0, onWords = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (lightness(page, x, y) >= 96) continue;
      ++dark;
      onWords += onWord[static_cast<size_t>(y) * w + x];
    }
  }
  return dark > 0 ? onWords / dark : 0.0;
}

// A portrait sheet photographed lying on its side: the outline's corners are named as they lie
// in the photograph, so that the plane cut squeezes the sheet onto the portrait page with its
// lines running up or down it. Dewarping finds the lines run across the rows, turns the page the
// way the letters stand and cuts it again upright, at the paper size asked for; a spread is never
// turned, nor is a sheet when only the whitening is asked for.
TEST(PageFlattenTest, SidewaysSheetsComeOutUpright) {
  const PixelSize size = pagePixelSize(0, 5, 0);
  const test::TextPage text =
      test::makeTextPage(size.width, size.height, letterLines(32), kEm, kMargin);
  ASSERT_FALSE(text.image.empty());
  // The sheet's long side across the photograph, seen a little at a slant; square on for the
  // bilinear mapping, which cannot undo a slant.
  constexpr test::PhotoCorners kSlanted = {{120, 150}, {150, 990}, {1410, 1010}, {1380, 110}};
  constexpr test::PhotoCorners kSquare = {{130, 120}, {130, 1000}, {1400, 1000}, {1400, 120}};
  struct Case {
    const char* name;
    bool photographedClockwise;
    int32_t grayscale;
    PageMapping mapping;
    test::PhotoCorners corners;
    int32_t expectedTurn;
  };
  const Case cases[] = {
      {"top to the right, gray, perspective", true, 1, PageMapping::kPerspective, kSlanted, -1},
      {"top to the left, colour, perspective", false, 0, PageMapping::kPerspective, kSlanted, 1},
      {"top to the left, gray, bilinear", false, 1, PageMapping::kBilinear, kSquare, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedDibImage lying = quarterTurned(text.image.get(), c.photographedClockwise);
    OwnedDibImage photo(test::makeTablePhoto(1540, 1120));
    ASSERT_FALSE(lying.empty());
    ASSERT_FALSE(photo.empty());
    test::photographPage(photo.get(), lying.get(), c.corners, 2);
    const OutlinePoints outline = outlineOf(c.corners);
    const OutputSettings settings = pageSettings(c.grayscale);
    for (const PageFlattening flattening : {PageFlattening{true, false}, {true, true}}) {
      ImageSlots slots;
      std::vector<DewarpReport> reports;
      ASSERT_EQ(
          flattenPages(photo.get(), outline, settings, slots, c.mapping, flattening, &reports), 1);
      OwnedDibImage page(slots.rotated);
      EXPECT_EQ(reports[0].quarterTurns, c.expectedTurn);
      ASSERT_EQ(dibWidth(page.get()), size.width);
      ASSERT_EQ(dibHeight(page.get()), size.height);
      EXPECT_GT(inkOnWords(page.get(), text.words), 0.9) << "whiten " << flattening.whiten;
    }
    // Not asked to dewarp, or a spread: the pages are cut as the outline names them.
    ImageSlots plain;
    ASSERT_EQ(flattenPages(photo.get(), outline, settings, plain, c.mapping, {false, true}), 1);
    OwnedDibImage plainPage(plain.rotated);
    EXPECT_LT(inkOnWords(plainPage.get(), text.words), 0.6);
    OutputSettings split = settings;
    split.pageSplit = 1;
    OutlinePoints spread = outline;
    spread[8] = 765, spread[9] = 110, spread[10] = 780, spread[11] = 1000;
    ImageSlots halves;
    std::vector<DewarpReport> reports;
    ASSERT_EQ(flattenPages(photo.get(), spread, split, halves, c.mapping, {true, false}, &reports),
              1);
    OwnedDibImage a(halves.rotated), b(halves.loaded);
    EXPECT_EQ(reports[0].quarterTurns, 0);
    EXPECT_EQ(reports[1].quarterTurns, 0);
  }
}

// A page lit unevenly: text in black on paper whose light falls from full on the left to
// `darkest` on the right, tinted by `tint` (blue, green, red shares of white); or, with `crease`,
// full up to the crease at that column and `darkest` beyond it, as a fold turns the paper's far
// side away from the light.
OwnedDibImage litPage(const DibImage& page, double darkest, const double (&tint)[3],
                      int32_t crease) {
  const int32_t width = dibWidth(page);
  return OwnedDibImage(test::makeImage(width, dibHeight(page), [&](int32_t x, int32_t y) {
    const double light =
        crease > 0 ? (x < crease ? 1.0 : darkest) : 1 - (1 - darkest) * x / (width - 1.0);
    const uint8_t* p = dibRow(page, y) + 3 * int64_t{x};
    test::Bgr out;
    out.b = static_cast<uint8_t>(std::lround(p[0] * light * tint[0]));
    out.g = static_cast<uint8_t>(std::lround(p[1] * light * tint[1]));
    out.r = static_cast<uint8_t>(std::lround(p[2] * light * tint[2]));
    return out;
  }));
}

// Whitening makes the paper white and neutral all over, shadow and colour gone, while the ink
// stays dark: on either half of the page the paper is near 255 in every channel and the text's
// darkest tenth stays far below it. At a crease, where the light halves from one column to the
// next, the paper is white from 3 mm off it on either side.
TEST(PageFlattenTest, WhiteningEvensOutShadowsAndColouredLight) {
  const PixelSize size = pagePixelSize(0, 5, 0);
  const test::TextPage text =
      test::makeTextPage(size.width, size.height, proseLines(30), kEm, kMargin);
  ASSERT_FALSE(text.image.empty());
  // Where the flat page is paper, well away from any word, and where it is the core of a stroke.
  std::vector<std::pair<int32_t, int32_t>> paper, ink;
  for (int32_t y = 0; y < size.height; y += 3) {
    for (int32_t x = 0; x < size.width; x += 3) {
      bool nearWord = false;
      for (const test::PlacedWord& w : text.words) {
        nearWord = nearWord ||
                   (x > w.left - 12 && x < w.right + 12 && y > w.top - 12 && y < w.bottom + 12);
      }
      const double v = lightness(text.image.get(), x, y);
      if (!nearWord && v == 255) paper.emplace_back(x, y);
      if (v == 0) ink.emplace_back(x, y);
    }
  }
  ASSERT_GT(ink.size(), 500u);
  struct Case {
    const char* name;
    double darkest;
    double tint[3];
    int32_t crease;
  };
  const int32_t crease = size.width * 11 / 20;
  const Case cases[] = {{"shadow", 0.45, {1, 1, 1}, 0},
                        {"warm light", 1.0, {0.7, 0.85, 1.0}, 0},
                        {"shadow in cold light", 0.5, {1.0, 0.9, 0.75}, 0},
                        {"crease", 0.5, {1, 1, 1}, crease}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedDibImage lit = litPage(text.image.get(), c.darkest, c.tint, c.crease);
    DibImage page = lit.get();
    ASSERT_EQ(whitenPage(page), 1);
    for (const bool rightHalf : {false, true}) {
      double lowestPaper = 255, mostColour = 0;
      for (const auto& [x, y] : paper) {
        if ((x >= size.width / 2) != rightHalf) continue;
        if (c.crease > 0 && std::abs(x - c.crease) < 18) continue;  // 3 mm at 150 DPI
        const uint8_t* p = dibRow(page, y) + 3 * int64_t{x};
        lowestPaper = std::min<double>(lowestPaper, *std::min_element(p, p + 3));
        mostColour =
            std::max<double>(mostColour, *std::max_element(p, p + 3) - *std::min_element(p, p + 3));
      }
      std::vector<double> inkValues;
      for (const auto& [x, y] : ink) {
        if ((x >= size.width / 2) == rightHalf) inkValues.push_back(lightness(page, x, y));
      }
      std::sort(inkValues.begin(), inkValues.end());
      SCOPED_TRACE(rightHalf ? "right half" : "left half");
      EXPECT_GE(lowestPaper, 235);
      EXPECT_LE(mostColour, 8);
      EXPECT_LE(inkValues[inkValues.size() / 10], 40);
    }
  }
}

// A faint, soft print in a shadow, cut gray with "Documentation" and whitened: the whitening's
// stretch makes its strokes as dark and as thick as the printed ones, and the Documentation curve
// must not fade them again (it lifts every value but the darkest): the page's ink, summed, is
// close to that of the printed page.
TEST(PageFlattenTest, WhitenedFaintPrintKeepsItsStrokes) {
  const PixelSize size = pagePixelSize(0, 5, 0);
  const test::TextPage text =
      test::makeTextPage(size.width, size.height, proseLines(30), kEm, kMargin);
  ASSERT_FALSE(text.image.empty());
  const DibImage& printed = text.image.get();
  // Two passes of a 3 x 3 mean, half the ink's darkness, and light falling to 0.6 on the right.
  OwnedDibImage soft(test::makeImage(size.width, size.height, [&](int32_t x, int32_t y) {
    double sum = 0;
    for (int32_t dy = -2; dy <= 2; ++dy) {
      for (int32_t dx = -2; dx <= 2; ++dx) {
        const int32_t weight = (3 - std::abs(dx)) * (3 - std::abs(dy));
        sum += weight * lightness(printed, std::clamp(x + dx, 0, size.width - 1),
                                  std::clamp(y + dy, 0, size.height - 1));
      }
    }
    const double ink = (255 - sum / 81) / 2;
    const auto v = static_cast<uint8_t>(std::lround((255 - ink) * (1 - 0.4 * x / size.width)));
    return test::Bgr{v, v, v};
  }));
  OwnedDibImage photo = photographBent(soft.get(), [](double, double) { return 0.0; });
  ASSERT_FALSE(photo.empty());
  OutputSettings settings = pageSettings(1);
  settings.documentation = 1;
  const Cut cut = cutPage(photo.get(), settings, PageMapping::kPerspective, {false, true});
  double printedInk = 0, cutInk = 0;
  for (int32_t y = 0; y < size.height; ++y) {
    for (int32_t x = 0; x < size.width; ++x) {
      printedInk += 255 - lightness(printed, x, y);
      cutInk += 255 - lightness(cut.page.get(), x, y);
    }
  }
  EXPECT_GT(cutInk, 0.8 * printedInk);
  EXPECT_LT(cutInk, 1.5 * printedInk);
}

}  // namespace
}  // namespace folivant

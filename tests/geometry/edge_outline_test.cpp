// The edge finder must find the sheet where the threshold search's brightness mask goes wrong (a
// white sheet on a light table, a hand over the sheet, a shadow across it, a busy desk), put the
// fold of a spread in the binding's shadow, and give a sensible outline, never a crash nor a
// search that never ends, for pictures with nothing to find, of absurd shape, or with edges that
// cross.
#include "geometry/edge_outline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "desk_scenes.h"
#include "geometry/outline_locate.h"
#include "quad_overlap.h"
#include "sheet_scenes.h"
#include "test_support.h"

namespace folivant {
namespace test {

// Failures name the scene, not its bytes.
void PrintTo(const SheetSceneCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const DeskSceneCase& c, std::ostream* os) {
  *os << c.name << " at " << c.width << " x " << c.height;
}

}  // namespace test

namespace {

constexpr int32_t kSceneWidth = 1200, kSceneHeight = 900;

// The outline of scene `c` painted at width x height: the edge finder's must overlap the true one
// by IoU >= 0.95, and must not do worse than the threshold search's where that one does well.
void expectEdgesFindTheSheet(const test::SheetSceneCase& c, int32_t width, int32_t height) {
  const OwnedDibImage photo = test::paintSheetScene(c, width, height);
  ASSERT_FALSE(photo.empty());
  const test::QuadCorners truth = test::entryCorners(test::sheetSceneOutline(c, width, height));
  PageEntry edges = initialPageEntry(width, height);
  EdgeOutlineReport report;
  ASSERT_EQ(locatePageOutlineByEdges(photo.get(), 0, edges, report), 1);
  EXPECT_EQ(report.source, OutlineSource::kEdges);
  const double iou = test::quadIou(test::entryCorners(edges), truth);
  EXPECT_GE(iou, 0.95);
  PageEntry threshold = initialPageEntry(width, height);
  ASSERT_EQ(locatePageOutline(photo.get(), 0, threshold), 1);
  EXPECT_GE(iou, std::min(0.95, test::quadIou(test::entryCorners(threshold), truth)));
}

class HardSceneTest : public testing::TestWithParam<test::SheetSceneCase> {};

TEST_P(HardSceneTest, EdgesFindTheSheet) {
  expectEdgesFindTheSheet(GetParam(), kSceneWidth, kSceneHeight);
}

// A thick book's page takes in the band of page edges along its outer side and foot, though the
// page's own edge is the sharper line. At this size the band is as many reduced pixels across as
// in a phone's photograph of a book, where the page's edge outweighs the band's.
class PageStackTest : public testing::TestWithParam<test::SheetSceneCase> {};

TEST_P(PageStackTest, TheOutlineTakesInTheStack) {
  expectEdgesFindTheSheet(GetParam(), 2000, 1500);
}

std::string sceneName(const testing::TestParamInfo<test::SheetSceneCase>& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (ch == '-') ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Scenes, HardSceneTest, testing::ValuesIn(test::sheetSceneCases()),
                         sceneName);
// A page of an open volume whose neighbour runs out of the picture ends at the fold, not at the
// frame.
INSTANTIATE_TEST_SUITE_P(OpenVolumes, HardSceneTest, testing::ValuesIn(test::boundPageCases()),
                         sceneName);
INSTANTIATE_TEST_SUITE_P(Scenes, PageStackTest, testing::ValuesIn(test::pageStackCases()),
                         sceneName);

// A sheet on a table whose whole top is in view, the table lighter than the floor around it:
// the table top is a convincing quadrilateral too, larger and with crisper sides, but the sheet
// within it is the outline. Small frames either way round, from above and at a slant.
class TableTopTest : public testing::TestWithParam<test::DeskSceneCase> {};

void expectDeskSceneSheet(const test::DeskSceneCase& c) {
  const test::DeskScenePhoto photo = test::paintDeskScene(c);
  ASSERT_FALSE(photo.image.empty());
  test::QuadCorners truth;
  truth.xy = photo.corners;
  PageEntry edges = initialPageEntry(c.width, c.height);
  EdgeOutlineReport report;
  ASSERT_EQ(locatePageOutlineByEdges(photo.image.get(), 0, edges, report), 1);
  EXPECT_EQ(report.source, OutlineSource::kEdges);
  EXPECT_GE(test::quadIou(test::entryCorners(edges), truth), 0.95);
}

TEST_P(TableTopTest, TheSheetWinsOverTheTableItLiesOn) { expectDeskSceneSheet(GetParam()); }

std::string deskSceneName(const testing::TestParamInfo<test::DeskSceneCase>& info) {
  std::string name = info.param.name + "_" + std::to_string(info.param.width);
  for (char& ch : name) {
    if (ch == '-') ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, TableTopTest,
    testing::Values(test::deskSceneCase(test::DeskScene::kTableOnFloor, 1, 800, 600),
                    test::deskSceneCase(test::DeskScene::kTableOnFloor, 2, 600, 800),
                    test::deskSceneCase(test::DeskScene::kTableOnFloor, 3, 800, 600),
                    test::deskSceneCase(test::DeskScene::kTableOnFloor, 6, 600, 800)),
    deskSceneName);

// A sheet lying on other papers on a desk: where it overlaps them its side is a faint seam, and
// the outline must not run on along a neighbouring paper's edges to the frame's border, taking in
// the neighbour and the desk between; the sheet is the quadrilateral in full view, edged all round.
class SheetAmongPapersTest : public testing::TestWithParam<test::DeskSceneCase> {};

TEST_P(SheetAmongPapersTest, TheOutlineIsTheSheetNotTheNeighbours) {
  expectDeskSceneSheet(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, SheetAmongPapersTest,
    testing::Values(test::deskSceneCase(test::DeskScene::kPapersOnDesk, 5, 800, 600),
                    test::deskSceneCase(test::DeskScene::kPapersOnDesk, 34, 600, 800)),
    deskSceneName);

// A sheet turned far round in the frame, and a sheet folded once: the turned sheet's opposite
// sides lie either side of the diagonal, and the folded sheet's lighter part, cut off by the
// crease and its ruled table, is a crisp quadrilateral of its own; the whole sheet is the outline.
class TurnedOrFoldedSheetTest : public testing::TestWithParam<test::DeskSceneCase> {};

TEST_P(TurnedOrFoldedSheetTest, TheOutlineIsTheWholeSheet) { expectDeskSceneSheet(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Scenes, TurnedOrFoldedSheetTest,
    testing::Values(test::deskSceneCase(test::DeskScene::kTurnedSheet, 8, 800, 600),
                    test::deskSceneCase(test::DeskScene::kTurnedSheet, 9, 800, 600),
                    test::deskSceneCase(test::DeskScene::kFoldedSheet, 6, 800, 600),
                    test::deskSceneCase(test::DeskScene::kFoldedSheet, 9, 800, 600)),
    deskSceneName);

// A sheet partly in shadow: past a fold turned from the light, or past the edge of a shadow cast
// across the sheet and the table, the paper is half as light as the rest or less, and the part in
// the light is a crisp quadrilateral of its own, its side on the shadow's edge or the fold. Paper
// in shadow is still paper, printed on and edged where the sheet's sides run on; the whole sheet
// is the outline.
class SheetPartlyInShadowTest : public testing::TestWithParam<test::DeskSceneCase> {};

TEST_P(SheetPartlyInShadowTest, TheOutlineTakesInThePaperInShadow) {
  expectDeskSceneSheet(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, SheetPartlyInShadowTest,
    testing::Values(test::deskSceneCase(test::DeskScene::kShadedSheet, 2, 800, 600),
                    test::deskSceneCase(test::DeskScene::kShadedSheet, 6, 800, 600),
                    test::deskSceneCase(test::DeskScene::kShadedSheet, 11, 800, 600)),
    deskSceneName);

// A printed sheet drawn by hand on a dark desk, turned 45 degrees: all four of its sides lie on
// the diagonal between the two directions, and noise puts two opposite sides either side of it.
TEST(EdgeOutlineTest, ASheetTurned45DegreesIsFoundWhole) {
  const int32_t width = 800, height = 600;
  // Clockwise from the top: the sheet's sides run along (1, 1) and (-1, 1).
  const std::array<double, 8> corners = {400, 88, 676, 364, 464, 576, 188, 300};
  const OwnedDibImage photo(test::makeImage(width, height, [&](int32_t x, int32_t y) {
    const auto grain = static_cast<uint8_t>((x * 7 + y * 13) % 5);
    // (u, v) across the sheet from its top corner.
    const double ux = corners[2] - corners[0], uy = corners[3] - corners[1];
    const double vx = corners[6] - corners[0], vy = corners[7] - corners[1];
    const double det = ux * vy - uy * vx;
    const double px = x + 0.5 - corners[0], py = y + 0.5 - corners[1];
    const double u = (px * vy - py * vx) / det, v = (ux * py - uy * px) / det;
    if (u < 0 || u > 1 || v < 0 || v > 1)
      return test::Bgr{static_cast<uint8_t>(55 + grain), 60, 66};
    const bool print = u > 0.08 && u < 0.92 && v > 0.08 && v < 0.92 &&
                       std::fmod(v * 40, 1.0) < 0.45 && std::fmod(u * 60, 1.0) < 0.7;
    return print ? test::Bgr{60, 55, 50} : test::Bgr{static_cast<uint8_t>(232 + grain), 236, 238};
  }));
  PageEntry entry = initialPageEntry(width, height);
  EdgeOutlineReport report;
  ASSERT_EQ(locatePageOutlineByEdges(photo.get(), 0, entry, report), 1);
  EXPECT_EQ(report.source, OutlineSource::kEdges);
  test::QuadCorners truth;
  truth.xy = corners;
  EXPECT_GE(test::quadIou(test::entryCorners(entry), truth), 0.95);
}

// Nested outlines drawn by hand, each the lighter inside the darker: a floor, on it a pad or a
// folder, on that a printed sheet. `sheet` and `pad` are rectangles left, top, right, bottom.
OwnedDibImage sheetOnPad(int32_t width, int32_t height, std::array<int32_t, 4> pad,
                         std::array<int32_t, 4> sheet, uint8_t padLevel) {
  return OwnedDibImage(test::makeImage(width, height, [=](int32_t x, int32_t y) {
    const auto grain = static_cast<uint8_t>((x * 7 + y * 13) % 5);
    auto in = [x, y](const std::array<int32_t, 4>& r) {
      return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
    };
    if (in(sheet)) {
      const bool print = x > sheet[0] + 30 && x < sheet[2] - 30 && y > sheet[1] + 30 &&
                         y < sheet[3] - 30 && (y / 9) % 2 == 0 && (x / 5) % 7 != 3;
      return print ? test::Bgr{60, 55, 50} : test::Bgr{static_cast<uint8_t>(236 + grain), 238, 240};
    }
    if (in(pad)) return test::Bgr{static_cast<uint8_t>(padLevel - 20 + grain), padLevel, padLevel};
    return test::Bgr{static_cast<uint8_t>(45 + grain), 50, 58};
  }));
}

TEST(EdgeOutlineTest, TheSheetOnAPadIsTheOutlineNotThePad) {
  const int32_t width = 900, height = 700;
  const OwnedDibImage photo =
      sheetOnPad(width, height, {90, 70, 820, 640}, {320, 190, 580, 540}, 170);
  PageEntry entry = initialPageEntry(width, height);
  EdgeOutlineReport report;
  ASSERT_EQ(locatePageOutlineByEdges(photo.get(), 0, entry, report), 1);
  ASSERT_EQ(report.source, OutlineSource::kEdges);
  EXPECT_NEAR(entry.topLeft.x, 320, 4);
  EXPECT_NEAR(entry.topLeft.y, 190, 4);
  EXPECT_NEAR(entry.bottomRight.x, 579, 4);
  EXPECT_NEAR(entry.bottomRight.y, 539, 4);
}

// Taken from above, a sheet on a large table in full view may fill only a fortieth of the
// picture, the table top around it a convincing outline of its own: a letter, a card.
TEST(EdgeOutlineTest, ASmallSheetOnATableInFullViewIsTheOutline) {
  const int32_t width = 800, height = 600;
  struct Case {
    const char* name;
    std::array<int32_t, 4> sheet;
  };
  const Case cases[] = {
      {"a letter, 2.8% of the picture", {330, 220, 430, 355}},
      {"a card, 2% of the picture", {480, 300, 600, 380}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OwnedDibImage photo = sheetOnPad(width, height, {60, 50, 740, 560}, c.sheet, 175);
    PageEntry entry = initialPageEntry(width, height);
    EdgeOutlineReport report;
    ASSERT_EQ(locatePageOutlineByEdges(photo.get(), 0, entry, report), 1);
    ASSERT_EQ(report.source, OutlineSource::kEdges);
    EXPECT_NEAR(entry.topLeft.x, c.sheet[0], 4);
    EXPECT_NEAR(entry.topLeft.y, c.sheet[1], 4);
    EXPECT_NEAR(entry.bottomRight.x, c.sheet[2] - 1, 4);
    EXPECT_NEAR(entry.bottomRight.y, c.sheet[3] - 1, 4);
  }
}

// White paper on a light wooden table is barely lighter than the table, but far greyer: the sheet
// is still the outline, not the table top around it.
TEST(EdgeOutlineTest, WhitePaperOnALightWoodenTableIsTheOutline) {
  const int32_t width = 800, height = 600;
  const std::array<int32_t, 4> table = {60, 50, 740, 560}, sheet = {300, 180, 520, 450};
  const OwnedDibImage photo(test::makeImage(width, height, [&](int32_t x, int32_t y) {
    const auto grain = static_cast<uint8_t>((x * 7 + y * 13) % 5);
    auto in = [x, y](const std::array<int32_t, 4>& r) {
      return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
    };
    if (in(sheet)) {
      const bool print = x > sheet[0] + 40 && x < sheet[2] - 40 && y > sheet[1] + 40 &&
                         y < sheet[3] - 40 && (y / 9) % 2 == 0 && (x / 5) % 7 != 3;
      return print ? test::Bgr{60, 55, 50} : test::Bgr{static_cast<uint8_t>(236 + grain), 238, 240};
    }
    // Beige, its brightness within a few levels of the paper's.
    if (in(table)) return test::Bgr{static_cast<uint8_t>(188 + grain), 228, 246};
    return test::Bgr{static_cast<uint8_t>(45 + grain), 50, 58};
  }));
  PageEntry entry = initialPageEntry(width, height);
  EdgeOutlineReport report;
  ASSERT_EQ(locatePageOutlineByEdges(photo.get(), 0, entry, report), 1);
  ASSERT_EQ(report.source, OutlineSource::kEdges);
  EXPECT_NEAR(entry.topLeft.x, sheet[0], 4);
  EXPECT_NEAR(entry.topLeft.y, sheet[1], 4);
  EXPECT_NEAR(entry.bottomRight.x, sheet[2] - 1, 4);
  EXPECT_NEAR(entry.bottomRight.y, sheet[3] - 1, 4);
}

// What keeps an outline from being taken for a table around a sheet: a quadrilateral inside it
// is lighter, but the ring round it is as light (a page's printed block inside its margins), or
// the quadrilateral shares the outline's sides (a heading above a page's shaded table). Either
// way the page stays the outline.
TEST(EdgeOutlineTest, APrintedBlockOnAPageIsNoSheetOnATable) {
  const int32_t width = 900, height = 700;
  struct Case {
    const char* name;
    std::array<int32_t, 4> block;  // the shaded block on the page
    uint8_t level;                 // its shade
  };
  const Case cases[] = {
      {"a light panel framed by margins", {290, 180, 610, 520}, 236},
      {"a grey table below the heading", {200, 240, 700, 600}, 175},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The "pad" is the page itself and the "sheet" the block: the page's margins and heading
    // are paper, the block a printed area.
    const std::array<int32_t, 4> page = {200, 100, 700, 600};
    const OwnedDibImage photo(test::makeImage(width, height, [&](int32_t x, int32_t y) {
      const auto grain = static_cast<uint8_t>((x * 7 + y * 13) % 5);
      auto in = [x, y](const std::array<int32_t, 4>& r) {
        return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
      };
      if (!in(page)) return test::Bgr{static_cast<uint8_t>(45 + grain), 50, 58};
      const bool print = (y / 9) % 2 == 0 && (x / 5) % 7 != 3 && x > 230 && x < 670 && y > 120 &&
                         y < 580 && (y < c.block[1] - 10 || in(c.block));
      if (print) return test::Bgr{60, 55, 50};
      if (in(c.block))
        return test::Bgr{static_cast<uint8_t>(c.level - 4 + grain), c.level, c.level};
      return test::Bgr{static_cast<uint8_t>(236 + grain), 238, 240};
    }));
    PageEntry entry = initialPageEntry(width, height);
    ASSERT_EQ(locatePageOutlineByEdges(photo.get(), 0, entry), 1);
    EXPECT_NEAR(entry.topLeft.x, page[0], 4);
    EXPECT_NEAR(entry.topLeft.y, page[1], 4);
    EXPECT_NEAR(entry.bottomRight.x, page[2] - 1, 4);
    EXPECT_NEAR(entry.bottomRight.y, page[3] - 1, 4);
  }
}

// Asked for a spread, the finder keeps the neighbour's visible part and puts the fold in the
// binding's shadow instead: the user wants both pages.
TEST(EdgeOutlineTest, ASpreadIsNotCutAtItsFold) {
  for (const test::SheetSceneCase& c : test::boundPageCases()) {
    SCOPED_TRACE(c.name);
    const OwnedDibImage photo = test::paintSheetScene(c, kSceneWidth, kSceneHeight);
    ASSERT_FALSE(photo.empty());
    const PageEntry page = test::sheetSceneOutline(c, kSceneWidth, kSceneHeight);
    PageEntry spread = initialPageEntry(kSceneWidth, kSceneHeight);
    ASSERT_EQ(locatePageOutlineByEdges(photo.get(), 1, spread), 1);
    EXPECT_LE(spread.topLeft.x, 2);
    EXPECT_LE(spread.bottomLeft.x, 2);
    EXPECT_NEAR(spread.foldTop.x, page.topLeft.x, 0.02 * kSceneWidth);
    EXPECT_NEAR(spread.foldBottom.x, page.bottomLeft.x, 0.02 * kSceneWidth);
  }
}

// A sheet running out of the picture on the left, its lines of print running the same way as that
// side: each line is a dark band between lighter paper, but they repeat, so none is taken for a
// fold and the sheet keeps the frame as its left side.
TEST(EdgeOutlineTest, LinesOfPrintAlongTheFrameAreNoFold) {
  const int32_t width = 1000, height = 750;
  const OwnedDibImage photo(test::makeImage(width, height, [](int32_t x, int32_t y) {
    const auto grain = static_cast<uint8_t>((x * 7 + y * 13) % 6);
    if (x > 800 || y < 100 || y > 650) return test::Bgr{static_cast<uint8_t>(70 + grain), 62, 55};
    const bool print = x > 60 && x < 740 && y > 140 && y < 610 && x % 42 < 16 && (y / 26) % 6 != 5;
    if (print) return test::Bgr{50, 48, 48};
    return test::Bgr{static_cast<uint8_t>(228 + grain), 232, 235};
  }));
  PageEntry entry = initialPageEntry(width, height);
  EdgeOutlineReport report;
  ASSERT_EQ(locatePageOutlineByEdges(photo.get(), 0, entry, report), 1);
  ASSERT_EQ(report.source, OutlineSource::kEdges);
  EXPECT_LE(entry.topLeft.x, 2);
  EXPECT_LE(entry.bottomLeft.x, 2);
  EXPECT_NEAR(entry.topRight.x, 800, 8);
  EXPECT_NEAR(entry.bottomRight.y, 650, 8);
}

// The scenes are only worth their keep while the threshold search fails most of them.
TEST(HardSceneTest, TheThresholdSearchFailsMostScenes) {
  int32_t failed = 0;
  const auto cases = test::sheetSceneCases();
  for (const test::SheetSceneCase& c : cases) {
    const OwnedDibImage photo = test::paintSheetScene(c, kSceneWidth, kSceneHeight);
    ASSERT_FALSE(photo.empty());
    PageEntry threshold = initialPageEntry(kSceneWidth, kSceneHeight);
    ASSERT_EQ(locatePageOutline(photo.get(), 0, threshold), 1);
    const double iou =
        test::quadIou(test::entryCorners(threshold),
                      test::entryCorners(test::sheetSceneOutline(c, kSceneWidth, kSceneHeight)));
    failed += iou < 0.95;
  }
  EXPECT_GE(failed, static_cast<int32_t>(cases.size()) / 2);
}

// An open book on a dark table, the binding's shadow at `gutter` (a fraction of the width), off
// the middle, so that a fold put in the middle by default does not pass.
DibImage paintSpread(int32_t width, int32_t height, double gutter) {
  return test::makeImage(width, height, [=](int32_t x, int32_t y) {
    const bool book =
        x > width / 10 && x < width - width / 10 && y > height / 8 && y < height - height / 8;
    if (!book) return test::Bgr{40, 45, 50};
    const double d = (x - gutter * width) / (0.02 * width);
    const auto v = static_cast<uint8_t>(225 - 120 * std::exp(-d * d) + (x * 7 + y * 3) % 5);
    return test::Bgr{v, v, static_cast<uint8_t>(v - 5)};
  });
}

TEST(EdgeOutlineTest, FoldFollowsTheBindingsShadow) {
  for (const double gutter : {0.42, 0.5, 0.58}) {
    SCOPED_TRACE(gutter);
    const int32_t width = 1000, height = 700;
    const OwnedDibImage photo(paintSpread(width, height, gutter));
    PageEntry entry = initialPageEntry(width, height);
    EdgeOutlineReport report;
    ASSERT_EQ(locatePageOutlineByEdges(photo.get(), 1, entry, report), 1);
    ASSERT_EQ(report.source, OutlineSource::kEdges);
    EXPECT_NEAR(entry.foldTop.x, gutter * width, 0.015 * width);
    EXPECT_NEAR(entry.foldBottom.x, gutter * width, 0.015 * width);
    EXPECT_NEAR(entry.foldTop.y, height / 8, 0.01 * height);
    EXPECT_NEAR(entry.foldBottom.y, height - height / 8, 0.01 * height);
  }
}

// Far longer than the finder takes on any picture, even in a sanitizer build: only a search that
// does not end runs into it.
constexpr std::chrono::seconds kLivenessBound{30};

struct FinderRun {
  int32_t result = 0;
  PageEntry entry;
};

// The edge finder on `photo`, run on a thread of its own; nothing when it has not finished within
// kLivenessBound, so that a search stuck in a loop fails the test instead of stalling the run. A
// stuck thread is left behind, holding the photograph itself.
std::optional<FinderRun> findWithinBound(std::shared_ptr<const OwnedDibImage> photo,
                                         int32_t splitPages) {
  auto task = std::make_shared<std::packaged_task<FinderRun()>>([photo, splitPages] {
    const DibImage& image = photo->get();
    FinderRun run{0, initialPageEntry(dibWidth(image), dibHeight(image))};
    run.result = locatePageOutlineByEdges(image, splitPages, run.entry);
    return run;
  });
  std::future<FinderRun> done = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  if (done.wait_for(kLivenessBound) != std::future_status::ready) return std::nullopt;
  return done.get();
}

// A letter folded down the middle and opened out again, on a grey desk, seen at a slant and
// running out of the picture on the right: its foot bends by under three degrees at the fold, so
// the foot's two halves lie on lines that cross there, each outwards of the other on one half, and
// the desk is light enough for the sliver between them to pass for a page stack. Taking in a stack
// from either line finds the other one outwards, and the outline's side must still settle. The
// fold slides along the foot a few pixels at a time, so that whatever the line fits make of the
// two halves, some placement puts their crossing between the two candidate sides' middles.
TEST(EdgeOutlineTest, CrossingEdgesDoNotKeepTheSearchGoing) {
  const int32_t width = 1024, height = 768;
  // Each half's slope against the fold: the halves are 2.7 degrees apart, over the finder's
  // merging of lines but within what it takes for parallel.
  const double bend = std::tan(1.35 * std::numbers::pi / 180);
  const test::QuadCorners letter{{30, 360, 1023, 360, 1023, 660, 300, 660}};
  for (int32_t fold = 560; fold <= 760; fold += 4) {
    SCOPED_TRACE(fold);
    auto photo = std::make_shared<const OwnedDibImage>(
        test::makeImage(width, height, [=](int32_t x, int32_t y) {
          const auto grain = static_cast<uint8_t>((x * 7 + y * 13) % 6);
          const double left = 300 - 0.9 * (660 - y);
          const double foot = 660 + std::abs(x - fold) * bend;
          if (x > left && y > 360 && y < foot) {
            return test::Bgr{static_cast<uint8_t>(228 + grain), 232, 235};
          }
          return test::Bgr{static_cast<uint8_t>(142 + grain), 150, 156};
        }));
    ASSERT_FALSE(photo->empty());
    const std::optional<FinderRun> run = findWithinBound(photo, 0);
    ASSERT_TRUE(run.has_value()) << "the edge finder did not finish";
    ASSERT_EQ(run->result, 1);
    EXPECT_GE(test::quadIou(test::entryCorners(run->entry), letter), 0.95);
  }
}

// A ruled page that fills the picture, its text in a block, the light falling off towards the
// corners as a phone's lens makes it: no side shows, and the outline the threshold search cuts out
// of the darker margins is backed by no edge, so the whole picture is the page.
TEST(EdgeOutlineTest, PageFillingThePictureGivesTheWholeFrame) {
  const int32_t width = 900, height = 1200;
  const OwnedDibImage photo(test::makeImage(width, height, [=](int32_t x, int32_t y) {
    const bool text = x > width / 5 && x < width - width / 5 && y > height / 6 &&
                      y < height - height / 6 && (y / 12) % 3 == 0 && (x / 40) % 6 != 5;
    if (text) return test::Bgr{110, 100, 100};
    if (y % 36 == 0) return test::Bgr{190, 150, 130};  // ruled line
    const double dx = 2.0 * x / width - 1, dy = 2.0 * y / height - 1;
    const auto paper = static_cast<uint8_t>(236 - 65 * (dx * dx + dy * dy) - (x * 13 + y * 7) % 5);
    return test::Bgr{paper, paper, static_cast<uint8_t>(paper - 4)};
  }));
  PageEntry threshold = initialPageEntry(width, height);
  ASSERT_EQ(locatePageOutline(photo.get(), 0, threshold), 1);
  ASSERT_NE(threshold.topLeft, (Point{0, 0}));  // else this would not tell the two apart
  PageEntry entry = initialPageEntry(width, height);
  EdgeOutlineReport report;
  ASSERT_EQ(locatePageOutlineByEdges(photo.get(), 0, entry, report), 1);
  EXPECT_EQ(report.source, OutlineSource::kWholeFrame);
  EXPECT_EQ(entry.topLeft, (Point{0, 0}));
  EXPECT_EQ(entry.topRight, (Point{width - 1, 0}));
  EXPECT_EQ(entry.bottomRight, (Point{width - 1, height - 1}));
  EXPECT_EQ(entry.bottomLeft, (Point{0, height - 1}));
}

// No corner outside the picture, and no corner turning the wrong way (a degenerate outline, all
// points on a line or on one pixel, is allowed: it is the frame of a picture with no area to speak
// of).
void expectInsideAndConvex(const PageEntry& entry, int32_t width, int32_t height) {
  const Point corners[] = {entry.topLeft, entry.topRight, entry.bottomRight, entry.bottomLeft};
  for (const Point& p : corners) {
    EXPECT_GE(p.x, 0);
    EXPECT_GE(p.y, 0);
    EXPECT_LT(p.x, width);
    EXPECT_LT(p.y, height);
  }
  int32_t clockwise = 0, counter = 0;
  for (size_t i = 0; i < 4; ++i) {
    const Point& a = corners[i];
    const Point& b = corners[(i + 1) % 4];
    const Point& c = corners[(i + 2) % 4];
    const int64_t turn = static_cast<int64_t>(b.x - a.x) * (c.y - b.y) -
                         static_cast<int64_t>(b.y - a.y) * (c.x - b.x);
    clockwise += turn > 0;
    counter += turn < 0;
  }
  EXPECT_TRUE(clockwise == 0 || counter == 0) << clockwise << " " << counter;
}

TEST(EdgeOutlineTest, BadPicturesGetAnOutlineInsideTheFrame) {
  struct Case {
    const char* what;
    int32_t width, height;
    std::function<test::Bgr(int32_t, int32_t)> colour;
  };
  auto noise = [](int32_t x, int32_t y) {
    const auto v = static_cast<uint8_t>((x * 2654435761u ^ y * 40503u) >> 7);
    return test::Bgr{v, static_cast<uint8_t>(v * 3), static_cast<uint8_t>(v * 7)};
  };
  const Case cases[] = {
      {"one pixel", 1, 1,
       [](int32_t, int32_t) {
         return test::Bgr{200, 200, 200};
       }},
      {"flat white", 640, 480,
       [](int32_t, int32_t) {
         return test::Bgr{255, 255, 255};
       }},
      {"flat colour", 640, 480,
       [](int32_t, int32_t) {
         return test::Bgr{30, 160, 90};
       }},
      {"noise, no sheet", 640, 480, noise},
      {"stripes, no sheet", 640, 480,
       [](int32_t x, int32_t) {
         return x % 64 < 32 ? test::Bgr{20, 20, 20} : test::Bgr{230, 230, 230};
       }},
      {"panorama", 20000, 300, noise},
      {"one column", 1, 4000, noise},
      {"sheet past every border", 640, 480,
       [](int32_t x, int32_t y) {
         return test::Bgr{static_cast<uint8_t>(220 + x % 3), 222,
                          static_cast<uint8_t>(221 + y % 2)};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OwnedDibImage photo(test::makeImage(c.width, c.height, c.colour));
    ASSERT_FALSE(photo.empty());
    for (const int32_t split : {0, 1}) {
      PageEntry entry = initialPageEntry(c.width, c.height);
      ASSERT_EQ(locatePageOutlineByEdges(photo.get(), split, entry), 1);
      expectInsideAndConvex(entry, c.width, c.height);
    }
  }
}

TEST(EdgeOutlineTest, NoPictureLeavesTheEntryAlone) {
  const OwnedDibImage gray(test::makeImage(4, 4, [](int32_t, int32_t) { return test::Bgr{}; }));
  BITMAPINFOHEADER eightBit = *gray.get().header;
  eightBit.biBitCount = 8;
  const DibImage pictures[] = {DibImage{}, DibImage{gray.get().header, nullptr},
                               DibImage{&eightBit, gray.get().pixels}};
  for (const DibImage& picture : pictures) {
    PageEntry entry = initialPageEntry(4, 4);
    entry.rotation = 90;
    const PageEntry before = entry;
    EXPECT_EQ(locatePageOutlineByEdges(picture, 1, entry), 0);
    EXPECT_EQ(entry, before);
  }
}

}  // namespace
}  // namespace folivant

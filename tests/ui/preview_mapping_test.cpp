// The preview pane's geometry: the fit rectangle to the pixel, points to handles and back, which
// handle the pointer takes, and dragging, on the pane's own state.
#include "ui/preview_mapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

namespace folivant {
namespace {

TEST(PreviewMappingTest, FitRectangleToThePixel) {
  struct Case {
    const char* what;
    int32_t imageWidth, imageHeight, clientWidth, clientHeight;
    FitRect expected;
  };
  const Case cases[] = {
      {"wide photo fills the width", 4000, 3000, 557, 496, {0, 39, 557, 417}},
      {"tall photo fills the height", 3000, 4000, 557, 496, {92, 0, 372, 496}},
      {"small picture is enlarged", 200, 100, 557, 496, {0, 109, 557, 278}},
      {"same proportions fill both ways", 1114, 992, 557, 496, {0, 0, 557, 496}},
      // 4000 / (3000 / 303) is 404 exactly, but in single precision just below it.
      {"single-precision quotient floors down", 3000, 4000, 303, 405, {0, 1, 303, 403}},
      {"odd margin rounds toward zero", 100, 100, 557, 496, {30, 0, 496, 496}},
      {"minimised: no width", 4000, 3000, 0, 496, {}},
      {"minimised: no height", 4000, 3000, 557, 0, {}},
      {"negative client", 4000, 3000, -20, 496, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FitRect fit = fitRectangle(c.imageWidth, c.imageHeight, c.clientWidth, c.clientHeight);
    EXPECT_EQ(fit, c.expected);
  }
}

// A pane of 557 x 496 showing a 4000 x 3000 photo whose entry 1 has known points.
struct PaneFixture {
  PreviewState preview;
  PageEntry entry;
  PageEntry row1;              // the stored entry of the pane's row
  PageEntry* paneRow = &row1;  // what the window finds for the pane's row

  PaneFixture() {
    entry.rotation = 90;
    entry.topLeft = {1000, 800};
    entry.bottomLeft = {0, 0};
    entry.bottomRight = {3999, 2999};
    entry.topRight = {2000, 100};
    entry.foldTop = {2000, 1500};
    entry.foldBottom = {2100, 2900};
    row1 = entry;
    preview.image = OwnedDibImage(allocateDibImage(4000, 3000, false));
    EXPECT_TRUE(preview.holdsImage());
    preview.entryIndex = 1;
    preview.clientWidth = 557;
    preview.clientHeight = 496;
  }
  PageEntry& stored() { return row1; }
};

TEST(PreviewMappingTest, PointsToHandlesAndBackLoseLessThanOneHandlePixel) {
  PaneFixture f;
  ASSERT_TRUE(recomputeHandles(f.preview, &f.row1));
  EXPECT_EQ((FitRect{f.preview.fitLeft, f.preview.fitTop, f.preview.fitWidth, f.preview.fitHeight}),
            (FitRect{0, 39, 557, 417}));
  EXPECT_EQ(f.preview.handles[0], (Point{139, 150}));
  EXPECT_EQ(f.preview.handles[1], (Point{0, 39}));  // (0, 0) on the fit's top-left corner
  EXPECT_EQ(f.preview.handles[2], (Point{556, 455}));

  ASSERT_TRUE(storeHandles(f.preview, &f.row1));
  EXPECT_EQ(f.stored().topLeft, (Point{998, 798}));
  EXPECT_EQ(f.stored().bottomLeft, (Point{0, 0}));
  EXPECT_EQ(f.stored().rotation, 90);
  // Both ways floor, so every point moves up and left by less than one handle pixel's worth of
  // image (fx and fy are about 7.2).
  const OutlinePoints before = outlinePoints(f.entry);
  const OutlinePoints after = outlinePoints(f.stored());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_LE(after[i], before[i]) << i;
    EXPECT_GT(after[i], before[i] - 8) << i;
  }
}

TEST(PreviewMappingTest, NoMappingWithoutImageEntryOrArea) {
  struct Case {
    const char* what;
    std::function<void(PaneFixture&)> change;
  };
  const Case cases[] = {
      {"no image", [](PaneFixture& f) { f.preview.image.reset(); }},
      {"row past the folder", [](PaneFixture& f) { f.paneRow = nullptr; }},
      {"forgotten row", [](PaneFixture& f) { f.preview.entryIndex = kNoPreviewRow; }},
      {"minimised pane", [](PaneFixture& f) { f.preview.clientHeight = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaneFixture f;
    const std::array<Point, 6> sentinel = {Point{7, 7}, {7, 7}, {7, 7}, {7, 7}, {7, 7}, {7, 7}};
    f.preview.handles = sentinel;
    c.change(f);
    EXPECT_FALSE(recomputeHandles(f.preview, f.paneRow));
    EXPECT_EQ(f.preview.handles, sentinel);
    EXPECT_FALSE(storeHandles(f.preview, f.paneRow));
    EXPECT_EQ(f.stored(), f.entry);
  }
}

TEST(PreviewMappingTest, HitTestingIsStrictlyWithinNinePixels) {
  // Handles 0 and 1 overlap; 4 and 5 are the fold ends.
  const std::array<Point, 6> handles = {Point{100, 100}, {105, 100}, {300, 300},
                                        {400, 100},      {200, 50},  {200, 400}};
  struct Case {
    const char* what;
    int32_t count, x, y, expected;
  };
  const Case cases[] = {
      {"on the handle", 4, 300, 300, 2},
      {"9 pixels off on both axes", 4, 309, 291, 2},
      {"10 pixels off in x", 4, 310, 300, -1},
      {"10 pixels off in y", 4, 300, 290, -1},
      {"overlap takes the first in point order", 4, 104, 100, 0},
      {"second of an overlap when only it is near", 4, 113, 100, 1},
      {"fold end without the split", 4, 200, 50, -1},
      {"fold end with the split", 6, 200, 50, 4},
      {"nowhere near", 6, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hitHandle(handles, c.count, c.x, c.y), c.expected);
  }
}

TEST(PreviewMappingTest, DraggingWritesAllSixPointsAndStaysInsideThePicture) {
  PaneFixture f;
  ASSERT_TRUE(recomputeHandles(f.preview, &f.row1));
  const Point start = f.preview.handles[2];  // bottomRight at (556, 455), on the fit's corner

  // Hovering shows the move cursor and changes nothing.
  PanePointerResult hover = movePanePointer(f.preview, &f.row1, 1, 550, 450, false);
  EXPECT_TRUE(hover.moveCursor);
  EXPECT_FALSE(hover.dragged);
  EXPECT_EQ(f.stored(), f.entry);

  // Within 9 pixels with the button held: the handle jumps to the pointer, every point is
  // rewritten from its handle (topLeft settles on 998, 798).
  PanePointerResult drag = movePanePointer(f.preview, &f.row1, 1, 550, 450, true);
  EXPECT_TRUE(drag.dragged);
  EXPECT_EQ(f.preview.handles[2], (Point{550, 450}));
  EXPECT_EQ(f.stored().bottomRight, (Point{3949, 2956}));
  EXPECT_EQ(f.stored().topLeft, (Point{998, 798}));
  EXPECT_EQ(f.stored().rotation, 90);

  struct Ignored {
    const char* what;
    int32_t x, y;
    bool moveCursor;
  };
  const Ignored ignored[] = {
      {"onto the fit's right border", 557, 450, true},
      {"onto the fit's bottom border", 550, 456, true},
      {"a jerk of more than 9 pixels", 540, 440, false},
      // Left of the pane reads as a very large x: far from every handle.
      {"left of the pane", -3, 450, false},
  };
  for (const Ignored& c : ignored) {
    SCOPED_TRACE(c.what);
    const PageEntry before = f.stored();
    const PanePointerResult result = movePanePointer(f.preview, &f.row1, 1, c.x, c.y, true);
    EXPECT_FALSE(result.dragged);
    EXPECT_EQ(result.moveCursor, c.moveCursor);
    EXPECT_EQ(f.preview.handles[2], (Point{550, 450}));
    EXPECT_EQ(f.stored(), before);
  }
  EXPECT_NE(start, f.preview.handles[2]);
}

TEST(PreviewMappingTest, FoldHandlesAreTakenOnlyWithTheSplit) {
  PaneFixture f;
  ASSERT_TRUE(recomputeHandles(f.preview, &f.row1));
  const Point fold = f.preview.handles[4];
  EXPECT_FALSE(movePanePointer(f.preview, &f.row1, 0, fold.x + 1, fold.y, true).dragged);
  EXPECT_EQ(f.stored(), f.entry);
  EXPECT_TRUE(movePanePointer(f.preview, &f.row1, 1, fold.x + 1, fold.y, true).dragged);
  EXPECT_EQ(f.preview.handles[4], (Point{fold.x + 1, fold.y}));
}

TEST(PreviewMappingTest, PointerIsIgnoredWithoutAnImage) {
  PaneFixture f;
  ASSERT_TRUE(recomputeHandles(f.preview, &f.row1));
  const Point handle = f.preview.handles[0];
  f.preview.image.reset();
  const PanePointerResult result = movePanePointer(f.preview, &f.row1, 1, handle.x, handle.y, true);
  EXPECT_FALSE(result.moveCursor);
  EXPECT_FALSE(result.dragged);
  EXPECT_EQ(f.stored(), f.entry);
}

// The outline as a set of undirected edges between entry points.
std::set<std::pair<int32_t, int32_t>> outlineEdges(int32_t pageSplit) {
  const std::span<const int32_t> order = outlineDrawOrder(pageSplit);
  std::set<std::pair<int32_t, int32_t>> edges;
  for (size_t i = 1; i < order.size(); ++i) {
    edges.insert(std::minmax(order[i - 1], order[i]));
  }
  return edges;
}

TEST(PreviewMappingTest, OutlineIsTheQuadrilateralOrTwoPagesSharingTheFold) {
  // Entry order: 0 topLeft, 1 bottomLeft, 2 bottomRight, 3 topRight, 4 foldTop, 5 foldBottom.
  const std::set<std::pair<int32_t, int32_t>> quadrilateral = {{0, 1}, {1, 2}, {2, 3}, {0, 3}};
  EXPECT_EQ(outlineEdges(0), quadrilateral);
  EXPECT_EQ(outlineDrawOrder(0).front(), outlineDrawOrder(0).back());

  const std::set<std::pair<int32_t, int32_t>> twoPages = {{0, 4}, {0, 1}, {1, 5}, {2, 5},
                                                          {2, 3}, {3, 4}, {4, 5}};
  EXPECT_EQ(outlineEdges(1), twoPages);
  EXPECT_EQ(outlineDrawOrder(1).size(), 8u);  // one polyline, no edge drawn twice
  // The last line drawn is the fold.
  const std::span<const int32_t> split = outlineDrawOrder(1);
  EXPECT_EQ((std::pair<int32_t, int32_t>(std::minmax(split[6], split[7]))), std::make_pair(4, 5));
}

}  // namespace
}  // namespace folivant

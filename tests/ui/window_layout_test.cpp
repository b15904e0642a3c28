// The main window's arithmetic: its place on the screen, the children's rectangles, the gap's
// sensitive band and the drag rules with their minimum widths, and the centring of dialogs.
#include "ui/window_layout.h"

#include <gtest/gtest.h>

namespace folivant {
namespace {

TEST(WindowLayoutTest, WindowOpensNearTheScreenCentre) {
  EXPECT_EQ(initialWindowRect(1920, 1080), (WindowRect{460, 240, 1000, 572}));
  EXPECT_EQ(initialWindowRect(1366, 768), (WindowRect{183, 84, 1000, 572}));
  // A screen smaller than the window: divisions toward zero, not down.
  EXPECT_EQ(initialWindowRect(999, 599), (WindowRect{0, 0, 1000, 572}));
}

TEST(WindowLayoutTest, ChildrenShareTheClientArea) {
  struct Case {
    const char* what;
    int32_t clientWidth, clientHeight, listWidth;
    WindowRect pane, list;
  };
  const Case cases[] = {
      {"initial size", 984, 534, 425, {0, 38, 557, 496}, {559, 38, 425, 496}},
      {"list dragged wider", 984, 534, 600, {0, 38, 382, 496}, {384, 38, 600, 496}},
      {"narrower than the list", 400, 534, 425, {0, 38, 0, 496}, {-25, 38, 425, 496}},
      {"minimised", 0, 0, 425, {0, 38, 0, 0}, {-425, 38, 425, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowLayout layout = layoutWindow(c.clientWidth, c.clientHeight, c.listWidth, 2);
    EXPECT_EQ(layout.toolbar, (WindowRect{0, 0, 800, 38}));
    EXPECT_EQ(layout.pane, c.pane);
    EXPECT_EQ(layout.list, c.list);
  }
}

TEST(WindowLayoutTest, SplitterBandIsThreePixelsWide) {
  // Client 984, list 425, gap 2: the gap covers x 557 and 558; the band is 557..559.
  struct Case {
    int32_t x;
    bool over;
  };
  const Case cases[] = {{556, false},
                        {557, true},
                        {558, true},
                        {559, true},
                        {560, false},
                        // Left of the window while the pointer is held reads as a huge x.
                        {-1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(onSplitterBand(984, 425, 2, c.x), c.over);
  }
}

TEST(WindowLayoutTest, DraggingKeepsListAndPaneAtLeast425Wide) {
  struct Case {
    const char* what;
    int32_t clientWidth, x, listWidth;
  };
  const Case cases[] = {
      {"free position", 1000, 500, 500},
      {"far right: the list keeps 425", 1000, 990, 425},
      {"beyond the right edge", 1000, 1200, 425},
      {"far left: the pane keeps 425", 1000, 10, 573},
      {"left of the window: x is signed", 1000, -30, 573},
      {"exactly both minimums", 852, 427, 425},
      {"narrow window dragged left", 800, 10, 373},
      {"narrow window dragged right", 800, 700, 425},
      // x wraps as a 16-bit value: 70000 reads as 4464, far right.
      {"16-bit wrap", 1000, 70000, 425},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(draggedListWidth(c.clientWidth, 2, c.x), c.listWidth);
  }
}

TEST(WindowLayoutTest, SplitterDragFromPressToRelease) {
  MainWindowState state;
  // Pressing away from the band starts nothing.
  EXPECT_EQ(moveSplitterPointer(state, 984, 300, false), SplitterAction::kArrowCursor);
  EXPECT_EQ(pressSplitter(state), SplitterAction::kNone);
  EXPECT_EQ(releaseSplitter(state), SplitterAction::kNone);

  EXPECT_EQ(moveSplitterPointer(state, 984, 558, false), SplitterAction::kSizingCursor);
  EXPECT_EQ(state.overSplitter, 1);
  EXPECT_EQ(pressSplitter(state), SplitterAction::kStartDrag);
  EXPECT_EQ(state.draggingSplitter, 1);
  EXPECT_EQ(moveSplitterPointer(state, 984, 484, true), SplitterAction::kRelayout);
  EXPECT_EQ(state.listWidth, 500);
  EXPECT_EQ(releaseSplitter(state), SplitterAction::kEndDrag);
  EXPECT_EQ(state.draggingSplitter, 0);
  EXPECT_EQ(state.listWidth, 500);

  // A press and release without a move ends a drag that changed nothing.
  EXPECT_EQ(moveSplitterPointer(state, 984, 484, false), SplitterAction::kSizingCursor);
  EXPECT_EQ(pressSplitter(state), SplitterAction::kStartDrag);
  EXPECT_EQ(releaseSplitter(state), SplitterAction::kEndDrag);
  EXPECT_EQ(state.listWidth, 500);

  // The button state alone decides: a press on the strip beside the toolbar moves the gap too.
  EXPECT_EQ(moveSplitterPointer(state, 1200, 900, false), SplitterAction::kArrowCursor);
  EXPECT_EQ(moveSplitterPointer(state, 1200, 700, true), SplitterAction::kRelayout);
  EXPECT_EQ(state.listWidth, 500);
  EXPECT_EQ(state.draggingSplitter, 0);
}

TEST(WindowLayoutTest, DialogIsCentredOnlyWhenSmallerThanItsOwner) {
  const WindowRect owner{460, 240, 1000, 572};
  EXPECT_EQ(centredOverOwner(owner, {0, 0, 315, 127}), (WindowRect{802, 462, 315, 127}));
  EXPECT_EQ(centredOverOwner({-300, -20, 1000, 572}, {0, 0, 315, 127}),
            (WindowRect{42, 202, 315, 127}));
  EXPECT_EQ(centredOverOwner(owner, {5, 6, 1000, 127}), std::nullopt);
  EXPECT_EQ(centredOverOwner(owner, {5, 6, 315, 572}), std::nullopt);
}

}  // namespace
}  // namespace folivant

/*
 * Computes window, child and dialog rectangles from plain numbers, and runs the gap's drag as a
 * small state machine on MainWindowState. A move without the button records whether the pointer is
 * over the gap, a press starts a drag only if that was recorded, and a release ends it. Moves with
 * the button held change the list width, which the caller then passes to layoutWindow.
 */
#include "ui/window_layout.h"

#include <algorithm>

namespace folivant {

// A 1920 x 1080 screen gives (460, 240).
WindowRect initialWindowRect(int32_t screenWidth, int32_t screenHeight) {
  return {(screenWidth - kWindowWidth) / 2, (screenHeight - kWindowCentringHeight) / 2,
          kWindowWidth, kWindowHeight};
}

WindowLayout layoutWindow(int32_t clientWidth, int32_t clientHeight, int32_t listWidth,
                          int32_t splitterWidth) {
  const int32_t belowToolbar = std::max(clientHeight - kToolbarHeight, 0);
  WindowLayout layout;
  layout.toolbar = {0, 0, kToolbarWidth, kToolbarHeight};
  layout.pane = {0, kToolbarHeight, std::max(clientWidth - splitterWidth - listWidth, 0),
                 belowToolbar};
  // Only the sizes are clamped: a 400-pixel client with a 425-pixel list puts the list at x = -25.
  layout.list = {clientWidth - listWidth, kToolbarHeight, std::max(listWidth, 0), belowToolbar};
  return layout;
}

bool onSplitterBand(int32_t clientWidth, int32_t listWidth, int32_t splitterWidth, int32_t x) {
  // A position left of the window, such as -1, becomes 65535 and so falls beyond the band.
  const int32_t ux = static_cast<uint16_t>(x);
  return clientWidth - listWidth - splitterWidth <= ux && ux <= clientWidth - listWidth;
}

int32_t draggedListWidth(int32_t clientWidth, int32_t splitterWidth, int32_t x) {
  // Signed here, so a drag past the left edge stays negative and asks for a list wider than the
  // client, which the pane's minimum then cuts back.
  const int32_t sx = static_cast<int16_t>(x);
  int32_t listWidth = clientWidth - sx;
  // The list's minimum wins, and the pane is not checked after it: in an 800-pixel client, x = 700
  // gives 425, but x = 300 gives 373.
  if (listWidth < kMinimumDragWidth) {
    listWidth = kMinimumDragWidth;
  } else if (clientWidth - splitterWidth - listWidth < kMinimumDragWidth) {
    listWidth = clientWidth - splitterWidth - kMinimumDragWidth;
  }
  return listWidth;
}

SplitterAction moveSplitterPointer(MainWindowState& state, int32_t clientWidth, int32_t x,
                                   bool leftButton) {
  if (leftButton) {
    state.listWidth = draggedListWidth(clientWidth, state.splitterWidth, x);
    return SplitterAction::kRelayout;
  }
  const bool over = onSplitterBand(clientWidth, state.listWidth, state.splitterWidth, x);
  state.overSplitter = over ? 1 : 0;
  return over ? SplitterAction::kSizingCursor : SplitterAction::kArrowCursor;
}

SplitterAction pressSplitter(MainWindowState& state) {
  if (state.overSplitter == 0) return SplitterAction::kNone;
  state.draggingSplitter = 1;
  return SplitterAction::kStartDrag;
}

SplitterAction releaseSplitter(MainWindowState& state) {
  if (state.draggingSplitter == 0) return SplitterAction::kNone;
  state.draggingSplitter = 0;
  return SplitterAction::kEndDrag;
}

// Only the dialog's size is used, not its position.
std::optional<WindowRect> centredOverOwner(const WindowRect& owner, const WindowRect& dialog) {
  if (!(dialog.width < owner.width && dialog.height < owner.height)) return std::nullopt;
  return WindowRect{owner.x + (owner.width - dialog.width) / 2,
                    owner.y + (owner.height - dialog.height) / 2, dialog.width, dialog.height};
}

}  // namespace folivant

// The main window's arithmetic: where it opens on the screen, where the toolbar, the preview pane
// and the file list go for a client size, the draggable 2-pixel gap between pane and list with its
// minimum widths, and the centring of a dialog over its owner. The window widgets apply the
// results; the numbers live here so that they can be checked without a screen.
#pragma once

#include <cstdint>
#include <optional>

#include "ui/main_window_state.h"

namespace folivant {

inline constexpr int32_t kWindowWidth = 1000;
inline constexpr int32_t kWindowHeight = 572;
// The vertical centring uses this height, not the window's own: the window sits 14 pixels higher
// than truly centred.
inline constexpr int32_t kWindowCentringHeight = 600;
inline constexpr int32_t kToolbarHeight = 38;
inline constexpr int32_t kToolbarWidth = 800;  // never resized; the strip to its right is bare
inline constexpr int32_t kSplitterWidth = 2;
inline constexpr int32_t kInitialListWidth = 425;
// Neither the list nor the pane is dragged narrower than this (but see draggedListWidth).
inline constexpr int32_t kMinimumDragWidth = 425;

struct WindowRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// The window's place on a screenWidth x screenHeight screen: x = (screenWidth - 1000) / 2,
// y = (screenHeight - 600) / 2, both toward zero, size 1000 x 572.
WindowRect initialWindowRect(int32_t screenWidth, int32_t screenHeight);

struct WindowLayout {
  WindowRect toolbar;  // always 800 x 38 at the top left
  WindowRect pane;     // left of the gap, below the toolbar
  WindowRect list;     // right of the gap, `listWidth` wide
};

// The children's rectangles for a client area of clientWidth x clientHeight: pane (0, 38,
// W - splitterWidth - listWidth, H - 38), list (W - listWidth, 38, listWidth, H - 38). A negative
// width or height (a window minimised or narrower than the list) becomes 0: a child of no area.
WindowLayout layoutWindow(int32_t clientWidth, int32_t clientHeight, int32_t listWidth,
                          int32_t splitterWidth);

// True when client x (read as an unsigned 16-bit value) lies on the gap's sensitive band,
// W - listWidth - splitterWidth <= x <= W - listWidth: splitterWidth + 1 pixels, both ends in.
bool onSplitterBand(int32_t clientWidth, int32_t listWidth, int32_t splitterWidth, int32_t x);

// The list width after dragging the gap to client x (read as a signed 16-bit value): W - x, but
// at least 425; otherwise, when that leaves the pane narrower than 425, W - splitterWidth - 425.
// In a window narrower than 852 pixels the second rule gives the list less than 425 (373 in a
// client area 800 wide).
int32_t draggedListWidth(int32_t clientWidth, int32_t splitterWidth, int32_t x);

// What the main window does after a pointer event on its own area (the gap, the strip beside the
// toolbar, or anywhere while it holds the pointer during a drag).
enum class SplitterAction {
  kNone,
  kArrowCursor,   // show the arrow
  kSizingCursor,  // show the west-east sizing cursor
  kStartDrag,     // hold the pointer and suspend the pane's repaints
  kRelayout,      // `listWidth` changed (or was set again): lay the window out anew
  kEndDrag,       // release the pointer, recompute the handles, resume and repaint the pane
};

// A pointer move. Without the left button: the cursor for the band, and `overSplitter`. With the
// left button held: `listWidth` from draggedListWidth and a relayout; `draggingSplitter` is not
// consulted, so a press on the strip beside the toolbar drags the gap too.
SplitterAction moveSplitterPointer(MainWindowState& state, int32_t clientWidth, int32_t x,
                                   bool leftButton);
// Left button pressed: a drag starts when the pointer was last seen over the band.
SplitterAction pressSplitter(MainWindowState& state);
// Left button released: ends a running drag.
SplitterAction releaseSplitter(MainWindowState& state);

// Where a dialog goes over its owner: centred (divisions toward zero) when it is strictly narrower
// and strictly lower than the owner; nothing (it stays where the system put it) otherwise.
std::optional<WindowRect> centredOverOwner(const WindowRect& owner, const WindowRect& dialog);

}  // namespace folivant

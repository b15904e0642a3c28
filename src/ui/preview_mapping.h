// The preview pane's geometry: where the image is drawn (the fit rectangle), where the six outline
// points appear as handles and back, which handle the pointer takes, and what is drawn over the
// image. The pane widget paints and reads the pointer; everything it decides comes from here.
//
// Frames: points are image pixels of the displayed (turned) picture, x from the left, y from the
// top; handles and pointer positions are pane client pixels, origin at the pane's top-left corner.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "geometry/page_entry.h"
#include "ui/main_window_state.h"

namespace folivant {

// A rectangle given by its top-left corner and size. Empty when width or height is not positive.
struct FitRect {
  int32_t left = 0, top = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const FitRect&, const FitRect&) = default;
};

// The rectangle of a clientWidth x clientHeight pane that an imageWidth x imageHeight picture is
// drawn into: proportions kept, filling the pane in one direction and centred in the other,
// enlarged when small. The scale ratios are single-precision quotients, the scaled side is the
// floor of a single-precision quotient and the centring divides by 2 toward zero, so the result is
// the same pixel for pixel on every machine. A ratio tie fills the height. An empty rectangle when
// any side is not positive (a minimised window), so no caller divides by zero.
FitRect fitRectangle(int32_t imageWidth, int32_t imageHeight, int32_t clientWidth,
                     int32_t clientHeight);

// The six outline points of `entry`, in entry order, as pane positions: with fx = imageWidth /
// fit.width and fy = imageHeight / fit.height in double precision, handle = (floor(x / fx) +
// fit.left, floor(y / fy) + fit.top). All six, whatever the page split. `fit` must not be empty.
std::array<Point, 6> pointsToHandles(const PageEntry& entry, int32_t imageWidth,
                                     int32_t imageHeight, const FitRect& fit);

// The inverse for all six handles: point = (floor((hx - fit.left) * fx), floor((hy - fit.top) *
// fy)), written into `entry` (its rotation untouched). Handles not dragged settle on the image
// position of their handle, a pixel or so from where they were. `fit` must not be empty.
void handlesToPoints(const std::array<Point, 6>& handles, int32_t imageWidth, int32_t imageHeight,
                     const FitRect& fit, PageEntry& entry);

// The functions below work on the pane's state; the caller holds `preview.lock`.

// Recomputes the fit rectangle of the pane from its image and client size and stores it in the
// fit fields; an empty rectangle when the pane holds no image.
FitRect updateFit(PreviewState& preview);

// Fit, then the handles from `entry`, the entry of the pane's row. Nothing changes when the pane
// holds no image, `entry` is null (no row) or the fit is empty. True when the handles were set.
bool recomputeHandles(PreviewState& preview, const PageEntry* entry);

// Fit, then all six handles back into `entry`. False, with the entry untouched, under the same
// conditions as recomputeHandles.
bool storeHandles(PreviewState& preview, PageEntry* entry);

// Handles that are drawn and can be taken: 6 with the page split on, else the four corners.
int32_t activeHandleCount(int32_t pageSplit);

// A pointer coordinate as the pane reads it: the low 16 bits, unsigned, so that a position left of
// or above the pane counts as very large and lies near no handle and outside the fit rectangle.
int32_t paneCoordinate(int32_t value);

// The first of the first `count` handles, in entry order, that lies within 9 pixels of (x, y) on
// both axes (|dx| < 10 and |dy| < 10); -1 when none does.
int32_t hitHandle(const std::array<Point, 6>& handles, int32_t count, int32_t x, int32_t y);

// What a pointer move over the pane did: whether the four-way move cursor shows (the pointer rests
// on a handle) and whether a handle was dragged (repaint without erasing).
struct PanePointerResult {
  bool moveCursor = false;
  bool dragged = false;
};

// A pointer move at pane position (x, y), raw widget coordinates (paneCoordinate is applied here).
// Without an image nothing happens. With the left button held and a handle hit, the handle jumps to
// the pointer and all six handles are written into the entry, but only while the pointer lies
// strictly inside the fit rectangle: a handle never leaves the picture.
PanePointerResult movePanePointer(PreviewState& preview, PageEntry* entry, int32_t pageSplit,
                                  int32_t x, int32_t y, bool leftButton);

// Handle indices in drawing order for the green outline, one polyline. Split on: foldTop,
// topLeft, bottomLeft, foldBottom, bottomRight, topRight, foldTop, foldBottom (the last line is the
// fold). Split off: the closed quadrilateral topLeft, bottomLeft, bottomRight, topRight, topLeft.
std::span<const int32_t> outlineDrawOrder(int32_t pageSplit);

// The filled square of a handle: from (x - 5, y - 5) inclusive to (x + 5, y + 5) exclusive, 10
// x 10.
inline constexpr int32_t kHandleSquareSize = 10;
FitRect handleSquare(const Point& handle);

// The outline pen: 2 pixels wide, pure green, like the squares.
inline constexpr int32_t kOutlinePenWidth = 2;
struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};
inline constexpr Rgb kOutlineColour{0, 255, 0};

}  // namespace folivant

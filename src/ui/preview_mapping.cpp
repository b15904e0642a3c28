/*
 * Converts between picture pixels and pane pixels, and decides what a pointer move does to the
 * outline. Conversions rest on the fit rectangle, which updateFit derives afresh from the image
 * and the client size before handles are set or stored. A drag runs from movePanePointer through
 * hitHandle to storeHandles, which writes the handles into the entry. The six points keep one
 * index order throughout.
 */
#include "ui/preview_mapping.h"

#include <cmath>
#include <limits>

namespace folivant {
namespace {

// Points and handles are int32; a floor beyond that range (a far-away point of a tiny picture
// enlarged) is pinned to the range instead of overflowing.
int32_t floorToInt32(double value) {
  const double floored = std::floor(value);
  // The negated comparison also sends NaN to the minimum; the cast below is undefined for NaN and
  // for values out of range.
  if (!(floored > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (floored >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(floored);
}

// The order has to match the array in pointsToHandles and the indices in outlineDrawOrder: corners
// are 0 to 3 and fold ends 4 and 5, so a count of four leaves out just the fold.
std::array<Point*, 6> entryPoints(PageEntry& entry) {
  return {&entry.topLeft,  &entry.bottomLeft, &entry.bottomRight,
          &entry.topRight, &entry.foldTop,    &entry.foldBottom};
}

bool paneMapsEntry(const PreviewState& preview, const PageEntry* entry) {
  return preview.holdsImage() && preview.entryIndex >= 0 && entry != nullptr;
}

}  // namespace

FitRect fitRectangle(int32_t imageWidth, int32_t imageHeight, int32_t clientWidth,
                     int32_t clientHeight) {
  if (imageWidth <= 0 || imageHeight <= 0 || clientWidth <= 0 || clientHeight <= 0) return {};
  // Each ratio is a single-precision quotient; the comparison and the scaled side use it as such.
  const float sx = static_cast<float>(imageWidth) / static_cast<float>(clientWidth);
  const float sy = static_cast<float>(imageHeight) / static_cast<float>(clientHeight);
  FitRect fit;
  // The larger ratio marks the tighter direction, and dividing by it keeps the picture inside the
  // pane. For 4000 x 3000 in 800 x 700, sx is 5 and sy about 4.29, so the height becomes 600 and
  // the top 50.
  if (sy < sx) {
    const float scaled = static_cast<float>(imageHeight) / sx;
    fit.width = clientWidth;
    fit.height = floorToInt32(scaled);
    fit.left = 0;
    fit.top = (clientHeight - fit.height) / 2;
  } else {
    const float scaled = static_cast<float>(imageWidth) / sy;
    // A very narrow picture can floor to width 0, as 1 x 1000 in 100 x 100 does, so a fit can be
    // empty even with an image present.
    fit.width = floorToInt32(scaled);
    fit.height = clientHeight;
    fit.left = (clientWidth - fit.width) / 2;
    fit.top = 0;
  }
  return fit;
}

std::array<Point, 6> pointsToHandles(const PageEntry& entry, int32_t imageWidth,
                                     int32_t imageHeight, const FitRect& fit) {
  const double fx = static_cast<double>(imageWidth) / fit.width;
  const double fy = static_cast<double>(imageHeight) / fit.height;
  const std::array<Point, 6> points = {entry.topLeft,  entry.bottomLeft, entry.bottomRight,
                                       entry.topRight, entry.foldTop,    entry.foldBottom};
  std::array<Point, 6> handles{};
  for (size_t i = 0; i < handles.size(); ++i) {
    // With a 4000 x 3000 picture fitted to 800 x 600 at top 50, both factors are 5 and point
    // (1003, 502) gives handle (200, 150).
    handles[i].x = floorToInt32(points[i].x / fx) + fit.left;
    handles[i].y = floorToInt32(points[i].y / fy) + fit.top;
  }
  return handles;
}

void handlesToPoints(const std::array<Point, 6>& handles, int32_t imageWidth, int32_t imageHeight,
                     const FitRect& fit, PageEntry& entry) {
  const double fx = static_cast<double>(imageWidth) / fit.width;
  const double fy = static_cast<double>(imageHeight) / fit.height;
  const std::array<Point*, 6> points = entryPoints(entry);
  for (size_t i = 0; i < handles.size(); ++i) {
    // The remainder lost to flooring does not come back: handle (200, 150) of that fit returns as
    // (1000, 500).
    points[i]->x = floorToInt32((static_cast<double>(handles[i].x) - fit.left) * fx);
    points[i]->y = floorToInt32((static_cast<double>(handles[i].y) - fit.top) * fy);
  }
}

FitRect updateFit(PreviewState& preview) {
  FitRect fit;
  if (preview.holdsImage()) {
    const DibImage& image = preview.image.get();
    fit =
        fitRectangle(dibWidth(image), dibHeight(image), preview.clientWidth, preview.clientHeight);
  }
  preview.fitLeft = fit.left;
  preview.fitTop = fit.top;
  preview.fitWidth = fit.width;
  preview.fitHeight = fit.height;
  return fit;
}

bool recomputeHandles(PreviewState& preview, const PageEntry* entry) {
  const FitRect fit = updateFit(preview);
  if (!paneMapsEntry(preview, entry) || fit.empty()) return false;
  const DibImage& image = preview.image.get();
  preview.handles = pointsToHandles(*entry, dibWidth(image), dibHeight(image), fit);
  return true;
}

// Handles are read against the current client size, so after a resize recomputeHandles has to run
// first, or positions from the old fit would be scaled by the new one.
bool storeHandles(PreviewState& preview, PageEntry* entry) {
  const FitRect fit = updateFit(preview);
  if (!paneMapsEntry(preview, entry) || fit.empty()) return false;
  const DibImage& image = preview.image.get();
  handlesToPoints(preview.handles, dibWidth(image), dibHeight(image), fit, *entry);
  return true;
}

int32_t activeHandleCount(int32_t pageSplit) { return pageSplit != 0 ? 6 : 4; }

int32_t paneCoordinate(int32_t value) { return static_cast<int32_t>(static_cast<uint16_t>(value)); }

int32_t hitHandle(const std::array<Point, 6>& handles, int32_t count, int32_t x, int32_t y) {
  for (int32_t i = 0; i < count && i < static_cast<int32_t>(handles.size()); ++i) {
    const Point& h = handles[static_cast<size_t>(i)];
    if (h.x - 10 < x && x < h.x + 10 && h.y - 10 < y && y < h.y + 10) return i;
  }
  return -1;
}

PanePointerResult movePanePointer(PreviewState& preview, PageEntry* entry, int32_t pageSplit,
                                  int32_t x, int32_t y, bool leftButton) {
  PanePointerResult result;
  if (!preview.holdsImage()) return result;
  const int32_t mx = paneCoordinate(x);
  const int32_t my = paneCoordinate(y);
  // No handle is remembered between moves: each one tests again, so a drag continues only while
  // the pointer stays within reach of the handle's last position.
  const int32_t hit = hitHandle(preview.handles, activeHandleCount(pageSplit), mx, my);
  result.moveCursor = hit >= 0;
  const FitRect fit = updateFit(preview);
  const bool insideFit =
      fit.left < mx && mx < fit.left + fit.width && fit.top < my && my < fit.top + fit.height;
  if (leftButton && hit >= 0 && insideFit) {
    const Point previous = preview.handles[static_cast<size_t>(hit)];
    // storeHandles reads preview.handles, so the new position has to be in place before the call.
    preview.handles[static_cast<size_t>(hit)] = {mx, my};
    if (storeHandles(preview, entry)) {
      result.dragged = true;
    } else {
      preview.handles[static_cast<size_t>(hit)] = previous;  // no entry to write: nothing moves
    }
  }
  return result;
}

std::span<const int32_t> outlineDrawOrder(int32_t pageSplit) {
  static constexpr int32_t kWithSplit[] = {4, 0, 1, 5, 2, 3, 4, 5};
  static constexpr int32_t kWithoutSplit[] = {0, 1, 2, 3, 0};
  if (pageSplit != 0) return kWithSplit;
  return kWithoutSplit;
}

FitRect handleSquare(const Point& handle) {
  // A handle at (100, 50) covers columns 95 to 104, while hitHandle accepts x from 91 to 109.
  return {handle.x - kHandleSquareSize / 2, handle.y - kHandleSquareSize / 2, kHandleSquareSize,
          kHandleSquareSize};
}

}  // namespace folivant

// The outline search proper, over any view of an eroded document mask that answers isWhite(x, y)
// for 0 <= x < width(), 0 <= y < height() (y from the top row as displayed): the four diagonal
// corner scans and, for a book spread, the fold ends as the deepest sag of the top edge and the
// highest rise of the bottom edge within a band of columns around the middle of the sheet. The
// search keeps only the best candidate seen, so it allocates nothing. findPageOutline runs it on a
// mask image; locatePageOutline on a mask worked out only where the search looks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "geometry/page_entry.h"

namespace folivant::outline_scan {

// Walks the diagonals d = 0 .. W - 1 away from an image corner, step k = 0 .. min(d, H - 1) along
// each, visiting (xCorner + xDir (d - k), yCorner + yDir k): the first pixel of a diagonal lies on
// the corner's own row. Writes the first white pixel into `found`; false when there is none
// within distance W - 1, also for tall images whose white lies farther down.
template <typename View>
bool scanCorner(const View& mask, int32_t xCorner, int32_t xDir, int32_t yCorner, int32_t yDir,
                Point& found) {
  const int32_t lastStep = mask.height() - 1;
  for (int32_t d = 0; d < mask.width(); ++d) {
    const int32_t steps = std::min(d, lastStep);
    for (int32_t k = 0; k <= steps; ++k) {
      const int32_t x = xCorner + xDir * (d - k);
      const int32_t y = yCorner + yDir * k;
      if (mask.isWhite(x, y)) {
        found = Point{x, y};
        return true;
      }
    }
  }
  return false;
}

inline int64_t absolute(int64_t value) { return value < 0 ? -value : value; }

// Fold points are computed in 64 bits from whatever the entry holds; a point that lands outside
// the 32-bit range (only from absurd stale corners) is pinned to its edge.
inline int32_t saturated(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// One fold end. The band is columns [middle - leftReach, middle + rightReach), walked left to
// right; only columns inside the image are read. Each column walks `depth` rows inwards from the
// image edge `fromBottom` names, giving the first white row or else `fallback`. The candidate
// deepest into the image (largest y from the top, smallest from the bottom) wins, the leftmost on
// a tie; with no column in the image the answer is (middle, edge row).
template <typename View>
Point searchFoldEnd(const View& mask, bool fromBottom, int64_t middle, int64_t leftReach,
                    int64_t rightReach, int64_t depth, int32_t fallback) {
  const int32_t edgeRow = fromBottom ? mask.height() - 1 : 0;
  const int64_t first = std::max<int64_t>(middle - leftReach, 0);
  const int64_t end = std::min<int64_t>(middle + rightReach, mask.width());
  if (first >= end) return Point{saturated(middle), edgeRow};

  const int64_t rows = std::clamp<int64_t>(depth, 0, mask.height());
  Point best{};
  bool haveBest = false;
  for (int64_t x = first; x < end; ++x) {
    int32_t y = fallback;
    for (int64_t k = 0; k < rows; ++k) {
      const int64_t row = fromBottom ? edgeRow - k : k;
      if (mask.isWhite(x, row)) {
        y = static_cast<int32_t>(row);
        break;
      }
    }
    const bool better = fromBottom ? y < best.y : y > best.y;
    if (!haveBest || better) {
      best = Point{static_cast<int32_t>(x), y};
      haveBest = true;
    }
  }
  return best;
}

// Writes both fold ends into `entry`, searched from the corners as the entry holds them.
template <typename View>
void findFoldEnds(const View& view, PageEntry& entry) {
  const int32_t bottom = view.height() - 1;
  // The band reaches left of the middle by the slant of the left edge and right of it by the
  // slant of the right edge; the walks go 1.2 times as deep as the farther corner of the edge.
  const Point& tl = entry.topLeft;
  const Point& bl = entry.bottomLeft;
  const Point& br = entry.bottomRight;
  const Point& tr = entry.topRight;
  const int64_t leftReach = absolute(int64_t{bl.x} - tl.x);
  const int64_t rightReach = absolute(int64_t{br.x} - tr.x);

  const int64_t midTop = tl.x + absolute(int64_t{tr.x} - tl.x) / 2;
  const int64_t topDepth = 6 * int64_t{std::max(tl.y, tr.y)} / 5;
  const Point foldTop =
      searchFoldEnd(view, false, midTop, leftReach, rightReach, topDepth, std::min(tl.y, tr.y));

  const int64_t midBottom = bl.x + absolute(int64_t{br.x} - bl.x) / 2;
  const int64_t bottomDepth = 6 * (int64_t{bottom} - std::min(bl.y, br.y)) / 5;
  const Point foldBottom = searchFoldEnd(view, true, midBottom, leftReach, rightReach, bottomDepth,
                                         std::max(bl.y, br.y));
  entry.foldTop = foldTop;
  entry.foldBottom = foldBottom;
}

// Writes each corner found into `entry` (a corner not found keeps its value); with `splitPages`
// nonzero also the fold ends, searched from the corners as the entry then holds them.
template <typename View>
void findOutline(const View& view, int32_t splitPages, PageEntry& entry) {
  const int32_t right = view.width() - 1;
  const int32_t bottom = view.height() - 1;
  scanCorner(view, 0, 1, 0, 1, entry.topLeft);
  scanCorner(view, 0, 1, bottom, -1, entry.bottomLeft);
  scanCorner(view, right, -1, bottom, -1, entry.bottomRight);
  scanCorner(view, right, -1, 0, 1, entry.topRight);
  if (splitPages != 0) findFoldEnds(view, entry);
}

}  // namespace folivant::outline_scan

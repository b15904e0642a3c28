// Where the document lies in one photograph of the file list: how far the user turned it and the
// six outline points (four corners, two fold ends) in the turned picture's pixel frame, x from the
// left, y from the top as displayed. The outline search fills the points, the preview edits them,
// the transform worker cuts pages along them.
#pragma once

#include <array>
#include <cstdint>

namespace folivant {

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// 13 int32: rotation (0, 90, 180, 270 clockwise as displayed), then the six points, x before y.
struct PageEntry {
  int32_t rotation = 0;
  Point topLeft, bottomLeft, bottomRight, topRight, foldTop, foldBottom;
  friend bool operator==(const PageEntry&, const PageEntry&) = default;
};
static_assert(sizeof(PageEntry) == 13 * sizeof(int32_t), "PageEntry is 13 packed int32 fields");

// The twelve coordinates in entry order: topLeft.x, topLeft.y, ... foldBottom.y.
using OutlinePoints = std::array<int32_t, 12>;
OutlinePoints outlinePoints(const PageEntry& entry);
void setOutlinePoints(PageEntry& entry, const OutlinePoints& points);

// A new entry before any search: the whole width x height frame, so that a photograph in which
// nothing is found maps whole onto the page. The fold runs down the middle column.
PageEntry initialPageEntry(int32_t width, int32_t height);

}  // namespace folivant

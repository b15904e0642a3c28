/*
 * Converts an entry's six points to twelve plain numbers and back, and builds the whole-frame
 * starting entry; both conversions must list the points in the same order to undo each other.
 */
#include "geometry/page_entry.h"

#include <cstddef>

namespace folivant {

OutlinePoints outlinePoints(const PageEntry& entry) {
  const Point* points[] = {&entry.topLeft,  &entry.bottomLeft, &entry.bottomRight,
                           &entry.topRight, &entry.foldTop,    &entry.foldBottom};
  OutlinePoints out{};
  for (size_t i = 0; i < 6; ++i) {
    out[2 * i] = points[i]->x;
    out[2 * i + 1] = points[i]->y;
  }
  return out;
}

// Leaves the entry's rotation as it was.
void setOutlinePoints(PageEntry& entry, const OutlinePoints& points) {
  Point* targets[] = {&entry.topLeft,  &entry.bottomLeft, &entry.bottomRight,
                      &entry.topRight, &entry.foldTop,    &entry.foldBottom};
  for (size_t i = 0; i < 6; ++i) *targets[i] = Point{points[2 * i], points[2 * i + 1]};
}

PageEntry initialPageEntry(int32_t width, int32_t height) {
  // Corners are the last pixels inside the frame: width 1000 gives 999, and width 0 gives 0, not
  // -1.
  const int32_t right = width > 0 ? width - 1 : 0;
  const int32_t bottom = height > 0 ? height - 1 : 0;
  PageEntry entry;
  entry.topLeft = {0, 0};
  entry.bottomLeft = {0, bottom};
  entry.bottomRight = {right, bottom};
  entry.topRight = {right, 0};
  entry.foldTop = {width / 2, 0};
  entry.foldBottom = {width / 2, bottom};
  return entry;
}

}  // namespace folivant

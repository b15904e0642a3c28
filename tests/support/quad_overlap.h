// How well two outlines agree: the area of their overlap over the area of their union (IoU), for
// the quadrilaterals of a page entry's four corners. Used by the edge finder's tests and by the
// scoring tool that compares the finders with hand-drawn outlines.
#pragma once

#include <array>

#include "geometry/page_entry.h"

namespace folivant::test {

// Corners in order around the outline (either way round), in pixels.
struct QuadCorners {
  std::array<double, 8> xy{};  // x0, y0, x1, y1, x2, y2, x3, y3
};

// The entry's corners in the order top left, top right, bottom right, bottom left.
QuadCorners entryCorners(const PageEntry& entry);

// Intersection over union of two convex quadrilaterals: 1 for the same outline, 0 for disjoint
// ones or when either has no area. A non-convex quadrilateral is taken by its convex hull's
// clipping, which the finders never produce but a mistyped outline might.
double quadIou(const QuadCorners& a, const QuadCorners& b);

}  // namespace folivant::test

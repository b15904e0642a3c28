/*
 * Measures the agreement of two quadrilaterals by clipping one against the other and comparing
 * areas. Both outlines are first turned to the same winding, because the clipping tells inside
 * from outside by the sign of a cross product. The shared area then comes from the same shoelace
 * sum as the two full areas.
 */
#include "quad_overlap.h"

#include <cmath>
#include <vector>

namespace folivant::test {

namespace {

struct P {
  double x, y;
};

std::vector<P> polygon(const QuadCorners& q) {
  std::vector<P> points;
  for (size_t i = 0; i < 4; ++i) points.push_back({q.xy[2 * i], q.xy[2 * i + 1]});
  return points;
}

// Shoelace sum: the sign gives the winding. The square (0,0), (1,0), (1,1), (0,1) sums to 2, so
// its area is +1; listed backwards it is -1.
double signedArea(const std::vector<P>& poly) {
  double twice = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const P& a = poly[i];
    const P& b = poly[(i + 1) % poly.size()];
    twice += a.x * b.y - a.y * b.x;
  }
  return twice / 2;
}

// Counter-clockwise in a y-up sense (positive signed area), so that "inside" is to the left.
std::vector<P> oriented(std::vector<P> poly) {
  if (signedArea(poly) < 0) return {poly.rbegin(), poly.rend()};
  return poly;
}

// Sutherland-Hodgman: `subject` clipped by the convex `clip`.
std::vector<P> clipConvex(std::vector<P> subject, const std::vector<P>& clip) {
  for (size_t i = 0; i < clip.size() && !subject.empty(); ++i) {
    const P a = clip[i], b = clip[(i + 1) % clip.size()];
    // Positive to the left of the edge from a to b, zero on its line; the size grows with the
    // distance from that line.
    auto side = [&](const P& p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
    std::vector<P> out;
    for (size_t j = 0; j < subject.size(); ++j) {
      const P p = subject[j], q = subject[(j + 1) % subject.size()];
      const double sp = side(p), sq = side(q);
      if (sp >= 0) out.push_back(p);
      // Exactly one end is inside here, so sp - sq cannot be zero. With sp = 2 and sq = -6, t is
      // 0.25, a quarter of the way from p to q. A corner lying on the line may be added twice,
      // which leaves the area unchanged.
      if ((sp >= 0) != (sq >= 0)) {
        const double t = sp / (sp - sq);
        out.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
      }
    }
    subject = std::move(out);
  }
  return subject;
}

}  // namespace

QuadCorners entryCorners(const PageEntry& entry) {
  QuadCorners q;
  q.xy = {static_cast<double>(entry.topLeft.x),     static_cast<double>(entry.topLeft.y),
          static_cast<double>(entry.topRight.x),    static_cast<double>(entry.topRight.y),
          static_cast<double>(entry.bottomRight.x), static_cast<double>(entry.bottomRight.y),
          static_cast<double>(entry.bottomLeft.x),  static_cast<double>(entry.bottomLeft.y)};
  return q;
}

double quadIou(const QuadCorners& a, const QuadCorners& b) {
  const std::vector<P> pa = oriented(polygon(a)), pb = oriented(polygon(b));
  const double areaA = std::abs(signedArea(pa)), areaB = std::abs(signedArea(pb));
  // An outline without area has no winding to clip by.
  if (areaA <= 0 || areaB <= 0) return 0;
  const std::vector<P> overlap = clipConvex(pa, pb);
  const double common = overlap.size() < 3 ? 0 : std::abs(signedArea(overlap));
  // The overlap is in both areas, so it is taken off once. Two 10 x 10 squares shifted by 5 share
  // 50: 50 / (100 + 100 - 50) = 1/3.
  const double united = areaA + areaB - common;
  return united > 0 ? common / united : 0;
}

}  // namespace folivant::test

/*
 * Resamples a flat page picture through a lift function and builds three kinds of lift. The
 * bending walks the output's pixels and looks up a source point for each, so stretched parts leave
 * no holes. The lift makers return closures holding their parameters by value, usable after the
 * call.
 */
#include "curled_page.h"

#include <algorithm>
#include <cmath>

namespace folivant::test {

DibImage bendPage(const DibImage& flat, const PageLift& lift) {
  const int32_t width = dibWidth(flat), height = dibHeight(flat);
  DibImage out = allocateDibImage(width, height, false);
  if (out.pixels == nullptr) return out;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* target = dibRow(out, y);
    for (int32_t x = 0; x < width; ++x, target += 3) {
      // The page point lifted onto this pixel: y = Y - lift(x, y), each step shrinking the error
      // by the lift's slope down the page.
      double py = y;
      for (int i = 0; i < 6; ++i) py = y - lift(x, py);
      target[0] = target[1] = target[2] = 255;
      if (py < 0 || py > height - 1) continue;
      // At py = height - 1 this gives the last row but one with t = 1, so the row below is still
      // inside the picture.
      const auto y0 = std::min(static_cast<int32_t>(py), height - 2 < 0 ? 0 : height - 2);
      const int32_t y1 = std::min(y0 + 1, height - 1);
      const double t = py - y0;
      const uint8_t* a = dibRow(flat, y0) + 3 * int64_t{x};
      const uint8_t* b = dibRow(flat, y1) + 3 * int64_t{x};
      for (int c = 0; c < 3; ++c) {
        target[c] = static_cast<uint8_t>(std::lround(a[c] * (1 - t) + b[c] * t));
      }
    }
  }
  return out;
}

PageLift archLift(int32_t width, int32_t height, double amplitude, double growth) {
  return [=](double x, double y) {
    const double u = 2 * x / (width - 1) - 1;
    // The growth factor is 1 at mid-height; growth 0.2 gives 0.9 at the top and 1.1 at the bottom.
    return amplitude * (1 - u * u) * (1 + growth * (y / (height - 1) - 0.5));
  };
}

PageLift bindingLift(int32_t width, double amplitude, double flatShare) {
  return [=](double x, double) {
    // With flatShare 0.6, a point at 0.8 of the width has u = 0.5 and rises a quarter of the
    // amplitude.
    const double u = (x / (width - 1) - flatShare) / (1 - flatShare);
    return u <= 0 ? 0.0 : amplitude * u * u;
  };
}

PageLift creaseLift(int32_t width, std::vector<double> heights) {
  return [=](double x, double) {
    const double at = std::clamp(x / (width - 1), 0.0, 1.0) * (heights.size() - 1);
    // The right edge falls in the last segment with t = 1, keeping i + 1 in range.
    const auto i = std::min(static_cast<size_t>(at), heights.size() - 2);
    const double t = at - i;
    return heights[i] * (1 - t) + heights[i + 1] * t;
  };
}

}  // namespace folivant::test

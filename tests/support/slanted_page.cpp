/*
 * Simulates photographing a flat page at a slant and measures how well a grid page has been made
 * flat again. PagePerspective solves the projective map from page to photo out of four corners and
 * keeps its inverse; photographPage uses the inverse to look up the page colour behind each photo
 * pixel. For measuring, a grid page has lines at known multiples of a spacing, and
 * measureGridErrors looks for each crossing near where it belongs. Drawing, listing and measuring
 * must use the same spacing. Pixel centres lie at whole coordinates throughout.
 */
#include "slanted_page.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace folivant::test {

namespace {

// Solves a x = b (8 unknowns) by elimination with partial pivoting; a and b are overwritten.
std::array<double, 8> solve8(std::array<std::array<double, 8>, 8>& a, std::array<double, 8>& b) {
  for (int col = 0; col < 8; ++col) {
    // The row swap is needed even for ordinary input: the page corner (0, 0) makes the first row
    // start with 0, and dividing by that would spoil the whole solution.
    int pivot = col;
    for (int r = col + 1; r < 8; ++r) {
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    }
    std::swap(a[col], a[pivot]);
    std::swap(b[col], b[pivot]);
    for (int r = col + 1; r < 8; ++r) {
      const double f = a[r][col] / a[col][col];
      for (int c = col; c < 8; ++c) a[r][c] -= f * a[col][c];
      b[r] -= f * b[col];
    }
  }
  std::array<double, 8> x{};
  // The matrix is now upper triangular, so the last unknown stands alone in its row and each
  // earlier one needs only those already found below it.
  for (int r = 7; r >= 0; --r) {
    double sum = b[r];
    for (int c = r + 1; c < 8; ++c) sum -= a[r][c] * x[c];
    x[r] = sum / a[r][r];
  }
  return x;
}

// Dividing by w makes the map projective and cancels any common factor in m, which is why inverse_
// can stay an adjugate that is never divided by its determinant.
PointD apply(const std::array<double, 9>& m, PointD p) {
  const double w = m[6] * p.x + m[7] * p.y + m[8];
  return {(m[0] * p.x + m[1] * p.y + m[2]) / w, (m[3] * p.x + m[4] * p.y + m[5]) / w};
}

// The colour of `page` at (x, y), filtered bilinearly between the four nearest pixel centres.
void pageColourAt(const DibImage& page, double x, double y, double colour[3]) {
  const int32_t w = dibWidth(page), h = dibHeight(page);
  // Points up to half a pixel outside the outermost centres are passed in by photographPage;
  // clamping gives them the edge pixel's colour. On the last column x1 equals x0, so nothing is
  // read past the row.
  x = std::clamp(x, 0.0, static_cast<double>(w - 1));
  y = std::clamp(y, 0.0, static_cast<double>(h - 1));
  const auto x0 = static_cast<int32_t>(x), y0 = static_cast<int32_t>(y);
  const int32_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
  const double fx = x - x0, fy = y - y0;
  const uint8_t* top = dibRow(page, y0);
  const uint8_t* bottom = dibRow(page, y1);
  for (int c = 0; c < 3; ++c) {
    const double upper = top[3 * x0 + c] * (1 - fx) + top[3 * x1 + c] * fx;
    const double lower = bottom[3 * x0 + c] * (1 - fx) + bottom[3 * x1 + c] * fx;
    colour[c] = upper * (1 - fy) + lower * fy;
  }
}

// Darkness weights: pixels below this count as part of a line.
constexpr int kDark = 160;

// The darkness-weighted centroid of the line that crosses the window [x0, x1] x [y0, y1] along
// `alongRows` (a vertical line: the centroid in x over the rows) or along the columns. Rows (or
// columns) with more dark pixels than a line is wide are where the other line passes: left out.
bool lineCentroid(const DibImage& page, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  bool alongRows, double& centre) {
  const int32_t outerFirst = alongRows ? y0 : x0, outerLast = alongRows ? y1 : x1;
  const int32_t innerFirst = alongRows ? x0 : y0, innerLast = alongRows ? x1 : y1;
  // With a spacing of 50 the full window spans 41 pixels and the limit is 40 / 3 = 13: a row
  // crossing a 3-pixel line counts, while a row lying along the other line has 41 dark pixels and
  // is dropped.
  const int32_t wideLine = std::max<int32_t>(8, (innerLast - innerFirst) / 3);
  double weightSum = 0, positionSum = 0;
  for (int32_t outer = outerFirst; outer <= outerLast; ++outer) {
    double rowWeight = 0, rowPosition = 0;
    int32_t dark = 0;
    for (int32_t inner = innerFirst; inner <= innerLast; ++inner) {
      const int32_t x = alongRows ? inner : outer, y = alongRows ? outer : inner;
      const int v = dibRow(page, y)[3 * x + 1];
      if (v >= kDark) continue;
      ++dark;
      // Weighting by darkness gives positions finer than a pixel: black at 20 and level 80 at 21
      // weigh 160 and 80, so the centre is 20.33.
      rowWeight += kDark - v;
      rowPosition += static_cast<double>(kDark - v) * inner;
    }
    if (dark == 0 || dark > wideLine) continue;
    weightSum += rowWeight;
    positionSum += rowPosition;
  }
  // Without a single usable row the caller's `centre` is left as it was.
  if (weightSum <= 0) return false;
  centre = positionSum / weightSum;
  return true;
}

}  // namespace

PagePerspective::PagePerspective(int32_t pageWidth, int32_t pageHeight,
                                 const PhotoCorners& corners) {
  // The page must be at least two pixels each way: with w or h at 0 its corners coincide and the
  // equations have no single solution. `from` and `to` must list the corners in the same order.
  const double w = pageWidth - 1, h = pageHeight - 1;
  const PointD from[4] = {{0, 0}, {0, h}, {w, h}, {w, 0}};
  const PointD to[4] = {corners.topLeft, corners.bottomLeft, corners.bottomRight, corners.topRight};
  std::array<std::array<double, 8>, 8> a{};
  std::array<double, 8> b{};
  for (int i = 0; i < 4; ++i) {
    const double x = from[i].x, y = from[i].y, u = to[i].x, v = to[i].y;
    // From u = (m0 x + m1 y + m2) / (m6 x + m7 y + 1), multiplied out so that it is linear in the
    // unknowns; the next row does the same for v. Four corners give the eight equations, with the
    // ninth coefficient fixed at 1.
    a[2 * i] = {x, y, 1, 0, 0, 0, -x * u, -y * u};
    b[2 * i] = u;
    a[2 * i + 1] = {0, 0, 0, x, y, 1, -x * v, -y * v};
    b[2 * i + 1] = v;
  }
  const std::array<double, 8> m = solve8(a, b);
  forward_ = {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], 1.0};
  // The inverse up to scale: the adjugate.
  const auto& f = forward_;
  inverse_ = {f[4] * f[8] - f[5] * f[7], f[2] * f[7] - f[1] * f[8], f[1] * f[5] - f[2] * f[4],
              f[5] * f[6] - f[3] * f[8], f[0] * f[8] - f[2] * f[6], f[2] * f[3] - f[0] * f[5],
              f[3] * f[7] - f[4] * f[6], f[1] * f[6] - f[0] * f[7], f[0] * f[4] - f[1] * f[3]};
}

PointD PagePerspective::photoPoint(PointD pagePoint) const { return apply(forward_, pagePoint); }
PointD PagePerspective::pagePoint(PointD photoPoint) const { return apply(inverse_, photoPoint); }

DibImage makeTablePhoto(int32_t width, int32_t height, uint8_t level) {
  DibImage photo = allocateDibImage(width, height, false);
  if (photo.pixels != nullptr) {
    // Filling whole strides covers the row padding too, and one byte for all channels makes the
    // table a neutral grey. The cast comes first so that the product is formed in size_t.
    std::memset(photo.pixels, level, static_cast<size_t>(dibStride(photo)) * height);
  }
  return photo;
}

// Works backwards from photo pixels to page points, so a stretched page leaves no holes. The photo
// is changed in place, and pixels outside the page keep their values.
void photographPage(DibImage& photo, const DibImage& page, const PhotoCorners& corners,
                    int32_t supersampling) {
  const int32_t pageWidth = dibWidth(page), pageHeight = dibHeight(page);
  const PagePerspective perspective(pageWidth, pageHeight, corners);
  const PointD quad[4] = {corners.topLeft, corners.bottomLeft, corners.bottomRight,
                          corners.topRight};
  double left = quad[0].x, right = quad[0].x, top = quad[0].y, bottom = quad[0].y;
  for (const PointD& p : quad) {
    left = std::min(left, p.x), right = std::max(right, p.x);
    top = std::min(top, p.y), bottom = std::max(bottom, p.y);
  }
  // The quadrilateral's bounding box, a pixel wider for partly covered edges, then cut to the
  // photo because corners may lie outside it.
  const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(left)) - 1);
  const int32_t x1 = std::min(dibWidth(photo) - 1, static_cast<int32_t>(std::ceil(right)) + 1);
  const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(top)) - 1);
  const int32_t y1 = std::min(dibHeight(photo) - 1, static_cast<int32_t>(std::ceil(bottom)) + 1);
  const int32_t n = std::max(1, supersampling);
  const double samples = static_cast<double>(n) * n;
  for (int32_t y = y0; y <= y1; ++y) {
    uint8_t* row = dibRow(photo, y);
    for (int32_t x = x0; x <= x1; ++x) {
      uint8_t* pixel = row + 3 * static_cast<int64_t>(x);
      double sum[3] = {0, 0, 0};
      int32_t onPage = 0;
      for (int32_t sy = 0; sy < n; ++sy) {
        for (int32_t sx = 0; sx < n; ++sx) {
          // Samples are spread evenly about the pixel's centre: n = 1 samples the centre itself, n
          // = 2 samples at -0.25 and +0.25 each way.
          const PointD p =
              perspective.pagePoint({x + (sx + 0.5) / n - 0.5, y + (sy + 0.5) / n - 0.5});
          // A sample that misses the page counts with the pixel's present colour, so edges blend
          // into the table: one white sample in four over level 100 gives (255 + 300) / 4, rounded
          // to 139.
          double colour[3] = {static_cast<double>(pixel[0]), static_cast<double>(pixel[1]),
                              static_cast<double>(pixel[2])};
          // The page's area reaches half a pixel beyond its outermost pixel centres.
          if (p.x >= -0.5 && p.x <= pageWidth - 0.5 && p.y >= -0.5 && p.y <= pageHeight - 0.5) {
            pageColourAt(page, p.x, p.y, colour);
            ++onPage;
          }
          for (int c = 0; c < 3; ++c) sum[c] += colour[c];
        }
      }
      if (onPage == 0) continue;
      for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>(std::lround(sum[c] / samples));
    }
  }
}

DibImage makeGridPage(int32_t width, int32_t height, int32_t spacing, int32_t lineWidth) {
  DibImage page = allocateDibImage(width, height, false);
  if (page.pixels == nullptr) return page;
  const int32_t half = lineWidth / 2;
  // Tests the distance to the nearest multiple of `spacing` on either side, which keeps lines
  // symmetric about it: with spacing 50 and half 1, the pixels 49, 50 and 51 are dark. An even
  // lineWidth comes out one pixel wider.
  auto onLine = [&](int32_t v) {
    const int32_t r = v % spacing;
    return std::min(r, spacing - r) <= half;
  };
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = dibRow(page, y);
    const bool rowLine = onLine(y);
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t v = rowLine || onLine(x) ? 0 : 255;
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
    }
  }
  return page;
}

// `spacing` must be positive or the loops do not advance. The order, row by row and left to right,
// matters to measureGridErrors, and a margin keeps out crossings whose lines the page's border
// cuts short.
std::vector<PointD> gridCrossings(int32_t width, int32_t height, int32_t spacing, int32_t margin) {
  std::vector<PointD> crossings;
  for (int32_t y = 0; y < height; y += spacing) {
    if (y < margin || y > height - 1 - margin) continue;
    for (int32_t x = 0; x < width; x += spacing) {
      if (x >= margin && x <= width - 1 - margin) crossings.push_back({double(x), double(y)});
    }
  }
  return crossings;
}

std::vector<PointD> photoPoints(const PagePerspective& perspective,
                                const std::vector<PointD>& pagePoints) {
  std::vector<PointD> points;
  points.reserve(pagePoints.size());
  for (const PointD& p : pagePoints) points.push_back(perspective.photoPoint(p));
  return points;
}

// Follows the distortion from crossing to crossing: each search starts at the shift last found, so
// a shift that grows slowly can be tracked even when it exceeds the window's radius.
GridErrors measureGridErrors(const DibImage& page, int32_t spacing, int32_t margin) {
  const int32_t width = dibWidth(page), height = dibHeight(page);
  const std::vector<PointD> crossings = gridCrossings(width, height, spacing, margin);
  // Two fifths of the spacing keeps a well-centred window clear of the neighbouring lines: at 50
  // it reaches 20 pixels, and the next line is 50 away.
  const int32_t radius = spacing * 2 / 5;
  GridErrors errors;
  double total = 0;
  // The shift found at the previous crossing of the row, and at the first crossing of the row
  // above (where the next row starts looking).
  PointD shift, rowStartShift;
  // No crossing has a negative y, so the first one counts as a new row.
  double previousY = -1;
  for (const PointD& crossing : crossings) {
    if (crossing.y != previousY) {
      shift = rowStartShift;
      previousY = crossing.y;
    }
    const bool rowStart = crossing.x == crossings.front().x;
    PointD guess{crossing.x + shift.x, crossing.y + shift.y};
    PointD found = guess;
    bool located = true;
    // Twice: the second window is centred on what the first found.
    for (int pass = 0; pass < 2 && located; ++pass) {
      const auto cx = static_cast<int32_t>(std::lround(found.x));
      const auto cy = static_cast<int32_t>(std::lround(found.y));
      const int32_t x0 = std::max(0, cx - radius), x1 = std::min(width - 1, cx + radius);
      const int32_t y0 = std::max(0, cy - radius), y1 = std::min(height - 1, cy + radius);
      // The size tests reject a window that clamping has emptied because the guess drifted off the
      // page. Both centroids use the same window, as its bounds are fixed before found.x changes.
      located = x0 < x1 && y0 < y1 && lineCentroid(page, x0, y0, x1, y1, true, found.x) &&
                lineCentroid(page, x0, y0, x1, y1, false, found.y);
    }
    // A missing crossing leaves `shift` alone, so the next search starts from the last one found.
    // It adds nothing to the mean or the largest error and shows only in this count.
    if (!located) {
      ++errors.missing;
      continue;
    }
    shift = {found.x - crossing.x, found.y - crossing.y};
    if (rowStart) rowStartShift = shift;
    const double error = std::hypot(shift.x, shift.y);
    errors.largest = std::max(errors.largest, error);
    total += error;
    ++errors.measured;
  }
  // A mean of 0 can also mean that nothing was measured, so read it together with `measured` and
  // `missing`.
  errors.mean = errors.measured > 0 ? total / errors.measured : 0;
  return errors;
}

}  // namespace folivant::test

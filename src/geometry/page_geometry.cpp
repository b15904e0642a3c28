// Paper sizes in pixels, the rounded bilinear and the perspective mappings from page pixels to
// photograph pixels, and the resampling of one page or the two pages of a spread. The bilinear
// mapping is rounded at each of its six steps, so every shortcut below keeps the exact double
// expressions of those steps; only their evaluation is hoisted out of the pixel loop. The
// perspective mapping is worked out once per page and evaluated by one expression, shared by the
// page loop and mapPagePoint.
#include "geometry/page_geometry.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cmath>
#include <iterator>
#include <limits>
#include <type_traits>

#include "base/work_buffer.h"
#include "geometry/document_enhance.h"

namespace folivant {

namespace {

struct Corners {
  Point topLeft, bottomLeft, bottomRight, topRight;
};

Point pointAt(const OutlinePoints& points, int index) {
  return Point{points[2 * index], points[2 * index + 1]};
}

// The page's own corners. Outline order: topLeft, bottomLeft, bottomRight, topRight, foldTop,
// foldBottom. Split pages: page 0 is the right-hand page, any other index the left-hand page.
Corners pageCorners(const OutlinePoints& points, int32_t pageIndex, int32_t pageSplit) {
  const Point tl = pointAt(points, 0), bl = pointAt(points, 1), br = pointAt(points, 2),
              tr = pointAt(points, 3), ft = pointAt(points, 4), fb = pointAt(points, 5);
  if (pageSplit == 0) return {tl, bl, br, tr};
  if (pageIndex == 0) return {ft, fb, br, tr};
  return {tl, bl, fb, ft};
}

// difference / (n - 1) in double, the difference being an integer (exact in a double). A page one
// pixel wide or high has a single column or row, which sits on the first edge: its quotient is
// taken as 0 instead of dividing by zero.
double stepQuotient(double difference, int32_t n) {
  if (n <= 1) return 0.0;
  return difference / static_cast<double>(n - 1);
}

// roundHalfAway for the pixel loop, without branches: floor(v + 0.5) for v >= 0 and
// -floor(0.5 - v) below are both the floor of |v| + 0.5 (the same double sum either way) with the
// sign of v, and flooring a value of at least 0.5 is truncation. The values are bounded by the
// page size times a coordinate difference, far inside int64.
inline int64_t roundHalfAwayFast(double v) {
  const auto t = static_cast<int64_t>(std::fabs(v) + 0.5);
  return v < 0 ? -t : t;
}

int32_t saturateToInt32(double v) {
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(v);
}

// Corners this close to the origin keep every rounded step of the mapping, and every coordinate
// it yields, within 32 bits: edge differences stay below 2^29 and each interpolated point lies
// between two corners, give or take the roundings.
bool isNarrowOutline(const Corners& c) {
  constexpr int32_t kLimit = 1 << 28;
  for (const Point& p : {c.topLeft, c.bottomLeft, c.bottomRight, c.topRight}) {
    if (p.x < -kLimit || p.x > kLimit || p.y < -kLimit || p.y > kLimit) return false;
  }
  return true;
}

// The perspective of one page: page pixel (k, j) lands on the photograph point topLeft + (X, Y),
//   X = (j * b + k * a) / w,  Y = (j * e + k * d) / w,  w = (1 + j * h) + k * g,
// the homography that takes the page's corner pixels (0, 0), (W, 0), (W, H), (0, H), W = width - 1
// and H = height - 1, onto the corners topLeft, topRight, bottomRight, bottomLeft (both quotients
// are taken as products with 1 / w). The row terms are worked out once per row and each pixel is
// evaluated directly (not summed along the row), so that no error builds up and an outline whose
// opposite sides are parallel gives g = h = 0, w = 1 and the exact quotients of the bilinear
// mapping.
struct PageHomography {
  double a = 0, b = 0, d = 0, e = 0, g = 0, h = 0;
};

// The terms of page row j.
struct HomographyRow {
  double x, y, w;
};

inline HomographyRow homographyRow(const PageHomography& m, double j) {
  return {j * m.b, j * m.e, 1.0 + j * m.h};
}

// roundHalfAway of an offset into 32 bits. Offsets whose magnitude rounds to 2^31 or more (and
// NaN, which a near-degenerate outline could give) come out as INT32_MIN, far outside any
// photograph: exactly what the vector conversion below gives for them.
inline int32_t roundOffset(double v) {
  const double magnitude = std::fabs(v) + 0.5;
  if (!(magnitude < 2147483648.0)) return std::numeric_limits<int32_t>::min();
  const auto t = static_cast<int32_t>(magnitude);
  return v < 0 ? -t : t;
}

// The rounded offset (X, Y) of page pixel k of a row.
inline void homographyOffset(const PageHomography& m, const HomographyRow& row, double k,
                             int32_t& x, int32_t& y) {
  const double inverse = 1.0 / (row.w + k * m.g);
  x = roundOffset((row.x + k * m.a) * inverse);
  y = roundOffset((row.y + k * m.d) * inverse);
}

#if defined(__SSE2__)
// roundOffset of the two lanes of v0, then of v1, as four 32-bit lanes: the magnitude plus one
// half truncated (an out-of-range or NaN lane converts to INT32_MIN), then given the sign of v
// through a mask of -1 or 0: (t ^ mask) - mask, which leaves INT32_MIN as it is.
inline __m128i roundOffsets(__m128d v0, __m128d v1) {
  const __m128d signBit = _mm_set1_pd(-0.0), half = _mm_set1_pd(0.5), zero = _mm_setzero_pd();
  const __m128i t =
      _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_add_pd(_mm_andnot_pd(signBit, v0), half)),
                         _mm_cvttpd_epi32(_mm_add_pd(_mm_andnot_pd(signBit, v1), half)));
  // The all-ones or zero 64-bit comparisons, one 32-bit half of each.
  const __m128i m0 = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmplt_pd(v0, zero)), 0x08);
  const __m128i m1 = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmplt_pd(v1, zero)), 0x08);
  const __m128i sign = _mm_unpacklo_epi64(m0, m1);
  return _mm_sub_epi32(_mm_xor_si128(t, sign), sign);
}
#endif

// xs[k], ys[k] = homographyOffset of pixels k < count of a row, two lanes at a time with the very
// operations of the scalar expression (IEEE division and products are exact to the same bit).
void homographyRowOffsets(const PageHomography& m, const HomographyRow& row, int32_t count,
                          int32_t* xs, int32_t* ys) {
  int32_t k = 0;
#if defined(__SSE2__)
  const __m128d one = _mm_set1_pd(1.0), four = _mm_set1_pd(4.0);
  const __m128d a = _mm_set1_pd(m.a), d = _mm_set1_pd(m.d), g = _mm_set1_pd(m.g);
  const __m128d rowX = _mm_set1_pd(row.x), rowY = _mm_set1_pd(row.y), rowW = _mm_set1_pd(row.w);
  __m128d kLow = _mm_set_pd(1.0, 0.0), kHigh = _mm_set_pd(3.0, 2.0);  // whole numbers: exact
  for (; k + 4 <= count; k += 4) {
    const __m128d inverseLow = _mm_div_pd(one, _mm_add_pd(rowW, _mm_mul_pd(kLow, g)));
    const __m128d inverseHigh = _mm_div_pd(one, _mm_add_pd(rowW, _mm_mul_pd(kHigh, g)));
    const __m128d xLow = _mm_mul_pd(_mm_add_pd(rowX, _mm_mul_pd(kLow, a)), inverseLow);
    const __m128d xHigh = _mm_mul_pd(_mm_add_pd(rowX, _mm_mul_pd(kHigh, a)), inverseHigh);
    const __m128d yLow = _mm_mul_pd(_mm_add_pd(rowY, _mm_mul_pd(kLow, d)), inverseLow);
    const __m128d yHigh = _mm_mul_pd(_mm_add_pd(rowY, _mm_mul_pd(kHigh, d)), inverseHigh);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(xs + k), roundOffsets(xLow, xHigh));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ys + k), roundOffsets(yLow, yHigh));
    kLow = _mm_add_pd(kLow, four);
    kHigh = _mm_add_pd(kHigh, four);
  }
#endif
  for (; k < count; ++k) homographyOffset(m, row, static_cast<double>(k), xs[k], ys[k]);
}

// z of (q - p) x (r - q): positive where the outline turns clockwise on screen (y runs down). The
// corners of a narrow outline differ by less than 2^29, so the products fit 64 bits exactly.
int64_t turn(const Point& p, const Point& q, const Point& r) {
  return (int64_t{q.x} - p.x) * (int64_t{r.y} - q.y) - (int64_t{q.y} - p.y) * (int64_t{r.x} - q.x);
}

// The homography of a width x height page onto `c` (see PageHomography), or false when the
// outline is no view of a flat sheet: not strictly convex (three corners on a line, two sides
// crossing, a corner pushed inwards) or beyond the narrow range, where the turns would not fit 64
// bits. Mirrored outlines (turning the other way) are views too. The unit square's homography is
// solved in closed form on the corners' offsets from topLeft, then scaled to page pixels.
bool pageHomography(const Corners& c, int32_t width, int32_t height, PageHomography& m) {
  if (!isNarrowOutline(c)) return false;
  const int64_t turns[] = {
      turn(c.topLeft, c.topRight, c.bottomRight), turn(c.topRight, c.bottomRight, c.bottomLeft),
      turn(c.bottomRight, c.bottomLeft, c.topLeft), turn(c.bottomLeft, c.topLeft, c.topRight)};
  const bool clockwise = turns[0] > 0;
  for (const int64_t t : turns) {
    if (t == 0 || (t > 0) != clockwise) return false;
  }
  // Offsets from topLeft, exact in doubles: unit square (1, 0), (1, 1), (0, 1) -> 1, 2, 3.
  const double x1 = static_cast<double>(c.topRight.x) - c.topLeft.x;
  const double y1 = static_cast<double>(c.topRight.y) - c.topLeft.y;
  const double x2 = static_cast<double>(c.bottomRight.x) - c.topLeft.x;
  const double y2 = static_cast<double>(c.bottomRight.y) - c.topLeft.y;
  const double x3 = static_cast<double>(c.bottomLeft.x) - c.topLeft.x;
  const double y3 = static_cast<double>(c.bottomLeft.y) - c.topLeft.y;
  // How far the outline is from a parallelogram: both 0 (exactly, on integers) for one.
  const double sx = x2 - x1 - x3, sy = y2 - y1 - y3;
  const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
  // Twice the area of the triangle topRight, bottomRight, bottomLeft: not 0 for a convex outline.
  const double det = dx1 * dy2 - dx2 * dy1;
  const double g = (sx * dy2 - dx2 * sy) / det;
  const double h = (dx1 * sy - sx * dy1) / det;
  // w at the corners topRight, bottomLeft, bottomRight (1 at topLeft): positive on a convex
  // outline; anything else means the arithmetic gave out.
  for (const double w : {1.0 + g, 1.0 + h, 1.0 + g + h}) {
    if (!(w > 0) || !std::isfinite(w)) return false;
  }
  m.a = stepQuotient(x1 * (1.0 + g), width);
  m.d = stepQuotient(y1 * (1.0 + g), width);
  m.g = stepQuotient(g, width);
  m.b = stepQuotient(x3 * (1.0 + h), height);
  m.e = stepQuotient(y3 * (1.0 + h), height);
  m.h = stepQuotient(h, height);
  return true;
}

// The vector rounding below works on products whose magnitude stays below 2^30: the magnitude of
// a product is |factor| x |multiplier| exactly, so it is rounded as a magnitude (+ 0.5, truncated)
// and then given its sign, through a mask of -1 (negative) or 0: (t ^ mask) - mask.

#if defined(__x86_64__)
bool canGather();

// The four-lane forms of the two roundings below, on processors with AVX2: the same products,
// sums and truncations, four at a time. Each returns how many values it made.
// Eight magnitudes (four in each half), each + 0.5 and truncated, then given the signs in `sign`.
__attribute__((target("avx2"))) inline __m256i roundMagnitudes8(__m256d low, __m256d high,
                                                                __m256i sign) {
  const __m256d half = _mm256_set1_pd(0.5);
  const __m128i t0 = _mm256_cvttpd_epi32(_mm256_add_pd(low, half));
  const __m128i t1 = _mm256_cvttpd_epi32(_mm256_add_pd(high, half));
  return _mm256_sub_epi32(_mm256_xor_si256(_mm256_set_m128i(t1, t0), sign), sign);
}

__attribute__((target("avx2"))) int32_t roundMultiplesAvx2(double absStep, int32_t mask,
                                                           int32_t count, int32_t* out) {
  const __m256d step = _mm256_set1_pd(absStep);
  const __m256d eight = _mm256_set1_pd(8.0);
  const __m256i sign = _mm256_set1_epi32(mask);
  __m256d kLow = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0), kHigh = _mm256_setr_pd(4.0, 5.0, 6.0, 7.0);
  int32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(out + k),
        roundMagnitudes8(_mm256_mul_pd(kLow, step), _mm256_mul_pd(kHigh, step), sign));
    kLow = _mm256_add_pd(kLow, eight);
    kHigh = _mm256_add_pd(kHigh, eight);
  }
  return k;
}

__attribute__((target("avx2"))) int32_t roundColumnProductsAvx2(double j, const double* absSteps,
                                                                const int32_t* masks, int32_t count,
                                                                int32_t* out) {
  const __m256d row = _mm256_set1_pd(j);
  int32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256d s0 = _mm256_loadu_pd(absSteps + k), s1 = _mm256_loadu_pd(absSteps + k + 4);
    const __m256i sign = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks + k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                        roundMagnitudes8(_mm256_mul_pd(row, s0), _mm256_mul_pd(row, s1), sign));
  }
  return k;
}
#endif

// out[k] = roundHalfAway(k * step) for k < count, with |step| = absStep and the sign in `mask`.
void roundMultiples(double absStep, int32_t mask, int32_t count, int32_t* out) {
  int32_t k = 0;
#if defined(__x86_64__)
  if (canGather()) k = roundMultiplesAvx2(absStep, mask, count, out);
#endif
#if defined(__SSE2__)
  const __m128d half = _mm_set1_pd(0.5);
  const __m128d step = _mm_set1_pd(absStep);
  const __m128d four = _mm_set1_pd(4.0);
  const __m128i sign = _mm_set1_epi32(mask);
  // Whole numbers, exact; from wherever the four-lane form stopped.
  const double first = k;
  __m128d kLow = _mm_set_pd(first + 1.0, first), kHigh = _mm_set_pd(first + 3.0, first + 2.0);
  for (; k + 4 <= count; k += 4) {
    const __m128i t0 = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(kLow, step), half));
    const __m128i t1 = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(kHigh, step), half));
    const __m128i t = _mm_unpacklo_epi64(t0, t1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                     _mm_sub_epi32(_mm_xor_si128(t, sign), sign));
    kLow = _mm_add_pd(kLow, four);
    kHigh = _mm_add_pd(kHigh, four);
  }
#endif
  for (; k < count; ++k) {
    const auto t = static_cast<int32_t>(static_cast<double>(k) * absStep + 0.5);
    out[k] = (t ^ mask) - mask;
  }
}

// out[k] = roundHalfAway(j * step[k]) for k < count, with |step[k]| = absSteps[k] and the sign in
// masks[k].
void roundColumnProducts(double j, const double* absSteps, const int32_t* masks, int32_t count,
                         int32_t* out) {
  int32_t k = 0;
#if defined(__x86_64__)
  if (canGather()) k = roundColumnProductsAvx2(j, absSteps, masks, count, out);
#endif
#if defined(__SSE2__)
  const __m128d half = _mm_set1_pd(0.5);
  const __m128d row = _mm_set1_pd(j);
  for (; k + 4 <= count; k += 4) {
    const __m128d s0 = _mm_loadu_pd(absSteps + k), s1 = _mm_loadu_pd(absSteps + k + 2);
    const __m128i t0 = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(row, s0), half));
    const __m128i t1 = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(row, s1), half));
    const __m128i t = _mm_unpacklo_epi64(t0, t1);
    const __m128i sign = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                     _mm_sub_epi32(_mm_xor_si128(t, sign), sign));
  }
#endif
  for (; k < count; ++k) {
    const auto t = static_cast<int32_t>(j * absSteps[k] + 0.5);
    out[k] = (t ^ masks[k]) - masks[k];
  }
}

// What a page row receives: the source colour, its gray value in all three bytes, or the gray value
// alone in a one-byte plane (for the "Documentation" treatment, which then writes the page).
enum class PageOut { kColour, kGray, kGrayPlane };

// What a source pixel is: three bytes blue, green, red, or the one byte of a brightness plane,
// which already holds the gray value of the three.
enum class PageIn { kBgr, kBrightness };

template <PageIn kIn>
inline constexpr int64_t kSourceBytes = kIn == PageIn::kBgr ? 3 : 1;

// (b + g + r) / 3 rounded half away, read from either kind of source.
template <PageIn kIn>
inline uint8_t grayOf(const uint8_t* p) {
  if constexpr (kIn == PageIn::kBrightness) {
    return p[0];
  } else {
    return pixelBrightness(p);
  }
}

// Writes one page pixel from the source pixel p, or null outside the photograph: a 24-bit page
// was cleared when allocated and keeps its black; a plane is written in full.
template <PageOut kOut, PageIn kIn>
inline void putPixel(const uint8_t* p, uint8_t* out) {
  static_assert(kIn == PageIn::kBgr || kOut == PageOut::kGrayPlane, "a plane gives only gray");
  if constexpr (kOut == PageOut::kGrayPlane) {
    out[0] = p != nullptr ? grayOf<kIn>(p) : 0;
  } else if (p != nullptr) {
    if constexpr (kOut == PageOut::kGray) {
      const uint8_t v = grayOf<kIn>(p);
      out[0] = v;
      out[1] = v;
      out[2] = v;
    } else {
      out[0] = p[0];
      out[1] = p[1];
      out[2] = p[2];
    }
  }
}

// Source pixel (x, y) as displayed, or null outside the photograph (the page pixel stays black).
// Displayed row y starts `firstRow + y * rowStep` bytes into `pixels`: a 24-bit photograph is
// stored bottom-up (its last stored row first, a negative step), a plane top-down.
struct SourceView {
  const uint8_t* pixels;
  int64_t width, height, firstRow, rowStep;
  // A plane, rows top-down and `width` apart, whose block reaches kPlanePadding bytes beyond its
  // last pixel.
  bool paddedPlane = false;
  template <PageIn kIn>
  const uint8_t* at(int64_t x, int64_t y) const {
    if (static_cast<uint64_t>(x) >= static_cast<uint64_t>(width) ||
        static_cast<uint64_t>(y) >= static_cast<uint64_t>(height)) {
      return nullptr;
    }
    return pixels + (firstRow + y * rowStep) + kSourceBytes<kIn> * x;
  }
};

SourceView viewOf(const DibImage& source) {
  const int64_t stride = dibStride(source);
  return {source.pixels, dibWidth(source), dibHeight(source), (dibHeight(source) - 1) * stride,
          -stride};
}

SourceView viewOf(const BrightnessPlane& source) {
  return {source.pixels(), source.width(), source.height(), 0, source.width(), true};
}

#if defined(__x86_64__)
// Whether the processor gathers vector lanes (AVX2); asked once.
bool canGather() {
  static const bool can = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return can;
}

// One row of a gray page cut from a padded plane, eight pixels at a time: page pixel k takes plane
// pixel (xBase + xs[k], yBase + ys[k] + (yBases ? yBases[k] : 0)), or 0 outside the plane. Each
// coordinate is checked against the plane's bounds shifted by its base, which the 32-bit lanes
// hold exactly, so that an offset far out of range never wraps into the plane; the lanes inside
// are read four bytes at a time, which the plane's padding allows, and keep their low byte. The
// caller guarantees |xBase|, |yBase| < 2^29, sides below 2^30, fewer than 2^31 - 64 pixels and
// yBases[k] + ys[k] within 32 bits. The pixels past the last multiple of eight are left to the
// caller; the count done is returned.
__attribute__((target("avx2"))) int32_t gatherPlaneRow(const SourceView& view, int32_t xBase,
                                                       const int32_t* xs, int32_t yBase,
                                                       const int32_t* yBases, const int32_t* ys,
                                                       int32_t count, uint8_t* out) {
  const auto width = static_cast<int32_t>(view.width);
  const auto height = static_cast<int32_t>(view.height);
  const __m256i xLow = _mm256_set1_epi32(-xBase - 1), xHigh = _mm256_set1_epi32(width - xBase);
  const __m256i yLow = _mm256_set1_epi32(-yBase - 1), yHigh = _mm256_set1_epi32(height - yBase);
  const __m256i xShift = _mm256_set1_epi32(xBase), yShift = _mm256_set1_epi32(yBase);
  const __m256i rowLength = _mm256_set1_epi32(width);
  const __m256i lowByte = _mm256_set1_epi32(0xFF);
  // The low byte of each 32-bit lane to the first four bytes of its 128-bit half.
  const __m256i firstBytes =
      _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12, -1,
                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const auto* pixels = reinterpret_cast<const int*>(view.pixels);
  int32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xs + k));
    __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ys + k));
    if (yBases != nullptr) {
      y = _mm256_add_epi32(y, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(yBases + k)));
    }
    const __m256i inside = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpgt_epi32(x, xLow), _mm256_cmpgt_epi32(xHigh, x)),
        _mm256_and_si256(_mm256_cmpgt_epi32(y, yLow), _mm256_cmpgt_epi32(yHigh, y)));
    const __m256i offset = _mm256_add_epi32(
        _mm256_mullo_epi32(_mm256_add_epi32(y, yShift), rowLength), _mm256_add_epi32(x, xShift));
    const __m256i values = _mm256_and_si256(
        _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), pixels, offset, inside, 1), lowByte);
    const __m256i packed = _mm256_shuffle_epi8(values, firstBytes);
    const __m128i eight =
        _mm_unpacklo_epi32(_mm256_castsi256_si128(packed), _mm256_extracti128_si256(packed, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), eight);
  }
  return k;
}
#endif

// Per column k of a page: the top edge's y (TL.y + top) and the quotient that moves down the
// column, whose magnitude and sign the vector rounding takes apart.
struct ColumnTables {
  WorkBuffer<int64_t> start;
  WorkBuffer<double> step;
  WorkBuffer<double> absStep;
  WorkBuffer<int32_t> signMask;
};

// Cuts the rows of one page out of the photograph along its corners, any row at any time. The
// bilinear quotients that vary only along a page row or only down a column are worked out once.
// Outlines near the origin (all real ones) round the steps that vary along a row in 32-bit vector
// lanes. A perspective page needs only its homography.
class PageCutter {
 public:
  bool start(const SourceView& source, const Corners& c, int32_t width, int32_t height,
             PageMapping mapping) {
    view_ = source;
    c_ = c;
    width_ = width;
    height_ = height;
    perspective_ =
        mapping == PageMapping::kPerspective && pageHomography(c, width, height, homography_);
    // Every table is filled for all `width` columns before it is read.
    const auto count = static_cast<size_t>(width);
    if (perspective_) {
      // The homography is only had for a narrow outline.
      gather_ = canGatherFrom(source);
      return tryResize(roundedX_, count) && tryResize(roundedY_, count);
    }
    if (!tryResize(columns_.start, count) || !tryResize(columns_.step, count) ||
        !tryResize(columns_.absStep, count) || !tryResize(columns_.signMask, count) ||
        !tryResize(roundedX_, count) || !tryResize(roundedY_, count)) {
      return false;
    }
    narrow_ = isNarrowOutline(c);
    gather_ = narrow_ && canGatherFrom(source) && tryResize(startNarrow_, count);
    for (int32_t k = 0; k < width; ++k) {
      const double kd = k;
      const int64_t top = roundHalfAwayFast(
          kd * stepQuotient(static_cast<double>(c.topRight.y) - c.topLeft.y, width));
      const int64_t bottom = roundHalfAwayFast(
          kd * stepQuotient(static_cast<double>(c.bottomRight.y) - c.bottomLeft.y, width));
      columns_.start[k] = c.topLeft.y + top;
      columns_.step[k] = stepQuotient(
          static_cast<double>((c.bottomLeft.y + bottom) - (c.topLeft.y + top)), height);
      columns_.absStep[k] = std::fabs(columns_.step[k]);
      columns_.signMask[k] = columns_.step[k] < 0 ? -1 : 0;
      // A narrow outline's edges stay within 2^28 of the origin.
      if (gather_) startNarrow_[k] = static_cast<int32_t>(columns_.start[k]);
    }
    leftStep_ = stepQuotient(static_cast<double>(c.bottomLeft.x) - c.topLeft.x, height);
    rightStep_ = stepQuotient(static_cast<double>(c.bottomRight.x) - c.topRight.x, height);
    return true;
  }

  // Writes page row j (displayed, 0 at the top) to `out`: 3 bytes a pixel, or 1 for a plane,
  // reading a source of kind kIn.
  template <PageOut kOut, PageIn kIn = PageIn::kBgr>
  void cutRow(int32_t j, uint8_t* out) {
    constexpr int64_t kStep = kOut == PageOut::kGrayPlane ? 1 : 3;
    const double jd = j;
    if (perspective_) {
      int32_t* xs = roundedX_.data();
      int32_t* ys = roundedY_.data();
      homographyRowOffsets(homography_, homographyRow(homography_, jd), width_, xs, ys);
      int32_t k = 0;
#if defined(__x86_64__)
      if constexpr (kOut == PageOut::kGrayPlane && kIn == PageIn::kBrightness) {
        if (gather_) {
          k = gatherPlaneRow(view_, c_.topLeft.x, xs, c_.topLeft.y, nullptr, ys, width_, out);
          out += k;
        }
      }
#endif
      for (; k < width_; ++k, out += kStep) {
        putPixel<kOut, kIn>(
            view_.at<kIn>(int64_t{c_.topLeft.x} + xs[k], int64_t{c_.topLeft.y} + ys[k]), out);
      }
      return;
    }
    const int64_t left = roundHalfAwayFast(jd * leftStep_);
    const int64_t right = roundHalfAwayFast(jd * rightStep_);
    const int64_t rowStart = c_.topLeft.x + left;
    const double rowStep =
        stepQuotient(static_cast<double>((c_.topRight.x + right) - rowStart), width_);
    if (narrow_) {
      int32_t* roundedX = roundedX_.data();
      int32_t* roundedY = roundedY_.data();
      roundMultiples(std::fabs(rowStep), rowStep < 0 ? -1 : 0, width_, roundedX);
      roundColumnProducts(jd, columns_.absStep.data(), columns_.signMask.data(), width_, roundedY);
      int32_t k = 0;
#if defined(__x86_64__)
      if constexpr (kOut == PageOut::kGrayPlane && kIn == PageIn::kBrightness) {
        if (gather_) {
          k = gatherPlaneRow(view_, static_cast<int32_t>(rowStart), roundedX, 0,
                             startNarrow_.data(), roundedY, width_, out);
          out += k;
        }
      }
#endif
      for (; k < width_; ++k, out += kStep) {
        putPixel<kOut, kIn>(view_.at<kIn>(rowStart + roundedX[k], columns_.start[k] + roundedY[k]),
                            out);
      }
    } else {
      for (int32_t k = 0; k < width_; ++k, out += kStep) {
        const int64_t x = rowStart + roundHalfAwayFast(static_cast<double>(k) * rowStep);
        const int64_t y = columns_.start[k] + roundHalfAwayFast(jd * columns_.step[k]);
        putPixel<kOut, kIn>(view_.at<kIn>(x, y), out);
      }
    }
  }

 private:
  SourceView view_{};
  Corners c_{};
  int32_t width_ = 0, height_ = 0;
  ColumnTables columns_;
  // Whether rows of a gray page are gathered from the plane in vector lanes, and the columns'
  // starts for that in 32 bits.
  static bool canGatherFrom(const SourceView& source) {
#if defined(__x86_64__)
    constexpr int64_t kSideLimit = int64_t{1} << 30;
    return source.paddedPlane && source.width < kSideLimit && source.height < kSideLimit &&
           source.width * source.height < (int64_t{1} << 31) - 64 && canGather();
#else
    (void)source;
    return false;
#endif
  }
  bool gather_ = false;
  WorkBuffer<int32_t> startNarrow_;
  WorkBuffer<int32_t> roundedX_, roundedY_;
  bool narrow_ = false;
  double leftStep_ = 0, rightStep_ = 0;
  bool perspective_ = false;
  PageHomography homography_;
};

// Fills a zero-filled width x height 24-bit page (`rows` its pixels, `stride` its row length, rows
// stored bottom-up) from `source` along `c`, in colour or gray.
template <PageOut kOut>
bool fillPage(const DibImage& source, const Corners& c, int32_t width, int32_t height,
              PageMapping mapping, uint8_t* rows, int64_t stride) {
  PageCutter cutter;
  if (!cutter.start(viewOf(source), c, width, height, mapping)) return false;
  for (int32_t j = 0; j < height; ++j) {
    cutter.cutRow<kOut>(j, rows + (static_cast<int64_t>(height) - 1 - j) * stride);
  }
  return true;
}

bool isCuttable(const DibImage& source) {
  return source.header != nullptr && source.pixels != nullptr && source.header->biBitCount == 24 &&
         source.header->biWidth >= 0 && source.header->biHeight >= 0;
}

bool isCuttable(const BrightnessPlane& source) { return !source.empty(); }

// The size of the pages to cut, or {0, 0} when the source or the settings cannot give any.
template <typename Source>
PixelSize pageSizeFor(const Source& source, const OutputSettings& settings) {
  if (!isCuttable(source)) return {};
  const PixelSize size =
      pagePixelSize(settings.dpiIndex, settings.pageSizeIndex, settings.landscape);
  if (size.width <= 0 || size.height <= 0) return {};
  return size;
}

}  // namespace

PaperSize paperMillimetres(int32_t pageSizeIndex, int32_t landscape) {
  if (pageSizeIndex < 0 || pageSizeIndex >= kPageSizeCount) return {};
  const bool seriesB = pageSizeIndex >= 8;
  int32_t shortMm = seriesB ? 1030 : 841;
  int32_t longMm = seriesB ? 1456 : 1189;
  for (int32_t n = pageSizeIndex % 8; n > 0; --n) {
    const int32_t halfLong = longMm / 2;  // floor of half: the sides are positive
    longMm = shortMm;
    shortMm = halfLong;
  }
  if (landscape != 0) return {longMm, shortMm};
  return {shortMm, longMm};
}

namespace {

// Letter and Legal in tenths of an inch, short side first.
struct TenthsOfInch {
  int32_t shortSide = 0, longSide = 0;
};
TenthsOfInch northAmericanPaper(int32_t pageSizeIndex) {
  if (pageSizeIndex == kPageSizeLetter) return {85, 110};
  if (pageSizeIndex == kPageSizeLegal) return {85, 140};
  return {};
}

}  // namespace

PaperPoints paperPoints(int32_t pageSizeIndex, int32_t landscape) {
  double shortSide = 0, longSide = 0;
  if (const TenthsOfInch inches = northAmericanPaper(pageSizeIndex); inches.shortSide > 0) {
    shortSide = inches.shortSide * 72 / 10.0;
    longSide = inches.longSide * 72 / 10.0;
  } else {
    const PaperSize paper = paperMillimetres(pageSizeIndex, 0);
    shortSide = paper.widthMm * 72.0 / 25.4;
    longSide = paper.heightMm * 72.0 / 25.4;
  }
  if (landscape != 0) return {longSide, shortSide};
  return {shortSide, longSide};
}

PixelSize pagePixelSize(int32_t dpiIndex, int32_t pageSizeIndex, int32_t landscape) {
  if (dpiIndex < 0 || dpiIndex >= kDpiCount) return {};
  if (const TenthsOfInch inches = northAmericanPaper(pageSizeIndex); inches.shortSide > 0) {
    // Every resolution is a multiple of 10: the products are whole pixels.
    const int32_t dpi = dotsPerInch(dpiIndex);
    const PixelSize portrait{dpi * inches.shortSide / 10, dpi * inches.longSide / 10};
    return landscape != 0 ? PixelSize{portrait.height, portrait.width} : portrait;
  }
  const PaperSize paper = paperMillimetres(pageSizeIndex, landscape);
  if (paper.widthMm <= 0) return {};
  const double dpi = dotsPerInch(dpiIndex);
  return {static_cast<int32_t>(std::floor(dpi * (paper.widthMm / 25.4))),
          static_cast<int32_t>(std::floor(dpi * (paper.heightMm / 25.4)))};
}

double roundHalfAway(double value) {
  return value >= 0 ? std::floor(value + 0.5) : -std::floor(0.5 - value);
}

Point mapPagePoint(const OutlinePoints& points, int32_t pageIndex, int32_t column, int32_t row,
                   int32_t width, int32_t height, int32_t pageSplit, PageMapping mapping) {
  const Corners c = pageCorners(points, pageIndex, pageSplit);
  PageHomography homography;
  if (mapping == PageMapping::kPerspective && pageHomography(c, width, height, homography)) {
    int32_t x = 0, y = 0;
    homographyOffset(homography, homographyRow(homography, row), column, x, y);
    return Point{saturateToInt32(static_cast<double>(int64_t{c.topLeft.x} + x)),
                 saturateToInt32(static_cast<double>(int64_t{c.topLeft.y} + y))};
  }
  const double k = column;
  const double j = row;
  const double left =
      roundHalfAway(j * stepQuotient(static_cast<double>(c.bottomLeft.x) - c.topLeft.x, height));
  const double right =
      roundHalfAway(j * stepQuotient(static_cast<double>(c.bottomRight.x) - c.topRight.x, height));
  // Integer-valued doubles far below 2^53: these sums and differences are exact.
  const double rowStart = c.topLeft.x + left;
  const double x =
      rowStart + roundHalfAway(k * stepQuotient((c.topRight.x + right) - rowStart, width));
  const double top =
      roundHalfAway(k * stepQuotient(static_cast<double>(c.topRight.y) - c.topLeft.y, width));
  const double bottom =
      roundHalfAway(k * stepQuotient(static_cast<double>(c.bottomRight.y) - c.bottomLeft.y, width));
  const double columnStart = c.topLeft.y + top;
  const double y = columnStart +
                   roundHalfAway(j * stepQuotient((c.bottomLeft.y + bottom) - columnStart, height));
  return Point{saturateToInt32(x), saturateToInt32(y)};
}

PointF mapPagePointExact(const OutlinePoints& points, int32_t pageIndex, double column, double row,
                         int32_t width, int32_t height, int32_t pageSplit, PageMapping mapping) {
  const Corners c = pageCorners(points, pageIndex, pageSplit);
  PageHomography m;
  if (mapping == PageMapping::kPerspective && pageHomography(c, width, height, m)) {
    const double inverse = 1.0 / (1.0 + row * m.h + column * m.g);
    return PointF{c.topLeft.x + (row * m.b + column * m.a) * inverse,
                  c.topLeft.y + (row * m.e + column * m.d) * inverse};
  }
  const double s = width > 1 ? column / (width - 1) : 0.0;
  const double t = height > 1 ? row / (height - 1) : 0.0;
  const auto blend = [&](double tl, double tr, double br, double bl) {
    const double top = tl + (tr - tl) * s;
    const double bottom = bl + (br - bl) * s;
    return top + (bottom - top) * t;
  };
  return PointF{blend(c.topLeft.x, c.topRight.x, c.bottomRight.x, c.bottomLeft.x),
                blend(c.topLeft.y, c.topRight.y, c.bottomRight.y, c.bottomLeft.y)};
}

int32_t resamplePages(const DibImage& source, const OutlinePoints& points,
                      const OutputSettings& settings, ImageSlots& result,
                      PageMapping mapping) noexcept {
  const PixelSize size = pageSizeFor(source, settings);
  if (size.width <= 0) return 0;
  const int32_t pageCount = settings.pageSplit != 0 ? 2 : 1;
  const bool grayscale = settings.grayscale != 0;
  const bool enhance = grayscale && settings.documentation != 0;

  // Enhanced pages are cut and treated a gray row at a time, each row then written once.
  WorkBuffer<uint8_t> grayRow;
  if (enhance && !tryResize(grayRow, static_cast<size_t>(size.width))) return 0;

  // Pages are built aside and handed over only when all of them are complete.
  ImageSlots pages;
  for (int32_t pageIndex = 0; pageIndex < pageCount; ++pageIndex) {
    DibImage& page = pageIndex == 0 ? pages.rotated : pages.loaded;
    page = allocateDibImage(size.width, size.height, true);
    bool made = page.pixels != nullptr;
    if (made && enhance) {
      GrayPageRows rows;
      made = rows.start(source, points, settings, pageIndex, mapping);
      for (int32_t j = 0; made && j < size.height; ++j) {
        rows.nextRow(grayRow.data());
        uint8_t* out = dibRow(page, j);
        for (int32_t x = 0; x < size.width; ++x, out += 3) {
          out[0] = grayRow[x];
          out[1] = grayRow[x];
          out[2] = grayRow[x];
        }
      }
    } else if (made) {
      const Corners corners = pageCorners(points, pageIndex, settings.pageSplit);
      made = grayscale ? fillPage<PageOut::kGray>(source, corners, size.width, size.height, mapping,
                                                  page.pixels, dibStride(page))
                       : fillPage<PageOut::kColour>(source, corners, size.width, size.height,
                                                    mapping, page.pixels, dibStride(page));
    }
    if (!made) return handOverPages(pages, false, result);
  }
  return handOverPages(pages, true, result);
}

struct GrayPageRows::State {
  PageCutter cutter;
  GrayRowTreatment treatment;
  bool treated = false;
  bool fromPlane = false;
  int32_t width = 0, height = 0, row = 0;

  void cutRow(int32_t j, uint8_t* values) {
    if (fromPlane) {
      cutter.cutRow<PageOut::kGrayPlane, PageIn::kBrightness>(j, values);
    } else {
      cutter.cutRow<PageOut::kGrayPlane, PageIn::kBgr>(j, values);
    }
  }
};

GrayPageRows::GrayPageRows() = default;
GrayPageRows::~GrayPageRows() = default;

bool GrayPageRows::start(const DibImage& source, const OutlinePoints& points,
                         const OutputSettings& settings, int32_t pageIndex,
                         PageMapping mapping) noexcept {
  return startFrom(source, points, settings, pageIndex, mapping);
}

bool GrayPageRows::start(const BrightnessPlane& source, const OutlinePoints& points,
                         const OutputSettings& settings, int32_t pageIndex,
                         PageMapping mapping) noexcept {
  return startFrom(source, points, settings, pageIndex, mapping);
}

template <typename Source>
bool GrayPageRows::startFrom(const Source& source, const OutlinePoints& points,
                             const OutputSettings& settings, int32_t pageIndex,
                             PageMapping mapping) noexcept {
  const PixelSize size = pageSizeFor(source, settings);
  const int32_t pageCount = settings.pageSplit != 0 ? 2 : 1;
  if (size.width <= 0 || settings.grayscale == 0 || pageIndex < 0 || pageIndex >= pageCount) {
    return false;
  }
  try {
    state_ = std::make_unique<State>();
  } catch (const std::bad_alloc&) {
    return false;
  }
  State& state = *state_;
  state.width = size.width;
  state.height = size.height;
  state.fromPlane = std::is_same_v<Source, BrightnessPlane>;
  if (!state.cutter.start(viewOf(source), pageCorners(points, pageIndex, settings.pageSplit),
                          size.width, size.height, mapping)) {
    return false;
  }
  state.treated = settings.documentation != 0;
  // The treatment asks for each cut row as it enters its window, in order from the top.
  return !state.treated ||
         state.treatment.start(size.width, size.height, [&state](int32_t row, uint8_t* values) {
           state.cutRow(row, values);
         });
}

int32_t GrayPageRows::width() const { return state_ != nullptr ? state_->width : 0; }
int32_t GrayPageRows::height() const { return state_ != nullptr ? state_->height : 0; }

void GrayPageRows::nextRow(uint8_t* values) noexcept {
  State& state = *state_;
  if (state.treated) {
    state.treatment.nextRow(values);
  } else {
    state.cutRow(state.row++, values);
  }
}

}  // namespace folivant

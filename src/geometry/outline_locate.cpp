// The outline search without the mask image. The mask is the photograph's brightness against one
// threshold, and its erosion looks at 3 x 3 neighbourhoods only, so any pixel of the eroded mask
// can be worked out from the photograph around it. The search reads only a little of the mask:
// the corner scans stop at the sheet, so each covers a triangle at its corner, and the fold walks
// cover two narrow bands. A typical photograph therefore costs one histogram pass and a few percent
// of the picture instead of a 24-bit mask and an erosion of the whole of it. The points are exactly
// those of makeDocumentMask, erodeDocumentMask and findPageOutline.
//
// The corner scans walk the triangle row by row instead of diagonal by diagonal, in bands of 64
// diagonals: within a band, each row's stretch is one run of adjacent pixels, worked out 16 at a
// time from three rows of the picture, and the first band holding a white pixel ends the scan.
// The fold walks go down columns, so their mask is made on demand in square tiles, each at most
// once.
#include "geometry/outline_locate.h"

#include <algorithm>
#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/work_buffer.h"
#include "geometry/document_mask.h"
#include "geometry/outline_scan.h"

namespace folivant {

namespace {

constexpr int32_t kTileShift = 6;
constexpr int32_t kTile = 1 << kTileShift;  // 64 x 64 pixels
constexpr int32_t kPatch = kTile + 2;       // a tile and the ring of neighbours its erosion reads

// The unchanged mask of a 24-bit photograph: the level of each pixel's sum b + g + r.
class PhotoLevels {
 public:
  PhotoLevels(const DibImage& image, const DocumentLevels& levels)
      : image_(image), levels_(levels) {}
  int32_t width() const { return dibWidth(image_); }
  int32_t height() const { return dibHeight(image_); }
  const uint8_t* row(int32_t y) const { return dibRow(image_, y); }
  uint8_t at(const uint8_t* row, int64_t x) const {
    const uint8_t* p = row + 3 * x;
    return levels_[p[0] + p[1] + p[2]];
  }
  // Asks for pixels x0 .. x0 + n - 1 (n <= 64) of row y to be brought into the cache.
  void prefetch(int64_t y, int64_t x0, int64_t n) const {
    const uint8_t* p = dibRow(image_, static_cast<int32_t>(y)) + 3 * x0;
    for (int64_t offset = 0; offset < 3 * n; offset += 64) __builtin_prefetch(p + offset);
    __builtin_prefetch(p + 3 * n - 1);
  }
  // out[i] = the levels of pixel x0 + i of the three rows, ANDed, for i < n.
  void andOfRows(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, int64_t x0, int64_t n,
                 uint8_t* out) const {
    for (int64_t i = 0; i < n; ++i) out[i] = at(r0, x0 + i) & at(r1, x0 + i) & at(r2, x0 + i);
  }

 private:
  const DibImage& image_;
  const DocumentLevels& levels_;
};

// The same mask from a brightness plane: the level of each pixel's rounded mean.
class PlaneLevels {
 public:
  PlaneLevels(const BrightnessPlane& plane, const BrightnessLevels& levels)
      : plane_(plane), levels_(levels) {
    // The levels are white from one brightness on, or, turned round, below it; found here so that
    // sixteen pixels take one comparison.
    inverted_ = levels[255] == 0;
    int32_t first = 0;
    while (first < 256 && (levels[first] != 0) == inverted_) ++first;
    step_ = true;
    for (int32_t v = first; v < 256; ++v) step_ = step_ && (levels[v] != 0) != inverted_;
    // levels[255] is white unturned and black turned, so some brightness starts the step.
    step_ = step_ && first < 256;
    from_ = static_cast<uint8_t>(first & 255);
  }
  int32_t width() const { return plane_.width(); }
  int32_t height() const { return plane_.height(); }
  const uint8_t* row(int32_t y) const { return plane_.row(y); }
  uint8_t at(const uint8_t* row, int64_t x) const { return levels_[row[x]]; }
  // Asks for pixels x0 .. x0 + n - 1 (n <= 64) of row y to be brought into the cache.
  void prefetch(int64_t y, int64_t x0, int64_t n) const {
    const uint8_t* p = plane_.row(static_cast<int32_t>(y)) + x0;
    __builtin_prefetch(p);
    __builtin_prefetch(p + n - 1);
  }
  void andOfRows(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, int64_t x0, int64_t n,
                 uint8_t* out) const {
    int64_t i = 0;
#if defined(__SSE2__)
    if (step_) {
      // v >= from_ exactly where max(v, from_) == v; the turned levels flip every bit.
      const __m128i from = _mm_set1_epi8(static_cast<char>(from_));
      const __m128i flip = _mm_set1_epi8(static_cast<char>(inverted_ ? 0xff : 0));
      const auto level = [&](const uint8_t* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm_xor_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, from), v), flip);
      };
      for (; i + 16 <= n; i += 16) {
        const int64_t x = x0 + i;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_and_si128(_mm_and_si128(level(r0 + x), level(r1 + x)), level(r2 + x)));
      }
    }
#endif
    for (; i < n; ++i) out[i] = at(r0, x0 + i) & at(r1, x0 + i) & at(r2, x0 + i);
  }

 private:
  const BrightnessPlane& plane_;
  const BrightnessLevels& levels_;
  bool inverted_ = false;
  bool step_ = false;
  uint8_t from_ = 0;
};

// Diagonals per band of the corner scans, and so pixels per row stretch: one 64-bit word of
// answers.
constexpr int64_t kBand = 64;
// How many rows ahead of the walk the corner scans ask for the picture's bytes.
constexpr int64_t kPrefetchRows = 16;

// Bit i set where the eroded mask is white at (x0 + i, y), for i < n <= kBand.
template <typename Levels>
uint64_t whiteBits(const Levels& levels, int64_t y, int64_t x0, int64_t n) {
  const int64_t width = levels.width(), height = levels.height();
  const uint8_t* r0 = levels.row(static_cast<int32_t>(std::max<int64_t>(y - 1, 0)));
  const uint8_t* r1 = levels.row(static_cast<int32_t>(y));
  const uint8_t* r2 = levels.row(static_cast<int32_t>(std::min(y + 1, height - 1)));
  // The three rows ANDed over columns x0 - 1 .. x0 + n, the edge columns repeated beyond the
  // image; 16 bytes of slack for the reads below.
  std::array<uint8_t, kBand + 2 + 16> columns{};
  const int64_t from = std::max<int64_t>(x0 - 1, 0);
  const int64_t to = std::min(x0 + n + 1, width);
  uint8_t* inside = columns.data() + (from - (x0 - 1));
  levels.andOfRows(r0, r1, r2, from, to - from, inside);
  if (x0 == 0) columns[0] = inside[0];
  if (x0 + n == width) columns[static_cast<size_t>(n + 1)] = columns[static_cast<size_t>(n)];
  uint64_t bits = 0;
  int64_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const auto at = [&](int64_t k) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns.data() + k));
    };
    const __m128i all = _mm_and_si128(_mm_and_si128(at(i), at(i + 1)), at(i + 2));
    const auto white = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_setzero_si128())) ^ 0xffff);
    bits |= uint64_t{white} << i;
  }
#endif
  for (; i < n; ++i) {
    if ((columns[i] & columns[i + 1] & columns[i + 2]) != 0) bits |= uint64_t{1} << i;
  }
  return bits;
}

// outline_scan::scanCorner's answer, the white pixel on the nearest diagonal to the corner and on
// it the one nearest the corner's row, found row by row: within a band of diagonals the rows are
// walked away from the corner, each over the stretch of the band it crosses, cut short by the best
// diagonal found so far, so that a later row wins only on a nearer diagonal.
template <typename Levels>
bool scanCornerByRows(const Levels& levels, bool fromRight, bool fromBottom, Point& found) {
  const int64_t width = levels.width(), height = levels.height();
  for (int64_t low = 0; low < width; low += kBand) {
    int64_t best = std::min(low + kBand, width);  // diagonals before it are still open
    int64_t bestStep = -1, bestAlong = 0;
    for (int64_t k = 0; k < height && k < best; ++k) {
      // Along the row, j from the corner's column: diagonal j + k within [low, best).
      const int64_t first = std::max<int64_t>(low - k, 0);
      const int64_t end = best - k;
      const int64_t n = end - first;
      // Nothing left that could beat the best: rows farther on cross the band no earlier.
      if (n <= 0) break;
      const int64_t y = fromBottom ? height - 1 - k : k;
      const int64_t x0 = fromRight ? width - end : first;
      // The stretch of a row a few rows on: the rows lie a whole picture width apart, too far for
      // the processor to see the walk coming, and the plane has long left the nearer caches.
      const int64_t ahead = fromBottom ? y - kPrefetchRows : y + kPrefetchRows;
      if (ahead >= 0 && ahead < height) {
        // The stretch moves one pixel towards the corner's column a row.
        const int64_t shifted = fromRight ? x0 + kPrefetchRows : x0 - kPrefetchRows;
        levels.prefetch(ahead, std::clamp<int64_t>(shifted, 0, width - n), n);
      }
      const uint64_t bits = whiteBits(levels, y, x0, n);
      if (bits == 0) continue;
      // From the right the nearest column is the highest bit.
      const int64_t j =
          fromRight ? end - 1 - (63 - std::countl_zero(bits)) : first + std::countr_zero(bits);
      best = j + k;
      bestStep = k;
      bestAlong = j;
    }
    if (bestStep >= 0) {
      found = Point{static_cast<int32_t>(fromRight ? width - 1 - bestAlong : bestAlong),
                    static_cast<int32_t>(fromBottom ? height - 1 - bestStep : bestStep)};
      return true;
    }
  }
  return false;
}

// The eroded mask of a photograph, tile by tile as the search asks for it: 0 or 255 per pixel in
// `eroded`, tile after tile, each tile's 64 rows of 64 bytes together (one memory page, so that a
// tile costs one page fault, not 64), `made` telling which tiles hold values. `Levels` gives the
// unchanged mask a row at a time (PhotoLevels or PlaneLevels).
template <typename Levels>
class LazyErodedMask {
 public:
  LazyErodedMask(const Levels& levels, uint8_t* eroded, uint8_t* made)
      : levels_(levels),
        width_(levels.width()),
        height_(levels.height()),
        tilesAcross_((width_ + kTile - 1) >> kTileShift),
        eroded_(eroded),
        made_(made) {}

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool isWhite(int64_t x, int64_t y) const {
    const int64_t tile = (y >> kTileShift) * tilesAcross_ + (x >> kTileShift);
    if (made_[tile] == 0) makeTile(x >> kTileShift, y >> kTileShift, tile);
    return eroded_[(tile << (2 * kTileShift)) + ((y & (kTile - 1)) << kTileShift) +
                   (x & (kTile - 1))] != 0;
  }

 private:
  // White only where the pixel and its eight neighbours are white, the image's edge pixels
  // repeated beyond it, as the erosion of a two-level mask gives it.
  void makeTile(int64_t tileX, int64_t tileY, int64_t tile) const {
    const int64_t x0 = tileX << kTileShift, y0 = tileY << kTileShift;
    const int64_t x1 = std::min<int64_t>(x0 + kTile, width_);
    const int64_t y1 = std::min<int64_t>(y0 + kTile, height_);
    const int64_t columns = x1 - x0 + 2;
    // The unchanged mask over the tile and one pixel around it, edges clamped into the image.
    std::array<uint8_t, kPatch * kPatch> raw;
    for (int64_t py = 0; py < y1 - y0 + 2; ++py) {
      const int64_t y = std::clamp<int64_t>(y0 - 1 + py, 0, height_ - 1);
      const uint8_t* row = levels_.row(static_cast<int32_t>(y));
      uint8_t* out = raw.data() + py * kPatch;
      for (int64_t px = 0; px < columns; ++px) {
        out[px] = levels_.at(row, std::clamp<int64_t>(x0 - 1 + px, 0, width_ - 1));
      }
    }
    for (int64_t y = y0; y < y1; ++y) {
      const uint8_t* above = raw.data() + (y - y0) * kPatch;
      const uint8_t* centre = above + kPatch;
      const uint8_t* below = centre + kPatch;
      uint8_t* out = eroded_ + (tile << (2 * kTileShift)) + ((y - y0) << kTileShift);
      for (int64_t x = x0; x < x1; ++x) {
        const int64_t c = x - x0 + 1;
        out[x - x0] = above[c - 1] & above[c] & above[c + 1] & centre[c - 1] & centre[c] &
                      centre[c + 1] & below[c - 1] & below[c] & below[c + 1];
      }
    }
    made_[tile] = 1;
  }

  const Levels& levels_;
  int32_t width_;
  int32_t height_;
  int64_t tilesAcross_;
  uint8_t* eroded_;
  uint8_t* made_;
};

// The search over the eroded mask of `levels`; 0, with `entry` untouched, without its memory.
template <typename Levels>
int32_t searchLevels(const Levels& levels, int32_t splitPages, PageEntry& entry) {
  WorkBuffer<uint8_t> eroded;
  std::vector<uint8_t> made;
  if (splitPages != 0) {
    const auto tiles = static_cast<size_t>((levels.width() + kTile - 1) >> kTileShift) *
                       static_cast<size_t>((levels.height() + kTile - 1) >> kTileShift);
    // Left uninitialised: only the tiles the fold walks reach are ever written, and so touched.
    if (!tryResize(eroded, tiles * kTile * kTile) || !tryResize(made, tiles)) return 0;
  }
  // The corners in outline_scan::findOutline's order.
  scanCornerByRows(levels, false, false, entry.topLeft);
  scanCornerByRows(levels, false, true, entry.bottomLeft);
  scanCornerByRows(levels, true, true, entry.bottomRight);
  scanCornerByRows(levels, true, false, entry.topRight);
  if (splitPages == 0) return 1;
  const LazyErodedMask<Levels> mask(levels, eroded.data(), made.data());
  outline_scan::findFoldEnds(mask, entry);
  return 1;
}

}  // namespace

int32_t locatePageOutline(const DibImage& image, int32_t splitPages, PageEntry& entry) {
  if (image.header == nullptr || image.pixels == nullptr || image.header->biBitCount != 24 ||
      dibWidth(image) < 1 || dibHeight(image) < 1) {
    return 0;
  }
  DocumentLevels levels;
  if (documentMaskLevels(image, levels) == 0) return 0;
  return searchLevels(PhotoLevels(image, levels), splitPages, entry);
}

int32_t locatePageOutline(const BrightnessPlane& plane, int32_t splitPages, PageEntry& entry) {
  BrightnessLevels levels;
  if (brightnessMaskLevels(plane, levels) == 0) return 0;
  return searchLevels(PlaneLevels(plane, levels), splitPages, entry);
}

}  // namespace folivant

// The outline search without the mask image. The mask is the photograph's brightness against one
// threshold, and its erosion looks at 3 x 3 neighbourhoods only, so any pixel of the eroded mask
// can be worked out from the photograph around it. The search reads only a little of the mask:
// the corner scans stop at the sheet, so each covers a triangle at its corner, and the fold walks
// cover two narrow bands. The eroded mask is therefore made on demand in square tiles, one byte per
// pixel, each tile at most once: a typical photograph costs one histogram pass and a few percent
// of the picture instead of a 24-bit mask and an erosion of the whole of it. The points are exactly
// those of makeDocumentMask, erodeDocumentMask and findPageOutline.
#include "geometry/outline_locate.h"

#include <algorithm>
#include <array>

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

 private:
  const DibImage& image_;
  const DocumentLevels& levels_;
};

// The same mask from a brightness plane: the level of each pixel's rounded mean.
class PlaneLevels {
 public:
  PlaneLevels(const BrightnessPlane& plane, const BrightnessLevels& levels)
      : plane_(plane), levels_(levels) {}
  int32_t width() const { return plane_.width(); }
  int32_t height() const { return plane_.height(); }
  const uint8_t* row(int32_t y) const { return plane_.row(y); }
  uint8_t at(const uint8_t* row, int64_t x) const { return levels_[row[x]]; }

 private:
  const BrightnessPlane& plane_;
  const BrightnessLevels& levels_;
};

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
  const auto tiles = static_cast<size_t>((levels.width() + kTile - 1) >> kTileShift) *
                     static_cast<size_t>((levels.height() + kTile - 1) >> kTileShift);
  // Left uninitialised: only the tiles the search reaches are ever written, and so touched.
  WorkBuffer<uint8_t> eroded;
  std::vector<uint8_t> made;
  if (!tryResize(eroded, tiles * kTile * kTile) || !tryResize(made, tiles)) return 0;
  const LazyErodedMask<Levels> mask(levels, eroded.data(), made.data());
  outline_scan::findOutline(mask, splitPages, entry);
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

// The outline search without the mask image. The mask is the photograph's brightness against one
// threshold, and its erosion looks at 3 x 3 neighbourhoods only, so any pixel of the eroded mask
// can be worked out from three photograph rows. The search reads only the rows near the image's
// edges (the corner scans stop at the sheet, the fold walks go just past it), so the eroded rows
// are made on demand, one byte per pixel, each at most once: a typical photograph costs one
// histogram pass and a few hundred rows instead of a mask and an erosion of the whole picture.
// The points are exactly those of makeDocumentMask, erodeDocumentMask and findPageOutline.
#include "geometry/outline_locate.h"

#include <array>
#include <cstring>

#include "base/work_buffer.h"
#include "geometry/document_mask.h"
#include "geometry/outline_scan.h"

namespace folivant {

namespace {

// The eroded mask of a photograph, row by row as the search asks for them. A row is 0 or 255 per
// pixel; `rawRows` holds the unchanged mask rows made so far, `erodedRows` the eroded ones.
class LazyErodedMask {
 public:
  LazyErodedMask(const DibImage& image, const DocumentLevels& levels, uint8_t* rawRows,
                 uint8_t* erodedRows, uint8_t* rowState)
      : image_(image),
        levels_(levels),
        width_(dibWidth(image)),
        height_(dibHeight(image)),
        raw_(rawRows),
        eroded_(erodedRows),
        state_(rowState) {}

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool isWhite(int64_t x, int64_t y) const { return erodedRow(y)[x] != 0; }

 private:
  static constexpr uint8_t kRaw = 1, kEroded = 2;

  const uint8_t* rawRow(int64_t y) const {
    uint8_t* row = raw_ + y * width_;
    if ((state_[y] & kRaw) == 0) {
      const uint8_t* p = dibRow(image_, static_cast<int32_t>(y));
      for (int32_t x = 0; x < width_; ++x, p += 3) row[x] = levels_[p[0] + p[1] + p[2]];
      state_[y] |= kRaw;
    }
    return row;
  }

  // White only where the pixel and its eight neighbours are white, the edges repeated beyond the
  // image, as the erosion of a two-level mask gives it.
  const uint8_t* erodedRow(int64_t y) const {
    uint8_t* row = eroded_ + y * width_;
    if ((state_[y] & kEroded) == 0) {
      const uint8_t* above = rawRow(y > 0 ? y - 1 : 0);
      const uint8_t* centre = rawRow(y);
      const uint8_t* below = rawRow(y + 1 < height_ ? y + 1 : height_ - 1);
      for (int32_t x = 0; x < width_; ++x) row[x] = above[x] & centre[x] & below[x];
      // Horizontally in place: each value needs its left neighbour's column value from before.
      uint8_t left = row[0];
      for (int32_t x = 0; x < width_; ++x) {
        const uint8_t here = row[x];
        const uint8_t right = x + 1 < width_ ? row[x + 1] : here;
        row[x] = left & here & right;
        left = here;
      }
      state_[y] |= kEroded;
    }
    return row;
  }

  const DibImage& image_;
  const DocumentLevels& levels_;
  int32_t width_;
  int32_t height_;
  uint8_t* raw_;
  uint8_t* eroded_;
  uint8_t* state_;
};

}  // namespace

int32_t locatePageOutline(const DibImage& image, int32_t splitPages, PageEntry& entry) {
  if (image.header == nullptr || image.pixels == nullptr || image.header->biBitCount != 24 ||
      dibWidth(image) < 1 || dibHeight(image) < 1) {
    return 0;
  }
  DocumentLevels levels;
  if (documentMaskLevels(image, levels) == 0) return 0;
  const auto pixels = static_cast<size_t>(dibWidth(image)) * static_cast<size_t>(dibHeight(image));
  // Left uninitialised: only the rows the search reaches are ever written, and so touched.
  WorkBuffer<uint8_t> raw, eroded;
  std::vector<uint8_t> rowState;
  if (!tryResize(raw, pixels) || !tryResize(eroded, pixels) ||
      !tryResize(rowState, static_cast<size_t>(dibHeight(image)))) {
    return 0;
  }
  const LazyErodedMask mask(image, levels, raw.data(), eroded.data(), rowState.data());
  outline_scan::findOutline(mask, splitPages, entry);
  return 1;
}

}  // namespace folivant

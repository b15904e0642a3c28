// The outline search on an eroded mask image: the search of outline_scan.h through a view that
// reads the first byte of each mask pixel in place.
#include "geometry/outline_search.h"

#include "geometry/outline_scan.h"

namespace folivant {

namespace {

// Read-only view of a mask in the displayed frame: (x, y) with y = 0 the top row.
class MaskView {
 public:
  explicit MaskView(const DibImage& mask)
      : pixels_(mask.pixels),
        stride_(dibStride(mask)),
        width_(dibWidth(mask)),
        height_(dibHeight(mask)) {}

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool isWhite(int64_t x, int64_t y) const {
    return pixels_[(height_ - 1 - y) * stride_ + 3 * x] == 255;
  }

 private:
  const uint8_t* pixels_;
  int64_t stride_;
  int32_t width_;
  int32_t height_;
};

}  // namespace

void findPageOutline(const DibImage& mask, int32_t splitPages, PageEntry& entry) {
  if (mask.header == nullptr || mask.pixels == nullptr) return;
  if (mask.header->biWidth < 1 || mask.header->biHeight < 1 || mask.header->biBitCount != 24) {
    return;
  }
  outline_scan::findOutline(MaskView(mask), splitPages, entry);
}

}  // namespace folivant

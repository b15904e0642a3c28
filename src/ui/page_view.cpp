#include "ui/page_view.h"

#include <algorithm>
#include <new>

#include "geometry/document_enhance.h"

namespace folivant {

PixelSize pageViewSize(const OutputSettings& settings, int32_t maxWidth, int32_t maxHeight) {
  // The proportions of the paper as the run makes it; 150 DPI is enough to know them.
  const PixelSize paper = pagePixelSize(0, settings.pageSizeIndex, settings.landscape);
  const int32_t pages = settings.pageSplit != 0 ? 2 : 1;
  const int32_t room = maxWidth - (pages - 1) * kPageViewGap;
  if (paper.width <= 0 || paper.height <= 0 || room < pages || maxHeight <= 0) return {};
  const int64_t pageRoom = room / pages;
  // Fill the height unless the width runs out first.
  int64_t height = maxHeight;
  int64_t width = height * paper.width / paper.height;
  if (width > pageRoom) {
    width = pageRoom;
    height = width * paper.height / paper.width;
  }
  if (width <= 0 || height <= 0) return {};
  return {static_cast<int32_t>(width * pages + (pages - 1) * kPageViewGap),
          static_cast<int32_t>(height)};
}

PageViewImage renderPageView(const DibImage& photo, const PageEntry& entry,
                             const OutputSettings& settings, PageMapping mapping,
                             int32_t maxWidth, int32_t maxHeight, uint8_t gapColour) {
  PageViewImage view;
  if (photo.header == nullptr || photo.pixels == nullptr || photo.header->biBitCount != 24) {
    return view;
  }
  const PixelSize size = pageViewSize(settings, maxWidth, maxHeight);
  if (size.width <= 0) return view;
  const int32_t pages = settings.pageSplit != 0 ? 2 : 1;
  const int32_t pageWidth = (size.width - (pages - 1) * kPageViewGap) / pages;
  const int32_t pageHeight = size.height;
  try {
    view.bgr.assign(static_cast<size_t>(size.width) * static_cast<size_t>(size.height) * 3,
                    gapColour);
  } catch (const std::bad_alloc&) {
    return view;
  }
  view.width = size.width;
  view.height = size.height;
  const int32_t photoWidth = dibWidth(photo);
  const int32_t photoHeight = dibHeight(photo);
  const OutlinePoints points = outlinePoints(entry);
  const bool treat = settings.grayscale != 0 && settings.documentation != 0;
  std::vector<uint8_t> page(static_cast<size_t>(pageWidth) * pageHeight * 3);
  for (int32_t slot = 0; slot < pages; ++slot) {
    // Left to right as a book lies open: page b (index 1) left of page a (index 0).
    const int32_t pageIndex = pages == 2 ? 1 - slot : 0;
    for (int32_t row = 0; row < pageHeight; ++row) {
      uint8_t* out = page.data() + static_cast<size_t>(row) * pageWidth * 3;
      for (int32_t column = 0; column < pageWidth; ++column, out += 3) {
        const Point at = mapPagePoint(points, pageIndex, column, row, pageWidth, pageHeight,
                                      settings.pageSplit, mapping);
        if (at.x < 0 || at.y < 0 || at.x >= photoWidth || at.y >= photoHeight) {
          out[0] = out[1] = out[2] = 0;
          continue;
        }
        const uint8_t* in = dibRow(photo, at.y) + static_cast<int64_t>(at.x) * 3;
        if (settings.grayscale != 0) {
          const auto gray = static_cast<uint8_t>((in[0] + in[1] + in[2] + 1) / 3);
          out[0] = out[1] = out[2] = gray;
        } else {
          out[0] = in[0], out[1] = in[1], out[2] = in[2];
        }
      }
    }
    if (treat) (void)enhanceDocument(pageWidth, pageHeight, pageWidth * 3, page.data());
    const int32_t left = slot * (pageWidth + kPageViewGap);
    for (int32_t row = 0; row < pageHeight; ++row) {
      std::copy_n(page.data() + static_cast<size_t>(row) * pageWidth * 3,
                  static_cast<size_t>(pageWidth) * 3,
                  view.bgr.data() + (static_cast<size_t>(row) * view.width + left) * 3);
    }
  }
  return view;
}

}  // namespace folivant

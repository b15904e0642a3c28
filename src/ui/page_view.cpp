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

namespace {

// The settings the flattened view is made with: the run's paper and treatments at the lowest
// resolution whose short side still reaches 800 pixels (never beyond the run's own),
// where the dewarp finds the text lines at much the scale it finds them in the run. Sheets larger
// than A3 or B4 are made as those, which have their proportions, so that the view stays quick.
OutputSettings flattenedViewSettings(const OutputSettings& settings) {
  constexpr int32_t kA3 = 3, kB0 = 8, kB4 = 12;
  OutputSettings made = settings;
  if (made.pageSizeIndex < kA3) {
    made.pageSizeIndex = kA3;
  } else if (made.pageSizeIndex >= kB0 && made.pageSizeIndex < kB4) {
    made.pageSizeIndex = kB4;
  }
  made.dpiIndex = 0;
  while (made.dpiIndex < settings.dpiIndex) {
    const PixelSize page = pagePixelSize(made.dpiIndex, made.pageSizeIndex, made.landscape);
    if (std::min(page.width, page.height) >= 800) break;
    ++made.dpiIndex;
  }
  return made;
}

// `page` (24-bit) reduced to width x height by averaging the pixels each target pixel covers.
void reducePage(const DibImage& page, int32_t width, int32_t height, uint8_t* out) {
  const int64_t sourceWidth = dibWidth(page), sourceHeight = dibHeight(page);
  for (int32_t row = 0; row < height; ++row) {
    const int64_t top = row * sourceHeight / height;
    const int64_t bottom = std::max(top + 1, (row + 1) * sourceHeight / height);
    for (int32_t column = 0; column < width; ++column, out += 3) {
      const int64_t left = column * sourceWidth / width;
      const int64_t right = std::max(left + 1, (column + 1) * sourceWidth / width);
      uint32_t sum[3] = {0, 0, 0};
      for (int64_t y = top; y < bottom; ++y) {
        const uint8_t* in = dibRow(page, static_cast<int32_t>(y)) + left * 3;
        for (int64_t x = left; x < right; ++x, in += 3) {
          sum[0] += in[0], sum[1] += in[1], sum[2] += in[2];
        }
      }
      const auto count = static_cast<uint32_t>((bottom - top) * (right - left));
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
    }
  }
}

// One page of the view straight from the photograph: each view pixel takes the photograph pixel
// the page's mapping gives for it, then the "Documentation" treatment of gray pages.
void samplePage(const DibImage& photo, const OutlinePoints& points, int32_t pageIndex,
                const OutputSettings& settings, PageMapping mapping, int32_t pageWidth,
                int32_t pageHeight, uint8_t* page) {
  const int32_t photoWidth = dibWidth(photo);
  const int32_t photoHeight = dibHeight(photo);
  for (int32_t row = 0; row < pageHeight; ++row) {
    uint8_t* out = page + static_cast<size_t>(row) * pageWidth * 3;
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
  if (settings.grayscale != 0 && settings.documentation != 0) {
    (void)enhanceDocument(pageWidth, pageHeight, pageWidth * 3, page);
  }
}

}  // namespace

PageViewImage renderPageView(const DibImage& photo, const PageEntry& entry,
                             const OutputSettings& settings, PageMapping mapping, int32_t maxWidth,
                             int32_t maxHeight, uint8_t gapColour, PageFlattening flattening) {
  PageViewImage view;
  if (photo.header == nullptr || photo.pixels == nullptr || photo.header->biBitCount != 24) {
    return view;
  }
  const PixelSize size = pageViewSize(settings, maxWidth, maxHeight);
  if (size.width <= 0) return view;
  const int32_t pages = settings.pageSplit != 0 ? 2 : 1;
  const int32_t pageWidth = (size.width - (pages - 1) * kPageViewGap) / pages;
  const int32_t pageHeight = size.height;
  const OutlinePoints points = outlinePoints(entry);
  std::vector<uint8_t> page;
  ImageSlots made;
  try {
    view.bgr.assign(static_cast<size_t>(size.width) * static_cast<size_t>(size.height) * 3,
                    gapColour);
    page.resize(static_cast<size_t>(pageWidth) * pageHeight * 3);
  } catch (const std::bad_alloc&) {
    return {};
  }
  if (flattening.any() && flattenPages(photo, points, flattenedViewSettings(settings), made,
                                       mapping, flattening) == 0) {
    return {};
  }
  const OwnedDibImage pageA(made.rotated), pageB(made.loaded);
  view.width = size.width;
  view.height = size.height;
  for (int32_t slot = 0; slot < pages; ++slot) {
    // Left to right as a book lies open: page b (index 1) left of page a (index 0).
    const int32_t pageIndex = pages == 2 ? 1 - slot : 0;
    if (flattening.any()) {
      reducePage(pageIndex == 0 ? pageA.get() : pageB.get(), pageWidth, pageHeight, page.data());
    } else {
      samplePage(photo, points, pageIndex, settings, mapping, pageWidth, pageHeight, page.data());
    }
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

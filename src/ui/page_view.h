// The page view: the page, or the two pages of a spread, as the run will write them from the
// shown photograph and its outline, at the size of the screen rather than of the paper. Each view
// pixel takes the photograph pixel that the page's own mapping gives for it, so the view shows the
// page's geometry (perspective or bilinear, the paper's proportions) and, for gray pages, the
// "Documentation" treatment as the run applies it. With a flattening asked for, the page is made
// as the run makes it (cut, dewarped, whitened, treated) at a resolution that keeps its text lines
// as legible to the dewarp as in the run, then reduced to the view.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/output_settings.h"
#include "geometry/page_flatten.h"
#include "geometry/page_entry.h"
#include "geometry/page_geometry.h"
#include "image/dib_image.h"

namespace folivant {

// Top row first, 3 bytes per pixel (blue, green, red), rows `width * 3` bytes apart.
struct PageViewImage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bgr;
  bool empty() const { return width <= 0 || height <= 0; }
};

// The largest view that fits maxWidth x maxHeight with the paper's proportions: one page, or two
// side by side (page b left, page a right) with the split on, and a gap of `kPageViewGap` pixels
// between them. Empty when nothing fits or the settings give no page.
inline constexpr int32_t kPageViewGap = 6;
PixelSize pageViewSize(const OutputSettings& settings, int32_t maxWidth, int32_t maxHeight);

// Renders the view of `photo` (24-bit, the frame the entry's points are in) into at most
// maxWidth x maxHeight pixels. Pixels whose source lies outside the photograph are black, the gap
// between two pages is `gapColour` (a gray level). Empty when the photograph or the size give
// none, or memory is short.
PageViewImage renderPageView(const DibImage& photo, const PageEntry& entry,
                             const OutputSettings& settings, PageMapping mapping,
                             int32_t maxWidth, int32_t maxHeight, uint8_t gapColour = 128,
                             PageFlattening flattening = {});

}  // namespace folivant

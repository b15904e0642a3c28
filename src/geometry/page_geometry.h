// Cuts flat pages out of a photograph: the page size in pixels for a paper size and resolution,
// the mapping from a page pixel to a photograph pixel (bilinear along the outline's edges, every
// step rounded half away from zero, or the perspective of the outline's corners), and the
// resampling of one page, or the right-hand and left-hand pages of a spread, in colour or gray,
// enhanced when asked. Used by the transform worker from several threads at once.
#pragma once

#include <cstdint>
#include <memory>

#include "geometry/output_settings.h"
#include "geometry/page_entry.h"
#include "image/brightness_plane.h"
#include "image/dib_image.h"

namespace folivant {

struct PixelSize {
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The sides of paper size `pageSizeIndex` (0..7 A0..A7, 8..15 B0..B7) in whole millimetres:
// A0 841 x 1189 and B0 1030 x 1456 halved along the long side, rounding down, step by step.
// Portrait unless `landscape` is nonzero. An index out of range gives {0, 0}.
struct PaperSize {
  int32_t widthMm = 0;
  int32_t heightMm = 0;
  friend bool operator==(const PaperSize&, const PaperSize&) = default;
};
PaperSize paperMillimetres(int32_t pageSizeIndex, int32_t landscape);

// Pixels of paper size `pageSizeIndex` (0..7 A0..A7, 8..15 B0..B7, 16 Letter, 17 Legal) at
// resolution `dpiIndex` (0..4: 150, 200, 300, 400, 600 DPI), portrait unless `landscape` is
// nonzero. Letter and Legal are defined in inches, so their pixels are exact at every resolution
// (8.5 x 11 in at 150 DPI: 1275 x 1650). Indices out of range give {0, 0}.
PixelSize pagePixelSize(int32_t dpiIndex, int32_t pageSizeIndex, int32_t landscape);

// The sides of paper size `pageSizeIndex` (0..17, as for pagePixelSize) in PostScript points, the
// unit of a PDF page: the whole millimetres of an A or B size, exactly 612 x 792 for Letter and
// 612 x 1008 for Legal. Portrait unless `landscape` is nonzero; {0, 0} out of range.
struct PaperPoints {
  double width = 0;
  double height = 0;
  friend bool operator==(const PaperPoints&, const PaperPoints&) = default;
};
PaperPoints paperPoints(int32_t pageSizeIndex, int32_t landscape);

// floor(v + 0.5) for v >= 0, -floor(0.5 - v) below: 2.5 -> 3, -2.5 -> -3, -1.25 -> -1.
double roundHalfAway(double value);

// How the pixels of a page are laid over its four corners in the photograph. Either way page
// pixel (0, 0) lands on the corner topLeft, (width - 1, 0) on topRight, (width - 1, height - 1) on
// bottomRight and (0, height - 1) on bottomLeft: the corners are pixel centres. A page one pixel
// wide or high runs along its left or top edge.
enum class PageMapping : int32_t {
  // Along the outline's edges, each of the six steps rounded half away (the default). A
  // sheet photographed at a slant comes out with its far half squeezed and its near half stretched.
  kBilinear,
  // The homography that takes the page's corner pixels onto the outline's corners, as a camera
  // sees a flat sheet; the photograph point's offset from topLeft is rounded half away once. It
  // needs a strictly convex outline (each corner turning the same way, none on the line through
  // its neighbours) within 2^28 pixels of the origin: no view of a flat sheet gives any other, so
  // any other outline (collinear, crossed, concave, a point) is cut bilinearly instead. An
  // axis-parallel rectangle gives exactly the bilinear page; a parallelogram may differ from it by
  // one pixel where the bilinear mapping's two roundings add up.
  kPerspective,
};

// Source point (photograph frame) of pixel (column, row) of page `pageIndex` of a width x height
// page. With pageSplit 0 only page 0 exists (the whole outline); with it set, page 0 is the
// right-hand page (foldTop, foldBottom, bottomRight, topRight) and page 1 the left-hand page
// (topLeft, bottomLeft, foldBottom, foldTop). Coordinates beyond 32 bits saturate.
Point mapPagePoint(const OutlinePoints& points, int32_t pageIndex, int32_t column, int32_t row,
                   int32_t width, int32_t height, int32_t pageSplit,
                   PageMapping mapping = PageMapping::kBilinear);

// The photograph point, unrounded, under page point (column, row) of page `pageIndex`, for pages
// resampled between pixels: the perspective's homography itself, or the bilinear blend of the
// corners that the bilinear mapping rounds step by step. An outline the perspective cannot take is
// blended bilinearly, as the page cut does.
struct PointF {
  double x = 0, y = 0;
};
PointF mapPagePointExact(const OutlinePoints& points, int32_t pageIndex, double column, double row,
                         int32_t width, int32_t height, int32_t pageSplit, PageMapping mapping);

// Fills `result` (all empty on entry) with page a (the right-hand page, or the only page) in
// `rotated` and, when splitting, page b (the left-hand page) in `loaded`. Target pixels whose
// source lies outside `source` are black. Gray pages are (b + g + r) / 3 rounded half away, and
// enhanced when `documentation` is set too. Each page pixel takes the source pixel its mapping
// gives (nearest, no filtering). 1 on success; 0 with `result` empty when a page or a working
// buffer cannot be allocated or the settings are out of range.
int32_t resamplePages(const DibImage& source, const OutlinePoints& points,
                      const OutputSettings& settings, ImageSlots& result,
                      PageMapping mapping = PageMapping::kBilinear) noexcept;

// The rows of one gray page (settings.grayscale set; page 0 is page a, 1 page b when splitting),
// one at a time from the top, cut and, with `documentation`, treated as they are asked for: each
// row holds the values resamplePages puts into all three bytes of its pixels, yet no page is ever
// held whole. The source must outlive the rows. For writers that take a gray page row by row.
class GrayPageRows {
 public:
  GrayPageRows();
  GrayPageRows(const GrayPageRows&) = delete;
  GrayPageRows& operator=(const GrayPageRows&) = delete;
  ~GrayPageRows();

  // False when the source, the settings or the page index give no gray page, or memory is short.
  bool start(const DibImage& source, const OutlinePoints& points, const OutputSettings& settings,
             int32_t pageIndex, PageMapping mapping = PageMapping::kBilinear) noexcept;
  // The same rows cut from the brightness plane of the photograph: the plane holds the very gray
  // value each source pixel gives, so the rows are those of the photograph itself.
  bool start(const BrightnessPlane& source, const OutlinePoints& points,
             const OutputSettings& settings, int32_t pageIndex,
             PageMapping mapping = PageMapping::kBilinear) noexcept;
  int32_t width() const;
  int32_t height() const;
  // Writes the `width` values of the next row; at most `height` calls after a start.
  void nextRow(uint8_t* values) noexcept;

 private:
  struct State;
  template <typename Source>
  bool startFrom(const Source& source, const OutlinePoints& points, const OutputSettings& settings,
                 int32_t pageIndex, PageMapping mapping) noexcept;
  std::unique_ptr<State> state_;
};

}  // namespace folivant

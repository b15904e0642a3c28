// Two treatments of pages cut from photographs of paper that is not flat or not evenly lit, both
// asked for by the user and off by default:
//  - dewarping: a curled or folded sheet bends its text lines after the plane cut. The cut page's
//    text lines are found on a reduced copy and a smooth vertical displacement of the page (a cubic
//    spline surface of up to six pieces each way) is fitted that makes them straight and level; the
//    page is then cut again through that displacement, straight from the photograph and filtered
//    between pixels. When the lines do not make the model convincing (too few of them, a page of
//    pictures, a flat sheet whose lines are already straight) the plane page is kept as it was.
//    A single sheet photographed sideways, whose lines run up or down the cut page, is first cut
//    again from its outline turned a quarter (the way the letters stand up tells which), so that
//    it comes out upright on the paper size asked for.
//  - whitening: the paper's brightness is estimated per channel over the page in blocks of a
//    millimetre or two (the bright end of each block, with blocks of ink or pictures filled from
//    their neighbours), fine enough to follow the light's sharp step at a crease or a shadow's
//    edge, and divided out, so that shadows and coloured light go while ink keeps its contrast; the
//    ink's cores are then stretched to black. A whitened gray page does not get the
//    "Documentation" treatment besides.
// Used by the transform worker from several threads at once.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/output_settings.h"
#include "geometry/page_entry.h"
#include "geometry/page_geometry.h"
#include "image/dib_image.h"

namespace folivant {

struct PageFlattening {
  bool dewarp = false;
  bool whiten = false;
  bool any() const { return dewarp || whiten; }
  friend bool operator==(const PageFlattening&, const PageFlattening&) = default;
};

// What the text-line fit of one page found, for the tests and the scoring tool.
struct DewarpReport {
  bool applied = false;      // the page was cut again through the fitted surface
  int32_t lines = 0;         // text-line pieces the fit used
  double straightRms = 0;    // rms distance of their points from their own mean height (page px)
  double fittedRms = 0;      // the same after the fit
  double largestShift = 0;   // the largest vertical shift the surface asks for on the page (px)
  int32_t quarterTurns = 0;  // +1 or -1: a sideways page turned clockwise or counter-clockwise
};

// resamplePages with the treatments: the pages are cut as resamplePages cuts them (gray or
// colour), dewarped and whitened as asked, and only then given the "Documentation" treatment when
// the settings ask for it and the page was not whitened (whitening does what it does, and its
// curve would fade the strokes whitening made dark). With dewarping a single page whose text runs
// up or down it is cut upright, from its outline turned a quarter, at the same paper size. With
// neither treatment asked the pages are resamplePages' own. 1 on success; 0 with `result` empty
// when a page or working memory cannot be had. `reports`, when given, receives one report per
// page.
int32_t flattenPages(const DibImage& source, const OutlinePoints& points,
                     const OutputSettings& settings, ImageSlots& result, PageMapping mapping,
                     PageFlattening flattening,
                     std::vector<DewarpReport>* reports = nullptr) noexcept;

// Evens out the light on a 24-bit page in place. 1 on success; 0 with the page untouched when it
// is empty or working memory cannot be had.
int32_t whitenPage(DibImage& page) noexcept;

}  // namespace folivant

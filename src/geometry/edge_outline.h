// The edge finder: a second outline search, chosen by the user, for everyday photographs on which
// the brightness mask of the threshold search takes in the table, the desk or the hand. It looks
// for the sheet's four sides as long straight edges of colour on a reduced copy, weighs every
// quadrilateral they make by how well its sides are backed by edges and how different the colour
// is across them, and sets the corners on the full picture. When no quadrilateral is convincing it
// gives the threshold search's outline if edges back that outline's sides, and otherwise the whole
// picture (a page that fills the frame). Built in its own library, on OpenCV.
#pragma once

#include <cstdint>

#include "geometry/page_entry.h"
#include "image/dib_image.h"

namespace folivant {

// Where an outline came from, for the scoring tool and the tests.
enum class OutlineSource {
  kThreshold,   // the threshold search's outline: no quadrilateral convinced, but its sides hold
  kEdges,       // the best quadrilateral of the edges
  kWholeFrame,  // the whole picture: nothing convinced, nor did the threshold search's sides
};

struct EdgeOutlineReport {
  OutlineSource source = OutlineSource::kThreshold;
  double score = 0.0;  // the best quadrilateral's weight, 0 when there was none
};

// Searches `image` (24-bit, the frame the points are wanted in) and writes the four corners, and
// with `splitPages` the fold ends, into `entry`; `rotation` is untouched. Points are pixel
// positions in the displayed frame (x from the left, y from the top), inside the image. 1 on
// success; 0, with `entry` untouched, when the image is empty or not 24-bit, or when the edges
// convinced nothing and the threshold search found no memory either. Never throws.
int32_t locatePageOutlineByEdges(const DibImage& image, int32_t splitPages,
                                 PageEntry& entry) noexcept;

// The same, telling in `report` which way the outline was found.
int32_t locatePageOutlineByEdges(const DibImage& image, int32_t splitPages, PageEntry& entry,
                                 EdgeOutlineReport& report) noexcept;

}  // namespace folivant

// The edge finder: a second outline search, chosen by the user, for everyday photographs on which
// the brightness mask of the written search takes in the table, the desk or the hand. It looks for
// the sheet's four sides as long straight edges of colour on a reduced copy, weighs every
// quadrilateral they make by how well its sides are backed by edges and how different the colour
// is across them, sets the corners on the full picture, and gives the written search's result
// whenever no quadrilateral is convincing. Built in its own library, on OpenCV.
#pragma once

#include <cstdint>

#include "geometry/page_entry.h"
#include "image/dib_image.h"

namespace folivant {

// How an outline came about, for the scoring tool and the tests.
struct EdgeOutlineReport {
  bool fromEdges = false;  // false: the written search's outline (or nothing) was given
  double score = 0.0;      // the best quadrilateral's weight, 0 when there was none
};

// Searches `image` (24-bit, the frame the points are wanted in) and writes the four corners, and
// with `splitPages` the fold ends, into `entry`; `rotation` is untouched. Points are pixel
// positions in the displayed frame (x from the left, y from the top), inside the image. 1 on
// success; 0, with `entry` untouched, when the image is empty or not 24-bit, or when the edges
// convinced nothing and the written search found no memory either. Never throws.
int32_t locatePageOutlineByEdges(const DibImage& image, int32_t splitPages,
                                 PageEntry& entry) noexcept;

// The same, telling in `report` which way the outline was found.
int32_t locatePageOutlineByEdges(const DibImage& image, int32_t splitPages, PageEntry& entry,
                                 EdgeOutlineReport& report) noexcept;

}  // namespace folivant

// Finds the sheet in an eroded document mask: the four corners by diagonal scans from the image's
// corners and, for a book spread, the two ends of the fold from the sag of the top edge and the
// rise of the bottom edge near the middle. Points are written in the mask's (x, y) frame, y from
// the top row as displayed.
#pragma once

#include <cstdint>

#include "geometry/page_entry.h"
#include "image/dib_image.h"

namespace folivant {

// Writes each corner found into `entry` (a corner not found keeps its value); with `splitPages`
// nonzero also writes foldTop and foldBottom, searched from the corners as the entry then holds
// them. `rotation` is never touched. Reads only inside the mask; allocates nothing.
void findPageOutline(const DibImage& mask, int32_t splitPages, PageEntry& entry);

}  // namespace folivant

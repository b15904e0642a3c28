// The whole outline search of one photograph in one call: the document mask, its erosion and the
// corner and fold search, as the folder scan, the re-analysis, the preview load and the batch
// tool all run them. Gives exactly the points of makeDocumentMask, erodeDocumentMask and
// findPageOutline run one after the other.
#pragma once

#include <cstdint>

#include "geometry/page_entry.h"
#include "image/brightness_plane.h"
#include "image/dib_image.h"

namespace folivant {

// Searches `image` (24-bit, the frame the points are wanted in) and writes the corners found, and
// with `splitPages` the fold ends, into `entry` as findPageOutline does; `rotation` is untouched.
// 1 on success; 0, with `entry` untouched, when the image is empty or working memory is short.
int32_t locatePageOutline(const DibImage& image, int32_t splitPages, PageEntry& entry);

// The same search on the brightness plane of the photograph (turned as the points are wanted):
// the same points, as the plane holds all the search reads of a pixel. 0 for an empty plane or
// when working memory is short.
int32_t locatePageOutline(const BrightnessPlane& plane, int32_t splitPages, PageEntry& entry);

// A whole outline search with locatePageOutline's inputs, outputs and results, so that a caller
// can be handed another finder (the batch tool's edge finder) in its place.
using OutlineLocator = int32_t (*)(const DibImage& image, int32_t splitPages, PageEntry& entry);

}  // namespace folivant

// Placeholder so the tree builds while this module is written; replaced before it is committed.
#include "geometry/page_geometry.h"

namespace folivant {
PixelSize pagePixelSize(int32_t, int32_t, int32_t) { return {}; }
double roundHalfAway(double v) { return v; }
Point mapPagePoint(const OutlinePoints&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return {}; }
int32_t resamplePages(const DibImage&, const OutlinePoints&, const OutputSettings&, ImageSlots&) { return 0; }
}  // namespace folivant

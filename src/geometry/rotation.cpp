// Placeholder so the tree builds while this module is written; replaced before it is committed.
#include "geometry/rotation.h"

namespace folivant {
int32_t rotateImage(const BITMAPINFOHEADER*, ImageSlots&, const uint8_t*, int32_t) { return 0; }
int32_t makeGrayPreview(const BITMAPINFOHEADER*, ImageSlots&, const uint8_t*) { return 0; }
}  // namespace folivant

// Placeholder so the tree builds while this module is written; replaced before it is committed.
#include "geometry/document_enhance.h"

namespace folivant {
const std::array<uint8_t, 256>& documentGammaTable() { static std::array<uint8_t, 256> t{}; return t; }
int32_t enhanceDocument(int32_t, int32_t, int32_t, uint8_t*) { return 0; }
}  // namespace folivant

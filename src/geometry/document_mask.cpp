// Placeholder so the tree builds while this module is written; replaced before it is committed.
#include "geometry/document_mask.h"

namespace folivant {
DibImage makeDocumentMask(const DibImage&) { return {}; }
int32_t erodeDocumentMask(DibImage&) { return 0; }
}  // namespace folivant

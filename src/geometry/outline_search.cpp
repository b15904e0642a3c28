// Placeholder so the tree builds while this module is written; replaced before it is committed.
#include "geometry/outline_search.h"

namespace folivant {
void findPageOutline(const DibImage&, int32_t, PageEntry&) {}
}  // namespace folivant

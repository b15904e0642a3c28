#include "geometry/outline_locate.h"

#include "geometry/document_mask.h"
#include "geometry/outline_search.h"

namespace folivant {

int32_t locatePageOutline(const DibImage& image, int32_t splitPages, PageEntry& entry) {
  OwnedDibImage mask(makeDocumentMask(image));
  if (mask.empty() || erodeDocumentMask(mask.get()) == 0) return 0;
  findPageOutline(mask.get(), splitPages, entry);
  return 1;
}

}  // namespace folivant

// Placeholder so the tree builds while this module is written; replaced before it is committed.
#include "image/gif_reader.h"

namespace folivant {
int32_t readGifFile(DibImage&, const std::filesystem::path&) { return 0; }
}  // namespace folivant

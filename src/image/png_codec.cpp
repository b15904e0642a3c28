// Placeholder so the tree builds while this module is written; replaced before it is committed.
#include "image/png_codec.h"

namespace folivant {
int32_t readPngFile(DibImage&, const std::filesystem::path&) { return 0; }
int32_t writePngFile(const std::filesystem::path&, const DibImage&) { return 0; }
}  // namespace folivant

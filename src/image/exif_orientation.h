// The camera's own idea of which way is up: the Orientation tag that phones and cameras write into
// a JPEG's EXIF block, as the clockwise turn that makes the picture upright. Used by the batch
// tool's --auto-rotate before the outline search.
#pragma once

#include <cstdint>
#include <filesystem>

namespace folivant {

// 0, 90, 180 or 270: Orientation 1, 3, 6, 8 give 0, 180, 90, 270; the mirrored values take the
// turn they carry (2 -> 0, 4 -> 180, 5 -> 270, 7 -> 90), as no page is ever mirrored. 0 for a file
// without the tag, with a damaged EXIF block, or that cannot be read.
int32_t exifRotation(const std::filesystem::path& path) noexcept;

}  // namespace folivant

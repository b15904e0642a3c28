// Small synthetic photographs for the job and command-line tests: a bright sheet on a dark
// background, which the outline search finds at known corners, written to a file when asked.
#pragma once

#include <cstdint>
#include <filesystem>

#include "image/dib_image.h"

namespace folivant::test {

// A width x height photograph, dark (40) with a bright (220) axis-parallel sheet covering
// [left, right] x [top, bottom], both ends included. Its pixels vary a little with position so that
// turned or mirrored results do not pass for the original. Caller owns the block.
DibImage makeSheetPhoto(int32_t width, int32_t height, int32_t left, int32_t top, int32_t right,
                        int32_t bottom);

// makeSheetPhoto with the sheet inset by a tenth of each side, written as BMP, PNG or JPEG by the
// extension of `path` (".gif" is not written). False when writing failed.
bool writeSheetPhoto(const std::filesystem::path& path, int32_t width, int32_t height);

// Writes `image` as a JPEG whose EXIF block holds Orientation `orientation` (big-endian TIFF),
// or, with `damaged`, an EXIF block whose directory runs past its end. False when writing failed.
bool writeJpegWithOrientation(const std::filesystem::path& path, const DibImage& image,
                              uint16_t orientation, bool damaged = false);

}  // namespace folivant::test

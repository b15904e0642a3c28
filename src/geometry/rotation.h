// Whole-image turns by 90, 180 and 270 degrees clockwise as displayed, into the `rotated` slot, and
// the gray copy the preview shows when gray output is chosen, into the `gray` slot. The source is
// only read; the caller moves the result into `loaded` (replaceLoaded).
#pragma once

#include <cstdint>

#include "image/dib_image.h"

namespace folivant {

// 1 with the turned copy in slots.rotated; 0 (slot untouched) for an angle other than 90, 180 or
// 270 or when memory for the copy cannot be had.
int32_t rotateImage(const BITMAPINFOHEADER* header, ImageSlots& slots, const uint8_t* pixels,
                    int32_t angle);

// 1 with a copy whose every pixel is (b + g + r) / 3 rounded down in all three bytes in
// slots.gray; 0 (slot untouched) when memory for it cannot be had.
int32_t makeGrayPreview(const BITMAPINFOHEADER* header, ImageSlots& slots, const uint8_t* pixels);

// The same gray preview made in the picture itself, for a caller that drops the colours anyway:
// no second picture is allocated and touched. Anything but a 24-bit picture is left as it is.
void makeGrayPreviewInPlace(DibImage& image);

}  // namespace folivant

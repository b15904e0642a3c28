// The two-level picture the outline search works on: white where the sheet is, black where the
// background is. makeDocumentMask thresholds the photograph's brightness by Otsu's method and
// inverts the result when the background turned out white in three or four corners;
// erodeDocumentMask then removes white specks and one-pixel lines. Used by the folder scan, the
// re-analysis and the preview load before findPageOutline.
#pragma once

#include <array>
#include <cstdint>

#include "image/brightness_plane.h"
#include "image/dib_image.h"

namespace folivant {

// The mask value, 0 or 255, for every pixel sum b + g + r (0..765) of this image: white from the
// Otsu threshold on, then all inverted when three or four corners came out white. 1, or 0 for an
// image that is empty or not 24-bit.
using DocumentLevels = std::array<uint8_t, 766>;
int32_t documentMaskLevels(const DibImage& image, DocumentLevels& levels) noexcept;

// The same mask values for every rounded brightness (b + g + r + 1) / 3 of the photograph a
// plane was made from (the levels of documentMaskLevels depend on nothing else): 1, or 0 for an
// empty plane.
using BrightnessLevels = std::array<uint8_t, 256>;
int32_t brightnessMaskLevels(const BrightnessPlane& plane, BrightnessLevels& levels) noexcept;

// A new 24-bit mask of the image's size, every pixel (0,0,0) or (255,255,255); the image is only
// read. Brightness is (b + g + r) / 3: rounded down for the histogram, to nearest for the
// comparison with the threshold. Returns an empty pair when memory for the mask cannot be had.
DibImage makeDocumentMask(const DibImage& image) noexcept;

// 3x3 erosion in place, the image's edge pixels repeated beyond it: a white pixel stays white only
// when its eight neighbours are white. Returns 1, or 0 with the mask untouched when working memory
// cannot be had.
int32_t erodeDocumentMask(DibImage& mask) noexcept;

}  // namespace folivant

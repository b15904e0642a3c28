// The "Documentation" treatment of a gray page: each channel value v, with m the mean of the
// 17 x 17 window around it (edges repeated), becomes 255 x (clamp(2v - m, 0, 255) / 256)^0.3,
// truncated. Paper turns nearly white, text keeps its darkness and gains contrast, and uneven
// lighting evens out. Cost is O(width x height), whatever the window size.
#pragma once

#include <array>
#include <cstdint>

namespace folivant {

// The gamma curve as a table: entry d is trunc(255 x (d / 256)^0.3) in double precision.
const std::array<uint8_t, 256>& documentGammaTable();

// Rewrites every pixel of the 24-bit page in place. 1 on success; 0 with the page untouched when
// working memory cannot be had.
int32_t enhanceDocument(int32_t width, int32_t height, int32_t stride, uint8_t* pixels) noexcept;

// The same treatment for a gray page given as a one-byte plane (row r at plane + r x planeStride,
// in the page's own row order): writes the treated value into all three bytes of each pixel of the
// 24-bit page rows (row r at pagePixels + r x pageStride), whose padding it leaves alone. Gives
// exactly what enhanceDocument gives for the page holding the plane's values in all three bytes.
// 1 on success; 0 with the page untouched when working memory cannot be had.
int32_t enhanceGrayPlane(int32_t width, int32_t height, const uint8_t* plane, int64_t planeStride,
                         int64_t pageStride, uint8_t* pagePixels) noexcept;

// The same treatment written back into the plane itself (row r at plane + r x stride; the stride
// may be negative).
int32_t enhanceGrayPlaneInPlace(int32_t width, int32_t height, uint8_t* plane,
                                int64_t stride) noexcept;

}  // namespace folivant

// Quarter and half turns of a 24-bit photograph into the `rotated` slot, and the rounded-down gray
// copy the preview shows, into the `gray` slot. Both read the source and allocate the result by
// the transit-slot rule, so a failure leaves the slot as it was.
#include "geometry/rotation.h"

#include <algorithm>
#include <cstring>

#include "image/pixel_sums.h"

namespace folivant {

namespace {

// Turns are copied in square tiles so that the side read or written across rows stays within a
// few cache lines per row instead of striding through the whole picture for every pixel.
constexpr int32_t kTile = 64;

// Only 24-bit pictures exist in the system; anything else is refused rather than misread.
bool isReadable24Bit(const BITMAPINFOHEADER* header, const uint8_t* pixels) {
  return header != nullptr && pixels != nullptr && header->biBitCount == 24 &&
         header->biWidth >= 0 && header->biHeight >= 0;
}

// Address of displayed row y (0 = top) in a bottom-up block of `height` rows.
inline const uint8_t* rowAt(const uint8_t* pixels, int64_t stride, int64_t height, int64_t y) {
  return pixels + (height - 1 - y) * stride;
}
inline uint8_t* rowAt(uint8_t* pixels, int64_t stride, int64_t height, int64_t y) {
  return pixels + (height - 1 - y) * stride;
}

}  // namespace

int32_t rotateImage(const BITMAPINFOHEADER* header, ImageSlots& slots, const uint8_t* pixels,
                    int32_t angle) {
  if (angle != 90 && angle != 180 && angle != 270) return 0;
  if (!isReadable24Bit(header, pixels)) return 0;
  const int64_t w = header->biWidth;
  const int64_t h = header->biHeight;
  const int32_t bitCount = header->biBitCount;
  const bool quarter = angle != 180;
  const auto outW = static_cast<int32_t>(quarter ? h : w);
  const auto outH = static_cast<int32_t>(quarter ? w : h);
  const int64_t srcStride = dibStride(w, bitCount);
  const int64_t outStride = dibStride(outW, bitCount);

  ImageSlots fresh;
  if (allocateSlotImage(fresh, 0, outW, outH, bitCount, outStride) == 0) return 0;
  uint8_t* out = fresh.rotated.pixels;

  // Source pixel (x, y) as displayed goes to (dx, dy) of the result. Every offset within a row is
  // taken in 64 bits: a result may hold up to 4 GB, so 3 x a column does not fit in 32.
  for (int64_t y0 = 0; y0 < h; y0 += kTile) {
    const int64_t y1 = std::min<int64_t>(h, y0 + kTile);
    for (int64_t x0 = 0; x0 < w; x0 += kTile) {
      const int64_t x1 = std::min<int64_t>(w, x0 + kTile);
      for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* src = rowAt(pixels, srcStride, h, y);
        if (angle == 180) {
          uint8_t* dst = rowAt(out, outStride, outH, h - 1 - y);
          for (int64_t x = x0; x < x1; ++x) std::memcpy(dst + 3 * (w - 1 - x), src + 3 * x, 3);
        } else if (angle == 90) {
          // (x, y) -> (h - 1 - y, x): source row y becomes result column h - 1 - y.
          const int64_t dx = 3 * (h - 1 - y);
          for (int64_t x = x0; x < x1; ++x) {
            std::memcpy(rowAt(out, outStride, outH, x) + dx, src + 3 * x, 3);
          }
        } else {
          // (x, y) -> (y, w - 1 - x): source row y becomes result column y.
          const int64_t dx = 3 * y;
          for (int64_t x = x0; x < x1; ++x) {
            std::memcpy(rowAt(out, outStride, outH, w - 1 - x) + dx, src + 3 * x, 3);
          }
        }
      }
    }
  }
  slots.rotated = fresh.rotated;
  return 1;
}

int32_t makeGrayPreview(const BITMAPINFOHEADER* header, ImageSlots& slots, const uint8_t* pixels) {
  if (!isReadable24Bit(header, pixels)) return 0;
  const int32_t w = header->biWidth;
  const int32_t h = header->biHeight;
  const int64_t stride = dibStride(w, header->biBitCount);

  ImageSlots fresh;
  if (allocateSlotImage(fresh, 1, w, h, header->biBitCount, stride) == 0) return 0;
  uint8_t* out = fresh.gray.pixels;
  // Same stride and bottom-up order on both sides, so stored rows correspond one to one.
  for (int64_t row = 0; row < h; ++row) {
    const uint8_t* src = pixels + row * stride;
    uint8_t* dst = out + row * stride;
    for (int64_t x = 0; x < w; ++x) {
      const uint8_t* p = src + 3 * x;
      const auto g = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
      dst[3 * x] = g;
      dst[3 * x + 1] = g;
      dst[3 * x + 2] = g;
    }
  }
  slots.gray = fresh.gray;
  return 1;
}

namespace {

#if defined(FOLIVANT_PIXEL_SUMS)
// Byte shuffles that put gray value i of 16 into bytes 3i, 3i + 1 and 3i + 2 of 48: block b of
// them from spread[b].
struct GraySpread {
  alignas(16) int8_t spread[3][16];
};

constexpr GraySpread kGraySpread = [] {
  GraySpread shuffles{};
  for (int b = 0; b < 3; ++b) {
    for (int i = 0; i < 16; ++i) shuffles.spread[b][i] = static_cast<int8_t>((16 * b + i) / 3);
  }
  return shuffles;
}();

// The gray preview of `count` pixels in place, 16 at a time: the third of each sum, rounded down,
// spread back into the pixel's three bytes. Returns the pixels done; the rest is the caller's.
__attribute__((target("ssse3"))) int64_t grayPixelsSsse3(uint8_t* p, int64_t count) {
  int64_t x = 0;
  for (; x + 16 <= count; x += 16, p += 48) {
    __m128i low, high;
    pixelSums16(p, low, high);
    const __m128i gray = _mm_packus_epi16(thirdOfSums(low), thirdOfSums(high));
    auto* blocks = reinterpret_cast<__m128i*>(p);
    for (int b = 0; b < 3; ++b) {
      const __m128i spread =
          _mm_load_si128(reinterpret_cast<const __m128i*>(kGraySpread.spread[b]));
      _mm_storeu_si128(blocks + b, _mm_shuffle_epi8(gray, spread));
    }
  }
  return x;
}
#endif

}  // namespace

void makeGrayPreviewInPlace(DibImage& image) {
  if (!isReadable24Bit(image.header, image.pixels)) return;
  const int64_t w = image.header->biWidth;
  const int64_t stride = dibStride(image.header->biWidth, image.header->biBitCount);
  for (int64_t row = 0; row < image.header->biHeight; ++row) {
    uint8_t* p = image.pixels + row * stride;
    int64_t x = 0;
#if defined(FOLIVANT_PIXEL_SUMS)
    if (hasPixelSums()) {
      x = grayPixelsSsse3(p, w);
      p += 3 * x;
    }
#endif
    for (; x < w; ++x, p += 3) {
      const auto g = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
      p[0] = g;
      p[1] = g;
      p[2] = g;
    }
  }
}

}  // namespace folivant

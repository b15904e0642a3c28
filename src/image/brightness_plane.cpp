#include "image/brightness_plane.h"

#include <algorithm>
#include <cstring>

#include "image/dib_image.h"
#include "image/pixel_sums.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace folivant {

namespace {

// The brightness of every sum b + g + r, so that a pixel costs one sum and one lookup.
constexpr std::array<uint8_t, 766> kBrightnessOfSum = [] {
  std::array<uint8_t, 766> table{};
  for (int32_t s = 0; s < 766; ++s) table[s] = grayOfSum(s);
  return table;
}();

// A turned plane is written a strip of rows at a time, and a quarter turn's strip 64 columns at a
// time: 32 rows of 64 bytes read, 64 runs of 32 bytes written.
constexpr int32_t kTurnStrip = 32;
constexpr int64_t kTurnColumns = 64;
// How many blocks of 16 columns ahead a quarter turn asks for the plane's lines.
constexpr int64_t kTurnAhead = 8;

}  // namespace

bool BrightnessPlane::allocate(int32_t width, int32_t height, int32_t rotation) noexcept {
  reset();
  if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) return false;
  if (width < 1 || height < 1 || width > kMaxPixelBytes / height) return false;
  const int64_t bytes = int64_t{width} * height;
  auto* block = static_cast<uint8_t*>(allocateHugeAligned(bytes + kPlanePadding));
  if (block == nullptr) return false;
  pixels_.reset(block);
  if (rotation != 0) {
    turnRows_.reset(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * kTurnStrip)));
    if (turnRows_ == nullptr) {
      reset();
      return false;
    }
  }
  std::memset(block + bytes, 0, kPlanePadding);
  const bool quarter = rotation == 90 || rotation == 270;
  width_ = quarter ? height : width;
  height_ = quarter ? width : height;
  rotation_ = rotation;
  return true;
}

namespace {

// The scalar rows: four pixels at a time into the four tables, then one at a time.
void setRowScalar(const uint8_t* bgr, uint8_t* out, int32_t x, int32_t width,
                  std::array<std::array<uint32_t, 766>, 4>& counts) {
  uint32_t* c0 = counts[0].data();
  uint32_t* c1 = counts[1].data();
  uint32_t* c2 = counts[2].data();
  uint32_t* c3 = counts[3].data();
  bgr += int64_t{x} * 3;
  for (; x + 4 <= width; x += 4, bgr += 12) {
    const int32_t s0 = bgr[0] + bgr[1] + bgr[2];
    const int32_t s1 = bgr[3] + bgr[4] + bgr[5];
    const int32_t s2 = bgr[6] + bgr[7] + bgr[8];
    const int32_t s3 = bgr[9] + bgr[10] + bgr[11];
    ++c0[s0];
    ++c1[s1];
    ++c2[s2];
    ++c3[s3];
    out[x] = kBrightnessOfSum[s0];
    out[x + 1] = kBrightnessOfSum[s1];
    out[x + 2] = kBrightnessOfSum[s2];
    out[x + 3] = kBrightnessOfSum[s3];
  }
  for (; x < width; ++x, bgr += 3) {
    const int32_t s = bgr[0] + bgr[1] + bgr[2];
    ++c0[s];
    out[x] = kBrightnessOfSum[s];
  }
}

#if defined(FOLIVANT_PIXEL_SUMS)

// 16 pixels at a time from pixel x on: the sums with byte shuffles, the brightness as (sum + 1) / 3 through the
// rounded-down third of sum + 1; the counts stay one increment per pixel, over the four tables.
// The rest of the row goes to the scalar loop.
__attribute__((target("ssse3"))) int32_t setRowSsse3(
    const uint8_t* bgr, uint8_t* out, int32_t x, int32_t width,
    std::array<std::array<uint32_t, 766>, 4>& counts) {
  uint32_t* c0 = counts[0].data();
  uint32_t* c1 = counts[1].data();
  uint32_t* c2 = counts[2].data();
  uint32_t* c3 = counts[3].data();
  const __m128i one = _mm_set1_epi16(1);
  bgr += int64_t{x} * 3;
  for (; x + 16 <= width; x += 16, bgr += 48) {
    __m128i low, high;
    pixelSums16(bgr, low, high);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_packus_epi16(thirdOfSums(_mm_add_epi16(low, one)),
                                      thirdOfSums(_mm_add_epi16(high, one))));
    countSums16(low, high, c0, c1, c2, c3);
  }
  return x;
}

// 32 pixels at a time in the same way; the rest of the row goes to the 16-pixel loop.
__attribute__((target("avx2"))) int32_t setRowAvx2(
    const uint8_t* bgr, uint8_t* out, int32_t width,
    std::array<std::array<uint32_t, 766>, 4>& counts) {
  uint32_t* c0 = counts[0].data();
  uint32_t* c1 = counts[1].data();
  uint32_t* c2 = counts[2].data();
  uint32_t* c3 = counts[3].data();
  const __m256i one = _mm256_set1_epi16(1);
  int32_t x = 0;
  for (; x + 32 <= width; x += 32, bgr += 96) {
    __m256i low, high;
    pixelSums32(bgr, low, high);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                        _mm256_packus_epi16(thirdOfSums32(_mm256_add_epi16(low, one)),
                                            thirdOfSums32(_mm256_add_epi16(high, one))));
    countSums32(low, high, c0, c1, c2, c3);
  }
  return x;
}

#endif

}  // namespace

namespace {

#if defined(__SSE2__)
// Turns 16 rows of 16 bytes into the 16 columns, column j in m[j] (row i in its byte i): pairs of
// rows interleaved by bytes, then the pairs of pairs by 16, 32 and 64 bits.
inline void transpose16(__m128i m[16]) {
  __m128i a[16], b[16], c[16];
  // a[2i + h]: rows 2i and 2i + 1, columns 8h .. 8h + 7, two bytes a column.
  for (int i = 0; i < 8; ++i) {
    a[2 * i] = _mm_unpacklo_epi8(m[2 * i], m[2 * i + 1]);
    a[2 * i + 1] = _mm_unpackhi_epi8(m[2 * i], m[2 * i + 1]);
  }
  // b[4i + g]: rows 4i .. 4i + 3, columns 4g .. 4g + 3, four bytes a column.
  for (int i = 0; i < 4; ++i) {
    for (int h = 0; h < 2; ++h) {
      b[4 * i + 2 * h] = _mm_unpacklo_epi16(a[4 * i + h], a[4 * i + 2 + h]);
      b[4 * i + 2 * h + 1] = _mm_unpackhi_epi16(a[4 * i + h], a[4 * i + 2 + h]);
    }
  }
  // c[8k + p]: rows 8k .. 8k + 7, columns 2p and 2p + 1, eight bytes a column.
  for (int k = 0; k < 2; ++k) {
    for (int g = 0; g < 4; ++g) {
      c[8 * k + 2 * g] = _mm_unpacklo_epi32(b[8 * k + g], b[8 * k + 4 + g]);
      c[8 * k + 2 * g + 1] = _mm_unpackhi_epi32(b[8 * k + g], b[8 * k + 4 + g]);
    }
  }
  for (int p = 0; p < 8; ++p) {
    m[2 * p] = _mm_unpacklo_epi64(c[p], c[8 + p]);
    m[2 * p + 1] = _mm_unpackhi_epi64(c[p], c[8 + p]);
  }
}
#endif

// Places rows y0 .. y0 + n - 1 of a w x h picture as read, made in `strip` one after the other,
// where turning the picture clockwise by `rotation` takes them: pixel (x, y) goes to
// (h - 1 - y, x) for 90, (w - 1 - x, h - 1 - y) for 180 and (y, w - 1 - x) for 270, the moves of
// rotateImage. A quarter turn makes each column of the strip a run of n bytes of one plane row;
// the columns are taken 64 at a time, so that the strip's lines they read stay in the cache.
void placeTurnedRows(const uint8_t* strip, int64_t y0, int64_t n, int64_t w, int64_t h,
                     int32_t rotation, uint8_t* block) {
  if (rotation == 180) {
    for (int64_t r = 0; r < n; ++r) {
      const uint8_t* row = strip + r * w;
      uint8_t* dst = block + (h - 1 - (y0 + r)) * w + (w - 1);
      for (int64_t x = 0; x < w; ++x) dst[-x] = row[x];
    }
    return;
  }
  int64_t done = 0;
#if defined(__SSE2__)
  // A whole strip 16 columns at a time, as 16 x 16 blocks turned in registers; a quarter turn by
  // 90 takes the block's rows from the bottom, so that each column comes out in plane order.
  if (n == kTurnStrip) {
    for (; done + 16 <= w; done += 16) {
      // The plane's lines for the columns a few blocks on, which no prefetcher foresees: they lie
      // a plane row apart.
      if (done + 16 * (kTurnAhead + 1) <= w) {
        for (int64_t j = 0; j < 16; ++j) {
          const int64_t x = done + 16 * kTurnAhead + j;
          _mm_prefetch(reinterpret_cast<const char*>(rotation == 90 ? block + x * h + (h - y0 - n)
                                                                    : block + (w - 1 - x) * h + y0),
                       _MM_HINT_T0);
        }
      }
      for (int64_t r0 = 0; r0 < n; r0 += 16) {
        __m128i block16[16];
        for (int64_t i = 0; i < 16; ++i) {
          const int64_t r = rotation == 90 ? r0 + 15 - i : r0 + i;
          block16[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(strip + r * w + done));
        }
        transpose16(block16);
        for (int64_t j = 0; j < 16; ++j) {
          const int64_t x = done + j;
          uint8_t* dst = rotation == 90 ? block + x * h + (h - 1 - (y0 + r0 + 15))
                                        : block + (w - 1 - x) * h + y0 + r0;
          _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), block16[j]);
        }
      }
    }
  }
#endif
  for (int64_t x0 = done; x0 < w; x0 += kTurnColumns) {
    const int64_t x1 = std::min(w, x0 + kTurnColumns);
    for (int64_t x = x0; x < x1; ++x) {
      const uint8_t* src = strip + x;
      if (rotation == 90) {
        uint8_t* dst = block + x * h + (h - 1 - y0);
        for (int64_t r = 0; r < n; ++r) dst[-r] = src[r * w];
      } else {
        uint8_t* dst = block + (w - 1 - x) * h + y0;
        for (int64_t r = 0; r < n; ++r) dst[r] = src[r * w];
      }
    }
  }
}

}  // namespace

void BrightnessPlane::setRow(int32_t y, const uint8_t* bgr) noexcept {
  const bool quarter = rotation_ == 90 || rotation_ == 270;
  const int32_t width = quarter ? height_ : width_;  // as read
  const int32_t height = quarter ? width_ : height_;
  const int32_t slot = y % kTurnStrip;
  uint8_t* out = rotation_ == 0 ? pixels_.get() + int64_t{y} * width
                                : turnRows_.get() + int64_t{slot} * width;
  int32_t x = 0;
#if defined(FOLIVANT_PIXEL_SUMS)
  if (hasPixelSums32()) x = setRowAvx2(bgr, out, width, counts_);
  if (hasPixelSums()) x = setRowSsse3(bgr, out, x, width, counts_);
#endif
  setRowScalar(bgr, out, x, width, counts_);
  if (rotation_ != 0 && (slot == kTurnStrip - 1 || y == height - 1)) {
    placeTurnedRows(turnRows_.get(), y - slot, slot + 1, width, height, rotation_, pixels_.get());
  }
}

void BrightnessPlane::reset() noexcept {
  pixels_.reset();
  turnRows_.reset();
  width_ = 0;
  height_ = 0;
  rotation_ = 0;
  for (auto& table : counts_) table.fill(0);
}

PixelSumCounts BrightnessPlane::sumCounts() const {
  PixelSumCounts sums{};
  for (size_t s = 0; s < sums.size(); ++s) {
    sums[s] = uint64_t{counts_[0][s]} + counts_[1][s] + counts_[2][s] + counts_[3][s];
  }
  return sums;
}

}  // namespace folivant

#include "image/brightness_plane.h"

#include <algorithm>
#include <cstring>

#include "image/dib_image.h"
#include "image/pixel_sums.h"

namespace folivant {

namespace {

// The brightness of every sum b + g + r, so that a pixel costs one sum and one lookup.
constexpr std::array<uint8_t, 766> kBrightnessOfSum = [] {
  std::array<uint8_t, 766> table{};
  for (int32_t s = 0; s < 766; ++s) table[s] = grayOfSum(s);
  return table;
}();

// Turns are copied in square tiles, so that the side walked across rows touches a few cache lines
// per row instead of one per pixel.
constexpr int64_t kTurnTile = 64;

}  // namespace

bool BrightnessPlane::allocate(int32_t width, int32_t height) noexcept {
  reset();
  if (width < 1 || height < 1 || width > kMaxPixelBytes / height) return false;
  const int64_t bytes = int64_t{width} * height;
  auto* block = static_cast<uint8_t*>(allocateHugeAligned(bytes + kPlanePadding));
  if (block == nullptr) return false;
  std::memset(block + bytes, 0, kPlanePadding);
  pixels_.reset(block);
  width_ = width;
  height_ = height;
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

void BrightnessPlane::setRow(int32_t y, const uint8_t* bgr) noexcept {
  uint8_t* out = pixels_.get() + int64_t{y} * width_;
  int32_t x = 0;
#if defined(FOLIVANT_PIXEL_SUMS)
  if (hasPixelSums32()) x = setRowAvx2(bgr, out, width_, counts_);
  if (hasPixelSums()) x = setRowSsse3(bgr, out, x, width_, counts_);
#endif
  setRowScalar(bgr, out, x, width_, counts_);
}

bool BrightnessPlane::turn(int32_t rotation) noexcept {
  if (rotation == 0) return true;
  if ((rotation != 90 && rotation != 180 && rotation != 270) || empty()) return false;
  const int64_t w = width_, h = height_;
  const bool quarter = rotation != 180;
  const int64_t outW = quarter ? h : w;
  auto* block = static_cast<uint8_t*>(allocateHugeAligned(w * h + kPlanePadding));
  if (block == nullptr) return false;
  std::memset(block + w * h, 0, kPlanePadding);
  const uint8_t* in = pixels_.get();
  // Displayed pixel (x, y) goes to (h - 1 - y, x) for 90, (w - 1 - x, h - 1 - y) for 180 and
  // (y, w - 1 - x) for 270: the moves of rotateImage.
  for (int64_t y0 = 0; y0 < h; y0 += kTurnTile) {
    const int64_t y1 = std::min(h, y0 + kTurnTile);
    for (int64_t x0 = 0; x0 < w; x0 += kTurnTile) {
      const int64_t x1 = std::min(w, x0 + kTurnTile);
      for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* src = in + y * w;
        if (rotation == 180) {
          uint8_t* dst = block + (h - 1 - y) * outW;
          for (int64_t x = x0; x < x1; ++x) dst[w - 1 - x] = src[x];
        } else if (rotation == 90) {
          for (int64_t x = x0; x < x1; ++x) block[x * outW + (h - 1 - y)] = src[x];
        } else {
          for (int64_t x = x0; x < x1; ++x) block[(w - 1 - x) * outW + y] = src[x];
        }
      }
    }
  }
  pixels_.reset(block);
  if (quarter) std::swap(width_, height_);
  return true;
}

void BrightnessPlane::reset() noexcept {
  pixels_.reset();
  width_ = 0;
  height_ = 0;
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

#include "image/brightness_plane.h"

#include <algorithm>

#include "image/dib_image.h"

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
  auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
  if (block == nullptr) return false;
  adviseHugePages(block, bytes);
  pixels_.reset(block);
  width_ = width;
  height_ = height;
  return true;
}

void BrightnessPlane::setRow(int32_t y, const uint8_t* bgr) noexcept {
  uint8_t* out = pixels_.get() + int64_t{y} * width_;
  uint32_t* c0 = counts_[0].data();
  uint32_t* c1 = counts_[1].data();
  uint32_t* c2 = counts_[2].data();
  uint32_t* c3 = counts_[3].data();
  int32_t x = 0;
  for (; x + 4 <= width_; x += 4, bgr += 12) {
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
  for (; x < width_; ++x, bgr += 3) {
    const int32_t s = bgr[0] + bgr[1] + bgr[2];
    ++c0[s];
    out[x] = kBrightnessOfSum[s];
  }
}

bool BrightnessPlane::turn(int32_t rotation) noexcept {
  if (rotation == 0) return true;
  if ((rotation != 90 && rotation != 180 && rotation != 270) || empty()) return false;
  const int64_t w = width_, h = height_;
  const bool quarter = rotation != 180;
  const int64_t outW = quarter ? h : w;
  auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w * h)));
  if (block == nullptr) return false;
  adviseHugePages(block, w * h);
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

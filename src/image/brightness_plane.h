// A photograph reduced to what the threshold search and the gray pages read of it: one brightness
// byte per pixel, (b + g + r + 1) / 3, and how many pixels have each sum b + g + r. It is made a
// row at a time while a file is decoded, with each row still in the cache, so that a job writing
// gray pages never holds the 24-bit picture: a third of the memory, read in a third of the
// traffic. Used by the transform worker for gray JPEG pages.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace folivant {

// Pixels per sum b + g + r, 0..765.
using PixelSumCounts = std::array<uint64_t, 766>;

// The gray value of a pixel whose bytes add up to `sum` (0..765): their mean rounded half away
// from zero (the quotient never ends in exactly one half). The gray pages, the document mask's
// threshold and the text recognition all use it. The gray preview keeps its own rule, the mean
// rounded down, which the window has always shown.
inline constexpr uint8_t grayOfSum(int32_t sum) { return static_cast<uint8_t>((sum + 1) / 3); }

// The brightness of a pixel as gray pages and the document mask compare it.
inline uint8_t pixelBrightness(const uint8_t* bgr) { return grayOfSum(bgr[0] + bgr[1] + bgr[2]); }

// Bytes the plane's block reaches beyond its last pixel (zero), so that a vector read of a few
// bytes at any pixel stays inside it.
inline constexpr int64_t kPlanePadding = 16;

class BrightnessPlane {
 public:
  // Makes room for a width x height picture, to be held turned clockwise by `rotation` (0, 90,
  // 180 or 270 degrees, as rotateImage turns a photograph), and clears the counts; false, with
  // the plane empty, for a side below 1, another angle or when the memory cannot be had.
  bool allocate(int32_t width, int32_t height, int32_t rotation = 0) noexcept;
  // Sets row y (0 = top) of the picture as read from `width` blue-green-red pixels, where the
  // turn takes it, and counts their sums. Each row is to be set exactly once; in a turned plane in
  // order from the top, as a decoder hands them, since they are placed a strip of rows at a time.
  // Turning the rows as they come costs no second pass over the plane and no second plane.
  void setRow(int32_t y, const uint8_t* bgr) noexcept;
  void reset() noexcept;

  bool empty() const { return pixels_ == nullptr; }
  // The size as displayed, after the turn.
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // Displayed row y (0 = top): `width` brightness bytes. Rows follow each other width bytes apart;
  // kPlanePadding bytes follow the last.
  const uint8_t* row(int32_t y) const { return pixels_.get() + int64_t{y} * width_; }
  const uint8_t* pixels() const { return pixels_.get(); }
  // Pixels per sum b + g + r over the rows set so far.
  PixelSumCounts sumCounts() const;

 private:
  struct Free {
    void operator()(uint8_t* block) const { std::free(block); }
  };
  int32_t width_ = 0, height_ = 0;
  int32_t rotation_ = 0;
  std::unique_ptr<uint8_t, Free> pixels_;
  // With a turn, where rows are made before they are placed: a strip of rows as read.
  std::unique_ptr<uint8_t, Free> turnRows_;
  // Four interleaved tables, so that neighbouring pixels of the same sum do not wait on each
  // other's increments. A plane holds fewer than 2^31 pixels: 32 bits suffice.
  std::array<std::array<uint32_t, 766>, 4> counts_{};
};

}  // namespace folivant

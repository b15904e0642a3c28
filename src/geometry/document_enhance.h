// The "Documentation" treatment of a gray page: each channel value v, with m the mean of the
// 17 x 17 window around it (edges repeated), becomes 255 x (clamp(2v - m, 0, 255) / 256)^0.3,
// truncated. Paper turns nearly white, text keeps its darkness and gains contrast, and uneven
// lighting evens out. Cost is O(width x height), whatever the window size.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace folivant {

// The gamma curve as a table: entry d is trunc(255 x (d / 256)^0.3) in double precision.
const std::array<uint8_t, 256>& documentGammaTable();

// Rewrites every pixel of the 24-bit page in place. 1 on success; 0 with the page untouched when
// working memory cannot be had.
int32_t enhanceDocument(int32_t width, int32_t height, int32_t stride, uint8_t* pixels) noexcept;

// The treatment of a gray page streamed row by row, for pages that are cut and written a row at a
// time and never held whole: the original rows are asked of `source` as they enter the 17-row
// window (each once, in increasing order, row 0 at the top), and the treated rows come out in
// order, exactly the values enhanceDocument gives the page holding those values in all three
// bytes.
class GrayRowTreatment {
 public:
  using RowSource = std::function<void(int32_t row, uint8_t* values)>;
  GrayRowTreatment();
  GrayRowTreatment(const GrayRowTreatment&) = delete;
  GrayRowTreatment& operator=(const GrayRowTreatment&) = delete;
  ~GrayRowTreatment();

  // False when the page is empty or working memory cannot be had.
  bool start(int32_t width, int32_t height, RowSource source) noexcept;
  // Writes the `width` treated values of the next row; at most `height` calls after a start.
  void nextRow(uint8_t* values) noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace folivant

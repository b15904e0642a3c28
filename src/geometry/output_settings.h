// What page to make: paper size, resolution, orientation, page split, gray and the "Documentation"
// treatment, as the six int32 fields the settings file stores byte for byte. The page geometry,
// the jobs, the command line and the desktop program all read this record; its file lives in ui/.
#pragma once

#include <cstdint>

namespace folivant {

inline constexpr int32_t kPageSizeCount = 16;  // A0..A7, B0..B7: the sizes the record holds
// The two North American sizes come after the record's sixteen. The stored record never holds
// them (its readers know only A and B): the settings file keeps such a choice beside the record.
inline constexpr int32_t kPageSizeLetter = 16;  // 8.5 x 11 in
inline constexpr int32_t kPageSizeLegal = 17;   // 8.5 x 14 in
inline constexpr int32_t kPaperSizeCount = 18;
inline constexpr int32_t kDpiCount = 5;        // 150, 200, 300, 400, 600 DPI

// Exactly six int32 in this order; its byte image is the stored value.
struct OutputSettings {
  int32_t pageSizeIndex = 6;  // 0..7 A0..A7, 8..15 B0..B7; 16 Letter, 17 Legal outside the file
  int32_t dpiIndex = 2;       // 0..4: 150, 200, 300, 400, 600 DPI
  int32_t landscape = 0;
  int32_t pageSplit = 1;
  int32_t grayscale = 1;
  int32_t documentation = 1;
  friend bool operator==(const OutputSettings&, const OutputSettings&) = default;
};
static_assert(sizeof(OutputSettings) == 24, "OutputSettings is exactly 24 bytes");

// The record brought into the ranges the rest of the program relies on: an index out of range
// takes its default, every flag becomes 0 or 1 (any non-zero value is 1), and landscape clears the
// page split.
OutputSettings normalizedSettings(OutputSettings settings);

// "A0".."A7", "B0".."B7", "Letter", "Legal" for a page size index; "" out of range.
const char* pageSizeName(int32_t pageSizeIndex);
// 150, 200, 300, 400, 600 for a resolution index; 0 out of range.
int32_t dotsPerInch(int32_t dpiIndex);

}  // namespace folivant

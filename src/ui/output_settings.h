// The six output choices (paper size, resolution, orientation, page split, gray, "Documentation")
// and their file: the `[setting]` section's key `0` in status.ini holds the record's 24 bytes as
// hexadecimal text with a checksum byte, in the form the settings file has always had, so that
// files move between systems. Loaded when the main window is created, saved when it closes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace folivant {

// Exactly six int32 in this order; its byte image is the stored value.
struct OutputSettings {
  int32_t pageSizeIndex = 6;  // 0..7 A0..A7, 8..15 B0..B7
  int32_t dpiIndex = 2;       // 0..4: 150, 200, 300, 400, 600 DPI
  int32_t landscape = 0;
  int32_t pageSplit = 1;
  int32_t grayscale = 1;
  int32_t documentation = 1;
  friend bool operator==(const OutputSettings&, const OutputSettings&) = default;
};
static_assert(sizeof(OutputSettings) == 24, "OutputSettings is exactly 24 bytes");

}  // namespace folivant

/*
 * Repairs a settings record and looks up names and resolutions by index; the lookups check their
 * own bounds, so they also take an index that was never normalized.
 */
#include "geometry/output_settings.h"

namespace folivant {

namespace {
constexpr const char* kPageSizeNames[kPaperSizeCount] = {
    "A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7", "B0",
    "B1", "B2", "B3", "B4", "B5", "B6", "B7", "Letter", "Legal"};
constexpr int32_t kDotsPerInch[kDpiCount] = {150, 200, 300, 400, 600};
}  // namespace

OutputSettings normalizedSettings(OutputSettings settings) {
  const OutputSettings defaults;
  // The limit here is 16, not 18: Letter (16) and Legal (17) also fall back to 6, A6, so a caller
  // must keep such a choice aside before normalizing.
  if (settings.pageSizeIndex < 0 || settings.pageSizeIndex >= kPageSizeCount) {
    settings.pageSizeIndex = defaults.pageSizeIndex;
  }
  if (settings.dpiIndex < 0 || settings.dpiIndex >= kDpiCount) settings.dpiIndex = defaults.dpiIndex;
  settings.landscape = settings.landscape != 0 ? 1 : 0;
  // Landscape wins over the split: landscape 5 with split 1 comes out as 1 and 0.
  settings.pageSplit = settings.pageSplit != 0 && settings.landscape == 0 ? 1 : 0;
  settings.grayscale = settings.grayscale != 0 ? 1 : 0;
  settings.documentation = settings.documentation != 0 ? 1 : 0;
  return settings;
}

const char* pageSizeName(int32_t pageSizeIndex) {
  if (pageSizeIndex < 0 || pageSizeIndex >= kPaperSizeCount) return "";
  return kPageSizeNames[pageSizeIndex];
}

int32_t dotsPerInch(int32_t dpiIndex) {
  if (dpiIndex < 0 || dpiIndex >= kDpiCount) return 0;
  return kDotsPerInch[dpiIndex];
}

}  // namespace folivant

// Flat pages of known text for the text recognition tests and benchmarks: lines of words in
// black DejaVu Sans on white, rendered with FreeType, with where each word was put; and such a
// page as a sheet photographed on a dark table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/dib_image.h"

namespace folivant::test {

// A word as drawn: x from its pen start to its pen end, y from the line's top (ascender) to its
// bottom (descender), in the page's pixels from the top-left corner.
struct PlacedWord {
  std::string text;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct TextPage {
  OwnedDibImage image;  // 24-bit, white (255) with black text, anti-aliased
  std::vector<PlacedWord> words;
};

// A width x height page with `lines` (ASCII words separated by single spaces) starting `margin`
// pixels from the left and top, one em being `emPixels` (12 pt at 300 DPI is 50), lines 1.5 em
// apart. Empty image when the font cannot be loaded or memory is short (the failure is reported
// to the test). A word that runs past the right margin is a mistake in the test and fails too.
TextPage makeTextPage(int32_t width, int32_t height, const std::vector<std::string>& lines,
                      int32_t emPixels, int32_t margin);

// `page` as a sheet on a dark (40) table, `border` pixels of table on every side, so that the
// outline search finds the sheet's edges; a page of the paper's pixel size is then cut back at
// (nearly) its own scale. Caller frees the result.
DibImage photographOnTable(const DibImage& page, int32_t border);

}  // namespace folivant::test

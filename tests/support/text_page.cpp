/*
 * Draws known text into a white 24-bit image with FreeType and records the box of each word as it
 * goes. makeTextPage loads the font, moves a pen along each baseline and hands the rendered glyphs
 * to drawGlyph, which clips them to the page; photographOnTable wraps a finished page in a dark
 * border. A font or glyph failure yields an empty page, while a word that does not fit is reported
 * but still recorded.
 */
#include "text_page.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "test_support.h"

namespace folivant::test {

namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// FreeType's library and face, released together.
struct Font {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face goes first because it belongs to the library; the null checks cover a load that
  // stopped halfway.
  ~Font() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

// Darkens the page by the glyph's coverage: black text, anti-aliased edges.
void drawGlyph(DibImage& page, const FT_Bitmap& bitmap, int32_t left, int32_t top) {
  for (int32_t row = 0; row < static_cast<int32_t>(bitmap.rows); ++row) {
    const int32_t y = top + row;
    if (y < 0 || y >= dibHeight(page)) continue;
    // Rows are pitch bytes apart, which may be more than the bitmap's width.
    const uint8_t* coverage = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    for (int32_t column = 0; column < static_cast<int32_t>(bitmap.width); ++column) {
      const int32_t x = left + column;
      if (x < 0 || x >= dibWidth(page)) continue;
      uint8_t* pixel = dibRow(page, y) + 3 * static_cast<ptrdiff_t>(x);
      const auto value = static_cast<uint8_t>(255 - coverage[column]);
      // Taking the darker value keeps ink already there where glyph boxes overlap: coverage 255
      // gives 0, coverage 0 gives 255 and changes nothing.
      for (int c = 0; c < 3; ++c) pixel[c] = std::min(pixel[c], value);
    }
  }
}

}  // namespace

TextPage makeTextPage(int32_t width, int32_t height, const std::vector<std::string>& lines,
                      int32_t emPixels, int32_t margin) {
  TextPage result;
  Font font;
  if (FT_Init_FreeType(&font.library) != 0 ||
      FT_New_Face(font.library, kFontPath, 0, &font.face) != 0 ||
      FT_Set_Pixel_Sizes(font.face, 0, static_cast<FT_UInt>(emPixels)) != 0) {
    ADD_FAILURE() << "cannot load " << kFontPath;
    return result;
  }
  result.image = OwnedDibImage(makeImage(width, height, [](int32_t, int32_t) {
    return Bgr{255, 255, 255};
  }));
  if (result.image.empty()) return result;
  DibImage& page = result.image.get();
  // These metrics come in 1/64 pixel, so the shift by 6 yields whole pixels; the negative
  // descender is turned into a positive depth.
  const int32_t ascender = static_cast<int32_t>(font.face->size->metrics.ascender >> 6);
  const int32_t descender = static_cast<int32_t>(-(font.face->size->metrics.descender >> 6));
  const int32_t lineStep = emPixels * 3 / 2;
  FT_GlyphSlot glyph = font.face->glyph;
  for (size_t line = 0; line < lines.size(); ++line) {
    // With emPixels 50 the step is 75, so the third line's baseline lies 150 pixels below the
    // first.
    const int32_t baseline = margin + ascender + static_cast<int32_t>(line) * lineStep;
    int32_t pen = margin;
    std::istringstream words(lines[line]);
    for (std::string word; words >> word;) {
      PlacedWord placed{word, pen, baseline - ascender, pen, baseline + descender};
      for (const char c : word) {
        if (FT_Load_Char(font.face, static_cast<unsigned char>(c), FT_LOAD_RENDER) != 0) {
          ADD_FAILURE() << "no glyph for '" << c << "'";
          return TextPage{};
        }
        drawGlyph(page, glyph->bitmap, pen + glyph->bitmap_left, baseline - glyph->bitmap_top);
        pen += static_cast<int32_t>(glyph->advance.x >> 6);
      }
      placed.right = pen;
      if (placed.right > width - margin || placed.bottom > height - margin) {
        ADD_FAILURE() << "'" << word << "' does not fit on the page";
      }
      result.words.push_back(placed);
      // Loading the space overwrites the shared glyph slot, so this waits until the word is
      // finished.
      FT_Load_Char(font.face, ' ', FT_LOAD_DEFAULT);
      pen += static_cast<int32_t>(glyph->advance.x >> 6);
    }
  }
  return result;
}

DibImage photographOnTable(const DibImage& page, int32_t border) {
  return makeImage(dibWidth(page) + 2 * border, dibHeight(page) + 2 * border,
                   [&](int32_t x, int32_t y) {
                     const int32_t px = x - border, py = y - border;
                     if (px < 0 || py < 0 || px >= dibWidth(page) || py >= dibHeight(page)) {
                       return Bgr{40, 40, 40};
                     }
                     return pixelAt(page, px, py);
                   });
}

}  // namespace folivant::test

// Cuts a piece out of a JPEG photograph, reduced by a whole factor, and writes it as PNG: the tool
// the hand-drawn outlines were drawn with (a whole photograph reduced to find the corners roughly,
// then each corner at full resolution to read its pixel position). Works on the stored pixel grid,
// as the readers give it (no EXIF turn). A grid line every 50 photograph pixels helps reading
// positions off the piece.
//
//   photo_crop PHOTO.jpg OUT.png X Y WIDTH HEIGHT [FACTOR]
//   photo_crop PHOTO.jpg OUT.png --corners X0 Y0 X1 Y1 X2 Y2 X3 Y3 HALF
// The second form tiles four full-resolution pieces, 2 HALF pixels square, centred on four rough
// corners (top left, top right, bottom right, bottom left), with the centre marked in green.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "image/jpeg_codec.h"
#include "image/png_codec.h"

namespace {

void markGrid(uint8_t* p, int32_t sx, int32_t sy, int32_t grid) {
  if (sx % grid == 0 || sy % grid == 0) {
    p[0] = 255;
    p[1] = 0;
    p[2] = 255;
  }
}

int cornerTiles(const folivant::DibImage& photo, const char* out, char** numbers) {
  const int32_t width = folivant::dibWidth(photo), height = folivant::dibHeight(photo);
  const int32_t half = std::max(8, std::atoi(numbers[8]));
  const int32_t side = 2 * half;
  folivant::OwnedDibImage tiles(folivant::allocateDibImage(2 * side + 4, 2 * side + 4, true));
  if (tiles.empty()) return 1;
  const int32_t origin[4][2] = {{0, 0}, {side + 4, 0}, {side + 4, side + 4}, {0, side + 4}};
  for (int32_t c = 0; c < 4; ++c) {
    const int32_t cx = std::atoi(numbers[2 * c]), cy = std::atoi(numbers[2 * c + 1]);
    for (int32_t y = 0; y < side; ++y) {
      const int32_t sy = cy - half + y;
      uint8_t* row = folivant::dibRow(tiles.get(), origin[c][1] + y) + 3 * origin[c][0];
      for (int32_t x = 0; x < side; ++x) {
        const int32_t sx = cx - half + x;
        uint8_t* p = row + 3 * x;
        if (sx < 0 || sy < 0 || sx >= width || sy >= height) {
          p[0] = 0;
          p[1] = 0;
          p[2] = 128;
          continue;
        }
        std::copy_n(folivant::dibRow(photo, sy) + 3 * sx, 3, p);
        markGrid(p, sx, sy, 50);
        if ((x == half && std::abs(y - half) < 6) || (y == half && std::abs(x - half) < 6)) {
          p[0] = 0;
          p[1] = 255;
          p[2] = 0;
        }
      }
    }
  }
  return folivant::writePngFile(out, tiles.get()) == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 13 && std::string_view(argv[3]) == "--corners") {
    folivant::DibImage raw;
    if (folivant::readJpegFile(raw, argv[1]) == 0) return 1;
    const folivant::OwnedDibImage photo(raw);
    return cornerTiles(raw, argv[2], argv + 4);
  }
  if (argc != 7 && argc != 8) {
    std::fprintf(stderr, "usage: photo_crop PHOTO.jpg OUT.png X Y WIDTH HEIGHT [FACTOR]\n");
    return 2;
  }
  folivant::DibImage raw;
  if (folivant::readJpegFile(raw, argv[1]) == 0) {
    std::fprintf(stderr, "photo_crop: cannot read %s\n", argv[1]);
    return 1;
  }
  const folivant::OwnedDibImage photo(raw);
  const int32_t width = folivant::dibWidth(raw), height = folivant::dibHeight(raw);
  const int32_t x0 = std::clamp(std::atoi(argv[3]), 0, width - 1);
  const int32_t y0 = std::clamp(std::atoi(argv[4]), 0, height - 1);
  const int32_t x1 = std::clamp(x0 + std::atoi(argv[5]), x0 + 1, width);
  const int32_t y1 = std::clamp(y0 + std::atoi(argv[6]), y0 + 1, height);
  const int32_t factor = argc == 8 ? std::max(1, std::atoi(argv[7])) : 1;
  const int32_t w = std::max(1, (x1 - x0) / factor), h = std::max(1, (y1 - y0) / factor);
  folivant::OwnedDibImage out(folivant::allocateDibImage(w, h, false));
  if (out.empty()) return 1;
  const int32_t grid = 50;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t sy = y0 + y * factor;
    const uint8_t* in = folivant::dibRow(raw, sy);
    uint8_t* row = folivant::dibRow(out.get(), y);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t sx = x0 + x * factor;
      std::copy_n(in + 3 * sx, 3, row + 3 * x);
      const bool onGrid = (factor == 1 && (sx % grid == 0 || sy % grid == 0)) ||
                          (factor > 1 && (sx / (grid * factor) != (sx + factor) / (grid * factor) ||
                                          sy / (grid * factor) != (sy + factor) / (grid * factor)));
      if (onGrid) {
        row[3 * x] = 255;
        row[3 * x + 1] = 0;
        row[3 * x + 2] = 255;
      }
    }
  }
  std::printf("%s: %dx%d, piece %d,%d to %d,%d, factor %d, grid every %d px\n", argv[1], width,
              height, x0, y0, x1, y1, factor, factor == 1 ? grid : grid * factor);
  return folivant::writePngFile(argv[2], out.get()) == 1 ? 0 : 1;
}

// The document mask: Otsu's threshold on the photograph's brightness, written as a 24-bit
// black-and-white picture with the background forced black, then a 3x3 erosion that clears white
// specks and one-pixel lines before the corner search.
//
// Both steps are built around memory traffic, since a 12-megapixel photograph is 36 MB: the mask
// is made in two passes over the photograph (histogram, then the final mask) and the erosion in a
// single pass over the mask with a rolling window of three one-byte rows.
#include "geometry/document_mask.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/work_buffer.h"
#include "image/pixel_sums.h"

namespace folivant {

namespace {

// Largest sum of the three bytes of a pixel.
constexpr int32_t kMaxPixelSum = 3 * 255;
// Sums of a 3x3 neighbourhood of first bytes run from 0 to nine times 255.
constexpr int32_t kMaxWindowSum = 9 * 255;

bool isUsableImage(const DibImage& image) {
  if (image.header == nullptr || image.pixels == nullptr) return false;
  const BITMAPINFOHEADER& h = *image.header;
  if (h.biWidth < 1 || h.biHeight < 1 || h.biBitCount != 24) return false;
  // Within the 32-bit pixel array every pixel count below fits a 32-bit counter.
  return dibStride(image) <= kMaxPixelBytes / h.biHeight;
}

// How many pixels have each sum b + g + r. Four interleaved tables keep consecutive pixels of the
// same brightness from waiting on each other's increments. 32-bit counters suffice: a pixel array
// of at most 2^32 bytes holds fewer than 2^32 / 3 pixels.
#if defined(FOLIVANT_PIXEL_SUMS)
// Counts the sums of the first pixels of a row, 16 at a time, into the four tables; returns how
// many it took.
__attribute__((target("ssse3"))) int32_t countSumsSsse3(const uint8_t* p, int32_t width,
                                                        uint32_t* c0, uint32_t* c1, uint32_t* c2,
                                                        uint32_t* c3) {
  int32_t x = 0;
  for (; x + 16 <= width; x += 16, p += 48) {
    __m128i low, high;
    pixelSums16(p, low, high);
    countSums16(low, high, c0, c1, c2, c3);
  }
  return x;
}
#endif

std::array<uint64_t, kMaxPixelSum + 1> countPixelSums(const DibImage& image) {
  const int32_t width = dibWidth(image);
  const int32_t height = dibHeight(image);
  const int64_t stride = dibStride(image);
  std::vector<std::array<uint32_t, kMaxPixelSum + 1>> partial(4);
  for (auto& table : partial) table.fill(0);
  uint32_t* c0 = partial[0].data();
  uint32_t* c1 = partial[1].data();
  uint32_t* c2 = partial[2].data();
  uint32_t* c3 = partial[3].data();
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* p = image.pixels + row * stride;
    int32_t x = 0;
#if defined(FOLIVANT_PIXEL_SUMS)
    if (hasPixelSums()) {
      x = countSumsSsse3(p, width, c0, c1, c2, c3);
      p += 3 * int64_t{x};
    }
#endif
    for (; x + 4 <= width; x += 4, p += 12) {
      ++c0[p[0] + p[1] + p[2]];
      ++c1[p[3] + p[4] + p[5]];
      ++c2[p[6] + p[7] + p[8]];
      ++c3[p[9] + p[10] + p[11]];
    }
    for (; x < width; ++x, p += 3) ++c0[p[0] + p[1] + p[2]];
  }
  std::array<uint64_t, kMaxPixelSum + 1> sums{};
  for (int32_t s = 0; s <= kMaxPixelSum; ++s) {
    sums[s] = uint64_t{c0[s]} + c1[s] + c2[s] + c3[s];
  }
  return sums;
}

// Otsu's threshold over the 256 brightness bins. The double arithmetic runs exactly in this
// order, so that ties between thresholds resolve the same way on every build; the strict
// comparison lets the first of equal maxima win and never lets a 0/0 (omega 0 or 1) win.
int32_t otsuThreshold(const std::array<uint64_t, 256>& histogram, uint64_t total) {
  const double totalCount = static_cast<double>(total);
  std::array<double, 256> p{};
  for (int32_t i = 0; i < 256; ++i) p[i] = static_cast<double>(histogram[i]) / totalCount;
  std::array<double, 256> omega{};
  std::array<double, 256> mu{};
  omega[0] = p[0];
  mu[0] = 0.0;
  for (int32_t i = 1; i < 256; ++i) {
    omega[i] = omega[i - 1] + p[i];
    mu[i] = mu[i - 1] + static_cast<double>(i) * p[i];
  }
  const double muT = mu[255];
  int32_t threshold = 0;
  double best = 0.0;
  for (int32_t t = 0; t < 256; ++t) {
    const double between = muT * omega[t] - mu[t];
    const double sigma = (between * between) / ((1.0 - omega[t]) * omega[t]);
    if (sigma > best) {
      best = sigma;
      threshold = t;
    }
  }
  return threshold;
}

// The threshold of a picture of `total` pixels with these sum counts. The histogram bin of a
// pixel is its mean rounded down: sums 3i, 3i + 1, 3i + 2 share bin i.
int32_t thresholdOfSums(const std::array<uint64_t, kMaxPixelSum + 1>& sums, uint64_t total) {
  std::array<uint64_t, 256> histogram{};
  for (int32_t s = 0; s <= kMaxPixelSum; ++s) histogram[s / 3] += sums[s];
  return otsuThreshold(histogram, total);
}

// The mask keeps the background black: levels that made three or four of the picture's corners
// white (their sum `corners`) are turned round.
template <size_t kCount>
void keepBackgroundBlack(int32_t corners, std::array<uint8_t, kCount>& levels) {
  if (corners <= 2 * 255) return;
  for (uint8_t& value : levels) value = static_cast<uint8_t>(255 - value);
}

}  // namespace

int32_t documentMaskLevels(const DibImage& image, DocumentLevels& levels) noexcept {
  if (!isUsableImage(image)) return 0;
  const int32_t width = dibWidth(image);
  const int32_t height = dibHeight(image);
  const int64_t stride = dibStride(image);

  const int32_t threshold = thresholdOfSums(
      countPixelSums(image), static_cast<uint64_t>(width) * static_cast<uint64_t>(height));

  // Against the threshold the gray value is the rounded one the pages get, so a sum of 383 sits
  // in bin 127 yet compares as 128.
  DocumentLevels& level = levels;
  for (int32_t s = 0; s <= kMaxPixelSum; ++s) level[s] = grayOfSum(s) >= threshold ? 255 : 0;

  // Each mask pixel depends only on its own photograph pixel, so the corners, and with them the
  // polarity, are known before the mask is written: a background that made three or four corners
  // white is turned black in the same pass instead of a second one over the mask.
  const auto sumAt = [&](int32_t row, int32_t x) {
    const uint8_t* p = image.pixels + row * stride + 3 * int64_t{x};
    return p[0] + p[1] + p[2];
  };
  keepBackgroundBlack(level[sumAt(0, 0)] + level[sumAt(0, width - 1)] +
                          level[sumAt(height - 1, 0)] + level[sumAt(height - 1, width - 1)],
                      level);
  return 1;
}

int32_t brightnessMaskLevels(const BrightnessPlane& plane, BrightnessLevels& levels) noexcept {
  if (plane.empty()) return 0;
  const int32_t width = plane.width();
  const int32_t height = plane.height();
  const int32_t threshold = thresholdOfSums(
      plane.sumCounts(), static_cast<uint64_t>(width) * static_cast<uint64_t>(height));
  // A sum's level depends on its rounded mean alone, which is what the plane holds.
  for (int32_t v = 0; v < 256; ++v) levels[v] = v >= threshold ? 255 : 0;
  // The four corners are the same pixels whichever way the picture was turned.
  keepBackgroundBlack(levels[plane.row(0)[0]] + levels[plane.row(0)[width - 1]] +
                          levels[plane.row(height - 1)[0]] +
                          levels[plane.row(height - 1)[width - 1]],
                      levels);
  return 1;
}

DibImage makeDocumentMask(const DibImage& image) noexcept {
  DocumentLevels level;
  if (documentMaskLevels(image, level) == 0) return {};
  const int32_t width = dibWidth(image);
  const int32_t height = dibHeight(image);
  const int64_t stride = dibStride(image);

  DibImage mask = allocateDibImage(width, height, false);
  if (mask.pixels == nullptr) return {};
  // One 4-byte store per pixel: its fourth byte lands on the next pixel, which is written right
  // after; the last pixel of a row gets three single bytes unless the row has padding to spare.
  const int32_t wideStores = 3 * int64_t{width} + 1 <= stride ? width : width - 1;
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* src = image.pixels + row * stride;
    uint8_t* dst = mask.pixels + row * stride;
    int32_t x = 0;
    for (; x < wideStores; ++x, src += 3, dst += 3) {
      const uint32_t value = level[src[0] + src[1] + src[2]] * 0x01010101u;
      std::memcpy(dst, &value, 4);
    }
    for (; x < width; ++x, src += 3, dst += 3) {
      const uint8_t value = level[src[0] + src[1] + src[2]];
      dst[0] = value;
      dst[1] = value;
      dst[2] = value;
    }
  }
  return mask;
}

int32_t erodeDocumentMask(DibImage& mask) noexcept {
  if (!isUsableImage(mask)) return 0;
  const int32_t width = dibWidth(mask);
  const int32_t height = dibHeight(mask);
  const int64_t stride = dibStride(mask);
  const size_t paddedWidth = static_cast<size_t>(width) + 2;
  // Rows are walked eight bytes at a time; the slack keeps every word load inside the buffers.
  const size_t rowBytes = (paddedWidth + 7) / 8 * 8 + 8;

  // Three rows of the edge-repeated copy, one byte (the first byte of each pixel) per pixel, then
  // the working rows: column minima or column sums, and the eroded row.
  std::vector<uint8_t> window;
  std::vector<uint8_t> columns;
  std::vector<uint16_t> columnSums;
  std::vector<uint8_t> eroded;
  if (!tryResize(window, 3 * rowBytes) || !tryResize(columns, rowBytes) ||
      !tryResize(columnSums, paddedWidth) || !tryResize(eroded, rowBytes)) {
    return 0;
  }

  // A white centre stays white unless its window sum is k x 255 for k = 1..8; on a two-level mask
  // that means unless one of its eight neighbours is black.
  std::array<uint8_t, kMaxWindowSum + 1> erodedWhite{};
  for (int32_t s = 0; s <= kMaxWindowSum; ++s) {
    erodedWhite[s] = (s % 255 == 0 && s >= 255 && s <= 8 * 255) ? 0 : 255;
  }

  const auto word = [](const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  // Copies the first bytes of a stored row into the window, edges repeated, and tells whether the
  // row is clean: every pixel (0, 0, 0) or (255, 255, 255), as makeDocumentMask writes them. Runs
  // of eight black or eight white pixels, most of a real mask, go as three words.
  const auto loadRow = [&](int32_t row, uint8_t* dst) {
    const uint8_t* src = mask.pixels + row * stride;
    uint32_t unclean = 0;
    int32_t x = 0;
    for (; x + 8 <= width; x += 8, src += 24) {
      const uint64_t w0 = word(src), w1 = word(src + 8), w2 = word(src + 16);
      if ((w0 | w1 | w2) == 0) {
        std::memset(dst + x + 1, 0, 8);
        continue;
      }
      if ((w0 & w1 & w2) == ~uint64_t{0}) {
        std::memset(dst + x + 1, 255, 8);
        continue;
      }
      for (int32_t i = 0; i < 8; ++i) {
        const uint32_t b = src[3 * i];
        dst[x + 1 + i] = static_cast<uint8_t>(b);
        unclean |= ((b + 1) & 0xFE) | (b ^ src[3 * i + 1]) | (b ^ src[3 * i + 2]);
      }
    }
    for (; x < width; ++x, src += 3) {
      const uint32_t b = src[0];
      dst[x + 1] = static_cast<uint8_t>(b);
      unclean |= ((b + 1) & 0xFE) | (b ^ src[1]) | (b ^ src[2]);
    }
    dst[0] = dst[1];
    dst[width + 1] = dst[width];
    return unclean == 0;
  };
  const auto putWord = [](uint8_t* p, uint64_t w) { std::memcpy(p, &w, sizeof w); };
  const auto putPixel = [](uint8_t* p, uint8_t value) {
    p[0] = value;
    p[1] = value;
    p[2] = value;
  };

  uint8_t* above = window.data();
  uint8_t* centre = above + rowBytes;
  uint8_t* below = centre + rowBytes;
  bool aboveClean = loadRow(0, centre);
  bool centreClean = aboveClean;
  std::memcpy(above, centre, rowBytes);
  // Stored row order is as good as displayed order: the erosion is symmetric. Each row is copied
  // into the window before it is overwritten, so every decision sees the mask as it was.
  for (int32_t row = 0; row < height; ++row) {
    const bool belowClean = loadRow(row + 1 < height ? row + 1 : height - 1, below);
    uint8_t* out = eroded.data();
    if (aboveClean && centreClean && belowClean) {
      // With only 0 and 255 about, "white stays white only among nine whites" is the minimum
      // of the nine, which for these two values is their bitwise AND: eight pixels per word.
      uint8_t* vertical = columns.data();
      for (size_t c = 0; c < rowBytes; c += 8) {
        putWord(vertical + c, word(above + c) & word(centre + c) & word(below + c));
      }
      for (int32_t x = 0; x < width; x += 8) {
        putWord(out + x, word(vertical + x) & word(vertical + x + 1) & word(vertical + x + 2));
      }
    } else {
      uint16_t* sums = columnSums.data();
      for (size_t c = 0; c < paddedWidth; ++c) {
        sums[c] = static_cast<uint16_t>(above[c] + centre[c] + below[c]);
      }
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t value = centre[x + 1];
        out[x] = value == 255 ? erodedWhite[sums[x] + sums[x + 1] + sums[x + 2]] : value;
      }
    }

    uint8_t* dst = mask.pixels + row * stride;
    if (centreClean) {
      // Pixels of a clean row that keep their value are already right: only changed ones are
      // written, which on a real photograph's mask leaves most of its memory untouched.
      for (int32_t x = 0; x < width; x += 8) {
        if (word(out + x) == word(centre + x + 1)) continue;
        const int32_t end = std::min(x + 8, width);
        for (int32_t i = x; i < end; ++i) {
          if (out[i] != centre[i + 1]) putPixel(dst + 3 * int64_t{i}, out[i]);
        }
      }
    } else {
      for (int32_t x = 0; x < width; ++x) putPixel(dst + 3 * int64_t{x}, out[x]);
    }
    uint8_t* recycled = above;
    above = centre;
    centre = below;
    below = recycled;
    aboveClean = centreClean;
    centreClean = belowClean;
  }
  return 1;
}

}  // namespace folivant

// Dewarping and whitening of cut pages. Both work on the page as cut (the plane page), so that a
// page the treatments leave alone is exactly the page of the plain cut.
#include "geometry/page_flatten.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "geometry/document_enhance.h"
#include "image/brightness_plane.h"

namespace folivant {

namespace {

// ---------------------------------------------------------------------------------------------
// Whitening

// Paper darker than 1/8 of white is taken as something else (a dark border, a black picture) and
// brightened at most that much.
constexpr float kMaxGain = 7.99f;
// Rows whitened with the same gains: a band is far thinner than a block, over which the gains
// change by a few per cent at most.
constexpr int32_t kBand = 8;

// The paper's colour in each block: the mean colour of its brightest 15%, read on every sixth row
// and every third column (the estimate needs far fewer pixels than the page has, and rows cost
// more than columns to reach). Brightness is (b + 2g + r) / 4. Each sample is kept as one number,
// brightness in the top byte and the colour below it, so that the brightest are found by one
// partial sort of a block's samples.
constexpr int32_t kSampleRows = 6, kSampleColumns = 3;
void blockPaperColours(const DibImage& page, int32_t block, int32_t gx, int32_t gy,
                       std::vector<float>& colours, std::vector<float>& brightness) {
  const int32_t width = dibWidth(page), height = dibHeight(page);
  std::vector<uint32_t> samples;
  for (int32_t by = 0; by < gy; ++by) {
    const int32_t y0 = by * block, y1 = std::min(height, y0 + block);
    for (int32_t bx = 0; bx < gx; ++bx) {
      const int32_t x0 = bx * block, x1 = std::min(width, x0 + block);
      samples.clear();
      for (int32_t y = y0; y < y1; y += kSampleRows) {
        const uint8_t* row = dibRow(page, y);
        for (int32_t x = x0; x < x1; x += kSampleColumns) {
          const uint8_t* p = row + 3 * int64_t{x};
          const uint32_t light = (p[0] + 2u * p[1] + p[2]) >> 2;
          samples.push_back(light << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
        }
      }
      const size_t cell = static_cast<size_t>(by) * gx + bx;
      float* v = &colours[3 * cell];
      if (samples.empty()) {
        v[0] = v[1] = v[2] = brightness[cell] = 0.0f;
        continue;
      }
      const size_t wanted = std::max<size_t>(1, samples.size() * 15 / 100);
      std::nth_element(samples.begin(), samples.begin() + (wanted - 1), samples.end(),
                       std::greater<uint32_t>());
      uint32_t sums[3] = {0, 0, 0};
      for (size_t i = 0; i < wanted; ++i) {
        sums[0] += samples[i] >> 16 & 255;
        sums[1] += samples[i] >> 8 & 255;
        sums[2] += samples[i] & 255;
      }
      for (int c = 0; c < 3; ++c) v[c] = static_cast<float>(sums[c]) / static_cast<float>(wanted);
      brightness[cell] = (v[0] + 2 * v[1] + v[2]) / 4;
    }
  }
}

// Blocks filled with ink or pictures are much darker than the paper around them: they are left
// out and filled from their neighbours, ring by ring. False when no block looks like paper.
bool fillNonPaper(int32_t gx, int32_t gy, std::vector<float>& colours,
                  const std::vector<float>& brightness) {
  const size_t cells = static_cast<size_t>(gx) * gy;
  std::vector<uint8_t> known(cells, 0);
  constexpr int32_t kReach = 2;
  bool anyPaper = false;
  for (int32_t by = 0; by < gy; ++by) {
    for (int32_t bx = 0; bx < gx; ++bx) {
      float brightest = 0;
      for (int32_t y = std::max(0, by - kReach); y <= std::min(gy - 1, by + kReach); ++y) {
        for (int32_t x = std::max(0, bx - kReach); x <= std::min(gx - 1, bx + kReach); ++x) {
          brightest = std::max(brightest, brightness[static_cast<size_t>(y) * gx + x]);
        }
      }
      const size_t cell = static_cast<size_t>(by) * gx + bx;
      known[cell] = brightness[cell] >= 24.0f && brightness[cell] >= 0.7f * brightest;
      anyPaper = anyPaper || known[cell] != 0;
    }
  }
  if (!anyPaper) return false;
  std::vector<uint8_t> next;
  for (bool changed = true; changed;) {
    changed = false;
    next = known;
    for (int32_t by = 0; by < gy; ++by) {
      for (int32_t bx = 0; bx < gx; ++bx) {
        const size_t cell = static_cast<size_t>(by) * gx + bx;
        if (known[cell]) continue;
        float sum[3] = {0, 0, 0};
        int32_t count = 0;
        for (int32_t y = std::max(0, by - 1); y <= std::min(gy - 1, by + 1); ++y) {
          for (int32_t x = std::max(0, bx - 1); x <= std::min(gx - 1, bx + 1); ++x) {
            const size_t other = static_cast<size_t>(y) * gx + x;
            if (!known[other]) continue;
            for (int c = 0; c < 3; ++c) sum[c] += colours[3 * other + c];
            ++count;
          }
        }
        if (count == 0) continue;
        for (int c = 0; c < 3; ++c) colours[3 * cell + c] = sum[c] / count;
        next[cell] = 1;
        changed = true;
      }
    }
    known.swap(next);
  }
  return true;
}

// One pass of a 3 x 3 mean over the grid, edges repeated.
void smoothGrid(int32_t gx, int32_t gy, std::vector<float>& colours) {
  const std::vector<float> source = colours;
  for (int32_t by = 0; by < gy; ++by) {
    for (int32_t bx = 0; bx < gx; ++bx) {
      for (int c = 0; c < 3; ++c) {
        float sum = 0;
        for (int32_t dy = -1; dy <= 1; ++dy) {
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t y = std::clamp(by + dy, 0, gy - 1), x = std::clamp(bx + dx, 0, gx - 1);
            sum += source[3 * (static_cast<size_t>(y) * gx + x) + c];
          }
        }
        colours[3 * (static_cast<size_t>(by) * gx + bx) + c] = sum / 9;
      }
    }
  }
}

// Applies the gains to one row of n values: the whitened value w = v x gain, gain = g / 256
// (g < 2048), then stretched from black..255 onto 0..255. In 16-bit lanes: mulhi(v << 8, g << 5)
// is 32 w, the stretch subtracts 32 black (at least 0) and takes mulhi with 522240 / (255 -
// black), which gives (w - black) x 255 / (255 - black); packing saturates at 255.
void whitenRow(uint8_t* row, const uint16_t* gains, int64_t n, uint16_t black32, uint16_t stretch) {
  int64_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i b = _mm_set1_epi16(static_cast<int16_t>(black32));
  const __m128i m = _mm_set1_epi16(static_cast<int16_t>(stretch));
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const __m128i g0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gains + i));
    const __m128i g1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gains + i + 8));
    const __m128i lo =
        _mm_mulhi_epu16(_mm_subs_epu16(_mm_mulhi_epu16(_mm_unpacklo_epi8(zero, v), g0), b), m);
    const __m128i hi =
        _mm_mulhi_epu16(_mm_subs_epu16(_mm_mulhi_epu16(_mm_unpackhi_epi8(zero, v), g1), b), m);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) {
    const uint32_t w32 = (uint32_t{row[i]} << 8) * gains[i] >> 16;
    const uint32_t stretched = (w32 > black32 ? w32 - black32 : 0) * stretch >> 16;
    row[i] = static_cast<uint8_t>(std::min<uint32_t>(stretched, 255));
  }
}

// out = a x wa + b x wb, the weights in 16-bit fractions summing to 65535: a row of gains
// between two rows of the grid.
void blendRows(const uint16_t* a, const uint16_t* b, uint16_t wa, uint16_t wb, uint16_t* out,
               int64_t n) {
  int64_t i = 0;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi16(static_cast<int16_t>(wa));
  const __m128i vb = _mm_set1_epi16(static_cast<int16_t>(wb));
  for (; i + 8 <= n; i += 8) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_add_epi16(_mm_mulhi_epu16(x, va), _mm_mulhi_epu16(y, vb)));
  }
#endif
  for (; i < n; ++i)
    out[i] = static_cast<uint16_t>((uint32_t{a[i]} * wa >> 16) + (uint32_t{b[i]} * wb >> 16));
}

int32_t whitenPageImpl(DibImage& page) {
  const int32_t width = dibWidth(page), height = dibHeight(page);
  // About 128 blocks across the short side: at 300 DPI a block is some 1.6 mm, so that the
  // estimate follows a sharp change of the light (a crease, the edge of a cast shadow) within a
  // few millimetres instead of leaving a grey band beside it. A block covered by a line of text
  // shows no paper and is filled from its neighbours.
  const int32_t block = std::max(8, std::min(width, height) / 128);
  const int32_t gx = (width + block - 1) / block, gy = (height + block - 1) / block;
  const size_t cells = static_cast<size_t>(gx) * gy;
  std::vector<float> colours(3 * cells), brightness(cells);
  blockPaperColours(page, block, gx, gy, colours, brightness);
  if (!fillNonPaper(gx, gy, colours, brightness)) return 1;  // nothing to go by: left as it is
  smoothGrid(gx, gy, colours);

  // The gain of each value of the rows through the block centres, blended across between the
  // centres, as g << 5 with g = 256 x gain (see whitenRow); a row between two of them blends
  // those two.
  const int64_t n = 3 * int64_t{width};
  std::vector<uint16_t> gridGains(static_cast<size_t>(gy) * n), gains(static_cast<size_t>(n));
  std::vector<int32_t> left(static_cast<size_t>(width));
  std::vector<float> share(static_cast<size_t>(width));
  for (int32_t x = 0; x < width; ++x) {
    const float fx = std::clamp((x + 0.5f) / block - 0.5f, 0.0f, static_cast<float>(gx - 1));
    left[x] = static_cast<int32_t>(fx);
    share[x] = fx - left[x];
  }
  // Gains at the block centres, then blended: the paper changes slowly enough for the blend of
  // the quotients to be the quotient of the blend. In whole numbers: the columns between two
  // centres share their two gains, and each column's share of the right one is a 16-bit fraction.
  for (float& c : colours) c = 8192.0f * std::min(kMaxGain, 255.0f / std::max(c, 1.0f));
  std::vector<int32_t> firstColumn(static_cast<size_t>(gx) + 1, width);
  std::vector<int32_t> share16(static_cast<size_t>(width));
  for (int32_t x = width - 1; x >= 0; --x) {
    firstColumn[static_cast<size_t>(left[x])] = x;
    share16[x] = static_cast<int32_t>(share[x] * 65536.0f);
  }
  for (int32_t i = gx - 1; i >= 0; --i) {
    firstColumn[i] = std::min(firstColumn[i], firstColumn[static_cast<size_t>(i) + 1]);
  }
  for (int32_t by = 0; by < gy; ++by) {
    const float* gain = colours.data() + 3 * static_cast<size_t>(by) * gx;
    uint16_t* out = gridGains.data() + by * n;
    for (int32_t i = 0; i < gx; ++i) {
      const int32_t i1 = std::min(i + 1, gx - 1);
      for (int c = 0; c < 3; ++c) {
        const auto base = static_cast<int32_t>(gain[3 * i + c]);
        const int32_t step = static_cast<int32_t>(gain[3 * i1 + c]) - base;
        for (int32_t x = firstColumn[i]; x < firstColumn[static_cast<size_t>(i) + 1]; ++x) {
          out[3 * x + c] = static_cast<uint16_t>(
              base + static_cast<int32_t>((int64_t{step} * share16[x]) >> 16));
        }
      }
    }
  }
  const auto gainsAt = [&](int32_t y) {
    const float fy = std::clamp((y + 0.5f) / block - 0.5f, 0.0f, static_cast<float>(gy - 1));
    const auto j0 = static_cast<int32_t>(fy);
    const int32_t j1 = std::min(j0 + 1, gy - 1);
    const auto below = static_cast<uint16_t>((fy - j0) * 65535.0f);
    blendRows(gridGains.data() + j0 * n, gridGains.data() + j1 * n,
              static_cast<uint16_t>(65535 - below), below, gains.data(), n);
  };

  // Dividing out the paper leaves the ink as grey as the camera saw it, blurred into the paper.
  // The darker quarter of what is clearly ink (below 3/4 of white once whitened), sampled on a
  // coarse grid, is where the strokes' cores lie: it becomes black and the rest is stretched
  // between it and white.
  std::array<uint32_t, 256> inkHistogram{};
  uint32_t inkCount = 0;
  for (int32_t y = kBand / 2; y < height; y += 4 * kBand) {
    gainsAt(y);
    const uint8_t* row = dibRow(page, y);
    for (int64_t i = 0; i + 2 < n; i += 6) {
      uint32_t l = 0;
      for (int c = 0; c < 3; ++c) l += ((uint32_t{row[i + c]} << 8) * gains[i + c] >> 16) >> 5;
      l /= 3;
      if (l < 192) {
        ++inkHistogram[l];
        ++inkCount;
      }
    }
  }
  int32_t black = 0;
  if (inkCount >= 64) {
    uint32_t below = 0;
    while (black < 191 && (below += inkHistogram[black]) < inkCount / 4) ++black;
  }
  black = std::min(black, 128);
  const auto black32 = static_cast<uint16_t>(32 * black);
  const auto stretch = static_cast<uint16_t>(522240 / (255 - black));
  // The gains change slowly down the page: they are worked out once per band of rows.
  for (int32_t y0 = 0; y0 < height; y0 += kBand) {
    gainsAt(std::min(height - 1, y0 + kBand / 2));
    for (int32_t y = y0; y < std::min(height, y0 + kBand); ++y) {
      whitenRow(dibRow(page, y), gains.data(), n, black32, stretch);
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Dewarping

// A reduced gray copy of the page: each value the mean of a factor x factor block.
struct Reduced {
  int32_t width = 0, height = 0, factor = 1;
  std::vector<uint8_t> values;
  uint8_t at(int32_t x, int32_t y) const { return values[static_cast<size_t>(y) * width + x]; }
};

Reduced reducePage(const DibImage& page, int32_t factor) {
  Reduced r;
  r.factor = factor;
  r.width = dibWidth(page) / factor;
  r.height = dibHeight(page) / factor;
  r.values.assign(static_cast<size_t>(r.width) * r.height, 0);
  std::vector<uint32_t> sums(static_cast<size_t>(r.width));
  const uint32_t area = 3u * factor * factor;
  for (int32_t y = 0; y < r.height; ++y) {
    std::fill(sums.begin(), sums.end(), 0u);
    for (int32_t dy = 0; dy < factor; ++dy) {
      const uint8_t* row = dibRow(page, y * factor + dy);
      for (int32_t x = 0; x < r.width; ++x) {
        const uint8_t* p = row + 3 * int64_t{x} * factor;
        uint32_t s = 0;
        for (int32_t i = 0; i < 3 * factor; ++i) s += p[i];
        sums[x] += s;
      }
    }
    for (int32_t x = 0; x < r.width; ++x) {
      r.values[static_cast<size_t>(y) * r.width + x] = static_cast<uint8_t>(sums[x] / area);
    }
  }
  return r;
}

// A point on a text line, in the reduced page's pixels.
struct LinePoint {
  double x = 0, y = 0;
  int32_t line = 0;
  bool used = true;
};

// Ink: clearly darker than the mean of its neighbourhood.
std::vector<uint8_t> inkMask(const Reduced& r) {
  const int32_t w = r.width, h = r.height;
  const int32_t radius = std::max(7, w / 50);
  std::vector<uint32_t> integral(static_cast<size_t>(w + 1) * (h + 1), 0);
  for (int32_t y = 0; y < h; ++y) {
    uint32_t rowSum = 0;
    for (int32_t x = 0; x < w; ++x) {
      rowSum += r.at(x, y);
      integral[static_cast<size_t>(y + 1) * (w + 1) + x + 1] =
          integral[static_cast<size_t>(y) * (w + 1) + x + 1] + rowSum;
    }
  }
  std::vector<uint8_t> ink(static_cast<size_t>(w) * h, 0);
  for (int32_t y = 0; y < h; ++y) {
    const int32_t y0 = std::max(0, y - radius), y1 = std::min(h, y + radius + 1);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t x0 = std::max(0, x - radius), x1 = std::min(w, x + radius + 1);
      const uint64_t sum = uint64_t{integral[static_cast<size_t>(y1) * (w + 1) + x1]} -
                           integral[static_cast<size_t>(y0) * (w + 1) + x1] -
                           integral[static_cast<size_t>(y1) * (w + 1) + x0] +
                           integral[static_cast<size_t>(y0) * (w + 1) + x0];
      const double mean = static_cast<double>(sum) / ((y1 - y0) * (x1 - x0));
      const double v = r.at(x, y);
      ink[static_cast<size_t>(y) * w + x] = v < 0.8 * mean && mean - v > 16;
    }
  }
  return ink;
}

// The points of the text lines: ink smeared along the rows so that the letters of a word, and the
// words of a line, join; every long, low piece is a piece of a line, and the middle of its ink in
// each short run of columns is one point of it. Pieces much higher than the usual one (two lines
// that touch, a figure) are left out.
std::vector<LinePoint> textLinePoints(const Reduced& r, int32_t& lineCount) {
  const int32_t w = r.width, h = r.height;
  std::vector<uint8_t> mask = inkMask(r);
  // The rules of a table, the edge of a picture: ink running down far longer than any letter is
  // high would join the lines it crosses into one piece. It goes before the lines are looked for.
  const int32_t tallest = std::max(8, h / 40);
  for (int32_t x = 0; x < w; ++x) {
    for (int32_t y = 0; y < h;) {
      if (mask[static_cast<size_t>(y) * w + x] == 0) {
        ++y;
        continue;
      }
      int32_t end = y;
      while (end < h && mask[static_cast<size_t>(end) * w + x] != 0) ++end;
      if (end - y > tallest) {
        for (int32_t k = y; k < end; ++k) mask[static_cast<size_t>(k) * w + x] = 0;
      }
      y = end;
    }
  }
  const int32_t gap = std::max(2, w / 120);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = mask.data() + static_cast<size_t>(y) * w;
    int32_t last = -1;
    for (int32_t x = 0; x < w; ++x) {
      if (row[x] == 0) continue;
      if (last >= 0 && x - last - 1 <= gap) std::fill(row + last + 1, row + x, uint8_t{1});
      last = x;
    }
  }
  struct Piece {
    int32_t left, top, right, bottom, pixels;
  };
  std::vector<int32_t> labels(static_cast<size_t>(w) * h, -1);
  std::vector<Piece> pieces;
  std::vector<int32_t> stack;
  for (int32_t start = 0; start < w * h; ++start) {
    if (mask[start] == 0 || labels[start] >= 0) continue;
    const auto id = static_cast<int32_t>(pieces.size());
    Piece piece{start % w, start / w, start % w, start / w, 0};
    labels[start] = id;
    stack.assign(1, start);
    while (!stack.empty()) {
      const int32_t at = stack.back();
      stack.pop_back();
      const int32_t x = at % w, y = at / w;
      ++piece.pixels;
      piece.left = std::min(piece.left, x);
      piece.right = std::max(piece.right, x);
      piece.top = std::min(piece.top, y);
      piece.bottom = std::max(piece.bottom, y);
      const int32_t neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& [nx, ny] : neighbours) {
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        const int32_t other = ny * w + nx;
        if (mask[other] == 0 || labels[other] >= 0) continue;
        labels[other] = id;
        stack.push_back(other);
      }
    }
    pieces.push_back(piece);
  }
  // Word-like pieces: longer than thick, and no thicker than a line of text. Thickness is ink per
  // column, which a curved or tilted line does not change as it changes its bounding box.
  const int32_t thickest = std::max(4, h / 50);
  const int32_t run = std::max(3, w / 160);

  // Each piece's points: the middle of its ink in each run of `run` columns.
  struct Word {
    int32_t left, right;
    double thickness;
    std::vector<LinePoint> points;
    int32_t next = -1, previous = -1;
  };
  std::vector<Word> wordPieces;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    const int32_t pw = p.right - p.left + 1;
    const double thickness = static_cast<double>(p.pixels) / pw;
    if (thickness < 1.5 || thickness > thickest || pw < 3 * thickness || pw < run) continue;
    Word word{p.left, p.right, thickness, {}, -1, -1};
    for (int32_t x0 = p.left; x0 + run <= p.right + 1; x0 += run) {
      double sum = 0;
      int32_t count = 0;
      for (int32_t y = p.top; y <= p.bottom; ++y) {
        for (int32_t x = x0; x < x0 + run; ++x) {
          if (labels[static_cast<size_t>(y) * w + x] != static_cast<int32_t>(i)) continue;
          sum += y;
          ++count;
        }
      }
      if (count < run) continue;  // a thin stroke joining words: no telling where the line is
      word.points.push_back({x0 + (run - 1) / 2.0, sum / count, 0, true});
    }
    if (!word.points.empty()) wordPieces.push_back(std::move(word));
  }
  lineCount = 0;

  // Words follow each other on a line when the next one starts a little to the right of where
  // one ends, at the height where it ends: the closest such pairs are joined first.
  struct Link {
    int32_t from, to, gap;
  };
  std::vector<Link> links;
  for (size_t a = 0; a < wordPieces.size(); ++a) {
    for (size_t b = 0; b < wordPieces.size(); ++b) {
      if (a == b) continue;
      const double thickness = std::max(wordPieces[a].thickness, wordPieces[b].thickness);
      const int32_t gap = wordPieces[b].left - wordPieces[a].right;
      if (gap < -thickness || gap > 3 * thickness + run) continue;
      const double step = wordPieces[b].points.front().y - wordPieces[a].points.back().y;
      if (std::fabs(step) > 0.6 * thickness + 1) continue;
      links.push_back({static_cast<int32_t>(a), static_cast<int32_t>(b), gap});
    }
  }
  std::sort(links.begin(), links.end(), [](const Link& x, const Link& y) { return x.gap < y.gap; });
  for (const Link& link : links) {
    Word& from = wordPieces[static_cast<size_t>(link.from)];
    Word& to = wordPieces[static_cast<size_t>(link.to)];
    if (from.next >= 0 || to.previous >= 0) continue;
    // No loops: `to` must not already lead back to `from`.
    int32_t at = link.to;
    while (at >= 0 && at != link.from) at = wordPieces[static_cast<size_t>(at)].next;
    if (at == link.from) continue;
    from.next = link.to;
    to.previous = link.from;
  }

  // Lines: chains of words at least an eighth of the page across with a few points.
  std::vector<LinePoint> points;
  for (size_t first = 0; first < wordPieces.size(); ++first) {
    if (wordPieces[first].previous >= 0) continue;
    const size_t start = points.size();
    int32_t left = wordPieces[first].left, right = left;
    for (auto at = static_cast<int32_t>(first); at >= 0;
         at = wordPieces[static_cast<size_t>(at)].next) {
      const Word& word = wordPieces[static_cast<size_t>(at)];
      right = std::max(right, word.right);
      for (LinePoint p : word.points) {
        p.line = lineCount;
        points.push_back(p);
      }
    }
    if (right - left >= w / 8 && points.size() - start >= 4) {
      ++lineCount;
    } else {
      points.resize(start);
    }
  }
  return points;
}

// ---------------------------------------------------------------------------------------------
// Pages photographed sideways

// The reduced page turned a quarter clockwise: its left edge becomes the top.
Reduced turnedClockwise(const Reduced& r) {
  Reduced t;
  t.factor = r.factor;
  t.width = r.height;
  t.height = r.width;
  t.values.resize(r.values.size());
  for (int32_t y = 0; y < t.height; ++y) {
    uint8_t* row = t.values.data() + static_cast<size_t>(y) * t.width;
    for (int32_t x = 0; x < t.width; ++x) row[x] = r.at(y, r.height - 1 - x);
  }
  return t;
}

// Which way up the lines' letters stand. Along a line of Latin text the letters sit on one
// baseline, while their tops jump between the small letters' height and that of capitals, digits
// and ascenders, which are far commoner than descenders: so the ink's upper edge changes more from
// one letter to the next than its lower edge. Returns (top changes - bottom changes) / (both):
// above 0 for upright lines, below 0 for lines upside down, near 0 when it cannot tell.
double letterTopsLead(const Reduced& r, const std::vector<LinePoint>& points) {
  const int32_t w = r.width, h = r.height;
  const std::vector<uint8_t> ink = inkMask(r);
  const int32_t run = std::max(3, w / 160);
  const int32_t reach = std::max(6, h / 40);
  const auto rowHasInk = [&](int32_t y, int32_t x0) {
    if (y < 0 || y >= h) return false;
    const uint8_t* row = ink.data() + static_cast<size_t>(y) * w;
    for (int32_t x = std::max(0, x0); x < std::min(w, x0 + run); ++x) {
      if (row[x] != 0) return true;
    }
    return false;
  };
  double tops = 0, bottoms = 0;
  int32_t lastLine = -1;
  double lastX = 0, lastTop = 0, lastBottom = 0;
  for (const LinePoint& p : points) {
    const auto x0 = static_cast<int32_t>(std::lround(p.x - (run - 1) / 2.0));
    const auto y = static_cast<int32_t>(std::lround(p.y));
    int32_t up = 0, down = 0;
    if (rowHasInk(y, x0)) {
      while (up <= reach && rowHasInk(y - up - 1, x0)) ++up;
      while (down <= reach && rowHasInk(y + down + 1, x0)) ++down;
    }
    // No ink at the line's middle (a gap between words), or ink running on into the next line:
    // nothing to tell, and the next point has no neighbour to be compared with.
    if ((up == 0 && down == 0) || up > reach || down > reach) {
      lastLine = -1;
      continue;
    }
    const double top = y - up, bottom = y + down;
    if (p.line == lastLine && p.x - lastX <= run + 0.5) {
      tops += std::fabs(top - lastTop);
      bottoms += std::fabs(bottom - lastBottom);
    }
    lastLine = p.line;
    lastX = p.x;
    lastTop = top;
    lastBottom = bottom;
  }
  return tops + bottoms > 0 ? (tops - bottoms) / (tops + bottoms) : 0.0;
}

// The surface: the vertical shift of a page point, a uniform cubic B-spline of `segments` x
// `segments` pieces over the rectangle the text lines cover (coordinates scaled to -1..1 over the
// page), so that a page may bend more near one edge (the binding, a fold) than elsewhere. Points
// beyond that rectangle are held to its edge: the surface is never extended beyond what was
// measured. Shifts that are the same all along a line only move it up or down; the fit leaves
// them to the smoothing and a little shrinkage, which keep them near zero.
constexpr int32_t kMostSegments = 6;
constexpr int32_t kTerms = (kMostSegments + 3) * (kMostSegments + 3);

struct Surface {
  int32_t segments = kMostSegments;
  std::array<double, kTerms> c{};
  double halfWidth = 1, halfHeight = 1;
  double xLow = -1, xHigh = 1, yLow = -1, yHigh = 1;

  int32_t side() const { return segments + 3; }
  int32_t termCount() const { return side() * side(); }
  // The four B-spline weights at `value` in low..high and the first of the four pieces' indices.
  int32_t weights(double value, double low, double high, double* w) const {
    const double u = high > low ? (value - low) / (high - low) * segments : 0.0;
    const auto i = std::clamp(static_cast<int32_t>(std::floor(u)), 0, segments - 1);
    const double t = std::clamp(u - i, 0.0, 1.0), t2 = t * t, t3 = t2 * t;
    w[0] = (1 - t) * (1 - t) * (1 - t) / 6;
    w[1] = (3 * t3 - 6 * t2 + 4) / 6;
    w[2] = (-3 * t3 + 3 * t2 + 3 * t + 1) / 6;
    w[3] = t3 / 6;
    return i;
  }
  // All basis values at scaled point (x, y), most of them zero.
  void terms(double x, double y, double* t) const {
    std::fill(t, t + kTerms, 0.0);
    double wx[4], wy[4];
    const int32_t ix = weights(x, xLow, xHigh, wx), iy = weights(y, yLow, yHigh, wy);
    for (int a = 0; a < 4; ++a) {
      for (int b = 0; b < 4; ++b) t[(iy + b) * side() + ix + a] = wx[a] * wy[b];
    }
  }
  double normalX(double x) const { return std::clamp(x / halfWidth - 1, xLow, xHigh); }
  double normalY(double y) const { return std::clamp(y / halfHeight - 1, yLow, yHigh); }
  // The shift at reduced-page point (x, y), in reduced pixels.
  double shift(double x, double y) const {
    double wx[4], wy[4];
    const int32_t ix = weights(normalX(x), xLow, xHigh, wx);
    const int32_t iy = weights(normalY(y), yLow, yHigh, wy);
    double s = 0;
    for (int b = 0; b < 4; ++b) {
      for (int a = 0; a < 4; ++a) s += c[(iy + b) * side() + ix + a] * wx[a] * wy[b];
    }
    return s;
  }
};

// Adds weight x (second differences of the coefficients along both directions of the grid)^2
// to the normal equations (n x n, n = side^2): the smoothing that keeps the surface from
// following the letters.
void addSmoothing(std::vector<double>& a, int32_t side, double weight) {
  const int32_t n = side * side;
  const auto addDifference = [&](int32_t p, int32_t q, int32_t r) {
    const int32_t index[3] = {p, q, r};
    const double d[3] = {1, -2, 1};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) a[index[i] * n + index[j]] += weight * d[i] * d[j];
    }
  };
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 1; x + 1 < side; ++x) {
      addDifference(y * side + x - 1, y * side + x, y * side + x + 1);
    }
  }
  for (int32_t y = 1; y + 1 < side; ++y) {
    for (int32_t x = 0; x < side; ++x) {
      addDifference((y - 1) * side + x, y * side + x, (y + 1) * side + x);
    }
  }
}

// Solves the n x n system a x = b in place by elimination with partial pivoting. False when it
// is singular.
bool solve(std::vector<double>& a, std::array<double, kTerms>& b, int32_t n) {
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    for (int row = col + 1; row < n; ++row) {
      if (std::fabs(a[row * n + col]) > std::fabs(a[pivot * n + col])) pivot = row;
    }
    if (!(std::fabs(a[pivot * n + col]) > 1e-12)) return false;
    if (pivot != col) {
      for (int k = 0; k < n; ++k) std::swap(a[col * n + k], a[pivot * n + k]);
      std::swap(b[col], b[pivot]);
    }
    for (int row = col + 1; row < n; ++row) {
      const double f = a[row * n + col] / a[col * n + col];
      for (int k = col; k < n; ++k) a[row * n + k] -= f * a[col * n + k];
      b[row] -= f * b[col];
    }
  }
  for (int row = n - 1; row >= 0; --row) {
    double s = b[row];
    for (int k = row + 1; k < n; ++k) s -= a[row * n + k] * b[k];
    b[row] = s / a[row * n + row];
  }
  return true;
}

// Each line's points relative to their own mean, for the surface's terms and the heights: a
// level line is then one whose heights the terms explain, wherever it lies.
struct Centred {
  std::vector<std::array<double, kTerms>> terms;
  std::vector<double> heights;
};

Centred centre(const Surface& s, const std::vector<LinePoint>& points, int32_t lineCount) {
  std::vector<std::array<double, kTerms>> meanTerms(static_cast<size_t>(lineCount));
  std::vector<double> meanHeight(static_cast<size_t>(lineCount), 0);
  std::vector<int32_t> counts(static_cast<size_t>(lineCount), 0);
  Centred c;
  c.terms.resize(points.size());
  c.heights.resize(points.size());
  for (size_t k = 0; k < points.size(); ++k) {
    s.terms(s.normalX(points[k].x), s.normalY(points[k].y), c.terms[k].data());
    if (!points[k].used) continue;
    const auto l = static_cast<size_t>(points[k].line);
    for (int t = 0; t < kTerms; ++t) meanTerms[l][t] += c.terms[k][t];
    meanHeight[l] += points[k].y;
    ++counts[l];
  }
  for (size_t k = 0; k < points.size(); ++k) {
    const auto l = static_cast<size_t>(points[k].line);
    if (counts[l] == 0) continue;
    for (int t = 0; t < kTerms; ++t) c.terms[k][t] -= meanTerms[l][t] / counts[l];
    c.heights[k] = points[k].y - meanHeight[l] / counts[l];
  }
  return c;
}

struct Fit {
  bool solved = false;
  double straightRms = 0, fittedRms = 0;
  int32_t lines = 0;
};

// Least squares over the points in use, with the smoothing and a little shrinkage so that
// coefficients the lines cannot tell apart stay small; then points far off the fit (letters
// sticking out, a stray mark) are dropped and it is fitted again.
Fit fitSurface(Surface& s, std::vector<LinePoint>& points, int32_t lineCount) {
  Fit fit;
  for (int round = 0; round < 3; ++round) {
    const Centred c = centre(s, points, lineCount);
    const int32_t n = s.termCount();
    std::vector<double> a(static_cast<size_t>(n) * n, 0.0);
    std::array<double, kTerms> b{};
    int32_t used = 0;
    for (size_t k = 0; k < points.size(); ++k) {
      if (!points[k].used) continue;
      ++used;
      for (int i = 0; i < n; ++i) {
        const double ti = c.terms[k][i];
        if (ti == 0) continue;
        b[i] += ti * c.heights[k];
        for (int j = 0; j < n; ++j) a[i * n + j] += ti * c.terms[k][j];
      }
    }
    if (used < 30) return fit;
    addSmoothing(a, s.side(), 1e-4 * used);
    for (int i = 0; i < n; ++i) a[i * n + i] += 1e-5 * used;
    if (!solve(a, b, n)) return fit;
    s.c = b;
    std::vector<double> residuals;
    double straight = 0, fitted = 0;
    for (size_t k = 0; k < points.size(); ++k) {
      double f = 0;
      for (int t = 0; t < kTerms; ++t) f += s.c[t] * c.terms[k][t];
      const double r = c.heights[k] - f;
      residuals.push_back(std::fabs(r));
      if (!points[k].used) continue;
      straight += c.heights[k] * c.heights[k];
      fitted += r * r;
    }
    fit.solved = true;
    fit.straightRms = std::sqrt(straight / used);
    fit.fittedRms = std::sqrt(fitted / used);
    if (round == 2) break;
    std::vector<double> sorted;
    for (size_t k = 0; k < points.size(); ++k) {
      if (points[k].used) sorted.push_back(residuals[k]);
    }
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double limit = std::max(1.0, 3.0 * 1.4826 * sorted[sorted.size() / 2]);
    for (size_t k = 0; k < points.size(); ++k) points[k].used = residuals[k] <= limit;
  }
  std::vector<uint8_t> seen(static_cast<size_t>(lineCount), 0);
  for (const LinePoint& p : points) {
    if (p.used) seen[static_cast<size_t>(p.line)] = 1;
  }
  fit.lines = static_cast<int32_t>(std::count(seen.begin(), seen.end(), 1));
  return fit;
}

// The page cut again: page pixel (u, v) takes the photograph point under (u, v + shift) of the
// plane page, filtered between the four pixels around it. The points are worked out on a grid
// every 16 pixels and blended in between, where the surface and the perspective are as good as
// flat.
bool recutPage(const DibImage& photo, const OutlinePoints& points, int32_t pageIndex,
               const OutputSettings& settings, PageMapping mapping, const Surface& surface,
               int32_t factor, DibImage& page) {
  const int32_t width = dibWidth(page), height = dibHeight(page);
  constexpr int32_t kStep = 16;
  const int32_t nx = width / kStep + 2, ny = height / kStep + 2;
  std::vector<float> gridX(static_cast<size_t>(nx) * ny), gridY(gridX.size());
  for (int32_t j = 0; j < ny; ++j) {
    const double v = j * kStep;
    const double va = (v + 0.5) / factor - 0.5;
    for (int32_t i = 0; i < nx; ++i) {
      const double u = i * kStep;
      const double xa = (u + 0.5) / factor - 0.5;
      double ya = va;
      for (int iteration = 0; iteration < 8; ++iteration) ya = va + surface.shift(xa, ya);
      const PointF p = mapPagePointExact(points, pageIndex, u, v + (ya - va) * factor, width,
                                         height, settings.pageSplit, mapping);
      gridX[static_cast<size_t>(j) * nx + i] = static_cast<float>(p.x);
      gridY[static_cast<size_t>(j) * nx + i] = static_cast<float>(p.y);
    }
  }
  DibImage out = allocateDibImage(width, height, true);
  if (out.pixels == nullptr) return false;
  const int32_t photoWidth = dibWidth(photo), photoHeight = dibHeight(photo);
  const bool gray = settings.grayscale != 0;
  std::vector<float> rowX(static_cast<size_t>(nx)), rowY(rowX.size());
  for (int32_t v = 0; v < height; ++v) {
    const int32_t j = v / kStep;
    const float t = static_cast<float>(v - j * kStep) / kStep;
    for (int32_t i = 0; i < nx; ++i) {
      const size_t a = static_cast<size_t>(j) * nx + i, b = a + nx;
      rowX[i] = gridX[a] + (gridX[b] - gridX[a]) * t;
      rowY[i] = gridY[a] + (gridY[b] - gridY[a]) * t;
    }
    uint8_t* target = dibRow(out, v);
    for (int32_t u = 0; u < width; ++u, target += 3) {
      const int32_t i = u / kStep;
      const float s = static_cast<float>(u - i * kStep) / kStep;
      const float x = rowX[i] + (rowX[i + 1] - rowX[i]) * s;
      const float y = rowY[i] + (rowY[i + 1] - rowY[i]) * s;
      if (!(x >= 0 && y >= 0 && x <= photoWidth - 1 && y <= photoHeight - 1)) continue;
      const auto x0 = std::min(static_cast<int32_t>(x), photoWidth - 2 < 0 ? 0 : photoWidth - 2);
      const auto y0 = std::min(static_cast<int32_t>(y), photoHeight - 2 < 0 ? 0 : photoHeight - 2);
      const int32_t x1 = std::min(x0 + 1, photoWidth - 1), y1 = std::min(y0 + 1, photoHeight - 1);
      const auto fx = static_cast<int32_t>((x - x0) * 256),
                 fy = static_cast<int32_t>((y - y0) * 256);
      const uint8_t* r0 = dibRow(photo, y0);
      const uint8_t* r1 = dibRow(photo, y1);
      uint8_t colour[3];
      for (int c = 0; c < 3; ++c) {
        const int32_t top = r0[3 * x0 + c] * (256 - fx) + r0[3 * x1 + c] * fx;
        const int32_t bottom = r1[3 * x0 + c] * (256 - fx) + r1[3 * x1 + c] * fx;
        colour[c] = static_cast<uint8_t>((top * (256 - fy) + bottom * fy + (1 << 15)) >> 16);
      }
      if (gray) {
        const uint8_t g = pixelBrightness(colour);
        target[0] = target[1] = target[2] = g;
      } else {
        std::memcpy(target, colour, 3);
      }
    }
  }
  freeDibImage(page);
  page = out;
  return true;
}

// Whether the page's text runs up or down it: +1 when a quarter turn clockwise makes it upright,
// -1 when a quarter turn counter-clockwise does, 0 when it already lies along the rows or shows
// no text to go by. `uprightPoints` is how many line points the rows gave.
int32_t sidewaysTurn(const Reduced& reduced, size_t uprightPoints) {
  const Reduced turned = turnedClockwise(reduced);
  int32_t turnedLines = 0;
  const std::vector<LinePoint> turnedPoints = textLinePoints(turned, turnedLines);
  // Lines down the page must be many and far more of them than along it: a table's columns or a
  // picture's stripes must not turn a page that reads well as it is.
  if (turnedLines < 5 || turnedPoints.size() < 3 * std::max<size_t>(uprightPoints, 40)) return 0;
  return letterTopsLead(turned, turnedPoints) >= 0 ? 1 : -1;
}

// The outline of a single page with its corners moved round by a quarter turn of the page:
// clockwise (+1) the page's new top-left corner is the one that was bottom-left.
OutlinePoints turnedOutline(const OutlinePoints& points, int32_t turns) {
  OutlinePoints turned = points;
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t from = (k + (turns > 0 ? 1 : 3)) % 4;
    turned[2 * k] = points[2 * from];
    turned[2 * k + 1] = points[2 * from + 1];
  }
  return turned;
}

// Fits the surface to the plane page's text lines and, when it is convincing, cuts the page
// again through it. A single page (`mayTurn`) whose text runs up or down it is first cut again
// from the outline turned a quarter, so that it comes out upright at the same paper size; `points`
// is then that outline. False only when memory ran out while cutting.
bool dewarpPage(const DibImage& photo, OutlinePoints& points, int32_t pageIndex,
                const OutputSettings& settings, PageMapping mapping, bool mayTurn, DibImage& page,
                DewarpReport& report) {
  const int32_t width = dibWidth(page);
  // Text lines are looked for some 800 pixels across, where a line of 10-point text is still a
  // few pixels high.
  const int32_t factor = std::max(1, width / 800);
  Reduced reduced = reducePage(page, factor);
  if (reduced.width < 64 || reduced.height < 64) return true;
  int32_t lineCount = 0;
  std::vector<LinePoint> linePoints = textLinePoints(reduced, lineCount);
  if (mayTurn) {
    const int32_t turns = sidewaysTurn(reduced, linePoints.size());
    if (turns != 0) {
      const OutlinePoints turned = turnedOutline(points, turns);
      OutputSettings plain = settings;
      plain.documentation = 0;
      ImageSlots again;
      if (resamplePages(photo, turned, plain, again, mapping) == 0) return false;
      freeDibImage(page);
      page = again.rotated;
      points = turned;
      report.quarterTurns = turns;
      reduced = reducePage(page, factor);
      if (reduced.width < 64 || reduced.height < 64) return true;
      linePoints = textLinePoints(reduced, lineCount);
    }
  }
  if (lineCount < 5) return true;
  double xLow = 1e9, xHigh = -1e9, yLow = 1e9, yHigh = -1e9;
  for (const LinePoint& p : linePoints) {
    xLow = std::min(xLow, p.x);
    xHigh = std::max(xHigh, p.x);
    yLow = std::min(yLow, p.y);
    yHigh = std::max(yHigh, p.y);
  }
  const bool spread = xHigh - xLow >= 0.4 * reduced.width && yHigh - yLow >= 0.3 * reduced.height;
  if (!spread) return true;
  // The finest surface first; where the lines are too few for it (it swings about between them)
  // a single cubic piece, which can still take out a tilt and a gentle bend.
  Surface surface;
  bool convincing = false;
  for (const int32_t segments : {kMostSegments, 1}) {
    surface = Surface{};
    surface.segments = segments;
    surface.halfWidth = reduced.width / 2.0;
    surface.halfHeight = reduced.height / 2.0;
    surface.xLow = xLow / surface.halfWidth - 1;
    surface.xHigh = xHigh / surface.halfWidth - 1;
    surface.yLow = yLow / surface.halfHeight - 1;
    surface.yHigh = yHigh / surface.halfHeight - 1;
    for (LinePoint& p : linePoints) p.used = true;
    const Fit fit = fitSurface(surface, linePoints, lineCount);
    report.lines = fit.lines;
    report.straightRms = fit.straightRms * factor;
    report.fittedRms = fit.fittedRms * factor;
    if (!fit.solved) continue;

    // How far the surface moves the page, and whether it keeps the rows in order.
    double largest = 0, steepest = 0;
    constexpr int32_t kProbe = 24;
    for (int32_t j = 0; j <= kProbe; ++j) {
      for (int32_t i = 0; i <= kProbe; ++i) {
        const double x = reduced.width * i / double{kProbe};
        const double y = reduced.height * j / double{kProbe};
        const double s = surface.shift(x, y);
        largest = std::max(largest, std::fabs(s));
        steepest = std::max(steepest, std::fabs(surface.shift(x, y + 1) - s));
      }
    }
    report.largestShift = largest * factor;
    // Convincing: enough lines over enough of the page, the lines bent or tilted by more than
    // the letters' own unevenness, and a surface that straightens most of that without tearing
    // the page.
    const double explained =
        std::sqrt(std::max(0.0, fit.straightRms * fit.straightRms - fit.fittedRms * fit.fittedRms));
    convincing = fit.lines >= 5 && explained >= 0.5 && fit.fittedRms <= 0.7 * fit.straightRms &&
                 largest <= 0.08 * reduced.height && steepest <= 0.3;
    if (convincing) break;
  }
  if (!convincing) return true;
  if (!recutPage(photo, points, pageIndex, settings, mapping, surface, factor, page)) return false;
  report.applied = true;
  return true;
}

}  // namespace

int32_t whitenPage(DibImage& page) noexcept {
  if (page.pixels == nullptr || page.header == nullptr || dibWidth(page) < 1 ||
      dibHeight(page) < 1 || page.header->biBitCount != 24) {
    return 0;
  }
  try {
    return whitenPageImpl(page);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int32_t flattenPages(const DibImage& source, const OutlinePoints& points,
                     const OutputSettings& settings, ImageSlots& result, PageMapping mapping,
                     PageFlattening flattening, std::vector<DewarpReport>* reports) noexcept {
  const int32_t pageCount = settings.pageSplit != 0 ? 2 : 1;
  try {
    if (reports != nullptr) reports->assign(static_cast<size_t>(pageCount), DewarpReport{});
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (!flattening.any()) return resamplePages(source, points, settings, result, mapping);
  // The "Documentation" treatment sharpens against the local mean: it comes last, on the page
  // that is flat, when that page was not whitened.
  OutputSettings plain = settings;
  plain.documentation = 0;
  ImageSlots pages;
  if (resamplePages(source, points, plain, pages, mapping) == 0) return 0;
  bool made = true;
  try {
    for (int32_t index = 0; made && index < pageCount; ++index) {
      DibImage& page = index == 0 ? pages.rotated : pages.loaded;
      DewarpReport report;
      if (flattening.dewarp) {
        OutlinePoints pagePoints = points;
        made = dewarpPage(source, pagePoints, index, settings, mapping, settings.pageSplit == 0,
                          page, report);
      }
      if (made && flattening.whiten) made = whitenPage(page) != 0;
      // A whitened page already is what the "Documentation" treatment aims at: even light, white
      // paper, ink stretched to black. Its curve on top lifts every value but the darkest, and
      // so fades the grey strokes of a blurred or faint print that the whitening kept.
      if (made && !flattening.whiten && settings.grayscale != 0 && settings.documentation != 0) {
        made = enhanceDocument(dibWidth(page), dibHeight(page),
                               static_cast<int32_t>(dibStride(page)), page.pixels) != 0;
      }
      if (reports != nullptr) (*reports)[static_cast<size_t>(index)] = report;
    }
  } catch (const std::bad_alloc&) {
    made = false;
  }
  return handOverPages(pages, made, result);
}

}  // namespace folivant

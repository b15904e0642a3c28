// The "Documentation" treatment: an unsharp mask against the 17 x 17 local mean (edges repeated)
// followed by a 0.3 gamma curve, per channel. Window sums are formed down the columns with a
// running sum and then along the row, so the cost per value does not grow with the window; all
// sums are exact integers, so the means equal those of summing the 289 values directly.
#include "geometry/document_enhance.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "base/work_buffer.h"

namespace folivant {

namespace {

constexpr int32_t kRadius = 8;
constexpr int32_t kWindow = 2 * kRadius + 1;
constexpr uint32_t kWindowArea = kWindow * kWindow;
// Original rows r - kRadius - 1 (leaving the window) to r + kRadius (entering it) are needed at
// row r; the slot a new row takes is that of a row no window needs any more.
constexpr int32_t kRingRows = 2 * kRadius + 2;
// A column sum is at most 17 x 255 and fits 16 bits; a window sum (up to 289 x 255) does not.
static_assert(kWindow * 255 <= UINT16_MAX);

// Output for every d = 2v - m in -255..510 (index d + 255): the clamp to 0..255 folded into the
// gamma table.
struct ContrastTable {
  uint8_t out[766];
  ContrastTable() {
    const auto& gamma = documentGammaTable();
    for (int32_t d = -255; d <= 510; ++d) out[d + 255] = gamma[std::clamp(d, 0, 255)];
  }
};

const ContrastTable& contrastTable() {
  static const ContrastTable table;
  return table;
}

// sum / 289 rounded down, through single precision, which vector units convert and multiply
// directly: (sum + 1/2) / 289 lies at least 1/578 away from the next whole number, far more than
// the rounding error of two float operations. Checked for every possible sum at build time.
constexpr float kInverseArea = 1.0f / kWindowArea;
constexpr uint32_t windowMean(uint32_t sum) {
  return static_cast<uint32_t>((static_cast<float>(sum) + 0.5f) * kInverseArea);
}
constexpr bool windowMeanIsExact() {
  for (uint32_t sum = 0; sum <= kWindowArea * 255; ++sum) {
    if (windowMean(sum) != sum / kWindowArea) return false;
  }
  return true;
}
static_assert(windowMeanIsExact(), "the float mean must equal the integer quotient");

// True when blue, green and red are equal in every pixel, as on the gray pages: then one channel
// stands for all three and the work is a third. A row is gray when each byte equals the next one
// except across pixel boundaries; the check runs in blocks of 48 bytes (16 pixels) so that the
// compiler can compare whole vectors against a periodic mask.
bool isGrayPage(int32_t width, int32_t height, int64_t stride, const uint8_t* pixels) {
  constexpr int kBlock = 48;
  static constexpr auto kMask = [] {
    std::array<uint8_t, kBlock> m{};
    for (int i = 0; i < kBlock; ++i) m[i] = i % 3 == 2 ? 0 : 0xFF;
    return m;
  }();
  const int64_t n = 3 * int64_t{width};
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* p = pixels + r * stride;
    uint8_t differ = 0;
    int64_t i = 0;
    for (; i + kBlock < n; i += kBlock) {  // p[i + kBlock] is still inside the row
      for (int j = 0; j < kBlock; ++j) differ |= (p[i + j] ^ p[i + j + 1]) & kMask[j];
    }
    for (; i < n; i += 3) differ |= (p[i] ^ p[i + 1]) | (p[i] ^ p[i + 2]);
    if (differ != 0) return false;
  }
  return true;
}

// The per-row steps. Each has a vector loop over whole blocks (SSE2, present on every x86-64) and
// a plain loop for the rest of the row, which is also the whole implementation elsewhere.

// column += entering - leaving, modulo 2^16; the true sums never leave 0..4335.
void addRowDifference(uint16_t* __restrict column, const uint8_t* __restrict entering,
                      const uint8_t* __restrict leaving, int64_t n) {
  int64_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entering + i));
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaving + i));
    auto* c = reinterpret_cast<__m128i*>(column + i);
    const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(e, zero), _mm_unpacklo_epi8(l, zero));
    const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(e, zero), _mm_unpackhi_epi8(l, zero));
    _mm_storeu_si128(c, _mm_add_epi16(_mm_loadu_si128(c), lo));
    _mm_storeu_si128(c + 1, _mm_add_epi16(_mm_loadu_si128(c + 1), hi));
  }
#endif
  for (; i < n; ++i) column[i] = static_cast<uint16_t>(column[i] + entering[i] - leaving[i]);
}

#if defined(__x86_64__)
// Whether the processor has AVX2, for the sixteen-lane forms of the steps below; asked once.
bool hasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

// addShifted sixteen lanes at a time; each store lands below every later load, as in the
// narrower loops. Returns how many values it did.
__attribute__((target("avx2"))) int64_t addShiftedAvx2(uint16_t* partial, int64_t offset,
                                                       int64_t count) {
  int64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(partial + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(partial + i + offset));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(partial + i), _mm256_add_epi16(a, b));
  }
  return i;
}

// contrastIndices of a gray page (C = 1) sixteen values at a time: the same integer sums, the
// same single-precision mean and the same truncation. Returns how many values it did.
__attribute__((target("avx2"))) int64_t grayContrastIndicesAvx2(const uint16_t* __restrict eight,
                                                                const uint16_t* __restrict ext,
                                                                const uint8_t* __restrict v,
                                                                uint16_t* __restrict index,
                                                                int64_t n) {
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256 inverse = _mm256_set1_ps(kInverseArea);
  const __m256i bias = _mm256_set1_epi16(255);
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i means[2];
    for (int half8 = 0; half8 < 2; ++half8) {
      const int64_t at = i + 8 * half8;
      const __m256i sum = _mm256_add_epi32(
          _mm256_add_epi32(
              _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(eight + at))),
              _mm256_cvtepu16_epi32(
                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(eight + at + 8)))),
          _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ext + at + 16))));
      means[half8] = _mm256_cvttps_epi32(
          _mm256_mul_ps(_mm256_add_ps(_mm256_cvtepi32_ps(sum), half), inverse));
    }
    // The signed pack works within 128-bit halves; the permutation puts the means back in order.
    const __m256i mean =
        _mm256_permute4x64_epi64(_mm256_packs_epi32(means[0], means[1]), 0xD8);
    const __m256i value =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i)));
    const __m256i result =
        _mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(value, value), bias), mean);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(index + i), result);
  }
  return i;
}
#endif

// partial[i] = partial[i] + partial[i + offset] for i < count, in place: ascending order reads
// each partial[i + offset] before it is overwritten. Sums stay within 16 bits up to 8 terms.
void addShifted(uint16_t* partial, int64_t offset, int64_t count) {
  int64_t i = 0;
#if defined(__x86_64__)
  if (hasAvx2()) i = addShiftedAvx2(partial, offset, count);
#endif
#if defined(__SSE2__)
  for (; i + 8 <= count; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(partial + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(partial + i + offset));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(partial + i), _mm_add_epi16(a, b));
  }
#endif
  for (; i < count; ++i) partial[i] = static_cast<uint16_t>(partial[i] + partial[i + offset]);
}

// index[i] = 2 v[i] - mean + 255, the place of the result in the contrast table, where the mean
// is (eight[i] + eight[i + 8C] + ext[i + 16C]) / 289: eight holds sums of 8 column sums C apart.
template <int C>
void contrastIndices(const uint16_t* __restrict eight, const uint16_t* __restrict ext,
                     const uint8_t* __restrict v, uint16_t* __restrict index, int64_t n) {
  int64_t i = 0;
#if defined(__x86_64__)
  if constexpr (C == 1) {
    if (hasAvx2()) i = grayContrastIndicesAvx2(eight, ext, v, index, n);
  }
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 inverse = _mm_set1_ps(kInverseArea);
  const __m128i bias = _mm_set1_epi16(255);
  auto mean4 = [&](__m128i sum) {
    return _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(sum), half), inverse));
  };
  for (; i + 8 <= n; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(eight + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(eight + i + 8 * C));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ext + i + 16 * C));
    const __m128i lo =
        _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(a, zero), _mm_unpacklo_epi16(b, zero)),
                      _mm_unpacklo_epi16(c, zero));
    const __m128i hi =
        _mm_add_epi32(_mm_add_epi32(_mm_unpackhi_epi16(a, zero), _mm_unpackhi_epi16(b, zero)),
                      _mm_unpackhi_epi16(c, zero));
    // Means are at most 255, so the signed pack to 16 bits keeps them.
    const __m128i mean = _mm_packs_epi32(mean4(lo), mean4(hi));
    const __m128i value =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + i)), zero);
    const __m128i result = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(value, value), bias), mean);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(index + i), result);
  }
#endif
  for (; i < n; ++i) {
    const uint32_t sum = uint32_t{eight[i]} + eight[i + 8 * C] + ext[i + 16 * C];
    index[i] = static_cast<uint16_t>(2 * uint32_t{v[i]} + 255 - windowMean(sum));
  }
}

// The treatment with C values per pixel worked on, 3 (every channel by itself) or 1 (a gray page,
// one value standing for all three), one row after the other from the top. Original rows are
// asked of the source as they enter the 17-row window, each once and in increasing order, and
// kept in a ring, so a caller may write each treated row over its own original.
template <int C>
class WindowTreatment {
 public:
  using Source = std::function<void(int32_t row, uint8_t* values)>;

  bool start(int32_t width, int32_t height, Source source) {
    height_ = height;
    n_ = C * int64_t{width};
    margin_ = C * int64_t{kRadius};
    // Column sums of the current row with kRadius repeated edge pixels on each side.
    extLength_ = n_ + 2 * margin_;
    if (!tryResize(ext_, static_cast<size_t>(extLength_)) ||
        !tryResize(partial_, static_cast<size_t>(extLength_)) ||
        !tryResize(index_, static_cast<size_t>(n_)) ||
        !tryResize(ring_, static_cast<size_t>(kRingRows * n_))) {
      return false;
    }
    source_ = std::move(source);
    row_ = 0;
    column_ = ext_.data() + margin_;
    // Window of row 0: rows -kRadius..kRadius, with row 0 repeated above the page.
    for (int32_t r = 0; r <= std::min(kRadius, height - 1); ++r) load(r);
    const uint8_t* first = original(0);
    for (int64_t i = 0; i < n_; ++i) column_[i] = static_cast<uint16_t>((kRadius + 1) * first[i]);
    for (int32_t dr = 1; dr <= kRadius; ++dr) {
      const uint8_t* src = original(std::min(dr, height - 1));
      for (int64_t i = 0; i < n_; ++i) column_[i] = static_cast<uint16_t>(column_[i] + src[i]);
    }
    return true;
  }

  // Writes the n treated values of the next row.
  void next(uint8_t* out) {
    const int32_t r = row_++;
    if (r > 0) {
      const int32_t enteringRow = r + kRadius;
      if (enteringRow < height_) load(enteringRow);
      addRowDifference(column_, original(std::min(enteringRow, height_ - 1)),
                       original(std::max(r - kRadius - 1, 0)), n_);
    }
    for (int64_t i = 0; i < margin_; i += C) {
      std::memcpy(ext_.data() + i, column_, C * sizeof(uint16_t));
      std::memcpy(column_ + n_ + i, column_ + n_ - C, C * sizeof(uint16_t));
    }

    // Sums of 2, 4, then 8 column sums C apart, each level as long as the next one reads it; the
    // 17-sum of value i is then two 8-sums (at i and i + 8C) and the column sum at i + 16C.
    std::memcpy(partial_.data(), ext_.data(), static_cast<size_t>(extLength_) * sizeof(uint16_t));
    addShifted(partial_.data(), C, n_ + 14 * C);
    addShifted(partial_.data(), 2 * C, n_ + 12 * C);
    addShifted(partial_.data(), 4 * C, n_ + 8 * C);
    contrastIndices<C>(partial_.data(), ext_.data(), original(r), index_.data(), n_);
    const uint8_t* lut = contrastTable().out;
    const uint16_t* idx = index_.data();
    for (int64_t i = 0; i < n_; ++i) out[i] = lut[idx[i]];
  }

 private:
  uint8_t* original(int32_t r) { return ring_.data() + (r % kRingRows) * n_; }
  void load(int32_t r) { source_(r, original(r)); }

  int32_t height_ = 0;
  int64_t n_ = 0, margin_ = 0, extLength_ = 0;
  WorkBuffer<uint16_t> ext_, partial_, index_;
  WorkBuffer<uint8_t> ring_;
  uint16_t* column_ = nullptr;
  Source source_;
  int32_t row_ = 0;
};

// The treatment of a 24-bit page in place: every channel by itself, or, for a gray page, channel 0
// standing for all three and the result written into all three.
template <int C>
int32_t enhanceChannels(int32_t width, int32_t height, int64_t stride, uint8_t* pixels) {
  const auto pageRow = [&](int32_t r) { return pixels + r * stride; };
  WindowTreatment<C> treatment;
  const bool started = treatment.start(width, height, [&](int32_t r, uint8_t* values) {
    if constexpr (C == 3) {
      std::memcpy(values, pageRow(r), 3 * static_cast<size_t>(width));
    } else {
      const uint8_t* src = pageRow(r);
      for (int32_t x = 0; x < width; ++x) values[x] = src[3 * int64_t{x}];
    }
  });
  WorkBuffer<uint8_t> gray;
  if (!started || (C == 1 && !tryResize(gray, static_cast<size_t>(width)))) return 0;
  for (int32_t r = 0; r < height; ++r) {
    if constexpr (C == 3) {
      treatment.next(pageRow(r));
    } else {
      treatment.next(gray.data());
      uint8_t* target = pageRow(r);
      for (int32_t x = 0; x < width; ++x, target += 3) {
        target[0] = gray[x];
        target[1] = gray[x];
        target[2] = gray[x];
      }
    }
  }
  return 1;
}

}  // namespace

const std::array<uint8_t, 256>& documentGammaTable() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    // The exponent is the double just above 0.3 on purpose: it is the value the curve has always
    // been computed with. 1/256 is exact, so d / 256 is exact as well.
    const double exponent = 0.30000000000000004;
    for (int32_t d = 0; d < 256; ++d) {
      t[d] = static_cast<uint8_t>(255.0 * std::pow(d * (1.0 / 256), exponent));
    }
    return t;
  }();
  return table;
}

int32_t enhanceDocument(int32_t width, int32_t height, int32_t stride, uint8_t* pixels) noexcept {
  if (width < 1 || height < 1 || pixels == nullptr || stride < 3 * int64_t{width}) return 0;
  if (isGrayPage(width, height, stride, pixels)) {
    return enhanceChannels<1>(width, height, stride, pixels);
  }
  return enhanceChannels<3>(width, height, stride, pixels);
}

struct GrayRowTreatment::State {
  WindowTreatment<1> treatment;
};

GrayRowTreatment::GrayRowTreatment() = default;
GrayRowTreatment::~GrayRowTreatment() = default;

bool GrayRowTreatment::start(int32_t width, int32_t height, RowSource source) noexcept {
  if (width < 1 || height < 1 || !source) return false;
  try {
    state_ = std::make_unique<State>();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return state_->treatment.start(width, height, std::move(source));
}

void GrayRowTreatment::nextRow(uint8_t* values) noexcept { state_->treatment.next(values); }

}  // namespace folivant

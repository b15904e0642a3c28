// The sums b + g + r of blue-green-red pixels sixteen at a time, for the loops that reduce a
// picture to its brightness (the brightness plane, the gray preview, the document mask's counts).
// On x86 with SSSE3, checked once at run time: the three channels of 48 bytes are gathered into
// lane order with byte shuffles and added in 16-bit lanes. Elsewhere the callers keep their scalar
// loops.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FOLIVANT_PIXEL_SUMS 1
#endif

namespace folivant {

#if defined(FOLIVANT_PIXEL_SUMS)

// Whether the processor has SSSE3; asked once.
bool hasPixelSums() noexcept;
// Whether it also has AVX2, for the 32-pixel forms; asked once.
bool hasPixelSums32() noexcept;

// Byte shuffles for 16 pixels (48 bytes, three 16-byte blocks): channel[c][b] gathers channel c
// of the pixels from block b into lane (pixel) order, -1 (zero) where block b holds none of them.
struct PixelSumShuffles {
  alignas(16) int8_t channel[3][3][16];
};

inline constexpr PixelSumShuffles kPixelSumShuffles = [] {
  PixelSumShuffles shuffles{};
  for (int c = 0; c < 3; ++c) {
    for (int b = 0; b < 3; ++b) {
      for (int pixel = 0; pixel < 16; ++pixel) {
        const int at = 3 * pixel + c - 16 * b;
        shuffles.channel[c][b][pixel] = static_cast<int8_t>(at >= 0 && at < 16 ? at : -1);
      }
    }
  }
  return shuffles;
}();

// Channel c of the 16 pixels in blocks b0, b1, b2, one byte per pixel in lane order.
__attribute__((target("ssse3"))) inline __m128i pixelChannel16(__m128i b0, __m128i b1, __m128i b2,
                                                               int c) {
  const auto* masks = reinterpret_cast<const __m128i*>(kPixelSumShuffles.channel[c]);
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b0, _mm_load_si128(masks)),
                                   _mm_shuffle_epi8(b1, _mm_load_si128(masks + 1))),
                      _mm_shuffle_epi8(b2, _mm_load_si128(masks + 2)));
}

// The sums of the 16 pixels at `bgr`: pixels 0..7 in `low`, 8..15 in `high`, one 16-bit lane each.
// Written out rather than as loops over channels and blocks, which the compiler leaves rolled up,
// with the blocks spilled to the stack and the masks reloaded on every call.
__attribute__((target("ssse3"))) inline void pixelSums16(const uint8_t* bgr, __m128i& low,
                                                         __m128i& high) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr));
  const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 16));
  const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 32));
  const __m128i blue = pixelChannel16(b0, b1, b2, 0);
  const __m128i green = pixelChannel16(b0, b1, b2, 1);
  const __m128i red = pixelChannel16(b0, b1, b2, 2);
  low = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(blue, zero), _mm_unpacklo_epi8(green, zero)),
                      _mm_unpacklo_epi8(red, zero));
  high = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(blue, zero), _mm_unpackhi_epi8(green, zero)),
                       _mm_unpackhi_epi8(red, zero));
}

// Counts the 16 sums of pixelSums16 into four tables of counts, pixel i into table i % 4, so that
// neighbouring pixels of equal brightness do not wait on one another's increment.
__attribute__((target("ssse3"))) inline void countSums16(__m128i low, __m128i high, uint32_t* c0,
                                                         uint32_t* c1, uint32_t* c2, uint32_t* c3) {
  alignas(16) uint16_t sums[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(sums), low);
  _mm_store_si128(reinterpret_cast<__m128i*>(sums + 8), high);
  for (int i = 0; i < 16; i += 4) {
    ++c0[sums[i]];
    ++c1[sums[i + 1]];
    ++c2[sums[i + 2]];
    ++c3[sums[i + 3]];
  }
}

// sum / 3 rounded down in each 16-bit lane, for sums up to 765: sum * 43691 >> 17 is exact there.
__attribute__((target("ssse3"))) inline __m128i thirdOfSums(__m128i sums) {
  return _mm_srli_epi16(_mm_mulhi_epu16(sums, _mm_set1_epi16(static_cast<int16_t>(43691))), 1);
}

// The 32-pixel forms: pixels 0..15 in the low 128-bit half of each register, 16..31 in the high
// half, so that the byte shuffles, which stay within halves, take the same masks.

// Shuffle mask b of channel c in both halves.
__attribute__((target("avx2"))) inline __m256i pixelMask32(int c, int b) {
  return _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(kPixelSumShuffles.channel[c][b])));
}

__attribute__((target("avx2"))) inline __m256i pixelChannel32(__m256i b0, __m256i b1, __m256i b2,
                                                              int c) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b0, pixelMask32(c, 0)),
                                         _mm256_shuffle_epi8(b1, pixelMask32(c, 1))),
                         _mm256_shuffle_epi8(b2, pixelMask32(c, 2)));
}

// The 16-byte blocks at p and p + 48 as the low and the high half.
__attribute__((target("avx2"))) inline __m256i pixelHalves32(const uint8_t* p) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), 1);
}

// The sums of the 32 pixels at `bgr`, one 16-bit lane each: `low` holds pixels 0..7 and 16..23,
// `high` 8..15 and 24..31, so that packing (low, high) gives the pixels in order.
__attribute__((target("avx2"))) inline void pixelSums32(const uint8_t* bgr, __m256i& low,
                                                        __m256i& high) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i b0 = pixelHalves32(bgr);
  const __m256i b1 = pixelHalves32(bgr + 16);
  const __m256i b2 = pixelHalves32(bgr + 32);
  const __m256i blue = pixelChannel32(b0, b1, b2, 0);
  const __m256i green = pixelChannel32(b0, b1, b2, 1);
  const __m256i red = pixelChannel32(b0, b1, b2, 2);
  low = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_unpacklo_epi8(blue, zero), _mm256_unpacklo_epi8(green, zero)),
      _mm256_unpacklo_epi8(red, zero));
  high = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_unpackhi_epi8(blue, zero), _mm256_unpackhi_epi8(green, zero)),
      _mm256_unpackhi_epi8(red, zero));
}

__attribute__((target("avx2"))) inline __m256i thirdOfSums32(__m256i sums) {
  return _mm256_srli_epi16(
      _mm256_mulhi_epu16(sums, _mm256_set1_epi16(static_cast<int16_t>(43691))), 1);
}

// Counts the 32 sums of pixelSums32 into the four tables, as countSums16 does.
__attribute__((target("avx2"))) inline void countSums32(__m256i low, __m256i high, uint32_t* c0,
                                                        uint32_t* c1, uint32_t* c2, uint32_t* c3) {
  alignas(32) uint16_t sums[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(sums), low);
  _mm256_store_si256(reinterpret_cast<__m256i*>(sums + 16), high);
  for (int i = 0; i < 32; i += 4) {
    ++c0[sums[i]];
    ++c1[sums[i + 1]];
    ++c2[sums[i + 2]];
    ++c3[sums[i + 3]];
  }
}

#endif

}  // namespace folivant

/*
 * Asks the processor which vector forms it can run; each answer sits in a function-local static,
 * whose initialisation C++ makes thread-safe.
 */
#include "image/pixel_sums.h"

namespace folivant {

#if defined(FOLIVANT_PIXEL_SUMS)
bool hasPixelSums() noexcept {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has;
}

bool hasPixelSums32() noexcept {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0 && __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

}  // namespace folivant

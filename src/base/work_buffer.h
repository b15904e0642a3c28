// The one rule for memory whose size comes from outside (a file's header, a page size, an image's
// width): it is asked for through tryResize, which answers false instead of throwing when the
// memory cannot be had, so that the caller refuses the input cleanly and no exception ever
// crosses an interface. Small, fixed-size allocations are left to the ordinary rules.
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

namespace folivant {

// Resizes `buffer` to `count` value-initialised elements. False, with `buffer` as it was, when
// the memory cannot be had or `count` is beyond what a vector can hold.
template <typename T>
[[nodiscard]] bool tryResize(std::vector<T>& buffer, size_t count) noexcept {
  try {
    buffer.resize(count);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

}  // namespace folivant

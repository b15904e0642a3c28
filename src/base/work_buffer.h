// The one rule for memory whose size comes from outside (a file's header, a page size, an image's
// width): it is asked for through tryResize, which answers false instead of throwing when the
// memory cannot be had, so that the caller refuses the input cleanly and no exception ever
// crosses an interface. Small, fixed-size allocations are left to the ordinary rules.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace folivant {

// An allocator whose resize leaves new elements of a trivial type uninitialised, for buffers that
// are written in full before they are read: a multi-megabyte buffer is then not cleared first.
template <typename T>
class DefaultInitAllocator : public std::allocator<T> {
 public:
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() noexcept = default;
  template <typename U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// A scratch buffer whose new elements hold whatever the memory held; fill before reading.
template <typename T>
using WorkBuffer = std::vector<T, DefaultInitAllocator<T>>;

// Resizes `buffer` to `count` elements: value-initialised (zero) for a std::vector, left
// uninitialised for a WorkBuffer of a trivial type. False, with `buffer` as it was, when the
// memory cannot be had or `count` is beyond what a vector can hold.
template <typename T, typename Allocator>
[[nodiscard]] bool tryResize(std::vector<T, Allocator>& buffer, size_t count) noexcept {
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

// The in-memory picture of the whole system: a bottom-up, 24-bit device-independent bitmap whose
// pixel rows and 40-byte header share one malloc'd block, released by a single free of `pixels`.
// Readers, imaging code, writers and the preview all hand these blocks around as pointer pairs;
// `ImageSlots` carries one image through loading, rotation and gray conversion.
#pragma once

#include <cstddef>
#include <cstdint>

namespace folivant {

// Laid out byte for byte like the platform bitmap header that image files and the preview expect.
struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the bitmap header is exactly 40 bytes");

inline constexpr uint32_t kBiRgb = 0;
// Bytes after the header that nothing reads or writes; part of every block.
inline constexpr int64_t kDibTrailerBytes = 4;
// Header plus trailer: a block is stride x height + 44 bytes.
inline constexpr int64_t kDibOverheadBytes = 40 + kDibTrailerBytes;
// Largest 24-bit pixel array (stride x height) accepted from an input file, by default.
inline constexpr int64_t kMaxInputPixelBytes = INT32_MAX;
// Largest pixel array any image may have: biSizeImage is a 32-bit field.
inline constexpr int64_t kMaxPixelBytes = UINT32_MAX;

// A picture handled as a pointer pair. Empty when both are null; valid only when both are set.
// `pixels` is the start of the block (the bottom row), `header` lies right after the last row.
struct DibImage {
  BITMAPINFOHEADER* header = nullptr;
  uint8_t* pixels = nullptr;
};

// The three pairs a job passes an image through. The image to use is always in `loaded`.
struct ImageSlots {
  DibImage loaded;
  DibImage rotated;
  DibImage gray;
};

// Row length in bytes, rounded up to a multiple of 4: ((width x bitCount + 31) / 32) x 4,
// computed in 64 bits so that no width overflows. Negative inputs give 0.
int64_t dibStride(int64_t width, int64_t bitCount);

// True when a 24-bit image of this size may be decoded from a file: non-negative sides and a
// pixel array of at most inputPixelByteLimit().
bool isAcceptedInputSize(int64_t width, int64_t height);

// The input limit in force: kMaxInputPixelBytes unless lowered, as the fuzz targets do so that a
// tiny file claiming a 2 GB picture does not make every run decode 2 GB. Thread-safe.
int64_t inputPixelByteLimit();
void setInputPixelByteLimit(int64_t bytes);

// Allocates one block for a 24-bit width x height image (stride x height + 44 bytes), fills all
// eleven header fields and returns the pair. `zeroed` clears the whole block. Returns an empty
// pair when a side is negative, the pixel array would exceed kMaxPixelBytes, or memory is short.
// Large blocks are backed by huge pages where the system offers them, so that the first touch of
// a multi-megabyte photograph is not paid for in page faults.
DibImage allocateDibImage(int32_t width, int32_t height, bool zeroed);

// Asks for huge pages behind the whole 2 MiB pages of a large, freshly allocated block, so that
// its first touch costs a few faults instead of thousands. Only advice: small blocks and systems
// without huge pages are left as they are.
void adviseHugePages(void* block, int64_t bytes);

// A block of `bytes` (at least 1) to be released with std::free, or nullptr when memory is short.
// A large one starts on a 2 MiB boundary, with huge pages asked for, so that all of it, not just
// the whole huge pages inside an arbitrary block, is touched a huge page at a time.
void* allocateHugeAligned(int64_t bytes);

// Allocation rule for the two transit slots: a block of stride x height + 44 bytes with the header
// filled for the given width, height and bit count, stored in `rotated` (which == 0) or `gray`
// (which == 1). Returns 1, or 0 (slot untouched) when the block cannot be had, `which` is invalid
// or `stride` is not the image's own, dibStride(width, bitCount).
int32_t allocateSlotImage(ImageSlots& slots, int32_t which, int32_t width, int32_t height,
                          int32_t bitCount, int64_t stride);

// Frees the block (one free of `pixels`) and nulls the pair. Safe on an empty pair.
void freeDibImage(DibImage& image);

// The end of making a page pair (page a in `rotated`, page b in `loaded`): with `made`, moves
// both into `result` and gives 1; otherwise frees both and gives 0, `result` untouched.
int32_t handOverPages(ImageSlots& pages, bool made, ImageSlots& result);

// Frees `loaded` and moves `from` (one of the transit slots) into it, emptying `from`, so that no
// two pairs ever hold the same block.
void replaceLoaded(ImageSlots& slots, DibImage& from);

// Width, height and stride as the header states them.
inline int32_t dibWidth(const DibImage& image) { return image.header->biWidth; }
inline int32_t dibHeight(const DibImage& image) { return image.header->biHeight; }
inline int64_t dibStride(const DibImage& image) {
  return dibStride(image.header->biWidth, image.header->biBitCount);
}

// Address of picture row y as displayed (0 = top). Rows are stored bottom-up, so this is stored
// row height - 1 - y.
inline uint8_t* dibRow(const DibImage& image, int32_t y) {
  return image.pixels + (static_cast<int64_t>(image.header->biHeight) - 1 - y) * dibStride(image);
}

// The one owner of an image block: move-only, frees the block when it goes, hands the block on by
// move or release(). Images cross threads and jobs only inside such an owner; the DibImage pair it
// gives out with get() is a view (for painting, reading, writing) that must not be freed.
class OwnedDibImage {
 public:
  OwnedDibImage() = default;
  explicit OwnedDibImage(DibImage image) : image_(image) {}
  OwnedDibImage(const OwnedDibImage&) = delete;
  OwnedDibImage& operator=(const OwnedDibImage&) = delete;
  OwnedDibImage(OwnedDibImage&& other) noexcept : image_(other.release()) {}
  OwnedDibImage& operator=(OwnedDibImage&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~OwnedDibImage() { freeDibImage(image_); }

  DibImage& get() { return image_; }
  const DibImage& get() const { return image_; }
  bool empty() const { return image_.pixels == nullptr; }
  // Gives the block up to the caller, who then owns it.
  DibImage release() {
    DibImage out = image_;
    image_ = DibImage{};
    return out;
  }
  // Frees the block held and takes `image` (which may be empty) instead.
  void reset(DibImage image = {}) {
    if (image.pixels != image_.pixels) freeDibImage(image_);
    image_ = image;
  }

 private:
  DibImage image_;
};

// Moves the image out of `slots.loaded` into an owner, leaving the slot empty.
inline OwnedDibImage takeLoaded(ImageSlots& slots) {
  OwnedDibImage owner(slots.loaded);
  slots.loaded = DibImage{};
  return owner;
}

}  // namespace folivant

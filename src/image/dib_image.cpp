#include "image/dib_image.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace folivant {

namespace {

std::atomic<int64_t> inputLimit{kMaxInputPixelBytes};

// Below this a block fits comfortably in pages the allocator already has.
constexpr int64_t kHugePageThreshold = int64_t{4} << 20;
constexpr uintptr_t kHugePageBytes = uintptr_t{2} << 20;

void fillHeader(BITMAPINFOHEADER* header, int32_t width, int32_t height, int32_t bitCount,
                int64_t pixelBytes) {
  header->biSize = 40;
  header->biWidth = width;
  header->biHeight = height;
  header->biPlanes = 1;
  header->biBitCount = static_cast<uint16_t>(bitCount);
  header->biCompression = kBiRgb;
  header->biSizeImage = static_cast<uint32_t>(pixelBytes);
  header->biXPelsPerMeter = 0;
  header->biYPelsPerMeter = 0;
  header->biClrUsed = 0;
  header->biClrImportant = 0;
}

DibImage allocateBlock(int32_t width, int32_t height, int32_t bitCount, int64_t stride,
                       bool zeroed) {
  if (width < 0 || height < 0 || stride < 0) return {};
  if (height != 0 && stride > kMaxPixelBytes / height) return {};
  const int64_t pixelBytes = stride * height;
  const int64_t blockBytes = pixelBytes + kDibOverheadBytes;
  void* block = zeroed ? std::calloc(1, static_cast<size_t>(blockBytes))
                       : std::malloc(static_cast<size_t>(blockBytes));
  if (block == nullptr) return {};
  adviseHugePages(block, blockBytes);
  DibImage image;
  image.pixels = static_cast<uint8_t*>(block);
  image.header = reinterpret_cast<BITMAPINFOHEADER*>(image.pixels + pixelBytes);
  fillHeader(image.header, width, height, bitCount, pixelBytes);
  return image;
}

}  // namespace

// Large blocks come straight from fresh mappings; asking for transparent huge pages before the
// first touch turns some nine thousand 4 KiB faults of a 36 MB photograph into eighteen.
void adviseHugePages(void* block, int64_t bytes) {
  if (block == nullptr || bytes < kHugePageThreshold) return;
  const auto start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t alignedStart = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const uintptr_t end = start + static_cast<uintptr_t>(bytes);
  const uintptr_t alignedEnd = end & ~(kHugePageBytes - 1);
  if (alignedEnd <= alignedStart) return;
  // Only advice: without huge pages the block works the same, just slower to touch first.
  (void)madvise(reinterpret_cast<void*>(alignedStart), alignedEnd - alignedStart, MADV_HUGEPAGE);
}

void* allocateHugeAligned(int64_t bytes) {
  if (bytes < 1) return nullptr;
  if (bytes < kHugePageThreshold) return std::malloc(static_cast<size_t>(bytes));
  if (bytes > INT64_MAX - static_cast<int64_t>(kHugePageBytes)) return nullptr;
  // aligned_alloc wants a multiple of the alignment; the rounding is never touched.
  const auto rounded = (static_cast<uintptr_t>(bytes) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  void* block = std::aligned_alloc(kHugePageBytes, rounded);
  adviseHugePages(block, static_cast<int64_t>(rounded));
  return block;
}

int64_t dibStride(int64_t width, int64_t bitCount) {
  if (width < 0 || bitCount < 0) return 0;
  return ((width * bitCount + 31) / 32) * 4;
}

bool isAcceptedInputSize(int64_t width, int64_t height) {
  if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX) return false;
  const int64_t stride = dibStride(width, 24);
  return height == 0 || stride <= inputPixelByteLimit() / height;
}

int64_t inputPixelByteLimit() { return inputLimit.load(std::memory_order_relaxed); }

void setInputPixelByteLimit(int64_t bytes) {
  inputLimit.store(std::clamp<int64_t>(bytes, 0, kMaxInputPixelBytes), std::memory_order_relaxed);
}

DibImage allocateDibImage(int32_t width, int32_t height, bool zeroed) {
  return allocateBlock(width, height, 24, dibStride(width, 24), zeroed);
}

int32_t allocateSlotImage(ImageSlots& slots, int32_t which, int32_t width, int32_t height,
                          int32_t bitCount, int64_t stride) {
  if (which != 0 && which != 1) return 0;
  // Every reader of the block finds rows at dibStride(width, bitCount) and the header right after
  // the last one, so any other stride would misplace both.
  if (bitCount <= 0 || bitCount > UINT16_MAX || stride != dibStride(width, bitCount)) return 0;
  DibImage image = allocateBlock(width, height, bitCount, stride, false);
  if (image.pixels == nullptr) return 0;
  (which == 0 ? slots.rotated : slots.gray) = image;
  return 1;
}

void freeDibImage(DibImage& image) {
  std::free(image.pixels);
  image = DibImage{};
}

void replaceLoaded(ImageSlots& slots, DibImage& from) {
  if (&from == &slots.loaded) return;
  if (from.pixels != slots.loaded.pixels) std::free(slots.loaded.pixels);
  slots.loaded = from;
  from = DibImage{};
}

int32_t handOverPages(ImageSlots& pages, bool made, ImageSlots& result) {
  if (!made) {
    freeDibImage(pages.rotated);
    freeDibImage(pages.loaded);
    return 0;
  }
  result.rotated = pages.rotated;
  result.loaded = pages.loaded;
  pages.rotated = DibImage{};
  pages.loaded = DibImage{};
  return 1;
}

}  // namespace folivant

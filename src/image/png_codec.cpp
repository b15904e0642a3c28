// PNG reading and writing through libpng 1.6. The reader lets libpng decode straight into the
// rows of the DibImage; the writer hands libpng the DibImage rows themselves. libpng reports
// errors by longjmp, so every codec call is split in two: an outer function that owns the file,
// the libpng structures and the image (RAII), and a small inner function that sets the jump
// point and makes the library calls with nothing but plain data in its frame.
#include "image/png_codec.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/work_buffer.h"
#include "image/file_io.h"

namespace folivant {

namespace {

constexpr int64_t kPngUint31Max = 0x7FFFFFFF;
// Largest single ancillary chunk libpng may buffer, and how many it may keep: enough for any
// real file, far from what a hostile one would need to exhaust memory.
constexpr png_alloc_size_t kChunkMallocMax = png_alloc_size_t{8} << 20;
constexpr png_uint_32 kChunkCacheMax = 128;

// Destroys the read structures (both may be null) when the scope ends.
struct PngReadStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngReadStructs() = default;
  PngReadStructs(const PngReadStructs&) = delete;
  PngReadStructs& operator=(const PngReadStructs&) = delete;
  ~PngReadStructs() {
    if (png != nullptr) png_destroy_read_struct(&png, &info, nullptr);
  }
};

struct PngWriteStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngWriteStructs() = default;
  PngWriteStructs(const PngWriteStructs&) = delete;
  PngWriteStructs& operator=(const PngWriteStructs&) = delete;
  ~PngWriteStructs() {
    if (png != nullptr) png_destroy_write_struct(&png, &info);
  }
};

// Keeps libpng's own allocations in proportion to what we would accept: the header's sides are
// checked against the input limit while IHDR is read, and ancillary chunks are bounded.
void limitLibpngMemory(png_structp png) {
  const int64_t limit = inputPixelByteLimit();
  // The widest accepted picture is one row of 3 bytes per pixel, the tallest one column whose
  // rows are padded to 4 bytes; the exact size check follows once both sides are known.
  const auto widthMax = static_cast<png_uint_32>(std::clamp<int64_t>(limit / 3, 1, kPngUint31Max));
  const auto heightMax = static_cast<png_uint_32>(std::clamp<int64_t>(limit / 4, 1, kPngUint31Max));
  png_set_user_limits(png, widthMax, heightMax);
  png_set_chunk_malloc_max(png, kChunkMallocMax);
  png_set_chunk_cache_max(png, kChunkCacheMax);
  // No transformation we ask for uses text, profiles, gamma or any other ancillary chunk, so
  // libpng skips them unread (it still checks their CRCs): a compressed text chunk can then cost
  // neither memory nor inflate time. IHDR, PLTE, tRNS, IDAT and IEND are always processed.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
}

// Every libpng call of a read. Returns 1 with `image` filled, or 0; on 0 the caller frees
// whatever `image` holds. A libpng error comes back through setjmp as 0 with `reason` as the
// caller set it; a refusal of our own stores its reason right before returning.
int32_t decodePng(png_structp png, png_infop info, FILE* file, DibImage& image,
                  ImageError& reason) {
  if (setjmp(png_jmpbuf(png)) != 0) return 0;

  png_init_io(png, file);
  png_set_sig_bytes(png, 8);
  limitLibpngMemory(png);
  png_read_info(png, info);

  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colorType = 0;
  if (png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr) ==
      0) {
    return 0;
  }
  // Refused before libpng allocates its row buffers: neither our image nor libpng's raw rows may
  // exceed the input limit.
  if (!isAcceptedInputSize(width, height) ||
      static_cast<int64_t>(png_get_rowbytes(png, info)) > inputPixelByteLimit()) {
    reason = ImageError::kTooLarge;
    return 0;
  }

  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
  if (bitDepth > 8) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  // Transparency is dropped, not blended: a transparent pixel keeps its stored colour.
  png_set_strip_alpha(png);
  png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  // Every row must now be exactly one DibImage row; anything else would write past it.
  if (png_get_rowbytes(png, info) != 3 * static_cast<png_size_t>(width)) return 0;

  image = allocateDibImage(static_cast<int32_t>(width), static_cast<int32_t>(height), false);
  if (image.pixels == nullptr) {
    reason = ImageError::kOutOfMemory;
    return 0;
  }

  // The image rows are also where libpng assembles an interlaced picture pass by pass.
  const auto rows = static_cast<int32_t>(height);
  for (int pass = 0; pass < passes; ++pass) {
    for (int32_t y = 0; y < rows; ++y) png_read_row(png, dibRow(image, y), nullptr);
  }
  png_read_end(png, nullptr);
  return 1;
}

// Every libpng call of a write: IHDR only, 8-bit RGB, unfiltered rows, zlib's best compression.
// `rows` are the picture's rows top first in blue, green, red order; libpng copies each into its
// own buffer before swapping it to red, green, blue, so the rows are only read.
int32_t encodePng(png_structp png, png_infop info, FILE* stream, png_uint_32 width,
                  png_uint_32 height, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return 0;

  png_init_io(png, stream);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The flag, not the filter value 0: libpng 1.6 reads a 0 given before png_write_info as "no
  // preference" and then filters adaptively.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 9);
  png_set_bgr(png);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return 1;
}

// The sides the IHDR chunk claims, read before libpng sees the file: libpng refuses sides beyond
// the limits we give it as an invalid header, but such a file is too large, not damaged. The
// chunk must come first; anything else is left for libpng to judge.
bool claimsTooLargePicture(FILE* file) {
  png_byte chunk[16];
  if (std::fread(chunk, 1, sizeof chunk, file) != sizeof chunk) return false;
  if (png_get_uint_32(chunk) != 13 || std::memcmp(chunk + 4, "IHDR", 4) != 0) return false;
  const png_uint_32 width = png_get_uint_32(chunk + 8);
  const png_uint_32 height = png_get_uint_32(chunk + 12);
  if (width == 0 || height == 0 || width > kPngUint31Max || height > kPngUint31Max) return false;
  return !isAcceptedInputSize(width, height);
}

}  // namespace

int32_t readPngFile(DibImage& image, const std::filesystem::path& path,
                    ImageError* error) noexcept {
  image = DibImage{};
  ImageError reason = ImageError::kNone;
  if (readableFileSize(path, &reason) == 0) return fail(error, reason);
  FileCloser file(openForReading(path, &reason));
  if (file.get() == nullptr) return fail(error, reason);

  png_byte signature[8];
  const size_t signatureRead = std::fread(signature, 1, sizeof signature, file.get());
  if (signatureRead != sizeof signature && std::ferror(file.get()) != 0) {
    return fail(error, ImageError::kReadFailed);
  }
  if (signatureRead != sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0) {
    return fail(error, ImageError::kUnsupportedFormat);
  }
  if (claimsTooLargePicture(file.get())) return fail(error, ImageError::kTooLarge);
  if (std::fseek(file.get(), sizeof signature, SEEK_SET) != 0) {
    return fail(error, ImageError::kReadFailed);
  }

  // Declared after the file and before the structures, so that on the way out libpng is torn
  // down first, then the image, then the file is closed.
  OwnedDibImage decoded;
  PngReadStructs structs;
  // The installed headers' own version string: libpng 1.6 checks it against the library.
  structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (structs.png == nullptr) return fail(error, ImageError::kOutOfMemory);
  structs.info = png_create_info_struct(structs.png);
  if (structs.info == nullptr) return fail(error, ImageError::kOutOfMemory);

  // Whatever libpng stops at (a file cut short, a bad CRC, an invalid header) is damage.
  reason = ImageError::kDamaged;
  if (decodePng(structs.png, structs.info, file.get(), decoded.get(), reason) == 0) {
    if (reason == ImageError::kDamaged && std::ferror(file.get()) != 0) {
      reason = ImageError::kReadFailed;
    }
    return fail(error, reason);
  }
  image = decoded.release();
  return succeed(error);
}

namespace {

bool isWritablePng(const DibImage& image) {
  return image.header != nullptr && image.pixels != nullptr && dibWidth(image) > 0 &&
         dibHeight(image) > 0 && image.header->biBitCount == 24;
}

}  // namespace

int32_t writePngStream(FILE* stream, const DibImage& image, ImageError* error) noexcept {
  if (stream == nullptr || !isWritablePng(image)) return fail(error, ImageError::kInvalidImage);
  const int32_t width = dibWidth(image);
  const int32_t height = dibHeight(image);

  // Row pointers straight into the image, top row first; the bottom-up storage is handled by
  // dibRow alone. No pixel is copied here.
  std::vector<png_bytep> rows;
  if (!tryResize(rows, static_cast<size_t>(height))) return fail(error, ImageError::kOutOfMemory);
  for (int32_t y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = dibRow(image, y);

  PngWriteStructs structs;
  structs.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (structs.png == nullptr) return fail(error, ImageError::kOutOfMemory);
  structs.info = png_create_info_struct(structs.png);
  if (structs.info == nullptr) return fail(error, ImageError::kOutOfMemory);
  if (encodePng(structs.png, structs.info, stream, static_cast<png_uint_32>(width),
                static_cast<png_uint_32>(height), rows.data()) == 0) {
    return fail(error, ImageError::kWriteFailed);
  }
  return succeed(error);
}

int32_t writePngFile(const std::filesystem::path& path, const DibImage& image,
                     ImageError* error) noexcept {
  // Refused before a temporary file is made.
  if (!isWritablePng(image)) return fail(error, ImageError::kInvalidImage);
  return writeFileReplacing(
      path, [&](FILE* stream, ImageError* reason) { return writePngStream(stream, image, reason); },
      error);
}

}  // namespace folivant

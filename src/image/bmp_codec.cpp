// Windows bitmap files without any library. The reader validates the 54-byte header before it
// allocates anything, reads only the bytes the picture needs and converts every supported depth to
// the 24-bit DibImage; the writer stores a DibImage through an all-or-nothing output file.
#include "image/bmp_codec.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "base/work_buffer.h"
#include "image/file_io.h"

namespace folivant {

namespace {

constexpr int64_t kFileHeaderBytes = 14;
constexpr int64_t kInfoHeaderBytes = 40;
constexpr int64_t kHeadersBytes = kFileHeaderBytes + kInfoHeaderBytes;  // 54: the table follows

uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t readU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void writeU16(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

void writeU32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A 5-bit channel c becomes trunc(c x 255/31), the factor taken as a double.
constexpr std::array<uint8_t, 32> kFiveBitToEight = [] {
  std::array<uint8_t, 32> table{};
  for (int c = 0; c < 32; ++c) table[c] = static_cast<uint8_t>(c * (255.0 / 31.0));
  return table;
}();

struct Bgr {
  uint8_t b = 0, g = 0, r = 0;
};

// The colour table as the pixel values index it. Only entries that lie both before the pixel rows
// and inside the file are taken; every other index stays black, so no pixel value can reach
// outside the bytes the file holds.
using Palette = std::array<Bgr, 256>;

Palette readPalette(const uint8_t* file, int64_t fileBytes, int64_t pixelOffset, int bitCount) {
  Palette palette{};
  const int64_t tableEnd = std::min(pixelOffset, fileBytes);
  const int64_t available = tableEnd > kHeadersBytes ? (tableEnd - kHeadersBytes) / 4 : 0;
  const int64_t used = std::min<int64_t>(available, int64_t{1} << bitCount);
  for (int64_t i = 0; i < used; ++i) {
    const uint8_t* entry = file + kHeadersBytes + 4 * i;
    palette[i] = Bgr{entry[0], entry[1], entry[2]};
  }
  return palette;
}

inline void putPixel(uint8_t* out, const Bgr& colour) {
  out[0] = colour.b;
  out[1] = colour.g;
  out[2] = colour.r;
}

// Converts one source row of `width` pixels into a 24-bit destination row.
void convertRow(const uint8_t* src, uint8_t* dst, int32_t width, int bitCount,
                const Palette& palette) {
  switch (bitCount) {
    case 1:
      for (int64_t x = 0; x < width; ++x) {
        putPixel(dst + 3 * x, palette[(src[x >> 3] >> (7 - (x & 7))) & 1]);
      }
      break;
    case 4:
      for (int64_t x = 0; x < width; ++x) {
        const uint8_t byte = src[x >> 1];
        putPixel(dst + 3 * x, palette[(x & 1) == 0 ? byte >> 4 : byte & 15]);
      }
      break;
    case 8:
      for (int64_t x = 0; x < width; ++x) putPixel(dst + 3 * x, palette[src[x]]);
      break;
    case 16:
      for (int64_t x = 0; x < width; ++x) {
        const uint32_t v = readU16(src + 2 * x);
        dst[3 * x] = kFiveBitToEight[v & 31];
        dst[3 * x + 1] = kFiveBitToEight[(v >> 5) & 31];
        dst[3 * x + 2] = kFiveBitToEight[(v >> 10) & 31];
      }
      break;
    case 32:
      for (int64_t x = 0; x < width; ++x) std::memcpy(dst + 3 * x, src + 4 * x, 3);
      break;
  }
}

bool isSupportedBitCount(int bitCount) {
  return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
         bitCount == 32;
}

// The reader proper; `image` is filled only on success (kNone).
ImageError readBmp(DibImage& image, const std::filesystem::path& path) {
  ImageError reason = ImageError::kNone;
  const uint64_t fileSize = readableFileSize(path, &reason);
  if (fileSize == 0) return reason;
  if (fileSize > static_cast<uint64_t>(INT64_MAX)) return ImageError::kTooLarge;
  const auto fileBytes = static_cast<int64_t>(fileSize);
  FileCloser file(openForReading(path, &reason));
  if (file.get() == nullptr) return reason;

  uint8_t headers[kHeadersBytes];
  const size_t headerRead = std::fread(headers, 1, sizeof headers, file.get());
  if (headerRead < 2 && std::ferror(file.get()) != 0) return ImageError::kReadFailed;
  if (headerRead < 2 || headers[0] != 'B' || headers[1] != 'M') {
    return ImageError::kUnsupportedFormat;
  }
  if (headerRead != sizeof headers) return shortReadReason(file.get());
  // Other header versions and compressed pixels are variants this reader does not take.
  if (readU32(headers + 14) != kInfoHeaderBytes) return ImageError::kUnsupportedFormat;
  if (readU32(headers + 30) != kBiRgb) return ImageError::kUnsupportedFormat;
  const int64_t pixelOffset = readU32(headers + 10);
  const auto width = static_cast<int32_t>(readU32(headers + 18));
  const auto height = static_cast<int32_t>(readU32(headers + 22));
  const int bitCount = readU16(headers + 28);
  if (width < 0) return ImageError::kDamaged;
  // Top-down files (negative height) are not supported; INT_MIN has no positive counterpart.
  if (height < 0 || !isSupportedBitCount(bitCount)) return ImageError::kUnsupportedFormat;
  if (!isAcceptedInputSize(width, height)) return ImageError::kTooLarge;

  // Pixels start after the headers; an offset inside them would read headers as pixels.
  if (pixelOffset < kHeadersBytes) return ImageError::kDamaged;
  // Every byte the conversion reads must lie in the file: refuse rather than invent pixels.
  const int64_t sourceRowBytes = dibStride(width, bitCount);
  const int64_t sourceBytes = sourceRowBytes * height;
  const int64_t sourceEnd = pixelOffset + sourceBytes;
  if (sourceBytes > 0 && sourceEnd > fileBytes) return ImageError::kDamaged;

  OwnedDibImage result(allocateDibImage(width, height, false));
  if (result.get().pixels == nullptr) return ImageError::kOutOfMemory;

  if (sourceBytes > 0) {
    if (bitCount == 24) {
      // The file's rows already are destination rows, padding included: read them in place.
      if (std::fseek(file.get(), static_cast<long>(pixelOffset), SEEK_SET) != 0) {
        return ImageError::kReadFailed;
      }
      const auto want = static_cast<size_t>(sourceBytes);
      if (std::fread(result.get().pixels, 1, want, file.get()) != want) {
        return shortReadReason(file.get());
      }
    } else {
      // Everything up to the last pixel row, colour table included, with one read.
      const int64_t bufferBytes = std::max(sourceEnd, kHeadersBytes);
      WorkBuffer<uint8_t> buffer;
      if (!tryResize(buffer, static_cast<size_t>(bufferBytes))) return ImageError::kOutOfMemory;
      uint8_t* bytes = buffer.data();
      std::memcpy(bytes, headers, sizeof headers);
      const auto rest = static_cast<size_t>(bufferBytes - kHeadersBytes);
      if (std::fread(bytes + kHeadersBytes, 1, rest, file.get()) != rest) {
        return shortReadReason(file.get());
      }
      const Palette palette =
          bitCount <= 8 ? readPalette(bytes, bufferBytes, pixelOffset, bitCount) : Palette{};
      const int64_t stride = dibStride(width, 24);
      // Both are bottom-up: file row r becomes memory row r.
      for (int32_t r = 0; r < height; ++r) {
        convertRow(bytes + pixelOffset + r * sourceRowBytes, result.get().pixels + r * stride,
                   width, bitCount, palette);
      }
    }
  }
  image = result.release();
  return ImageError::kNone;
}

}  // namespace

int32_t readBmpFile(DibImage& image, const std::filesystem::path& path,
                    ImageError* error) noexcept {
  image = DibImage{};
  const ImageError reason = readBmp(image, path);
  return reason == ImageError::kNone ? succeed(error) : fail(error, reason);
}

namespace {

// The file's two headers and the block's size, or kInvalidImage for a block no BMP can hold.
ImageError bmpFileHeader(const DibImage& image, uint8_t (&fileHeader)[kFileHeaderBytes],
                         size_t& pixelCount) {
  if (image.header == nullptr || image.pixels == nullptr) return ImageError::kInvalidImage;
  const BITMAPINFOHEADER& info = *image.header;
  if (info.biWidth < 0 || info.biHeight < 0) return ImageError::kInvalidImage;
  // The block holds no colour table, so a header announcing one cannot be written consistently.
  if (info.biClrUsed != 0) return ImageError::kInvalidImage;
  const int64_t pixelBytes = dibStride(info.biWidth, info.biBitCount) * info.biHeight;
  const int64_t tableBytes = 4 * static_cast<int64_t>(info.biClrUsed);
  const int64_t fileBytes = kHeadersBytes + tableBytes + pixelBytes;
  if (fileBytes > UINT32_MAX) return ImageError::kInvalidImage;  // 32-bit bfSize

  std::memset(fileHeader, 0, sizeof fileHeader);
  fileHeader[0] = 'B';
  fileHeader[1] = 'M';
  writeU32(fileHeader + 2, static_cast<uint32_t>(fileBytes));
  writeU16(fileHeader + 6, 0);
  writeU16(fileHeader + 8, 0);
  writeU32(fileHeader + 10, static_cast<uint32_t>(kHeadersBytes + tableBytes));
  pixelCount = static_cast<size_t>(pixelBytes);
  return ImageError::kNone;
}

}  // namespace

int32_t writeBmpStream(FILE* stream, const DibImage& image, ImageError* error) noexcept {
  uint8_t fileHeader[kFileHeaderBytes];
  size_t pixelCount = 0;
  if (const ImageError refused = bmpFileHeader(image, fileHeader, pixelCount);
      refused != ImageError::kNone || stream == nullptr) {
    return fail(error, ImageError::kInvalidImage);
  }
  if (std::fwrite(fileHeader, 1, sizeof fileHeader, stream) != sizeof fileHeader ||
      std::fwrite(image.header, 1, kInfoHeaderBytes, stream) != kInfoHeaderBytes ||
      std::fwrite(image.pixels, 1, pixelCount, stream) != pixelCount) {
    return fail(error, ImageError::kWriteFailed);
  }
  return succeed(error);
}

int32_t writeBmpFile(const std::filesystem::path& path, const DibImage& image,
                     ImageError* error) noexcept {
  uint8_t fileHeader[kFileHeaderBytes];
  size_t pixelCount = 0;
  // Refused before a temporary file is made.
  if (bmpFileHeader(image, fileHeader, pixelCount) != ImageError::kNone) {
    return fail(error, ImageError::kInvalidImage);
  }
  return writeFileReplacing(
      path, [&](FILE* stream, ImageError* reason) { return writeBmpStream(stream, image, reason); },
      error);
}

}  // namespace folivant

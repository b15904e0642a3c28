// GIF files through giflib's record-by-record decoder. The file is streamed rather than slurped:
// the logical screen and the first image's placement are checked before anything large is
// allocated, the first image is decoded row by row straight onto the canvas, and the rest of the
// file is decoded into one scratch row, so that a damaged file fails wherever the damage lies
// while memory stays bounded by the canvas whatever sizes the file claims.
#include "image/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "base/work_buffer.h"
#include "image/file_io.h"

namespace folivant {

namespace {

constexpr int kGraphicControlCode = 0xF9;

struct Bgr {
  uint8_t b = 0, g = 0, r = 0;
  bool isBlack() const { return b == 0 && g == 0 && r == 0; }
};

// A colour table widened to every possible index; indices the file's table does not cover are
// black, so no pixel value or background index can reach outside the table.
using Palette = std::array<Bgr, 256>;

Palette toPalette(const ColorMapObject* map) {
  Palette palette{};
  if (map == nullptr || map->Colors == nullptr) return palette;
  const int count = std::min(map->ColorCount, 256);
  for (int i = 0; i < count; ++i) {
    palette[i] = Bgr{map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red};
  }
  return palette;
}

int readFromFile(GifFileType* gif, GifByteType* buffer, int length) {
  if (length <= 0) return 0;
  return static_cast<int>(
      std::fread(buffer, 1, static_cast<size_t>(length), static_cast<FILE*>(gif->UserData)));
}

class GifCloser {
 public:
  explicit GifCloser(GifFileType* gif) : gif_(gif) {}
  GifCloser(const GifCloser&) = delete;
  GifCloser& operator=(const GifCloser&) = delete;
  ~GifCloser() {
    if (gif_ != nullptr) {
      int ignored = 0;
      DGifCloseFile(gif_, &ignored);
    }
  }
  GifFileType* get() const { return gif_; }
  // Closes now and reports whether the decoder was content.
  bool close() {
    int error = 0;
    const int result = DGifCloseFile(gif_, &error);
    gif_ = nullptr;
    return result == GIF_OK;
  }

 private:
  GifFileType* gif_;
};

// What the graphic control extension before the first image says; -1 = nothing transparent.
struct FirstImageControl {
  bool seen = false;
  int transparentIndex = -1;
};

// Reads one extension record to its end. Only the first graphic control block before the first
// image counts; an extension without any data block carries nothing and is passed over.
bool readExtension(GifFileType* gif, bool beforeFirstImage, FirstImageControl& control) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
  if (beforeFirstImage && !control.seen && code == kGraphicControlCode && block != nullptr) {
    control.seen = true;
    // block[0] is the length of the data that follows it.
    if (block[0] >= 4 && (block[1] & 1) != 0) control.transparentIndex = block[4];
  }
  while (block != nullptr) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

// Image sizes the whole-file decoder refuses to allocate a raster for.
bool isDecodableImageSize(const GifImageDesc& desc) {
  return desc.Width > 0 && desc.Height > 0 && desc.Width <= INT_MAX / desc.Height;
}

// Display row of the i-th stored row: interlaced files store every 8th row from 0, every 8th
// from 4, every 4th from 2, then every 2nd from 1.
class RowOrder {
 public:
  RowOrder(int height, bool interlaced) : height_(height), interlaced_(interlaced) {}
  int next() {
    if (!interlaced_) return row_++;
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    while (pass_ < 4 && row_ >= height_) {
      ++pass_;
      if (pass_ < 4) row_ = kStart[pass_];
    }
    const int y = row_;
    row_ += kStep[pass_];
    return y;
  }

 private:
  int height_;
  bool interlaced_;
  int pass_ = 0;
  int row_ = 0;
};

// Decodes the first image onto the canvas, which is already cleared and painted.
bool drawFirstImage(GifFileType* gif, const GifImageDesc& desc, const Palette& palette,
                    int transparentIndex, DibImage& canvas, WorkBuffer<GifPixelType>& line) {
  RowOrder order(desc.Height, desc.Interlace);
  for (int i = 0; i < desc.Height; ++i) {
    if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return false;
    uint8_t* out = dibRow(canvas, desc.Top + order.next()) + 3 * static_cast<int64_t>(desc.Left);
    for (int x = 0; x < desc.Width; ++x, out += 3) {
      const int index = line[x];
      if (index == transparentIndex) continue;
      const Bgr& colour = palette[index];
      out[0] = colour.b;
      out[1] = colour.g;
      out[2] = colour.r;
    }
  }
  return true;
}

// Decodes a later image only to prove it sound; its pixels are not kept. kDamaged when giflib
// stopped, kOutOfMemory when the scratch row could not be had.
ImageError skipImage(GifFileType* gif, const GifImageDesc& desc, WorkBuffer<GifPixelType>& line) {
  if (!tryResize(line, static_cast<size_t>(desc.Width))) return ImageError::kOutOfMemory;
  for (int i = 0; i < desc.Height; ++i) {
    if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return ImageError::kDamaged;
  }
  return ImageError::kNone;
}

void paintBackground(DibImage& canvas, const Bgr& colour) {
  const int32_t width = dibWidth(canvas);
  for (int32_t y = 0; y < dibHeight(canvas); ++y) {
    uint8_t* out = dibRow(canvas, y);
    for (int32_t x = 0; x < width; ++x, out += 3) {
      out[0] = colour.b;
      out[1] = colour.g;
      out[2] = colour.r;
    }
  }
}

// Creates the canvas for the first image once its descriptor is known. Anything but kNone
// refuses the file.
ImageError startCanvas(const GifFileType* gif, DibImage& canvas) {
  const GifImageDesc& desc = gif->Image;
  if (!isAcceptedInputSize(gif->SWidth, gif->SHeight)) return ImageError::kTooLarge;
  if (static_cast<int64_t>(desc.Left) + desc.Width > gif->SWidth ||
      static_cast<int64_t>(desc.Top) + desc.Height > gif->SHeight) {
    return ImageError::kDamaged;
  }
  canvas = allocateDibImage(gif->SWidth, gif->SHeight, true);
  if (canvas.pixels == nullptr) return ImageError::kOutOfMemory;
  if (gif->SBackGroundColor != 0 && gif->SColorMap != nullptr) {
    const Bgr background = toPalette(gif->SColorMap)[gif->SBackGroundColor & 255];
    if (!background.isBlack()) paintBackground(canvas, background);
  }
  return ImageError::kNone;
}

// What a giflib error code means for the user: its own allocations failing, a read failing, or
// else a file that is not what it claims.
ImageError reasonForGifError(int code, FILE* file) {
  if (code == D_GIF_ERR_NOT_ENOUGH_MEM) return ImageError::kOutOfMemory;
  if (code == D_GIF_ERR_NOT_GIF_FILE) return ImageError::kUnsupportedFormat;
  if (std::ferror(file) != 0) return ImageError::kReadFailed;
  return ImageError::kDamaged;
}

// The reader proper; `image` is filled only on success (kNone).
ImageError readGif(DibImage& image, const std::filesystem::path& path) {
  ImageError reason = ImageError::kNone;
  if (readableFileSize(path, &reason) == 0) return reason;
  FileCloser file(openForReading(path, &reason));
  if (file.get() == nullptr) return reason;
  char signature[3];
  const size_t signatureRead = std::fread(signature, 1, 3, file.get());
  if (signatureRead != 3 && std::ferror(file.get()) != 0) return ImageError::kReadFailed;
  if (signatureRead != 3 || std::memcmp(signature, "GIF", 3) != 0) {
    return ImageError::kUnsupportedFormat;
  }
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return ImageError::kReadFailed;

  int openError = 0;
  GifCloser gif(DGifOpen(file.get(), readFromFile, &openError));
  if (gif.get() == nullptr) return reasonForGifError(openError, file.get());
  const auto damage = [&] { return reasonForGifError(gif.get()->Error, file.get()); };

  OwnedDibImage canvas;
  FirstImageControl control;
  // One row of indices, written in full by each DGifGetLine before it is read.
  WorkBuffer<GifPixelType> line;
  int imageCount = 0;
  GifRecordType record = UNDEFINED_RECORD_TYPE;
  do {
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return damage();
    switch (record) {
      case EXTENSION_RECORD_TYPE:
        if (!readExtension(gif.get(), imageCount == 0, control)) return damage();
        break;
      case IMAGE_DESC_RECORD_TYPE: {
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return damage();
        const GifImageDesc desc = gif.get()->Image;
        if (!isDecodableImageSize(desc)) return ImageError::kDamaged;
        if (++imageCount == 1) {
          reason = startCanvas(gif.get(), canvas.get());
          if (reason != ImageError::kNone) return reason;
          const Palette palette =
              toPalette(desc.ColorMap != nullptr ? desc.ColorMap : gif.get()->SColorMap);
          if (!tryResize(line, static_cast<size_t>(desc.Width))) return ImageError::kOutOfMemory;
          if (!drawFirstImage(gif.get(), desc, palette, control.transparentIndex, canvas.get(),
                              line)) {
            return damage();
          }
        } else {
          reason = skipImage(gif.get(), desc, line);
          if (reason == ImageError::kDamaged) return damage();
          if (reason != ImageError::kNone) return reason;
        }
        break;
      }
      default:
        break;
    }
  } while (record != TERMINATE_RECORD_TYPE);

  if (imageCount == 0 || !gif.close()) return ImageError::kDamaged;
  image = canvas.release();
  return ImageError::kNone;
}

}  // namespace

int32_t readGifFile(DibImage& image, const std::filesystem::path& path,
                    ImageError* error) noexcept {
  image = DibImage{};
  const ImageError reason = readGif(image, path);
  return reason == ImageError::kNone ? succeed(error) : fail(error, reason);
}

}  // namespace folivant

// JPEG files through the libjpeg API (libjpeg-turbo): the reader decodes gray, colour and CMYK
// files into a 24-bit DibImage one scanline at a time; the writer encodes a DibImage as a baseline
// 4:4:4 JPEG of quality 85 with no JFIF segment, for the pages of JPEG inputs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "image/dib_image.h"
#include "image/image_error.h"

namespace folivant {

// What the reader makes of a file that ends before its last row. The library fills the missing
// rows with gray and warns; a viewer may show that, but a page cut from it would be a page of
// gray presented as a result, so the jobs refuse such a file as damaged.
enum class CutJpeg { kAccept, kRefuse };

// Fills the empty `image`; 1 on success, 0 with the pair empty on any failure. `*error`, when
// asked for, gets kNone or the reason.
int32_t readJpegFile(DibImage& image, const std::filesystem::path& path,
                     ImageError* error = nullptr, CutJpeg cut = CutJpeg::kAccept) noexcept;

// What a JPEG file's header says, for a writer that takes its bytes over unchanged (the PDF).
struct JpegHeader {
  int32_t width = 0, height = 0;
  int32_t components = 0;            // 1 gray, 3 colour, 4 CMYK
  int32_t precision = 0;             // bits per sample
  bool rgbWithoutTransform = false;  // three components stored as RGB, not YCbCr
};

// Reads the header of the JPEG file open in `file` (from its current position). 1 with `header`
// filled; 0 when it is no readable JPEG header. Nothing is shown on standard error.
int32_t readJpegHeader(FILE* file, JpegHeader& header) noexcept;

// Receives a picture decoded a row at a time: `start` once with its size before any row (false
// refuses the picture as too large for the memory at hand), then `row` for each row from the top,
// `width` blue-green-red pixels that are valid only during the call.
struct BgrRowReceiver {
  std::function<bool(int32_t width, int32_t height)> start;
  std::function<void(int32_t y, const uint8_t* bgr)> row;
};

// Decodes the file as readJpegFile does, handing its rows over instead of keeping them, so that
// the 24-bit picture is never held whole. 1 when every row was handed over; 0 with `error` set as
// for readJpegFile (kOutOfMemory when `start` refused) on any failure, possibly after some rows.
int32_t readJpegFileRows(const std::filesystem::path& path, const BgrRowReceiver& receiver,
                         ImageError* error = nullptr, CutJpeg cut = CutJpeg::kAccept) noexcept;

// Writes `image` (not changed or freed) to `path`, replacing a file there only once the whole
// file was written. 1 = written, 0 = failed and no file left behind; `*error` as for reading.
int32_t writeJpegFile(const std::filesystem::path& path, const DibImage& image,
                      ImageError* error = nullptr) noexcept;

// Encodes `image` into the open stream (which stays open, unflushed). 1 = all handed to the
// stream; 0 = failed, with the reason; the stream then holds part of a file.
int32_t writeJpegStream(FILE* stream, const DibImage& image, ImageError* error = nullptr) noexcept;

// Hands over the next row of a gray page, one value per pixel, top row first.
using GrayRowWriter = std::function<void(uint8_t* values)>;

// The gray page of writeJpegGrayRows, encoded into the open stream as writeJpegStream does.
int32_t writeJpegGrayRowsStream(FILE* stream, int32_t width, int32_t height,
                                const GrayRowWriter& nextRow, ImageError* error = nullptr) noexcept;

// Writes a gray page whose `height` rows `nextRow` hands over in order as the same file
// writeJpegFile makes of a 24-bit page whose three bytes all hold each value. Results as for
// writeJpegFile.
int32_t writeJpegGrayRows(const std::filesystem::path& path, int32_t width, int32_t height,
                          const GrayRowWriter& nextRow, ImageError* error = nullptr) noexcept;

}  // namespace folivant

// JPEG reader and writer on the libjpeg API. The library reports fatal errors through a longjmp;
// each call therefore splits into an outer function that owns everything with a destructor (the
// open file, the output file, the decoded image) and a small inner function that sets the jump
// point and makes the library calls with plain data only.
#include "image/jpeg_codec.h"

#include <jpeglib.h>

// The message codes, to tell "out of memory" from damage; needs jpeglib.h before it.
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "image/file_io.h"

namespace folivant {

namespace {

// The library's error record extended by the point to jump back to. `err` of the (de)compressor
// points at `pub`, which is the first member, so the callbacks get back to the whole record.
struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf returnPoint;
  void (*defaultEmit)(j_common_ptr, int) = nullptr;
  int refuseCut = 0;   // a file that ends early is refused, so its warning is not shown
  int endedEarly = 0;  // the library met the end of the file before the last row
};

// Fatal library errors: write the library's message to standard error, then give up the call.
[[noreturn]] void jpegErrorExit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->returnPoint, 1);
}

// Warnings: a file that ends before its last row is noted (the library fills the missing rows
// with gray and goes on); what is shown is left to the library's own rule.
void jpegEmitMessage(j_common_ptr cinfo, int level) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
    manager->endedEarly = 1;
    if (manager->refuseCut != 0) return;
  }
  manager->defaultEmit(cinfo, level);
}

// The one preamble of every library call: the standard error record with our exit and warnings.
void installJpegErrorManager(JpegErrorManager& manager) {
  jpeg_std_error(&manager.pub);
  manager.pub.error_exit = jpegErrorExit;
  manager.defaultEmit = manager.pub.emit_message;
  manager.pub.emit_message = jpegEmitMessage;
}

// Real progressive files have fewer than twenty scans. A damaged or hostile file may repeat scans
// by the thousand, and every scan walks all blocks of its components again, so the number of scans
// a file may have shrinks with its size: at most kMaxScans, never fewer than kMinScans, and about
// kScanPixelBudget pixel-scans in between. That keeps a 12 MP photograph at 1000 scans and the
// largest accepted picture at 100 scans, some seconds of work at worst.
constexpr int64_t kMaxScans = 1000;
constexpr int64_t kMinScans = 100;
constexpr int64_t kScanPixelBudget = kMaxScans * 16'000'000;

int64_t scanLimitFor(int64_t width, int64_t height) {
  const int64_t pixels = std::max<int64_t>(1, width * height);
  return std::clamp(kScanPixelBudget / pixels, kMinScans, kMaxScans);
}

// The library calls this while it takes in scans and between output rows; it gives up the call
// once the file has shown more scans than allowed.
struct ScanLimitMonitor {
  jpeg_progress_mgr pub;
  int64_t scanLimit;
};

void checkScanLimit(j_common_ptr cinfo) {
  auto* decompressor = reinterpret_cast<j_decompress_ptr>(cinfo);
  const auto* monitor = reinterpret_cast<const ScanLimitMonitor*>(cinfo->progress);
  if (decompressor->input_scan_number > monitor->scanLimit) {
    std::fprintf(stderr, "JPEG: more than %lld scans, file refused\n",
                 static_cast<long long>(monitor->scanLimit));
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->returnPoint, 1);
  }
}

// Everything the decoding touches after the jump point; lives in readJpegFile's frame so that
// whatever it holds is still known after a jump back.
struct DecodeState {
  jpeg_decompress_struct cinfo;
  JpegErrorManager errorManager;
  ScanLimitMonitor monitor;
  DibImage image;
  // When set, the rows go to it instead of into `image`.
  const BgrRowReceiver* receiver;
  // Set right before a refusal of our own; a library error leaves it kNone.
  ImageError refusal;
};

// CMYK samples as the library delivers them (inverted in Adobe files, so that K = 255 is no ink)
// scaled by K: with k = K / 255.0 in double precision, blue = trunc(k Y), green = trunc(k M),
// red = trunc(k C).
void convertCmykRow(const JSAMPLE* cmyk, uint8_t* bgr, JDIMENSION width) {
  for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    const double k = cmyk[3] / 255.0;
    bgr[0] = static_cast<uint8_t>(static_cast<int>(k * cmyk[2]));
    bgr[1] = static_cast<uint8_t>(static_cast<int>(k * cmyk[1]));
    bgr[2] = static_cast<uint8_t>(static_cast<int>(k * cmyk[0]));
  }
}

// Decodes the open file into state.image, or row by row into state.receiver. 0 on any library
// error, refused colour model or size; the caller then destroys the decompressor and frees the
// image. Only plain data lives here.
int32_t decodeJpeg(DecodeState& state, FILE* file) {
  jpeg_decompress_struct& cinfo = state.cinfo;
  installJpegErrorManager(state.errorManager);
  cinfo.err = &state.errorManager.pub;
  if (setjmp(state.errorManager.returnPoint) != 0) return 0;

  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);

  // Gray, YCbCr and RGB files come out as blue-green-red straight from the library's colour
  // converter, which gives the same values as its RGB output reordered; CMYK is converted here.
  const bool cmyk = cinfo.num_components == 4 && cinfo.out_color_space == JCS_CMYK;
  if (cinfo.num_components == 1 && cinfo.out_color_space == JCS_GRAYSCALE) {
    cinfo.out_color_space = JCS_EXT_BGR;
  } else if (cinfo.num_components == 3 && cinfo.out_color_space == JCS_RGB) {
    cinfo.out_color_space = JCS_EXT_BGR;
  } else if (!cmyk) {
    state.refusal = ImageError::kUnsupportedFormat;
    return 0;
  }

  // The picture's size is known now; refuse it before the library allocates its buffers for it.
  jpeg_calc_output_dimensions(&cinfo);
  const JDIMENSION width = cinfo.output_width;
  const JDIMENSION height = cinfo.output_height;
  if (width == 0 || height == 0) {
    state.refusal = ImageError::kDamaged;
    return 0;
  }
  if (!isAcceptedInputSize(width, height)) {
    state.refusal = ImageError::kTooLarge;
    return 0;
  }

  state.monitor.pub.progress_monitor = checkScanLimit;
  state.monitor.scanLimit = scanLimitFor(width, height);
  cinfo.progress = &state.monitor.pub;

  jpeg_start_decompress(&cinfo);
  const auto pool = reinterpret_cast<j_common_ptr>(&cinfo);
  JSAMPARRAY cmykRow = nullptr;
  if (cmyk) cmykRow = (*cinfo.mem->alloc_sarray)(pool, JPOOL_IMAGE, width * 4, 1);

  // A receiver takes each row from one buffer, which stays in the cache while it works on it. The
  // library's vectorised colour conversion writes rows that start on a 32-byte boundary with
  // stores that bypass the cache, as suits a picture too large for it; the handed row therefore
  // starts 16 bytes past one, so that the receiver reads it from the cache, not from memory.
  constexpr JDIMENSION kOffCacheAlignment = 16;
  JSAMPROW handedRow = nullptr;
  const BgrRowReceiver* receiver = state.receiver;
  if (receiver != nullptr) {
    handedRow = (*cinfo.mem->alloc_sarray)(pool, JPOOL_IMAGE, width * 3 + kOffCacheAlignment,
                                           1)[0] +
                kOffCacheAlignment;
    if (!receiver->start(static_cast<int32_t>(width), static_cast<int32_t>(height))) {
      state.refusal = ImageError::kOutOfMemory;
      return 0;
    }
  } else {
    state.image =
        allocateDibImage(static_cast<int32_t>(width), static_cast<int32_t>(height), false);
    if (state.image.pixels == nullptr) {
      state.refusal = ImageError::kOutOfMemory;
      return 0;
    }
  }

  // Scanline 0 is the top of the picture.
  for (JDIMENSION y = 0; y < height; ++y) {
    uint8_t* target =
        receiver != nullptr ? handedRow : dibRow(state.image, static_cast<int32_t>(y));
    JSAMPROW row = cmyk ? cmykRow[0] : target;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
      state.refusal = ImageError::kDamaged;
      return 0;
    }
    if (state.errorManager.refuseCut != 0 && state.errorManager.endedEarly != 0) {
      state.refusal = ImageError::kDamaged;  // the rest would be made-up gray
      return 0;
    }
    if (cmyk) convertCmykRow(cmykRow[0], target, width);
    if (receiver != nullptr) receiver->row(static_cast<int32_t>(y), target);
  }

  jpeg_finish_decompress(&cinfo);
  if (state.errorManager.refuseCut != 0 && state.errorManager.endedEarly != 0) {
    state.refusal = ImageError::kDamaged;
    return 0;
  }
  return 1;
}

// The compressor's state after the jump point, kept in writeJpegFile's frame.
struct EncodeState {
  jpeg_compress_struct cinfo;
  JpegErrorManager errorManager;
};

// What the encoder reads: the rows of a 24-bit image, or the rows of a gray page handed over one
// at a time from the top, whose values stand for pixels with blue, green and red all equal to them.
struct EncodeSource {
  const DibImage* image = nullptr;
  const GrayRowWriter* grayRows = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

// Hands a gray page to the library as the component planes its colour converter and padding would
// make of the same pixels in 24 bits: for blue = green = red = v the converter gives exactly
// Y = v and Cb = Cr = 128 (its coefficients sum to one and to zero in fixed point), and the
// preparation repeats the last column to the block width and the last row to the block height.
// The file is therefore the same, byte for byte, while the conversion is skipped and the page
// needs a third of the memory.
int32_t writeGrayRows(jpeg_compress_struct& cinfo, const EncodeSource& source) {
  const JDIMENSION paddedWidth = cinfo.comp_info[0].width_in_blocks * DCTSIZE;
  const auto width = static_cast<JDIMENSION>(source.width);
  auto pool = reinterpret_cast<j_common_ptr>(&cinfo);
  JSAMPARRAY luma = (*cinfo.mem->alloc_sarray)(pool, JPOOL_IMAGE, paddedWidth, DCTSIZE);
  JSAMPARRAY chromaRow = (*cinfo.mem->alloc_sarray)(pool, JPOOL_IMAGE, paddedWidth, 1);
  std::memset(chromaRow[0], CENTERJSAMPLE, paddedWidth);
  JSAMPROW chroma[DCTSIZE];
  for (JSAMPROW& row : chroma) row = chromaRow[0];
  JSAMPARRAY planes[3] = {luma, chroma, chroma};
  for (int32_t y0 = 0; y0 < source.height; y0 += DCTSIZE) {
    for (int32_t i = 0; i < DCTSIZE; ++i) {
      if (y0 + i < source.height) {
        (*source.grayRows)(luma[i]);
        std::memset(luma[i] + width, luma[i][width - 1], paddedWidth - width);
      } else {
        std::memcpy(luma[i], luma[i - 1], paddedWidth);  // the last row, repeated
      }
    }
    if (jpeg_write_raw_data(&cinfo, planes, DCTSIZE) != DCTSIZE) return 0;
  }
  return 1;
}

// Encodes the source into the open stream: baseline, 4:4:4, quality 85, no JFIF or Adobe
// segment, standard Huffman tables, no restarts. 0 on any library error, a failed write included.
int32_t encodeJpeg(EncodeState& state, FILE* stream, const EncodeSource& source) {
  jpeg_compress_struct& cinfo = state.cinfo;
  installJpegErrorManager(state.errorManager);
  cinfo.err = &state.errorManager.pub;
  if (setjmp(state.errorManager.returnPoint) != 0) return 0;

  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, stream);

  // The library reads the blue-green-red rows of the image directly; its colour converter gives
  // exactly the YCbCr values of the same pixels handed over as red-green-blue.
  cinfo.image_width = static_cast<JDIMENSION>(source.width);
  cinfo.image_height = static_cast<JDIMENSION>(source.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  cinfo.write_JFIF_header = FALSE;  // no density: pages carry no DPI
  for (int c = 0; c < 3; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  jpeg_set_quality(&cinfo, 85, TRUE);
  cinfo.raw_data_in = source.grayRows != nullptr ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);

  if (source.grayRows != nullptr) {
    if (writeGrayRows(cinfo, source) == 0) return 0;
  } else {
    for (int32_t y = 0; y < source.height; ++y) {
      JSAMPROW row = dibRow(*source.image, y);
      if (jpeg_write_scanlines(&cinfo, &row, 1) != 1) return 0;
    }
  }
  jpeg_finish_compress(&cinfo);
  return 1;
}

// Encodes the source into the open stream; the reason when it fails.
int32_t writeJpeg(FILE* stream, const EncodeSource& source, ImageError* error) {
  EncodeState state{};
  const int32_t encoded = encodeJpeg(state, stream, source);
  const bool outOfMemory = encoded == 0 && state.errorManager.pub.msg_code == JERR_OUT_OF_MEMORY;
  jpeg_destroy_compress(&state.cinfo);
  if (encoded == 0) {
    return fail(error, outOfMemory ? ImageError::kOutOfMemory : ImageError::kWriteFailed);
  }
  return succeed(error);
}

struct HeaderState {
  jpeg_decompress_struct cinfo;
  JpegErrorManager errorManager;
};

int32_t decodeJpegHeader(HeaderState& state, FILE* file) {
  installJpegErrorManager(state.errorManager);
  state.errorManager.pub.output_message = [](j_common_ptr) {};
  state.cinfo.err = &state.errorManager.pub;
  if (setjmp(state.errorManager.returnPoint) != 0) return 0;
  jpeg_create_decompress(&state.cinfo);
  jpeg_stdio_src(&state.cinfo, file);
  jpeg_read_header(&state.cinfo, TRUE);
  return 1;
}

// Why a decode that returned 0 failed: our own refusal, else the library's last error. Its
// "out of memory" is ours to report as such; everything else it stops at is damage, unless the
// stream itself failed.
ImageError decodeFailureReason(const DecodeState& state, FILE* file) {
  if (state.refusal != ImageError::kNone) return state.refusal;
  if (state.errorManager.pub.msg_code == JERR_OUT_OF_MEMORY) return ImageError::kOutOfMemory;
  if (std::ferror(file) != 0) return ImageError::kReadFailed;
  return ImageError::kDamaged;
}

// Reads the file into `image`, or hands its rows to `receiver` when that is set.
int32_t readJpeg(DibImage& image, const BgrRowReceiver* receiver, const std::filesystem::path& path,
                 CutJpeg cut, ImageError* error) {
  image = DibImage{};
  ImageError reason = ImageError::kNone;
  if (readableFileSize(path, &reason) == 0) return fail(error, reason);
  FileCloser file(openForReading(path, &reason));
  if (file.get() == nullptr) return fail(error, reason);

  unsigned char signature[2] = {};
  const size_t signatureRead = std::fread(signature, 1, 2, file.get());
  if (signatureRead != 2 && std::ferror(file.get()) != 0) {
    return fail(error, ImageError::kReadFailed);
  }
  if (signatureRead != 2 || signature[0] != 0xFF || signature[1] != 0xD8) {
    return fail(error, ImageError::kUnsupportedFormat);
  }
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return fail(error, ImageError::kReadFailed);

  DecodeState state{};
  state.receiver = receiver;
  state.errorManager.refuseCut = cut == CutJpeg::kRefuse ? 1 : 0;
  const int32_t decoded = decodeJpeg(state, file.get());
  jpeg_destroy_decompress(&state.cinfo);
  if (decoded == 0) {
    freeDibImage(state.image);
    return fail(error, decodeFailureReason(state, file.get()));
  }
  image = state.image;
  return succeed(error);
}

}  // namespace

int32_t readJpegFile(DibImage& image, const std::filesystem::path& path, ImageError* error,
                     CutJpeg cut) noexcept {
  return readJpeg(image, nullptr, path, cut, error);
}

int32_t readJpegFileRows(const std::filesystem::path& path, const BgrRowReceiver& receiver,
                         ImageError* error, CutJpeg cut) noexcept {
  if (!receiver.start || !receiver.row) return fail(error, ImageError::kInvalidImage);
  DibImage none;
  return readJpeg(none, &receiver, path, cut, error);
}

int32_t readJpegHeader(FILE* file, JpegHeader& header) noexcept {
  if (file == nullptr) return 0;
  HeaderState state{};
  const int32_t read = decodeJpegHeader(state, file);
  if (read != 0) {
    header.width = static_cast<int32_t>(state.cinfo.image_width);
    header.height = static_cast<int32_t>(state.cinfo.image_height);
    header.components = state.cinfo.num_components;
    header.precision = state.cinfo.data_precision;
    header.rgbWithoutTransform = state.cinfo.jpeg_color_space == JCS_RGB;
  }
  jpeg_destroy_decompress(&state.cinfo);
  return read;
}

namespace {

bool isWritableImage(const DibImage& image) {
  return image.header != nullptr && image.pixels != nullptr && image.header->biBitCount == 24 &&
         image.header->biWidth > 0 && image.header->biHeight > 0;
}

bool isWritableGraySize(int32_t width, int32_t height) {
  return width > 0 && height > 0 && width <= static_cast<int32_t>(JPEG_MAX_DIMENSION) &&
         height <= static_cast<int32_t>(JPEG_MAX_DIMENSION);
}

}  // namespace

int32_t writeJpegStream(FILE* stream, const DibImage& image, ImageError* error) noexcept {
  if (stream == nullptr || !isWritableImage(image)) return fail(error, ImageError::kInvalidImage);
  EncodeSource source;
  source.image = &image;
  source.width = image.header->biWidth;
  source.height = image.header->biHeight;
  return writeJpeg(stream, source, error);
}

int32_t writeJpegGrayRowsStream(FILE* stream, int32_t width, int32_t height,
                                const GrayRowWriter& nextRow, ImageError* error) noexcept {
  if (stream == nullptr || !nextRow || !isWritableGraySize(width, height)) {
    return fail(error, ImageError::kInvalidImage);
  }
  EncodeSource source;
  source.grayRows = &nextRow;
  source.width = width;
  source.height = height;
  return writeJpeg(stream, source, error);
}

int32_t writeJpegFile(const std::filesystem::path& path, const DibImage& image,
                      ImageError* error) noexcept {
  // Refused before a temporary file is made.
  if (!isWritableImage(image)) return fail(error, ImageError::kInvalidImage);
  return writeFileReplacing(
      path,
      [&](FILE* stream, ImageError* reason) { return writeJpegStream(stream, image, reason); },
      error);
}

int32_t writeJpegGrayRows(const std::filesystem::path& path, int32_t width, int32_t height,
                          const GrayRowWriter& nextRow, ImageError* error) noexcept {
  if (!nextRow || !isWritableGraySize(width, height)) {
    return fail(error, ImageError::kInvalidImage);
  }
  return writeFileReplacing(
      path,
      [&](FILE* stream, ImageError* reason) {
        return writeJpegGrayRowsStream(stream, width, height, nextRow, reason);
      },
      error);
}

}  // namespace folivant

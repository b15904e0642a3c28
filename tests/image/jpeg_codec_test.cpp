// Tests of the JPEG reader and writer: the written file's structure and round trip, identity of
// the direct blue-green-red paths with the library's plain RGB paths, CMYK arithmetic, cut and
// damaged files, the scan and size limits, writer failures, and the public corpus.
#include "image/jpeg_codec.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "book_spread.h"
#include "test_support.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;
using test::Bgr;

// ---- Plain libjpeg use, independent of the code under test ----------------------------------

struct TestErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void testErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<TestErrorManager*>(cinfo->err)->jump, 1);
}

// How a picture is encoded by encodeSamples.
struct EncodeRequest {
  int32_t width = 0, height = 0, components = 3;
  J_COLOR_SPACE space = JCS_RGB;
  int quality = 85;
  bool progressive = false;
  const uint8_t* samples = nullptr;  // top row first, width x components per row, no padding
};

struct EncodeRun {
  jpeg_compress_struct cinfo;
  TestErrorManager error;
};

// The product's writer settings (no JFIF, 4:4:4, baseline) unless the request is progressive.
bool encodeInner(EncodeRun& run, FILE* out, const EncodeRequest& request) {
  run.cinfo.err = jpeg_std_error(&run.error.pub);
  run.error.pub.error_exit = testErrorExit;
  if (setjmp(run.error.jump) != 0) return false;
  jpeg_create_compress(&run.cinfo);
  jpeg_stdio_dest(&run.cinfo, out);
  run.cinfo.image_width = request.width;
  run.cinfo.image_height = request.height;
  run.cinfo.input_components = request.components;
  run.cinfo.in_color_space = request.space;
  jpeg_set_defaults(&run.cinfo);
  run.cinfo.write_JFIF_header = FALSE;
  for (int c = 0; c < run.cinfo.num_components; ++c) {
    run.cinfo.comp_info[c].h_samp_factor = 1;
    run.cinfo.comp_info[c].v_samp_factor = 1;
  }
  jpeg_set_quality(&run.cinfo, request.quality, TRUE);
  if (request.progressive) jpeg_simple_progression(&run.cinfo);
  jpeg_start_compress(&run.cinfo, TRUE);
  const size_t rowBytes = static_cast<size_t>(request.width) * request.components;
  for (int32_t y = 0; y < request.height; ++y) {
    JSAMPROW row = const_cast<JSAMPLE*>(request.samples + y * rowBytes);
    jpeg_write_scanlines(&run.cinfo, &row, 1);
  }
  jpeg_finish_compress(&run.cinfo);
  return true;
}

bool encodeSamples(const fs::path& path, const EncodeRequest& request) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  EncodeRun run{};
  const bool ok = encodeInner(run, out, request);
  jpeg_destroy_compress(&run.cinfo);
  return std::fclose(out) == 0 && ok;
}

// The image's pixels as red-green-blue rows, top row first: the input of the plain writer path.
std::vector<uint8_t> rgbRows(const DibImage& image) {
  const int32_t width = image.header->biWidth, height = image.header->biHeight;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const Bgr p = test::pixelAt(image, x, y);
      uint8_t* out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      out[0] = p.r, out[1] = p.g, out[2] = p.b;
    }
  }
  return rgb;
}

// A decode with the library's default output colour space into a one-row buffer, converted to
// blue-green-red the plain way. Fails for other than 1 or 3 components, but reports the count.
struct PlainDecode {
  jpeg_decompress_struct cinfo;
  TestErrorManager error;
  int32_t width, height, components;
  uint8_t* bgr;  // malloc'd, top row first, width x 3 per row
};

bool decodeInner(PlainDecode& run, FILE* in) {
  run.cinfo.err = jpeg_std_error(&run.error.pub);
  run.error.pub.error_exit = testErrorExit;
  run.error.pub.emit_message = [](j_common_ptr, int) {};
  if (setjmp(run.error.jump) != 0) return false;
  jpeg_create_decompress(&run.cinfo);
  jpeg_stdio_src(&run.cinfo, in);
  jpeg_read_header(&run.cinfo, TRUE);
  jpeg_start_decompress(&run.cinfo);
  run.width = run.cinfo.output_width;
  run.height = run.cinfo.output_height;
  run.components = run.cinfo.output_components;
  if (run.components != 1 && run.components != 3) return false;
  JSAMPARRAY row = (*run.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&run.cinfo),
                                                  JPOOL_IMAGE, run.width * run.components, 1);
  run.bgr = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(run.width) * run.height * 3));
  for (int32_t y = 0; y < run.height; ++y) {
    if (jpeg_read_scanlines(&run.cinfo, row, 1) != 1) return false;
    uint8_t* out = run.bgr + static_cast<size_t>(y) * run.width * 3;
    for (int32_t x = 0; x < run.width; ++x, out += 3) {
      const JSAMPLE* in = row[0] + x * run.components;
      out[0] = in[run.components == 3 ? 2 : 0];
      out[1] = in[run.components == 3 ? 1 : 0];
      out[2] = in[0];
    }
  }
  jpeg_finish_decompress(&run.cinfo);
  return true;
}

struct DecodedRows {
  bool ok = false;
  int32_t width = 0, height = 0, components = 0;
  std::vector<uint8_t> bgr;
};

DecodedRows decodePlain(const fs::path& path) {
  DecodedRows result;
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return result;
  PlainDecode run{};
  result.ok = decodeInner(run, in);
  jpeg_destroy_decompress(&run.cinfo);
  std::fclose(in);
  result.components = run.components;
  if (result.ok) {
    result.width = run.width, result.height = run.height;
    result.bgr.assign(run.bgr, run.bgr + static_cast<size_t>(run.width) * run.height * 3);
  }
  std::free(run.bgr);
  return result;
}

// ---- Helpers ---------------------------------------------------------------------------------

struct Segment {
  uint8_t marker;
  std::vector<uint8_t> body;
};

// The marker segments from after SOI up to and including the first SOS.
std::vector<Segment> headerSegments(const std::vector<uint8_t>& bytes) {
  std::vector<Segment> segments;
  size_t pos = 2;
  while (pos + 4 <= bytes.size() && bytes[pos] == 0xFF) {
    const size_t length = (bytes[pos + 2] << 8) | bytes[pos + 3];
    if (length < 2 || pos + 2 + length > bytes.size()) break;
    segments.push_back({bytes[pos + 1], std::vector<uint8_t>(bytes.begin() + pos + 4,
                                                             bytes.begin() + pos + 2 + length)});
    if (bytes[pos + 1] == 0xDA) break;
    pos += 2 + length;
  }
  return segments;
}

// Offset of the first marker segment `marker`, or npos.
size_t findMarker(const std::vector<uint8_t>& bytes, uint8_t marker) {
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == marker) return i;
  }
  return std::string::npos;
}

// The first scan: its SOS segment and the coded data up to the next marker. Empty when none.
std::vector<uint8_t> firstScan(const std::vector<uint8_t>& bytes) {
  const size_t sos = findMarker(bytes, 0xDA);
  if (sos == std::string::npos || sos + 4 > bytes.size()) return {};
  size_t end = sos + 2 + ((bytes[sos + 2] << 8) | bytes[sos + 3]);
  while (end + 1 < bytes.size() && !(bytes[end] == 0xFF && bytes[end + 1] != 0 &&
                                     (bytes[end + 1] < 0xD0 || bytes[end + 1] > 0xD7))) {
    ++end;
  }
  if (end + 1 >= bytes.size()) return {};
  return std::vector<uint8_t>(bytes.begin() + sos, bytes.begin() + end);
}

// `bytes` with `extra` inserted before the closing EOI marker.
std::vector<uint8_t> insertBeforeEnd(std::vector<uint8_t> bytes, const std::vector<uint8_t>& extra,
                                     int times) {
  bytes.resize(bytes.size() - 2);
  for (int i = 0; i < times; ++i) bytes.insert(bytes.end(), extra.begin(), extra.end());
  bytes.push_back(0xFF), bytes.push_back(0xD9);
  return bytes;
}

// A smooth colour picture (lossy coding keeps it close) with a different value in every channel.
DibImage makeGradient(int32_t width, int32_t height, bool gray) {
  return test::makeImage(width, height, [=](int32_t x, int32_t y) {
    const auto v = static_cast<uint8_t>(40 + (150 * x) / std::max(1, width - 1));
    const auto w = static_cast<uint8_t>(60 + (120 * y) / std::max(1, height - 1));
    return gray ? Bgr{v, v, v} : Bgr{v, w, static_cast<uint8_t>(255 - v)};
  });
}

// Busy content: every pixel differs, so the coded data is large and uses many Huffman codes.
DibImage makeNoise(int32_t width, int32_t height, uint32_t seed) {
  uint32_t state = seed;
  return test::makeImage(width, height, [&](int32_t, int32_t) {
    state = state * 1664525u + 1013904223u;
    return Bgr{static_cast<uint8_t>(state >> 24), static_cast<uint8_t>(state >> 16),
               static_cast<uint8_t>(state >> 8)};
  });
}

int maxChannelDifference(const DibImage& a, const DibImage& b) {
  int worst = 0;
  for (int32_t y = 0; y < a.header->biHeight; ++y) {
    for (int32_t x = 0; x < a.header->biWidth; ++x) {
      const Bgr p = test::pixelAt(a, x, y), q = test::pixelAt(b, x, y);
      worst = std::max({worst, std::abs(p.b - q.b), std::abs(p.g - q.g), std::abs(p.r - q.r)});
    }
  }
  return worst;
}

// The header and its place must be as allocated: a decoder writing past a row would show here.
void expectIntactHeader(const DibImage& image, int32_t width, int32_t height) {
  ASSERT_NE(image.header, nullptr);
  const int64_t stride = dibStride(width, 24);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(image.header), image.pixels + stride * height);
  EXPECT_EQ(image.header->biSize, 40u);
  EXPECT_EQ(image.header->biWidth, width);
  EXPECT_EQ(image.header->biHeight, height);
  EXPECT_EQ(image.header->biPlanes, 1);
  EXPECT_EQ(image.header->biBitCount, 24);
  EXPECT_EQ(image.header->biSizeImage, static_cast<uint32_t>(stride * height));
}

// Restores the process's input size limit at the end of a test.
class InputLimitGuard {
 public:
  InputLimitGuard() : saved_(inputPixelByteLimit()) {}
  ~InputLimitGuard() { setInputPixelByteLimit(saved_); }

 private:
  int64_t saved_;
};

// ---- Writer ----------------------------------------------------------------------------------

TEST(JpegWriterTest, WritesBaseline444WithoutAppSegmentsAndReadsBackClose) {
  struct Case {
    const char* name;
    int32_t width, height;
    bool gray;
  };
  const Case cases[] = {
      {"1x1", 1, 1, false}, {"odd colour", 47, 33, false}, {"gray", 47, 33, true}};
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedDibImage source(makeGradient(c.width, c.height, c.gray));
    const fs::path path = dir / (std::string(c.name) + ".jpg");
    ASSERT_EQ(writeJpegFile(path, source.get()), 1);

    const std::vector<uint8_t> bytes = test::readBytes(path);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
              (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xDB}));
    int frames = 0;
    for (const Segment& s : headerSegments(bytes)) {
      EXPECT_FALSE(s.marker >= 0xE0 && s.marker <= 0xEF) << "APP segment " << int(s.marker);
      EXPECT_NE(s.marker, 0xDD) << "restart interval";
      if (s.marker == 0xDB && s.body.size() >= 2 && s.body[0] == 0) {
        // Quality 85 scales the standard tables by 30%: the luminance DC step 16 becomes 5.
        EXPECT_EQ(s.body[1], (16 * 30 + 50) / 100);
      }
      if ((s.marker & 0xF0) != 0xC0 || s.marker == 0xC4 || s.marker == 0xCC) continue;
      ++frames;
      EXPECT_EQ(s.marker, 0xC0) << "not a baseline frame";
      ASSERT_EQ(s.body.size(), 6u + 3 * 3);
      EXPECT_EQ(s.body[0], 8);
      EXPECT_EQ((s.body[1] << 8) | s.body[2], c.height);
      EXPECT_EQ((s.body[3] << 8) | s.body[4], c.width);
      EXPECT_EQ(s.body[5], 3) << "pages are written with three components";
      for (int comp = 0; comp < 3; ++comp) EXPECT_EQ(s.body[6 + 3 * comp + 1], 0x11);
    }
    EXPECT_EQ(frames, 1);

    DibImage loaded;
    ASSERT_EQ(readJpegFile(loaded, path), 1);
    OwnedDibImage loadedGuard(loaded);
    expectIntactHeader(loaded, c.width, c.height);
    EXPECT_LE(maxChannelDifference(source.get(), loaded), 6);
  }
}

// The writer hands the image rows to the library as blue-green-red; the file must be byte for
// byte the one the library makes from red-green-blue rows with the same settings.
TEST(JpegWriterTest, DirectRowsGiveTheSameFileAsRgbRows) {
  struct Case {
    const char* name;
    OwnedDibImage image;
  };
  const Case cases[] = {{"1x1", OwnedDibImage(makeNoise(1, 1, 3))},
                        {"47x33 noise", OwnedDibImage(makeNoise(47, 33, 7))},
                        {"gradient", OwnedDibImage(makeGradient(130, 70, false))},
                        {"gray", OwnedDibImage(makeGradient(40, 90, true))}};
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DibImage& image = c.image.get();
    ASSERT_EQ(writeJpegFile(dir / "direct.jpg", image), 1);
    const std::vector<uint8_t> rgb = rgbRows(image);
    EncodeRequest request;
    request.width = image.header->biWidth;
    request.height = image.header->biHeight;
    request.samples = rgb.data();
    ASSERT_TRUE(encodeSamples(dir / "rows.jpg", request));
    EXPECT_EQ(test::readBytes(dir / "direct.jpg"), test::readBytes(dir / "rows.jpg"));
  }
}

// A gray page handed over as one value per pixel must give the very file of the 24-bit page whose
// three bytes hold that value, also where the sides are not multiples of the 8-pixel block and the
// library pads them.
TEST(JpegWriterTest, GrayValuesGiveTheSameFileAsTheGray24BitPage) {
  struct Case {
    int32_t width, height;
  };
  const Case cases[] = {{1, 1}, {8, 8}, {7, 9}, {47, 33}, {16, 17}, {301, 203}};
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::vector<uint8_t> values(static_cast<size_t>(c.width) * c.height);
    uint32_t state = 12345u + static_cast<uint32_t>(c.width);
    for (size_t i = 0; i < values.size(); ++i) {
      state = state * 1664525u + 1013904223u;
      // Smooth areas and noise both, so that many coefficients are not zero.
      values[i] = static_cast<uint8_t>((i % c.width) * 3 + ((state >> 24) & 63));
    }
    OwnedDibImage page(test::makeImage(c.width, c.height, [&](int32_t x, int32_t y) {
      const uint8_t v = values[static_cast<size_t>(y) * c.width + x];
      return test::Bgr{v, v, v};
    }));
    ASSERT_EQ(writeJpegFile(dir / "page.jpg", page.get()), 1);
    int32_t row = 0;
    ASSERT_EQ(writeJpegGrayRows(dir / "gray.jpg", c.width, c.height,
                                [&](uint8_t* out) {
                                  std::memcpy(out, values.data() + int64_t{row++} * c.width,
                                              static_cast<size_t>(c.width));
                                }),
              1);
    EXPECT_EQ(row, c.height);  // every row asked for once
    EXPECT_EQ(test::readBytes(dir / "gray.jpg"), test::readBytes(dir / "page.jpg"));
  }
  const auto zeros = [](uint8_t* out) { out[0] = 0; };
  ImageError error = ImageError::kNone;
  EXPECT_EQ(writeJpegGrayRows(dir / "bad.jpg", 0, 1, zeros, &error), 0);
  EXPECT_EQ(error, ImageError::kInvalidImage);
  EXPECT_EQ(writeJpegGrayRows(dir / "missing" / "x.jpg", 1, 1, zeros, &error), 0);
  EXPECT_EQ(error, ImageError::kCannotCreate);
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.jpg"));
}

TEST(JpegWriterTest, FailuresReturnZeroAndLeaveNoFile) {
  test::TempDir dir;
  OwnedDibImage small(makeGradient(8, 8, false));
  // Wider than the format allows: the library fails inside the compression.
  OwnedDibImage tooWide(makeGradient(65501, 1, false));
  DibImage headerless = small.get();
  headerless.header = nullptr;
  struct Case {
    const char* name;
    fs::path target;
    const DibImage* image;
  };
  const Case cases[] = {
      {"missing folder", dir / "missing" / "page.jpg", &small.get()},
      {"library error", dir / "wide.jpg", &tooWide.get()},
      {"empty pair", dir / "empty.jpg", &headerless},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(writeJpegFile(c.target, *c.image), 0);
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST(JpegWriterTest, FullDiskReturnsZeroAndLeavesNoFile) {
  test::TempDir dir;
  OwnedDibImage image(makeNoise(256, 256, 11));
  // A file size limit makes writes past it fail the way a full disk does.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*savedHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 6000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int32_t result = writeJpegFile(dir / "page.jpg", image.get());
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, savedHandler);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(fs::is_empty(dir.path()));
  // The same picture fits once the limit is gone, so the failure was the full disk.
  EXPECT_EQ(writeJpegFile(dir / "page.jpg", image.get()), 1);
}

// ---- Reader ----------------------------------------------------------------------------------

// A photograph-sized one-component file in `dir`: the corpus's gray files are all small.
fs::path writeGraySpread(const test::TempDir& dir) {
  const fs::path path = dir / "gray-spread.jpg";
  EXPECT_TRUE(test::writeBookSpreadJpeg(path, test::SpreadLook::kGrayOnBlack).has_value());
  EXPECT_EQ(decodePlain(path).components, 1);
  return path;
}

// Every corpus file the library decodes to gray or RGB, the photographs and a large gray spread:
// the reader's direct blue-green-red rows must equal the library's default output converted the
// plain way.
TEST(JpegReaderTest, DirectRowsEqualPlainLibraryDecode) {
  test::TempDir dir;
  std::vector<fs::path> files = test::filesBelow(test::corpusDir() / "jpeg", ".jpg");
  for (const fs::path& p : test::filesBelow(test::corpusDir() / "photos", ".jpg")) {
    files.push_back(p);
  }
  files.push_back(writeGraySpread(dir));
  int compared = 0, gray = 0;
  for (const fs::path& path : files) {
    const DecodedRows plain = decodePlain(path);
    if (!plain.ok) continue;
    SCOPED_TRACE(path.string());
    DibImage image;
    ASSERT_EQ(readJpegFile(image, path), 1);
    OwnedDibImage guard(image);
    expectIntactHeader(image, plain.width, plain.height);
    const size_t rowBytes = static_cast<size_t>(plain.width) * 3;
    for (int32_t y = 0; y < plain.height; ++y) {
      ASSERT_EQ(std::memcmp(dibRow(image, y), plain.bgr.data() + y * rowBytes, rowBytes), 0)
          << "row " << y;
    }
    ++compared;
    if (plain.components == 1) ++gray;
  }
  // The corpus holds dozens of such files, gray ones among them.
  EXPECT_GE(compared, 60);
  EXPECT_GE(gray, 5);
}

TEST(JpegReaderTest, GrayFileLoadsWithEqualChannels) {
  const fs::path path = test::corpusDir() / "jpeg" / "pillow" / "hopper_gray.jpg";
  DibImage image;
  ASSERT_EQ(readJpegFile(image, path), 1);
  OwnedDibImage guard(image);
  std::set<int> levels;
  for (int32_t y = 0; y < image.header->biHeight; ++y) {
    for (int32_t x = 0; x < image.header->biWidth; ++x) {
      const Bgr p = test::pixelAt(image, x, y);
      ASSERT_TRUE(p.b == p.g && p.g == p.r) << x << "," << y;
      levels.insert(p.b);
    }
  }
  EXPECT_GT(levels.size(), 50u);
}

// CMYK samples as the library delivers them, scaled by K / 255.0 and truncated. Each case is an
// 8x8 block of one colour coded at quality 100, which the library gives back exactly.
TEST(JpegReaderTest, CmykSamplesAreScaledByK) {
  struct Case {
    uint8_t c, m, y, k;
    Bgr expected;
  };
  const Case cases[] = {
      {255, 0, 255, 255, {255, 0, 255}},  // K = 255 passes C, M, Y through
      {10, 20, 30, 255, {30, 20, 10}},    // blue from Y, green from M, red from C
      {200, 100, 50, 0, {0, 0, 0}},       // K = 0 is black
      {255, 0, 0, 128, {0, 0, 128}},      // 128 / 255 x 255
      {85, 0, 0, 147, {0, 0, 48}},        // (147 / 255.0) x 85 lies just below 49
      {0, 85, 85, 147, {48, 48, 0}},      // truncated in every channel
      {100, 200, 254, 147, {146, 115, 57}},
  };
  const int32_t count = static_cast<int32_t>(std::size(cases));
  const int32_t width = 8 * count, height = 8;
  std::vector<uint8_t> samples(static_cast<size_t>(width) * height * 4);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const Case& c = cases[x / 8];
      uint8_t* s = &samples[(static_cast<size_t>(y) * width + x) * 4];
      s[0] = c.c, s[1] = c.m, s[2] = c.y, s[3] = c.k;
    }
  }
  test::TempDir dir;
  EncodeRequest request;
  request.width = width, request.height = height, request.components = 4;
  request.space = JCS_CMYK, request.quality = 100, request.samples = samples.data();
  ASSERT_TRUE(encodeSamples(dir / "cmyk.jpg", request));

  DibImage image;
  ASSERT_EQ(readJpegFile(image, dir / "cmyk.jpg"), 1);
  OwnedDibImage guard(image);
  expectIntactHeader(image, width, height);
  for (int32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 8 * i; x < 8 * i + 8; ++x) {
        ASSERT_EQ(test::pixelAt(image, x, y), cases[i].expected) << x << "," << y;
      }
    }
  }
}

TEST(JpegReaderTest, CutFileLoadsFullSizeWithItsDecodableTop) {
  test::TempDir dir;
  OwnedDibImage source(makeNoise(64, 48, 5));
  ASSERT_EQ(writeJpegFile(dir / "whole.jpg", source.get()), 1);
  std::vector<uint8_t> bytes = test::readBytes(dir / "whole.jpg");
  bytes.resize(bytes.size() / 2);
  test::writeBytes(dir / "cut.jpg", bytes);

  DibImage whole, cut;
  ASSERT_EQ(readJpegFile(whole, dir / "whole.jpg"), 1);
  OwnedDibImage wholeGuard(whole);
  ASSERT_EQ(readJpegFile(cut, dir / "cut.jpg"), 1);
  OwnedDibImage cutGuard(cut);
  expectIntactHeader(cut, 64, 48);
  // The first block row lies well inside the half that is left.
  for (int32_t y = 0; y < 8; ++y) {
    EXPECT_EQ(std::memcmp(dibRow(whole, y), dibRow(cut, y), 64 * 3), 0) << "row " << y;
  }
}

// Rows handed over one at a time are the rows of the picture read whole, and a file is refused
// for the same reason either way: every corpus file (the damaged and refused ones included), the
// photographs, a large gray spread and a CMYK file.
TEST(JpegReaderTest, RowsHandedOverAreThoseOfThePictureReadWhole) {
  test::TempDir dir;
  OwnedDibImage source(makeNoise(47, 33, 5));
  const std::vector<uint8_t> rgb = rgbRows(source.get());
  std::vector<uint8_t> cmyk;
  for (size_t i = 0; i < rgb.size(); i += 3) {
    cmyk.insert(cmyk.end(), {rgb[i], rgb[i + 1], rgb[i + 2], static_cast<uint8_t>(i % 251)});
  }
  EncodeRequest request;
  request.width = 47, request.height = 33, request.components = 4, request.space = JCS_CMYK;
  request.samples = cmyk.data();
  ASSERT_TRUE(encodeSamples(dir / "cmyk.jpg", request));

  std::vector<fs::path> files = test::filesBelow(test::corpusDir() / "jpeg", ".jpg");
  for (const fs::path& p : test::filesBelow(test::corpusDir() / "jpeg", ".jpeg")) {
    files.push_back(p);
  }
  for (const fs::path& p : test::filesBelow(test::corpusDir() / "photos", ".jpg")) {
    files.push_back(p);
  }
  files.push_back(writeGraySpread(dir));
  files.push_back(dir / "cmyk.jpg");
  files.push_back(dir / "missing.jpg");
  int32_t read = 0, refused = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    DibImage image;
    ImageError wholeError = ImageError::kNone;
    const int32_t whole = readJpegFile(image, path, &wholeError);
    OwnedDibImage guard(image);

    int32_t width = -1, height = -1, nextRow = 0, misplaced = 0, differing = 0;
    BgrRowReceiver receiver;
    receiver.start = [&](int32_t w, int32_t h) {
      width = w, height = h;
      return true;
    };
    receiver.row = [&](int32_t y, const uint8_t* bgr) {
      misplaced += y != nextRow++ ? 1 : 0;
      if (whole == 1 && y < dibHeight(image)) {
        differing += std::memcmp(bgr, dibRow(image, y), 3 * static_cast<size_t>(width)) != 0;
      }
    };
    ImageError rowsError = ImageError::kNone;
    ASSERT_EQ(readJpegFileRows(path, receiver, &rowsError), whole);
    EXPECT_EQ(rowsError, wholeError);
    EXPECT_EQ(misplaced, 0);
    if (whole == 0) {
      ++refused;
      continue;
    }
    ++read;
    EXPECT_EQ(width, dibWidth(image));
    EXPECT_EQ(height, dibHeight(image));
    EXPECT_EQ(nextRow, height);
    EXPECT_EQ(differing, 0);
  }
  EXPECT_GE(read, 60);
  EXPECT_GE(refused, 10);

  // A receiver without room for the picture refuses it before any row.
  int32_t rows = 0;
  BgrRowReceiver full;
  full.start = [](int32_t, int32_t) { return false; };
  full.row = [&](int32_t, const uint8_t*) { ++rows; };
  ImageError error = ImageError::kNone;
  EXPECT_EQ(readJpegFileRows(dir / "cmyk.jpg", full, &error), 0);
  EXPECT_EQ(error, ImageError::kOutOfMemory);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(readJpegFileRows(dir / "cmyk.jpg", BgrRowReceiver{}, &error), 0);
  EXPECT_EQ(error, ImageError::kInvalidImage);
}

// Files the reader must refuse; each leaves the pair empty (and, under the sanitizers, nothing
// allocated behind).
TEST(JpegReaderTest, RefusesMissingForeignAndDamagedFiles) {
  test::TempDir dir;
  OwnedDibImage source(makeGradient(40, 24, false));
  ASSERT_EQ(writeJpegFile(dir / "good.jpg", source.get()), 1);
  const std::vector<uint8_t> good = test::readBytes(dir / "good.jpg");
  const size_t sof = findMarker(good, 0xC0);
  ASSERT_NE(sof, std::string::npos);

  auto withFrameSize = [&](int height, int width) {
    std::vector<uint8_t> bytes = good;
    bytes[sof + 5] = static_cast<uint8_t>(height >> 8), bytes[sof + 6] = height & 0xFF;
    bytes[sof + 7] = static_cast<uint8_t>(width >> 8), bytes[sof + 8] = width & 0xFF;
    return bytes;
  };
  std::vector<uint8_t> png = good;
  png[0] = 0x89, png[1] = 'P';
  // Two components: the library decodes them, but they are no colour model the reader knows.
  const std::vector<uint8_t> twoSamples(40 * 24 * 2, 128);
  EncodeRequest request;
  request.width = 40, request.height = 24, request.components = 2, request.space = JCS_UNKNOWN;
  request.samples = twoSamples.data();
  ASSERT_TRUE(encodeSamples(dir / "two.jpg", request));
  ASSERT_EQ(decodePlain(dir / "two.jpg").components, 2);
  const std::vector<uint8_t> twoComponents = test::readBytes(dir / "two.jpg");

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"one byte", {0xFF}},
      {"not FF D8", png},
      {"only SOI", {0xFF, 0xD8}},
      {"zero width", withFrameSize(24, 0)},
      {"zero height", withFrameSize(0, 40)},
      {"beyond the size limit", withFrameSize(60000, 60000)},
      {"two components", twoComponents},
      // Found only after the last row, once the image is allocated: a single-scan frame with
      // a second scan.
      {"second scan", insertBeforeEnd(good, firstScan(good), 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / "bad.jpg";
    test::writeBytes(path, c.bytes);
    DibImage image{reinterpret_cast<BITMAPINFOHEADER*>(1), reinterpret_cast<uint8_t*>(1)};
    EXPECT_EQ(readJpegFile(image, path), 0);
    EXPECT_EQ(image.header, nullptr);
    EXPECT_EQ(image.pixels, nullptr);
  }
  DibImage image;
  EXPECT_EQ(readJpegFile(image, dir / "missing.jpg"), 0);
  EXPECT_EQ(readJpegFile(image, dir.path()), 0);
}

TEST(JpegReaderTest, SizeLimitIsAppliedToTheDecodedPicture) {
  test::TempDir dir;
  OwnedDibImage source(makeGradient(47, 33, false));
  ASSERT_EQ(writeJpegFile(dir / "page.jpg", source.get()), 1);
  const int64_t bytes = dibStride(47, 24) * 33;
  struct Case {
    int64_t limit;
    int32_t expected;
  };
  const Case cases[] = {{bytes, 1}, {bytes - 1, 0}};
  InputLimitGuard restore;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    setInputPixelByteLimit(c.limit);
    DibImage image;
    EXPECT_EQ(readJpegFile(image, dir / "page.jpg"), c.expected);
    freeDibImage(image);
  }
}

// A progressive file whose first scan is repeated many times before the end: each repeat only
// draws a warning from the library, so without a limit the reader would work through them all.
TEST(JpegReaderTest, RefusesFilesWithAbsurdScanCounts) {
  test::TempDir dir;
  OwnedDibImage source(makeNoise(64, 64, 9));
  const std::vector<uint8_t> rgb = rgbRows(source.get());
  EncodeRequest request;
  request.width = 64, request.height = 64, request.progressive = true, request.samples = rgb.data();
  ASSERT_TRUE(encodeSamples(dir / "progressive.jpg", request));
  const std::vector<uint8_t> bytes = test::readBytes(dir / "progressive.jpg");
  const std::vector<uint8_t> scan = firstScan(bytes);
  ASSERT_FALSE(scan.empty());

  struct Case {
    int repeats;
    int32_t expected;
  };
  const Case cases[] = {{40, 1}, {3000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.repeats);
    test::writeBytes(dir / "scans.jpg", insertBeforeEnd(bytes, scan, c.repeats));
    DibImage image;
    EXPECT_EQ(readJpegFile(image, dir / "scans.jpg"), c.expected);
    freeDibImage(image);
  }
}

// The public corpus: the files listed as refused return 0, every other file (valid ones and those
// the library only warns about, cut files included) loads at its full size.
TEST(JpegReaderTest, CorpusFilesLoadOrAreRefusedAsListed) {
  const std::set<std::string> refused = {
      "jpeg-decoder/crashtest/empty.jpg",
      "jpeg-decoder/crashtest/missing-frame-image-1410.jpg",
      "jpeg-decoder/crashtest/missing-sof.jpg",
      "jpeg-decoder/crashtest/missing-sos.jpg",
      "jpeg-decoder/crashtest/invalid-dimensions.jpg",
      "jpeg-decoder/crashtest/null_height.jpg",
      "jpeg-decoder/crashtest/max_size.jpg",
      "jpeg-decoder/crashtest/derive-huffman-codes-overflow.jpg",
      "jpeg-decoder/crashtest/invalid-prediction-shift.jpg",
      "jpeg-decoder/reftest/lossless/1/jpeg_lossless_sel1.jpg",
      "jpeg-decoder/reftest/mozilla/jpg-size-6x6.jpg",
      "image-rs/oss-fuzz-36829.jpeg",
      "libjpeg-turbo/monkey12.jpg",
  };
  const fs::path root = test::corpusDir() / "jpeg";
  std::vector<fs::path> files = test::filesBelow(root, ".jpg");
  for (const fs::path& p : test::filesBelow(root, ".jpeg")) files.push_back(p);
  size_t refusedSeen = 0;
  for (const fs::path& path : files) {
    const std::string name = fs::relative(path, root).generic_string();
    SCOPED_TRACE(name);
    DibImage image;
    const int32_t result = readJpegFile(image, path);
    OwnedDibImage guard(image);
    if (refused.count(name) != 0) {
      ++refusedSeen;
      EXPECT_EQ(result, 0);
      EXPECT_EQ(image.pixels, nullptr);
      continue;
    }
    ASSERT_EQ(result, 1);
    ASSERT_NE(image.header, nullptr);
    EXPECT_GT(image.header->biWidth, 0);
    EXPECT_GT(image.header->biHeight, 0);
  }
  EXPECT_EQ(refusedSeen, refused.size());
  EXPECT_GE(files.size(), 80u);
}

}  // namespace
}  // namespace folivant

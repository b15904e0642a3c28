// Tests of the PNG reader and writer: the decoding of every colour type and depth into 24-bit
// rows, refusal of damaged and hostile files, and the exact layout of the files we write.
// Fixture PNGs are encoded in the test with libpng itself, so each case states its source
// samples and the pixels they must become.
#include "image/png_codec.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <zlib.h>

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

namespace folivant {
namespace {

using test::Bgr;

// ---------------------------------------------------------------------------------------------
// A small PNG encoder for fixtures: any colour type, depth and interlace, optional palette and
// tRNS, samples given per pixel and channel.

struct PngFixture {
  int32_t width = 1;
  int32_t height = 1;
  // The defaults describe a plain 8-bit RGB file, so a fixture sets just the fields in which it
  // differs.
  int colorType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<png_color> palette;
  // May be shorter than the palette: colours past its end have no tRNS entry and count as opaque.
  std::vector<png_byte> paletteAlpha;  // tRNS for a palette image
  bool hasTransparentColor = false;    // tRNS for a gray or RGB image
  png_color_16 transparentColor{};
  int filter = -1;  // libpng's choice unless set
  int level = -1;
  // Sample `channel` of pixel (x, y), y from the top.
  std::function<uint32_t(int32_t x, int32_t y, int channel)> sample;
};

// The default branch serves RGB with alpha, the one remaining PNG colour type, with its four
// samples.
int channelCount(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    default:
      return 4;
  }
}

// Packs one row the way the file stores it: samples below 8 bits from the high bit down,
// 16-bit samples big-endian.
std::vector<png_byte> packRow(const PngFixture& f, int32_t y) {
  const int channels = channelCount(f.colorType);
  // Rows start on a byte boundary, so the bit count is rounded up per row: 11 pixels of 1 bit are
  // 11 bits, stored in 2 bytes.
  const size_t bits = static_cast<size_t>(f.width) * channels * f.bitDepth;
  // The zero fill matters: samples below 8 bits are ORed into place, and the unused bits at the
  // end of a row stay 0.
  std::vector<png_byte> row((bits + 7) / 8, 0);
  size_t bit = 0;
  for (int32_t x = 0; x < f.width; ++x) {
    for (int c = 0; c < channels; ++c, bit += f.bitDepth) {
      // The value must fit the bit depth. A larger one is cut at 8 and 16 bits, but below 8 bits
      // it would spill into the bits of the sample before it.
      const uint32_t value = f.sample(x, y, c);
      if (f.bitDepth == 16) {
        row[bit / 8] = static_cast<png_byte>(value >> 8);
        row[bit / 8 + 1] = static_cast<png_byte>(value);
      } else if (f.bitDepth == 8) {
        row[bit / 8] = static_cast<png_byte>(value);
      } else {
        // Distance of the sample from the low end of its byte. At depth 2 the third sample starts
        // at bit 4, so it moves left by 8 - 2 - 4 = 2 and fills bits 3 and 2.
        const int shift = 8 - f.bitDepth - static_cast<int>(bit % 8);
        row[bit / 8] |= static_cast<png_byte>(value << shift);
      }
    }
  }
  return row;
}

// libpng calls this for each piece of output. The io pointer is the vector that encodeInner hands
// to png_set_write_fn, so the cast must name exactly that type.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Passing a null flush function would make libpng fall back to its stdio flush, which takes the io
// pointer for a FILE*. Here that pointer is a vector, so an empty function is needed.
void flushNothing(png_structp) {}

// Holds the setjmp in a frame of its own. libpng reports errors by longjmp, which must not skip
// C++ destructors, so the vectors and the libpng structs belong to the caller and this function
// has no locals to destroy. Returns 1 on success and 0 after a libpng error.
int encodeInner(png_structp png, png_infop info, const PngFixture& f, png_bytepp rows,
                std::vector<uint8_t>* out) {
  // Must come before the calls below, since any of them may jump back here. The jump target is
  // valid just while this function is running.
  if (setjmp(png_jmpbuf(png)) != 0) return 0;
  png_set_write_fn(png, out, appendBytes, flushNothing);
  // The header goes first because libpng checks the palette against the colour type and depth set
  // here.
  png_set_IHDR(png, info, f.width, f.height, f.bitDepth, f.colorType,
               f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!f.palette.empty()) {
    png_set_PLTE(png, info, f.palette.data(), static_cast<int>(f.palette.size()));
  }
  if (!f.paletteAlpha.empty()) {
    png_set_tRNS(png, info, f.paletteAlpha.data(), static_cast<int>(f.paletteAlpha.size()),
                 nullptr);
  }
  // The key colour of a gray or RGB image goes in the last argument, while the alpha list of a
  // palette image uses the two before it; the other form stays empty in each call.
  if (f.hasTransparentColor) png_set_tRNS(png, info, nullptr, 0, &f.transparentColor);
  // The 0 is PNG's filter method, not a filter. A negative field leaves libpng's default alone,
  // because 0 is itself a legal compression level.
  if (f.filter >= 0) png_set_filter(png, 0, f.filter);
  if (f.level >= 0) png_set_compression_level(png, f.level);
  png_write_info(png, info);
  // Takes the rows at full size for interlaced files too: libpng runs the seven Adam7 passes
  // itself and picks the pixels for each.
  png_write_image(png, rows);
  png_write_end(png, info);
  return 1;
}

std::vector<uint8_t> encodeFixture(const PngFixture& f) {
  std::vector<std::vector<png_byte>> rows;
  std::vector<png_bytep> pointers;
  // Samples are asked for row by row from the top, then by pixel, then by channel, each exactly
  // once. Fixtures whose sample function carries state, such as the noise in the damage test, get
  // repeatable content from this order.
  for (int32_t y = 0; y < f.height; ++y) rows.push_back(packRow(f, y));
  // The pointers are taken once the rows are complete, and the rows stay untouched until the
  // encoder has finished with them.
  for (auto& row : rows) pointers.push_back(row.data());
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (encodeInner(png, info, f, pointers.data(), &out) == 0) {
    ADD_FAILURE() << "fixture encoding failed";
    // Whatever was written before the error is dropped, so a caller can recognise failure by an
    // empty vector.
    out.clear();
  }
  // Reached after a failure as well, because the jump ends inside encodeInner and comes back as a
  // normal return.
  png_destroy_write_struct(&png, &info);
  return out;
}

// The file the writer must produce, made the plain way: every row converted into its own block
// of red, green, blue bytes, unfiltered, at zlib level 9.
std::vector<uint8_t> encodeAsConvertedRgbRows(const DibImage& image) {
  PngFixture f;
  f.width = dibWidth(image);
  f.height = dibHeight(image);
  // The result is compared byte for byte, so filter and level are both pinned: another choice
  // would give a different stream for the same pixels.
  f.filter = PNG_FILTER_NONE;
  f.level = 9;
  // The image is captured by reference, which holds because the fixture is encoded before this
  // function returns. Channel 0 is red in the file, whereas Bgr lists blue first.
  f.sample = [&image](int32_t x, int32_t y, int channel) -> uint32_t {
    const Bgr p = test::pixelAt(image, x, y);
    return channel == 0 ? p.r : channel == 1 ? p.g : p.b;
  };
  return encodeFixture(f);
}

// ---------------------------------------------------------------------------------------------
// Reading the files back as chunks.

struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
  bool crcMatches = false;
};

uint32_t bigEndian32(const uint8_t* p) {
  // Widening each byte before the shift keeps a first byte of 0x80 or more out of the sign bit of
  // an int. The bytes 00 00 01 02 give 258.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void putBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  // The counter has to be signed: it leaves the loop at -8, a value an unsigned one would never
  // reach.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The chunks of a PNG file in order; fails the test on a bad signature or a cut chunk.
std::vector<Chunk> splitChunks(const std::vector<uint8_t>& file) {
  std::vector<Chunk> chunks;
  if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) {
    ADD_FAILURE() << "no PNG signature";
    return chunks;
  }
  size_t at = 8;
  while (at < file.size()) {
    // A chunk without data takes 12 bytes: 4 each for length, type and CRC.
    if (file.size() - at < 12) {
      ADD_FAILURE() << "cut chunk header at " << at;
      break;
    }
    const uint32_t length = bigEndian32(&file[at]);
    // The check above makes the subtraction safe from wrapping, and comparing the remainder avoids
    // adding a huge claimed length to the offset.
    if (file.size() - at - 12 < length) {
      ADD_FAILURE() << "cut chunk at " << at;
      break;
    }
    Chunk chunk;
    chunk.type.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
    chunk.data.assign(file.begin() + static_cast<ptrdiff_t>(at + 8),
                      file.begin() + static_cast<ptrdiff_t>(at + 8 + length));
    // The CRC covers the type and the data but not the length field, hence the start at offset 4
    // and 4 + length bytes.
    const uLong crc = crc32(0, &file[at + 4], 4 + length);
    chunk.crcMatches = crc == bigEndian32(&file[at + 8 + length]);
    chunks.push_back(std::move(chunk));
    at += 12 + length;
  }
  return chunks;
}

// A chunk with its length and CRC, for hand-built files.
void appendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  putBigEndian32(out, static_cast<uint32_t>(data.size()));
  // Kept as an index, not a pointer, because the inserts below may move the buffer.
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  putBigEndian32(out, static_cast<uint32_t>(crc32(0, &out[typeAt], 4 + data.size())));
}

// Width and height as the file's IHDR states them.
std::pair<int32_t, int32_t> headerSize(const std::vector<uint8_t>& file) {
  if (file.size() < 24) return {-1, -1};
  return {static_cast<int32_t>(bigEndian32(&file[16])),
          static_cast<int32_t>(bigEndian32(&file[20]))};
}

// Deterministic noise, so that zlib cannot shrink the rows much.
DibImage makeNoiseImage(int32_t width, int32_t height, uint32_t seed) {
  // The arithmetic wraps modulo 2^32, so a seed stands for one fixed sequence: seed 1 starts the
  // state at 2654435768.
  uint32_t state = seed * 2654435761u + 7;
  return test::makeImage(width, height, [&state](int32_t, int32_t) {
    state = state * 1664525u + 1013904223u;
    // The low byte of the state is left out, as the low bits of such a generator repeat after
    // short periods.
    return Bgr{static_cast<uint8_t>(state >> 24), static_cast<uint8_t>(state >> 16),
               static_cast<uint8_t>(state >> 8)};
  });
}

// Lists leftovers of any name, temporary files included. The order of a directory listing is
// unspecified, so compare the result directly just where at most one name is expected.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    names.push_back(item.path().filename().string());
  }
  return names;
}

// =============================================================================================
// Reader

TEST(PngReadTest, EveryColourTypeBecomesEightBitBgrWithTransparencyDropped) {
  struct Case {
    const char* name;
    PngFixture fixture;
    std::function<Bgr(int32_t, int32_t)> expected;
  };
  const auto gray = [](uint8_t v) { return Bgr{v, v, v}; };
  // Six colours with red, green and blue all different in most of them, so that swapped channels
  // show. The palette case refers to this vector by reference, so it must outlive the list of
  // cases.
  const std::vector<png_color> palette = {{200, 10, 20},   {0, 255, 0}, {30, 40, 250},
                                          {255, 255, 255}, {0, 0, 0},   {90, 91, 92}};

  std::vector<Case> cases;
  {
    PngFixture f;
    f.width = 11;  // not a whole number of bytes per row
    f.height = 3;
    f.colorType = PNG_COLOR_TYPE_GRAY;
    f.bitDepth = 1;
    f.sample = [](int32_t x, int32_t y, int) { return (x + y) % 3 == 0 ? 1u : 0u; };
    cases.push_back({"1-bit gray is black and white", f,
                     [&](int32_t x, int32_t y) { return gray((x + y) % 3 == 0 ? 255 : 0); }});
  }
  {
    PngFixture f;
    f.width = 7;
    f.height = 2;
    f.colorType = PNG_COLOR_TYPE_GRAY;
    f.bitDepth = 2;
    f.sample = [](int32_t x, int32_t y, int) { return static_cast<uint32_t>((x + y) % 4); };
    cases.push_back({"2-bit gray scales to the full range", f, [&](int32_t x, int32_t y) {
                       // A 2-bit sample is multiplied by 0x55, which is 85: 0, 1, 2 and 3 become
                       // 0, 85, 170 and 255.
                       return gray(static_cast<uint8_t>(0x55 * ((x + y) % 4)));
                     }});
  }
  {
    // Low bytes of 0xFF: rounding instead of cutting would give the next high byte.
    PngFixture f;
    f.width = 3;
    f.height = 2;
    f.bitDepth = 16;
    f.sample = [](int32_t x, int32_t y, int c) {
      // The first sample is 0x12FF and must read as 0x12, where rounding would give 0x13. The
      // largest high byte is 0x12 + 0x60 + 0x50 + 2 = 0xC4, so nothing overflows.
      return (static_cast<uint32_t>(0x12 + 0x30 * x + 0x50 * y + c) << 8) | 0xFF;
    };
    cases.push_back({"16-bit RGB keeps the high byte", f, [](int32_t x, int32_t y) {
                       const auto hi = [&](int c) {
                         return static_cast<uint8_t>(0x12 + 0x30 * x + 0x50 * y + c);
                       };
                       // Channel 2 is blue in the file and comes first in memory.
                       return Bgr{hi(2), hi(1), hi(0)};
                     }});
  }
  {
    PngFixture f;
    f.width = 4;
    f.height = 2;
    f.colorType = PNG_COLOR_TYPE_GRAY;
    f.bitDepth = 16;
    f.sample = [](int32_t x, int32_t y, int) {
      return (static_cast<uint32_t>(0x40 * x + y) << 8) | 0xC0;
    };
    cases.push_back({"16-bit gray keeps the high byte", f, [&](int32_t x, int32_t y) {
                       return gray(static_cast<uint8_t>(0x40 * x + y));
                     }});
  }
  {
    PngFixture f;
    f.width = 5;
    f.height = 2;
    f.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    f.sample = [](int32_t x, int32_t y, int c) {
      // Alpha runs from 0 in the left column to 240 in the right one, so blending with a
      // background would change the grays and fail the comparison.
      return c == 0 ? static_cast<uint32_t>(30 * x + 7 * y) : static_cast<uint32_t>(60 * x);
    };
    cases.push_back({"gray with alpha gives equal channels", f, [&](int32_t x, int32_t y) {
                       return gray(static_cast<uint8_t>(30 * x + 7 * y));
                     }});
  }
  {
    PngFixture f;
    f.width = 4;
    f.height = 3;
    f.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    f.sample = [](int32_t x, int32_t y, int c) {
      // Alpha is 0 everywhere, yet the colours vary by pixel and channel; a reader that blended or
      // cleared transparent pixels would lose them.
      return c == 3 ? 0u : static_cast<uint32_t>(30 * x + 50 * y + 20 * c);
    };
    cases.push_back(
        {"fully transparent RGBA keeps its stored colours", f, [](int32_t x, int32_t y) {
           const auto v = [&](int c) { return static_cast<uint8_t>(30 * x + 50 * y + 20 * c); };
           return Bgr{v(2), v(1), v(0)};
         }});
  }
  {
    PngFixture f;
    f.width = 5;
    f.height = 3;
    f.colorType = PNG_COLOR_TYPE_PALETTE;
    f.bitDepth = 4;
    f.palette = palette;
    // Four entries for six colours: indices 0 and 2 are fully transparent, 1 is partly so, and 4
    // and 5 have no entry.
    f.paletteAlpha = {0, 128, 0, 255};
    f.sample = [](int32_t x, int32_t y, int) { return static_cast<uint32_t>((x + 2 * y) % 6); };
    cases.push_back({"palette with tRNS keeps the palette colours", f, [&](int32_t x, int32_t y) {
                       const png_color& p = palette[static_cast<size_t>((x + 2 * y) % 6)];
                       return Bgr{p.blue, p.green, p.red};
                     }});
  }
  {
    PngFixture f;
    f.width = 4;
    f.height = 2;
    f.colorType = PNG_COLOR_TYPE_GRAY;
    f.hasTransparentColor = true;
    f.transparentColor.gray = 100;
    f.sample = [](int32_t x, int32_t y, int) {
      // Off the diagonal the gray is at most 9 * 3 + 1 = 28, so the key value 100 occurs just
      // where x equals y.
      return x == y ? 100u : static_cast<uint32_t>(9 * x + y);
    };
    cases.push_back(
        {"gray with a transparent key keeps the key's gray", f, [&](int32_t x, int32_t y) {
           return gray(static_cast<uint8_t>(x == y ? 100 : 9 * x + y));
         }});
  }

  test::TempDir dir;
  for (Case& c : cases) {
    // Each fixture is read both plain and interlaced against the same expected pixels. The flag is
    // set in the case itself, which is why the loop takes the cases by non-const reference.
    for (const bool interlaced : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (interlaced ? ", interlaced" : ""));
      c.fixture.interlaced = interlaced;
      const auto file = dir / "fixture.png";
      test::writeBytes(file, encodeFixture(c.fixture));
      DibImage image;
      ASSERT_EQ(readPngFile(image, file), 1);
      OwnedDibImage guard(image);
      ASSERT_EQ(dibWidth(image), c.fixture.width);
      ASSERT_EQ(dibHeight(image), c.fixture.height);
      for (int32_t y = 0; y < c.fixture.height; ++y) {
        for (int32_t x = 0; x < c.fixture.width; ++x) {
          ASSERT_EQ(test::pixelAt(image, x, y), c.expected(x, y)) << "at " << x << "," << y;
        }
      }
    }
  }
}

TEST(PngReadTest, FirstFileRowEndsUpAsLastMemoryRow) {
  PngFixture f;
  f.width = 5;
  f.height = 4;
  f.sample = [](int32_t x, int32_t y, int c) { return static_cast<uint32_t>(50 * y + 3 * x + c); };
  test::TempDir dir;
  test::writeBytes(dir / "rows.png", encodeFixture(f));
  DibImage image;
  ASSERT_EQ(readPngFile(image, dir / "rows.png"), 1);
  OwnedDibImage guard(image);
  const int64_t stride = 16;  // 5 pixels of 3 bytes, padded to 4
  ASSERT_EQ(image.header->biSizeImage, stride * 4);
  // The header must start directly behind the pixel rows, here 64 bytes after the first one.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(image.header), image.pixels + stride * 4);
  for (int32_t fileRow = 0; fileRow < 4; ++fileRow) {
    // Rows lie bottom up in memory: file row 0 is at offset 3 * 16 = 48 and file row 3 at offset
    // 0.
    const uint8_t* memoryRow = image.pixels + (3 - fileRow) * stride;
    for (int32_t x = 0; x < 5; ++x) {
      // Memory holds blue, green, red, so byte 0 of a pixel is compared with channel 2 of the
      // fixture.
      EXPECT_EQ(memoryRow[3 * x], f.sample(x, fileRow, 2)) << fileRow << "," << x;
      EXPECT_EQ(memoryRow[3 * x + 1], f.sample(x, fileRow, 1)) << fileRow << "," << x;
      EXPECT_EQ(memoryRow[3 * x + 2], f.sample(x, fileRow, 0)) << fileRow << "," << x;
    }
  }
}

TEST(PngReadTest, SuiteFilesLoadAtTheirSizeAndCorruptOnesAreRefused) {
  const auto folder = test::corpusDir() / "png";
  int valid = 0, corrupt = 0;
  for (const auto& path : test::filesBelow(folder, ".png")) {
    if (path.parent_path() != folder) continue;  // extra/ has its own expectations
    SCOPED_TRACE(path.filename().string());
    DibImage image;
    const int32_t result = readPngFile(image, path);
    // The guard is made before the result is known, so it has to accept the null pair of a refused
    // file too.
    OwnedDibImage guard(image);
    // In this folder a leading x marks the files that must be refused.
    if (path.filename().string()[0] == 'x') {
      ++corrupt;
      EXPECT_EQ(result, 0);
      EXPECT_EQ(image.pixels, nullptr);
      EXPECT_EQ(image.header, nullptr);
    } else {
      ++valid;
      ASSERT_EQ(result, 1);
      // The expected size comes from the raw header bytes, independent of the reader under test.
      const auto [width, height] = headerSize(test::readBytes(path));
      EXPECT_EQ(dibWidth(image), width);
      EXPECT_EQ(dibHeight(image), height);
    }
  }
  // The fixed counts stop the test from passing on an empty or incomplete folder.
  EXPECT_EQ(corrupt, 14);
  EXPECT_EQ(valid, 162);  // 161 suite images and the suite's logo
}

TEST(PngReadTest, InterlacedSuiteFilesMatchTheirPlainTwins) {
  const auto folder = test::corpusDir() / "png";
  int pairs = 0;
  for (const auto& plain : test::filesBelow(folder, ".png")) {
    const std::string name = plain.filename().string();
    if (name.rfind("basn", 0) != 0) continue;
    SCOPED_TRACE(name);
    DibImage a, b;
    ASSERT_EQ(readPngFile(a, plain), 1);
    OwnedDibImage guardA(a);
    // The twin's name differs in its fourth letter: basn0g01.png is compared with basi0g01.png. A
    // missing twin fails here, since a missing file reads as 0.
    ASSERT_EQ(readPngFile(b, folder / ("basi" + name.substr(4))), 1);
    OwnedDibImage guardB(b);
    EXPECT_TRUE(test::samePixels(a, b));
    ++pairs;
  }
  EXPECT_EQ(pairs, 15);
}

TEST(PngReadTest, ExtraFilesLoadOrAreRefusedAsListed) {
  // With kEither both results are accepted, but the image must still agree with the result: the
  // header's size after 1, null pointers after 0.
  enum Outcome { kLoads, kRefused, kEither };
  struct Case {
    const char* name;
    Outcome outcome;
  };
  const Case cases[] = {
      {"truncated_image.png", kRefused},
      {"truncated_end_chunk.png", kEither},
      {"broken_data_stream.png", kRefused},
      {"broken.png", kRefused},
      {"png_decompression_dos.png", kLoads},
      {"exif_imagemagick_orientation.png", kLoads},
      {"icc_profile.png", kLoads},
      {"tRNS_null_1x1.png", kLoads},
      {"delay.png", kLoads},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = test::corpusDir() / "png" / "extra" / c.name;
    // Without this check a missing file would count as correctly refused.
    ASSERT_TRUE(std::filesystem::exists(path));
    DibImage image;
    const int32_t result = readPngFile(image, path);
    OwnedDibImage guard(image);
    if (c.outcome != kEither) {
      EXPECT_EQ(result, c.outcome == kLoads ? 1 : 0);
    }
    if (result == 1) {
      const auto [width, height] = headerSize(test::readBytes(path));
      EXPECT_EQ(dibWidth(image), width);
      EXPECT_EQ(dibHeight(image), height);
    } else {
      EXPECT_EQ(image.pixels, nullptr);
      EXPECT_EQ(image.header, nullptr);
    }
  }
}

TEST(PngReadTest, DamagedMissingAndForeignFilesAreRefused) {
  test::TempDir dir;
  // A sound file to cut: noise, so that the IDAT data is long.
  PngFixture f;
  f.width = 47;
  f.height = 33;
  uint32_t state = 12345;
  f.sample = [&state](int32_t, int32_t, int) {
    state = state * 1664525u + 1013904223u;
    return state >> 24;
  };
  const std::vector<uint8_t> sound = encodeFixture(f);
  // Zero can stand for "not found" because the first chunk starts at offset 8.
  size_t idatStart = 0, iendStart = 0;
  // Steps from chunk to chunk by hand because the cuts need file offsets, which splitChunks does
  // not return.
  for (size_t at = 8; at + 8 <= sound.size(); at += 12 + bigEndian32(&sound[at])) {
    if (std::memcmp(&sound[at + 4], "IDAT", 4) == 0 && idatStart == 0) idatStart = at;
    if (std::memcmp(&sound[at + 4], "IEND", 4) == 0) iendStart = at;
  }
  ASSERT_GT(idatStart, 0u);
  // Makes sure the cut halfway between the two offsets falls well inside the compressed data.
  ASSERT_GT(iendStart, idatStart + 1000);
  const auto cut = [&sound](size_t length) {
    return std::vector<uint8_t>(sound.begin(), sound.begin() + static_cast<ptrdiff_t>(length));
  };

  // Builds a complete file with correct CRCs, so a refusal cannot be put down to a checksum; the
  // header fields are what varies between the cases.
  const auto headerOnly = [](uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType) {
    std::vector<uint8_t> file(kSignature, kSignature + 8);
    std::vector<uint8_t> ihdr;
    putBigEndian32(ihdr, width);
    putBigEndian32(ihdr, height);
    ihdr.insert(ihdr.end(), {depth, colorType, 0, 0, 0});
    appendChunk(file, "IHDR", ihdr);
    appendChunk(file, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    appendChunk(file, "IEND", {});
    return file;
  };

  const std::vector<uint8_t> jpeg =
      test::readBytes(test::corpusDir() / "jpeg" / "pillow" / "hopper.jpg");
  // An empty JPEG would merely repeat the empty file case.
  ASSERT_GT(jpeg.size(), 1000u);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // The short cuts fall at chosen places: 5 bytes is within the 8-byte signature, and 20 bytes
  // ends right after the width field of IHDR.
  const Case cases[] = {
      {"empty file", {}},
      {"signature only", cut(8)},
      {"cut inside the signature", cut(5)},
      {"cut inside IHDR", cut(20)},
      {"cut inside IDAT", cut(idatStart + (iendStart - idatStart) / 2)},
      {"IEND missing", cut(iendStart)},
      {"JPEG data", jpeg},
      {"zero width", headerOnly(0, 5, 8, PNG_COLOR_TYPE_RGB)},
      {"unknown colour type", headerOnly(5, 5, 8, 5)},
      {"2^31-1 square claimed by a tiny file", headerOnly(0x7FFFFFFF, 0x7FFFFFFF, 8, 2)},
      {"one row wider than the input limit", headerOnly(0x7FFFFFFF, 1, 8, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / "damaged.png";
    test::writeBytes(path, c.bytes);
    DibImage image;
    EXPECT_EQ(readPngFile(image, path), 0);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.header, nullptr);
  }

  // A directory carrying a .png name exists and yet cannot be read as a picture.
  std::filesystem::create_directory(dir / "folder.png");
  for (const char* name : {"missing.png", "folder.png"}) {
    SCOPED_TRACE(name);
    DibImage image;
    EXPECT_EQ(readPngFile(image, dir / name), 0);
    EXPECT_EQ(image.pixels, nullptr);
  }
}

// Lowers the input limit for one test and restores it.
class InputLimit {
 public:
  // The old limit is read in the initialiser, before the body replaces it. Restoring it in the
  // destructor also covers a test that returns early from a failed ASSERT.
  explicit InputLimit(int64_t bytes) : saved_(inputPixelByteLimit()) {
    setInputPixelByteLimit(bytes);
  }
  ~InputLimit() { setInputPixelByteLimit(saved_); }

 private:
  int64_t saved_;
};

TEST(PngReadTest, PicturesBeyondTheInputLimitAreRefused) {
  // 47 pixels take 141 bytes, padded to 144, so the block has 144 * 33 = 4752 bytes.
  PngFixture rgb;  // a 24-bit block of 144 x 33 bytes
  rgb.width = 47;
  rgb.height = 33;
  rgb.sample = [](int32_t x, int32_t y, int c) { return static_cast<uint32_t>(x + y + c); };
  // One row whose 24-bit block (300 bytes) is much smaller than the file's own row (800 bytes):
  // libpng must not be left to buffer rows larger than the picture we would accept.
  PngFixture wideRow;
  wideRow.width = 100;
  wideRow.height = 1;
  wideRow.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  wideRow.bitDepth = 16;
  wideRow.sample = [](int32_t x, int32_t, int c) { return static_cast<uint32_t>(300 * x + c); };

  struct Case {
    const char* name;
    const PngFixture& fixture;
    int64_t limit;
    int32_t result;
  };
  // The limit is inclusive: 4752 bytes pass and 4751 do not. The wide row is 100 pixels * 4
  // channels * 2 bytes = 800, so at 799 it is refused although its 300-byte block would fit.
  const Case cases[] = {
      {"block just within", rgb, 144 * 33, 1},
      {"block one byte over", rgb, 144 * 33 - 1, 0},
      {"sides over libpng's limits", rgb, 100, 0},
      {"file rows within", wideRow, 800, 1},
      {"file rows over, block within", wideRow, 799, 0},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeBytes(dir / "limit.png", encodeFixture(c.fixture));
    // Lives for one pass of the loop, so each case starts again from the original limit.
    InputLimit limit(c.limit);
    DibImage image;
    EXPECT_EQ(readPngFile(image, dir / "limit.png"), c.result);
    EXPECT_EQ(image.pixels != nullptr, c.result == 1);
    // Runs for refused files too, and must then cope with a null pair.
    freeDibImage(image);
  }
}

// =============================================================================================
// Writer

TEST(PngWriteTest, FilesAreUnfilteredEightBitRgbWithOnlyCriticalChunks) {
  struct Case {
    const char* name;
    int32_t width, height;
    std::function<Bgr(int32_t, int32_t)> colour;
  };
  const Case cases[] = {
      {"colour", 47, 33,
       [](int32_t x, int32_t y) {
         // The casts wrap on purpose in the product: 46 * 32 = 1472 is stored as 192.
         return Bgr{static_cast<uint8_t>(5 * x), static_cast<uint8_t>(7 * y),
                    static_cast<uint8_t>(x * y)};
       }},
      {"gray page", 20, 9,
       [](int32_t x, int32_t y) {
         const auto v = static_cast<uint8_t>(200 + x - y);
         return Bgr{v, v, v};
       }},
      {"single pixel", 1, 1,
       [](int32_t, int32_t) {
         return Bgr{1, 2, 3};
       }},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedDibImage image(test::makeImage(c.width, c.height, c.colour));
    const auto path = dir / "page.png";
    ASSERT_EQ(writePngFile(path, image.get()), 1);
    const std::vector<Chunk> chunks = splitChunks(test::readBytes(path));
    // Has to stop the test here, as front() and back() below need a chunk to exist.
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.back().type, "IEND");
    std::vector<uint8_t> compressed;
    for (size_t i = 0; i < chunks.size(); ++i) {
      EXPECT_TRUE(chunks[i].crcMatches) << chunks[i].type;
      // The first and last chunks were checked above; whatever lies between must be IDAT, which
      // rules out palette, text, gamma and other extra chunks.
      if (i == 0 || i + 1 == chunks.size()) continue;
      EXPECT_EQ(chunks[i].type, "IDAT");
      // The IDAT chunks together hold one zlib stream, so they are joined before unpacking.
      compressed.insert(compressed.end(), chunks[i].data.begin(), chunks[i].data.end());
    }
    const std::vector<uint8_t>& ihdr = chunks.front().data;
    ASSERT_EQ(ihdr.size(), 13u);
    EXPECT_EQ(bigEndian32(&ihdr[0]), static_cast<uint32_t>(c.width));
    EXPECT_EQ(bigEndian32(&ihdr[4]), static_cast<uint32_t>(c.height));
    EXPECT_EQ(ihdr[8], 8);   // bit depth
    EXPECT_EQ(ihdr[9], 2);   // colour type RGB, also for a gray page
    EXPECT_EQ(ihdr[10], 0);  // compression
    EXPECT_EQ(ihdr[11], 0);  // filter method
    EXPECT_EQ(ihdr[12], 0);  // no interlace

    // One spare byte in the buffer shows any data beyond the last row.
    const size_t rowBytes = 1 + 3 * static_cast<size_t>(c.width);
    std::vector<uint8_t> raw(rowBytes * c.height + 1);
    uLongf rawLength = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &rawLength, compressed.data(), compressed.size()), Z_OK);
    ASSERT_EQ(rawLength, rowBytes * c.height);
    for (int32_t y = 0; y < c.height; ++y) {
      const uint8_t* row = &raw[y * rowBytes];
      ASSERT_EQ(row[0], 0) << "filter byte of row " << y;
      for (int32_t x = 0; x < c.width; ++x) {
        const Bgr expected = c.colour(x, y);
        // The file stores red, green, blue, so the bytes are turned round to build a Bgr.
        const uint8_t* p = row + 1 + 3 * x;
        ASSERT_EQ((Bgr{p[2], p[1], p[0]}), expected) << "at " << x << "," << y;
      }
    }
  }
}

TEST(PngWriteTest, OutputMatchesEncodingConvertedRgbRowsByteForByte) {
  struct Case {
    int32_t width, height;
  };
  // Each width leaves padding in memory: 3, 1, 1 and 2 bytes per row in this order. Padding that
  // slipped into the file would break the comparison.
  const Case cases[] = {{47, 33}, {1, 1}, {301, 7}, {2, 150}};
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    OwnedDibImage image(makeNoiseImage(c.width, c.height, static_cast<uint32_t>(c.width)));
    ASSERT_EQ(writePngFile(dir / "page.png", image.get()), 1);
    const std::vector<uint8_t> written = test::readBytes(dir / "page.png");
    const std::vector<uint8_t> expected = encodeAsConvertedRgbRows(image.get());
    ASSERT_FALSE(expected.empty());
    // Compared as a bool, so that a mismatch does not print both files byte by byte.
    EXPECT_TRUE(written == expected);
  }
}

TEST(PngWriteTest, RoundTripKeepsEveryPixel) {
  OwnedDibImage original(makeNoiseImage(47, 33, 3));
  test::TempDir dir;
  ASSERT_EQ(writePngFile(dir / "round.png", original.get()), 1);
  DibImage image;
  ASSERT_EQ(readPngFile(image, dir / "round.png"), 1);
  OwnedDibImage guard(image);
  EXPECT_TRUE(test::samePixels(image, original.get()));
  EXPECT_EQ(image.header->biSizeImage, 144u * 33u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(image.header), image.pixels + 144 * 33);
}

TEST(PngWriteTest, RefusalsLeaveNoFile) {
  test::TempDir dir;
  OwnedDibImage good(makeNoiseImage(6, 4, 1));
  // A real allocation whose width is 0, as opposed to the empty pair, which has no memory behind
  // it.
  OwnedDibImage zeroWidth(allocateDibImage(0, 4, true));

  struct Case {
    const char* name;
    std::filesystem::path target;
    DibImage image;
  };
  const Case cases[] = {
      {"missing folder", dir / "no such folder" / "page.png", good.get()},
      {"empty pair", dir / "page.png", DibImage{}},
      {"zero width", dir / "page.png", zeroWidth.get()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(writePngFile(c.target, c.image), 0);
    // Also catches a writer that creates the missing folder or leaves a temporary file behind.
    EXPECT_TRUE(namesIn(dir.path()).empty());
  }
}

// Lowers the largest file this process may write, so that writes fail as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of killing us
    rlimit lowered = saved_;
    // Lowers the soft limit alone. An unprivileged process could not raise the hard limit again in
    // the destructor.
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    // The limit goes up before the old handler returns, so no write can meet the low limit with
    // the signal active again.
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, savedHandler_);
  }

 private:
  rlimit saved_{};
  void (*savedHandler_)(int) = nullptr;
};

TEST(PngWriteTest, FailedWritesKeepTheOldFileAndLeaveNoOther) {
  struct Case {
    const char* name;
    int32_t width, height;
    rlim_t limit;
  };
  // The noise keeps both files over their limits: 8 x 8 pixels are 200 raw bytes against 64, and
  // 256 x 256 are 196864 against 4096.
  const Case cases[] = {
      // The whole file fits in the stream's buffer: the write fails only when it is flushed.
      {"failing at the final flush", 8, 8, 64},
      // libpng's own write fails while rows are still being compressed.
      {"failing inside libpng", 256, 256, 4096},
  };
  test::TempDir dir;
  const auto target = dir / "page.png";
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeBytes(target, old);
    OwnedDibImage image(makeNoiseImage(c.width, c.height, 9));
    // Starts at a value that is neither success nor refusal, so the check below proves that the
    // call set it.
    int32_t result = -1;
    {
      FileSizeLimit limit(c.limit);
      result = writePngFile(target, image.get());
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(test::readBytes(target), old);
    // The old name must be the single entry, so a half-written temporary file would fail the test.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"page.png"});
  }
}

}  // namespace
}  // namespace folivant

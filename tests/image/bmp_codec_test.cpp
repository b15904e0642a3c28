// The BMP reader and writer: the pixel formats the reader converts, the files it refuses (hostile
// headers among them), the exact bytes the writer produces, writes that fail part-way, and the
// public bitmap test suite.
#include "image/bmp_codec.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace folivant {
namespace {

using Bytes = std::vector<uint8_t>;
using test::Bgr;

void put32(Bytes& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t get32(const Bytes& bytes, size_t offset) {
  return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
         (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// A BI_RGB file with a 40-byte header: `table` is the raw colour table (4 bytes per entry),
// `rows` the stored rows, padding included, bottom row first.
Bytes bmpFile(int32_t width, int32_t height, uint16_t bitCount, const Bytes& table,
              const Bytes& rows) {
  Bytes bytes(54, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(bytes, 2, static_cast<uint32_t>(54 + table.size() + rows.size()));
  put32(bytes, 10, static_cast<uint32_t>(54 + table.size()));
  put32(bytes, 14, 40);
  put32(bytes, 18, static_cast<uint32_t>(width));
  put32(bytes, 22, static_cast<uint32_t>(height));
  bytes[26] = 1;
  bytes[28] = static_cast<uint8_t>(bitCount);
  bytes[29] = static_cast<uint8_t>(bitCount >> 8);
  bytes.insert(bytes.end(), table.begin(), table.end());
  bytes.insert(bytes.end(), rows.begin(), rows.end());
  return bytes;
}

std::vector<Bgr> topRow(const DibImage& image) {
  std::vector<Bgr> row;
  for (int32_t x = 0; x < dibWidth(image); ++x) row.push_back(test::pixelAt(image, x, 0));
  return row;
}

constexpr Bgr kBlack{0, 0, 0};
constexpr Bgr kWhite{255, 255, 255};

TEST(BmpReaderTest, ConvertsEveryDepthToBlueGreenRed) {
  // Colour table entries are blue, green, red, reserved.
  const Bytes blackWhite = {0, 0, 0, 0, 255, 255, 255, 0};
  Bytes sixteen;  // entry i = (i, 2i, 3i)
  for (uint8_t i = 0; i < 16; ++i)
    sixteen.insert(sixteen.end(), {i, uint8_t(2 * i), uint8_t(3 * i), 0});
  const Bgr e1{1, 2, 3}, e15{15, 30, 45};
  struct Case {
    const char* name;
    int32_t width;
    uint16_t bitCount;
    Bytes table, row;
    std::vector<Bgr> expected;
  };
  const Case cases[] = {
      {"1-bit, leftmost pixel in the top bit",
       8,
       1,
       blackWhite,
       {0xA5, 0, 0, 0},
       {kWhite, kBlack, kWhite, kBlack, kBlack, kWhite, kBlack, kWhite}},
      {"4-bit, high nibble first", 2, 4, sixteen, {0x1F, 0, 0, 0}, {e1, e15}},
      {"8-bit", 3, 8, sixteen, {15, 0, 1, 0}, {e15, Bgr{0, 0, 0}, e1}},
      // 5-5-5 with the top bit ignored: white, black (top bit only), pure red, (1,1,1), (16,16,16)
      {"16-bit",
       5,
       16,
       {},
       {0xFF, 0x7F, 0x00, 0x80, 0x00, 0x7C, 0x21, 0x04, 0x10, 0x42, 0, 0},
       {kWhite, kBlack, Bgr{0, 0, 255}, Bgr{8, 8, 8}, Bgr{131, 131, 131}}},
      {"24-bit", 2, 24, {}, {10, 20, 30, 40, 50, 60, 0, 0}, {Bgr{10, 20, 30}, Bgr{40, 50, 60}}},
      {"32-bit, fourth byte ignored",
       2,
       32,
       {},
       {10, 20, 30, 0, 40, 50, 60, 255},
       {Bgr{10, 20, 30}, Bgr{40, 50, 60}}},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeBytes(dir / "in.bmp", bmpFile(c.width, 1, c.bitCount, c.table, c.row));
    OwnedDibImage image;
    ASSERT_EQ(readBmpFile(image.get(), dir / "in.bmp"), 1);
    EXPECT_EQ(dibWidth(image.get()), c.width);
    EXPECT_EQ(dibHeight(image.get()), 1);
    EXPECT_EQ(image.get().header->biBitCount, 24);
    EXPECT_EQ(image.get().header->biSizeImage, dibStride(c.width, 24));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(image.get().header),
              image.get().pixels + image.get().header->biSizeImage);
    EXPECT_EQ(topRow(image.get()), c.expected);
  }
}

TEST(BmpReaderTest, FirstStoredRowBecomesTheBottomRow) {
  // 1 x 3 at 24 bits: stored rows red, green, blue (bottom first).
  const Bytes rows = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
  for (uint16_t bitCount : {uint16_t{24}, uint16_t{8}}) {
    SCOPED_TRACE(bitCount);
    test::TempDir dir;
    const Bytes table = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};  // red, green, blue
    const Bytes indices = {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
    test::writeBytes(dir / "in.bmp", bitCount == 24 ? bmpFile(1, 3, 24, {}, rows)
                                                    : bmpFile(1, 3, 8, table, indices));
    OwnedDibImage image;
    ASSERT_EQ(readBmpFile(image.get(), dir / "in.bmp"), 1);
    EXPECT_EQ(test::pixelAt(image.get(), 0, 2), (Bgr{0, 0, 255}));  // bottom
    EXPECT_EQ(test::pixelAt(image.get(), 0, 1), (Bgr{0, 255, 0}));
    EXPECT_EQ(test::pixelAt(image.get(), 0, 0), (Bgr{255, 0, 0}));  // top
  }
}

TEST(BmpReaderTest, ZeroWidthOrHeightLoadsAsAnEmptyImage) {
  const std::pair<int32_t, int32_t> sizes[] = {{0, 5}, {5, 0}, {0, 0}};
  test::TempDir dir;
  for (auto [width, height] : sizes) {
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    test::writeBytes(dir / "in.bmp", bmpFile(width, height, 24, {}, {}));
    OwnedDibImage image;
    ASSERT_EQ(readBmpFile(image.get(), dir / "in.bmp"), 1);
    EXPECT_EQ(dibWidth(image.get()), width);
    EXPECT_EQ(dibHeight(image.get()), height);
    // No pixel rows: the header starts the 44-byte block.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(image.get().header), image.get().pixels);
    EXPECT_EQ(image.get().header->biSizeImage, 0u);
  }
}

// Colour table entries that lie past the start of the pixel rows are not part of the table:
// pixels selecting them come out black instead of being read from the pixel data.
TEST(BmpReaderTest, IndicesBeyondTheStoredTablePaintBlack) {
  test::TempDir dir;
  const Bytes twoEntries = {10, 20, 30, 0, 40, 50, 60, 0};
  struct Case {
    const char* name;
    Bytes file;
    std::vector<Bgr> expected;
  };
  const Case cases[] = {
      {"8-bit, 2 entries, indices 0 1 2 255",
       bmpFile(4, 1, 8, twoEntries, {0, 1, 2, 255}),
       {Bgr{10, 20, 30}, Bgr{40, 50, 60}, kBlack, kBlack}},
      {"1-bit, 1 entry", bmpFile(2, 1, 1, {7, 8, 9, 0}, {0x40, 0, 0, 0}), {Bgr{7, 8, 9}, kBlack}},
      {"4-bit, no table", bmpFile(2, 1, 4, {}, {0x12, 0, 0, 0}), {kBlack, kBlack}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeBytes(dir / "in.bmp", c.file);
    OwnedDibImage image;
    ASSERT_EQ(readBmpFile(image.get(), dir / "in.bmp"), 1);
    EXPECT_EQ(topRow(image.get()), c.expected);
  }
}

TEST(BmpReaderTest, RefusesUnsupportedAndHostileFiles) {
  // A valid 1 x 1 24-bit file, byte by byte; every case below changes one thing about it.
  // clang-format off
  constexpr uint8_t kBase[] = {
      'B', 'M', 58, 0, 0, 0,  0, 0, 0, 0,  54, 0, 0, 0,  // file header, rows at 54
      40, 0, 0, 0,  1, 0, 0, 0,  1, 0, 0, 0,  1, 0,  24, 0,  0, 0, 0, 0,  // size, w, h, planes, bits, BI_RGB
      4, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
      0x11, 0x22, 0x33, 0};
  // clang-format on
  static_assert(sizeof(kBase) == 58);
  const Bytes base(std::begin(kBase), std::end(kBase));
  {
    test::TempDir dir;
    test::writeBytes(dir / "base.bmp", base);
    OwnedDibImage image;
    ASSERT_EQ(readBmpFile(image.get(), dir / "base.bmp"), 1) << "the base file must be valid";
    EXPECT_EQ(test::pixelAt(image.get(), 0, 0), (Bgr{0x11, 0x22, 0x33}));
  }
  struct Case {
    const char* name;
    size_t offset;  // field to change (4 bytes), or SIZE_MAX for none
    uint32_t value;
    size_t length;  // bytes of the file kept
  };
  const size_t kNone = SIZE_MAX;
  const Case cases[] = {
      {"empty file", kNone, 0, 0},
      {"shorter than the headers", kNone, 0, 53},
      {"rows cut short", kNone, 0, 57},
      {"not BM", 0, 0x0000'4D41, 58},  // "AM"
      {"biSize 12", 14, 12, 58},
      {"biSize 108", 14, 108, 58},
      {"biSize 124", 14, 124, 58},
      {"bit fields at 24 bits", 30, 3, 58},
      {"bit fields at 16 bits", 28, 0x0003'0010, 58},  // biBitCount 16, biCompression 3
      {"bit fields at 32 bits", 28, 0x0003'0020, 58},
      {"run-length 8", 30, 1, 58},
      {"bit count 2", 28, 2, 58},
      {"bit count 0", 28, 0, 58},
      {"bit count 64", 28, 64, 58},
      {"negative width", 18, static_cast<uint32_t>(-1), 58},
      {"negative height (top-down)", 22, static_cast<uint32_t>(-1), 58},
      {"height INT_MIN", 22, 0x8000'0000, 58},
      {"width INT_MIN", 18, 0x8000'0000, 58},
      {"rows start past the end", 10, 0xFFFF'FFF0, 58},
      {"rows start one byte too late", 10, 55, 58},
      {"rows start inside the headers", 10, 50, 58},
      {"rows start at the file's first byte", 10, 0, 58},
      {"height needs rows past the end", 22, 2, 58},
      {"absurd width x height", 18, 0x7FFF'FFFF, 58},
      {"width beyond the pixel limit", 18, 0x3000'0000, 58},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = base;
    if (c.offset != kNone) put32(file, c.offset, c.value);
    file.resize(c.length);
    test::writeBytes(dir / "in.bmp", file);
    DibImage image;
    EXPECT_EQ(readBmpFile(image, dir / "in.bmp"), 0);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.header, nullptr);
  }
  {
    SCOPED_TRACE("absurd height on an absurd width");
    Bytes file = base;
    put32(file, 18, 3'000'000);
    put32(file, 22, 2'000'000);
    test::writeBytes(dir / "in.bmp", file);
    DibImage image;
    EXPECT_EQ(readBmpFile(image, dir / "in.bmp"), 0);
  }
  {
    // A picture within the file but beyond the input pixel limit in force.
    SCOPED_TRACE("over the input limit");
    test::writeBytes(dir / "in.bmp", bmpFile(64, 2, 1, {}, Bytes(16, 0)));
    const int64_t savedLimit = inputPixelByteLimit();
    setInputPixelByteLimit(dibStride(64, 24) * 2 - 1);
    DibImage image;
    const int32_t refused = readBmpFile(image, dir / "in.bmp");
    setInputPixelByteLimit(dibStride(64, 24) * 2);
    const int32_t accepted = readBmpFile(image, dir / "in.bmp");
    setInputPixelByteLimit(savedLimit);
    freeDibImage(image);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(accepted, 1);
  }
  std::filesystem::create_directory(dir / "folder.bmp");
  for (const char* name : {"missing.bmp", "folder.bmp"}) {
    SCOPED_TRACE(name);
    DibImage image;
    EXPECT_EQ(readBmpFile(image, dir / name), 0);
    EXPECT_EQ(image.pixels, nullptr);
  }
}

TEST(BmpWriterTest, WritesHeadersAndPaddedRowsBottomFirst) {
  struct Case {
    int32_t width, height;
    size_t fileBytes;
  };
  const Case cases[] = {{1, 1, 58}, {3, 2, 78}, {47, 33, 54 + 144 * 33}};
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    OwnedDibImage image(test::makeImage(c.width, c.height, [](int32_t x, int32_t y) {
      return Bgr{uint8_t(x * 5), uint8_t(y * 7), uint8_t(x ^ y)};
    }));
    const auto path = dir / "out.bmp";
    test::writeBytes(path, {'o', 'l', 'd'});  // a file already there is replaced
    ASSERT_EQ(writeBmpFile(path, image.get()), 1);
    const Bytes file = test::readBytes(path);
    ASSERT_EQ(file.size(), c.fileBytes);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(get32(file, 2), c.fileBytes);  // bfSize
    EXPECT_EQ(get32(file, 6), 0u);           // both reserved words
    EXPECT_EQ(get32(file, 10), 54u);         // bfOffBits
    const auto* header = reinterpret_cast<const uint8_t*>(image.get().header);
    EXPECT_TRUE(std::equal(header, header + 40, file.begin() + 14));
    // The rows exactly as in memory, padding included.
    EXPECT_TRUE(
        std::equal(image.get().pixels, image.get().pixels + (c.fileBytes - 54), file.begin() + 54));
    OwnedDibImage back;
    ASSERT_EQ(readBmpFile(back.get(), path), 1);
    EXPECT_TRUE(test::samePixels(back.get(), image.get()));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary file is left beside the page";
  }
}

TEST(BmpWriterTest, ReadThenWriteKeepsThePixelsAndDropsTheResolution) {
  // clang-format off
  constexpr uint8_t kFile[] = {
      'B', 'M', 58, 0, 0, 0,  0, 0, 0, 0,  54, 0, 0, 0,
      40, 0, 0, 0,  1, 0, 0, 0,  1, 0, 0, 0,  1, 0,  24, 0,  0, 0, 0, 0,
      0, 0, 0, 0,  0x13, 0x0B, 0, 0,  0x13, 0x0B, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  // 72 DPI, biSizeImage 0
      0x11, 0x22, 0x33, 0x44};
  // clang-format on
  static_assert(sizeof(kFile) == 58);
  test::TempDir dir;
  test::writeBytes(dir / "in.bmp", Bytes(std::begin(kFile), std::end(kFile)));
  OwnedDibImage image;
  ASSERT_EQ(readBmpFile(image.get(), dir / "in.bmp"), 1);
  ASSERT_EQ(writeBmpFile(dir / "out.bmp", image.get()), 1);
  const Bytes out = test::readBytes(dir / "out.bmp");
  ASSERT_EQ(out.size(), 58u);
  EXPECT_EQ(get32(out, 2), 58u);
  EXPECT_EQ(get32(out, 10), 54u);
  EXPECT_EQ(get32(out, 34), 4u);  // biSizeImage
  EXPECT_EQ(get32(out, 38), 0u);  // no resolution
  EXPECT_EQ(get32(out, 42), 0u);
  EXPECT_TRUE(std::equal(out.begin() + 54, out.end(), kFile + 54));
}

TEST(BmpWriterTest, FailureLeavesNoFileBehind) {
  OwnedDibImage image(test::makeImage(47, 33, [](int32_t x, int32_t y) {
    return Bgr{uint8_t(x), uint8_t(y), 0};
  }));
  test::TempDir dir;
  EXPECT_EQ(writeBmpFile(dir / "out.bmp", DibImage{}), 0) << "empty pair";
  EXPECT_EQ(writeBmpFile(dir / "out.bmp", DibImage{image.get().header, nullptr}), 0);
  EXPECT_EQ(writeBmpFile(dir / "missing" / "out.bmp", image.get()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  // A folder where nobody, not even the superuser, can create files.
  EXPECT_EQ(writeBmpFile("/proc/folivant-out.bmp", image.get()), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  // Writes that fail part-way (a full disk, a file size limit): the page that was there stays and
  // no partial file appears.
  test::writeBytes(dir / "out.bmp", {'o', 'l', 'd'});
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  limited.rlim_cur = 1000;  // the page needs 4806 bytes
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const int32_t result = writeBmpFile(dir / "out.bmp", image.get());
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(test::readBytes(dir / "out.bmp"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

class BmpCorpusTest : public testing::Test {
 protected:
  std::filesystem::path suite() const { return test::corpusDir() / "bmp"; }
  DibImage load(const std::string& name) {
    DibImage image;
    EXPECT_EQ(readBmpFile(image, suite() / name), 1) << name;
    images_.emplace_back(image);
    return image;
  }

 private:
  std::deque<OwnedDibImage> images_;  // keeps what load() returned alive
};

TEST_F(BmpCorpusTest, GoodFilesLoadOrAreRefusedByFormat) {
  // Uncompressed, 40-byte header, bottom-up: these must load.
  const std::vector<std::string> supported = {
      "pal1.bmp",          "pal1bg.bmp",   "pal1wb.bmp",   "pal4.bmp",
      "pal4gs.bmp",        "pal8-0.bmp",   "pal8.bmp",     "pal8gs.bmp",
      "pal8nonsquare.bmp", "pal8w124.bmp", "pal8w125.bmp", "pal8w126.bmp",
      "rgb16.bmp",         "rgb24.bmp",    "rgb24pal.bmp", "rgb32.bmp"};
  const auto files = test::filesBelow(suite() / "g", ".bmp");
  ASSERT_EQ(files.size(), 27u);
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);
    const bool expected = std::find(supported.begin(), supported.end(), name) != supported.end();
    OwnedDibImage image;
    EXPECT_EQ(readBmpFile(image.get(), file), expected ? 1 : 0);
  }
}

TEST_F(BmpCorpusTest, SamePictureInEveryLayout) {
  // The suite stores one picture in several layouts; each layout of the same colours must give
  // the same pixels (the 8-bit files hold a reduced palette, so they form their own group).
  struct Group {
    const char* reference;
    std::vector<const char*> members;
  };
  const Group groups[] = {
      {"g/rgb24.bmp",
       {"g/rgb32.bmp", "g/rgb24pal.bmp", "q/rgb24largepal.bmp", "q/rgb32fakealpha.bmp"}},
      {"g/pal8.bmp",
       {"g/pal8-0.bmp", "q/pal8offs.bmp", "q/pal8oversizepal.bmp", "q/pal8os2v2-40sz.bmp"}},
  };
  for (const Group& group : groups) {
    const DibImage reference = load(group.reference);
    ASSERT_NE(reference.pixels, nullptr);
    for (const char* name : group.members) {
      SCOPED_TRACE(name);
      const DibImage image = load(name);
      ASSERT_NE(image.pixels, nullptr);
      EXPECT_TRUE(test::samePixels(image, reference));
    }
  }
}

TEST_F(BmpCorpusTest, OtherSuiteFilesNeverReadOutOfBounds) {
  // Questionable, bad and foreign files: refused, or loaded with a consistent block (the
  // sanitizer build checks that nothing outside the file or the block is touched).
  const std::map<std::string, int32_t> expected = {
      {"b/reallybig.bmp", 0},   {"b/shortfile.bmp", 0},     {"b/badwidth.bmp", 0},
      {"b/badbitcount.bmp", 0}, {"b/badheadersize.bmp", 0}, {"b/rletopdown.bmp", 0},
      {"x/ba-bm.bmp", 0},       {"q/rgba64.bmp", 0},        {"b/pal8badindex.bmp", 1},
      {"q/pal1p1.bmp", 1}};
  int checked = 0;
  for (const char* folder : {"q", "b", "x"}) {
    for (const auto& file : test::filesBelow(suite() / folder, ".bmp")) {
      const std::string name = std::string(folder) + "/" + file.filename().string();
      SCOPED_TRACE(name);
      OwnedDibImage image;
      const int32_t result = readBmpFile(image.get(), file);
      if (auto it = expected.find(name); it != expected.end()) {
        EXPECT_EQ(result, it->second);
        ++checked;
      }
      if (result == 1) {
        const BITMAPINFOHEADER& header = *image.get().header;
        EXPECT_EQ(header.biSizeImage, dibStride(header.biWidth, 24) * header.biHeight);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(image.get().header),
                  image.get().pixels + header.biSizeImage);
      } else {
        EXPECT_EQ(image.get().pixels, nullptr);
      }
    }
  }
  EXPECT_EQ(checked, static_cast<int>(expected.size()));
}

// Pixels of the 1- and 4-bit files, looked up by hand from the file's own bytes.
TEST_F(BmpCorpusTest, PaletteFilesMatchTheirOwnTable) {
  struct Case {
    const char* name;
    int bits;
  };
  for (const Case& c :
       {Case{"g/pal1bg.bmp", 1}, Case{"g/pal4.bmp", 4}, Case{"g/pal8w125.bmp", 8}}) {
    SCOPED_TRACE(c.name);
    const Bytes file = test::readBytes(suite() / c.name);
    const DibImage image = load(c.name);
    ASSERT_NE(image.pixels, nullptr);
    const int32_t width = dibWidth(image), height = dibHeight(image);
    const size_t rowBytes = ((c.bits * width + 31) / 32) * 4;
    const std::pair<int32_t, int32_t> points[] = {
        {0, 0},  {width - 1, 0}, {width / 2, height / 2}, {width - 1, height - 1},
        {13, 7}, {0, height - 1}};
    for (auto [x, y] : points) {
      SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
      const size_t stored = get32(file, 10) + (height - 1 - y) * rowBytes;  // bottom-up
      const int bit = x * c.bits;
      const int index = (file[stored + bit / 8] >> (8 - c.bits - bit % 8)) & ((1 << c.bits) - 1);
      const uint8_t* entry = &file[54 + 4 * index];
      EXPECT_EQ(test::pixelAt(image, x, y), (Bgr{entry[0], entry[1], entry[2]}));
    }
  }
}

}  // namespace
}  // namespace folivant

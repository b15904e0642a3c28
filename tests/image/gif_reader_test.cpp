// The GIF reader: placement of the first image on the logical screen, interlaced row order,
// background and transparency, the choice of colour table, files damaged after the first image,
// hostile sizes, and the public GIF corpus with its reference renderings.
#include "image/gif_reader.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace folivant {
namespace {

using Bytes = std::vector<uint8_t>;
using test::Bgr;

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

// Table entry i is (i, 255 - i, i / 2) unless overridden: distinct for every index.
std::vector<Rgb> rampTable(int count) {
  std::vector<Rgb> table;
  for (int i = 0; i < count; ++i)
    table.push_back(Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
  return table;
}

Bgr colourOf(const Rgb& entry) { return Bgr{entry.b, entry.g, entry.r}; }

struct Frame {
  int left = 0, top = 0, width = 1, height = 1;
  bool interlaced = false;
  Bytes indices;           // width x height, in the order the file stores the rows
  std::vector<Rgb> local;  // empty: no local table
  Bytes controlBlocks;     // graphic control extensions before the frame: flags, index pairs
};

Frame makeFrame(int left, int top, int width, int height, Bytes indices = {}) {
  Frame frame;
  frame.left = left;
  frame.top = top;
  frame.width = width;
  frame.height = height;
  frame.indices = std::move(indices);
  return frame;
}

struct GifLayout {
  int width = 1, height = 1, background = 0;
  std::vector<Rgb> global;  // empty: no global table (stripped after writing)
  std::vector<Frame> frames;
};

// Encodes with a full 256-entry table, so that any index can be stored whatever the table size.
ColorMapObject* makeFullMap(const std::vector<Rgb>& table) {
  std::vector<GifColorType> colours(256, GifColorType{0, 0, 0});
  for (size_t i = 0; i < table.size(); ++i) colours[i] = {table[i].r, table[i].g, table[i].b};
  return GifMakeMapObject(256, colours.data());
}

// Cuts the table that starts at `at` (flags byte at `flags`) down to `entries` (0: no table).
void shrinkTable(Bytes& bytes, size_t flags, size_t at, size_t entries) {
  size_t bits = 0;
  while ((size_t{2} << bits) < entries) ++bits;
  const size_t kept = entries == 0 ? 0 : (size_t{2} << bits);
  bytes[flags] = static_cast<uint8_t>(entries == 0 ? bytes[flags] & 0x78
                                                   : (bytes[flags] & 0xF8) | bits | 0x80);
  bytes.erase(bytes.begin() + at + 3 * kept, bytes.begin() + at + 3 * 256);
}

// Skips data sub-blocks up to and including the terminator.
size_t skipSubBlocks(const Bytes& bytes, size_t at) {
  while (bytes[at] != 0) at += bytes[at] + 1;
  return at + 1;
}

// Writes the GIF with giflib's encoder, so that every case gets exactly the records it needs;
// the tables are then cut to the sizes the case asks for (the image data keeps code size 8).
void writeGif(const std::filesystem::path& path, const GifLayout& layout) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ASSERT_NE(gif, nullptr);
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = makeFullMap(layout.global);
  ASSERT_EQ(EGifPutScreenDesc(gif, layout.width, layout.height, 8, layout.background, global), GIF_OK);
  GifFreeMapObject(global);
  for (const Frame& frame : layout.frames) {
    for (size_t i = 0; i + 1 < frame.controlBlocks.size(); i += 2) {
      const uint8_t block[4] = {frame.controlBlocks[i], 0, 0, frame.controlBlocks[i + 1]};
      ASSERT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block), GIF_OK);
    }
    ColorMapObject* local = frame.local.empty() ? nullptr : makeFullMap(frame.local);
    ASSERT_EQ(EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height,
                               frame.interlaced, local),
              GIF_OK);
    GifFreeMapObject(local);
    Bytes row(frame.width);
    for (int y = 0; y < frame.height; ++y) {
      std::copy_n(frame.indices.begin() + y * frame.width, frame.width, row.begin());
      ASSERT_EQ(EGifPutLine(gif, row.data(), frame.width), GIF_OK);
    }
  }
  ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);

  Bytes bytes = test::readBytes(path);
  shrinkTable(bytes, 10, 13, layout.global.size());
  size_t at = 13 + 3 * layout.global.size();
  for (const Frame& frame : layout.frames) {
    while (bytes[at] == 0x21) at = skipSubBlocks(bytes, at + 2);  // extensions
    ASSERT_EQ(bytes[at], 0x2C);
    if (!frame.local.empty()) shrinkTable(bytes, at + 9, at + 10, frame.local.size());
    at = skipSubBlocks(bytes, at + 10 + 3 * frame.local.size() + 1);  // code size, data
  }
  ASSERT_EQ(bytes[at], 0x3B);
  test::writeBytes(path, bytes);
}

DibImage readGif(const std::filesystem::path& path) {
  DibImage image;
  const int32_t result = readGifFile(image, path);
  EXPECT_EQ(result == 1, image.pixels != nullptr);
  EXPECT_EQ(result == 1, image.header != nullptr);
  return image;
}

TEST(GifReaderTest, FirstImageLandsAtItsPlaceOnTheScreen) {
  // A 4 x 3 image at (2, 5) on a 10 x 10 screen, global entry 3 pure green.
  std::vector<Rgb> global = rampTable(4);
  global[3] = Rgb{0, 255, 0};
  Frame frame = makeFrame(2, 5, 4, 3);
  for (int i = 0; i < 12; ++i) frame.indices.push_back(uint8_t(i % 3));
  struct Case {
    int background;
    Bgr outside;
  };
  // Background 0 leaves the canvas black even though entry 0 is not black.
  for (const Case& c : {Case{0, Bgr{0, 0, 0}}, Case{3, Bgr{0, 255, 0}}}) {
    SCOPED_TRACE(c.background);
    test::TempDir dir;
    writeGif(dir / "in.gif", GifLayout{10, 10, c.background, global, {frame}});
    OwnedDibImage image(readGif(dir / "in.gif"));
    ASSERT_NE(image.get().pixels, nullptr);
    ASSERT_EQ(dibWidth(image.get()), 10);
    ASSERT_EQ(dibHeight(image.get()), 10);
    // The first raster row is picture row 5, which is memory row 4 of the bottom-up block.
    const uint8_t* memoryRow4 = image.get().pixels + 4 * dibStride(image.get()) + 3 * 2;
    EXPECT_EQ((Bgr{memoryRow4[0], memoryRow4[1], memoryRow4[2]}), colourOf(global[0]));
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) {
        const bool inside = x >= 2 && x < 6 && y >= 5 && y < 8;
        const Bgr expected =
            inside ? colourOf(global[frame.indices[(y - 5) * 4 + (x - 2)]]) : c.outside;
        ASSERT_EQ(test::pixelAt(image.get(), x, y), expected) << x << "," << y;
      }
    }
  }
}

TEST(GifReaderTest, InterlacedRowsGoToTheirPasses) {
  // Ten stored rows of one pixel; stored row i has index i.
  Frame frame = makeFrame(0, 0, 1, 10);
  frame.interlaced = true;
  for (int i = 0; i < 10; ++i) frame.indices.push_back(uint8_t(i));
  const std::vector<Rgb> global = rampTable(16);
  test::TempDir dir;
  writeGif(dir / "in.gif", GifLayout{1, 10, 0, global, {frame}});
  OwnedDibImage image(readGif(dir / "in.gif"));
  ASSERT_NE(image.get().pixels, nullptr);
  const int pictureRowOfStoredRow[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(test::pixelAt(image.get(), 0, pictureRowOfStoredRow[i]), colourOf(global[i]));
  }
}

TEST(GifReaderTest, TransparencyComesFromTheFirstControlBlockOnly) {
  // Index 200 over a green background: transparent pixels show the background.
  std::vector<Rgb> global = rampTable(256);
  global[3] = Rgb{0, 255, 0};
  const Bgr background{0, 255, 0}, drawn = colourOf(global[200]);
  struct Case {
    const char* name;
    Bytes controlBlocks;  // (flags, transparent index) per block before the first image
    Bgr expected;
  };
  const Case cases[] = {
      {"bit 0 set", {0x01, 200}, background},
      {"bit 0 clear", {0x00, 200}, drawn},
      {"no control block", {}, drawn},
      {"other flag bits only", {0xFE, 200}, drawn},
      {"a second block does not count", {0x00, 200, 0x01, 200}, drawn},
      {"the first block counts", {0x01, 200, 0x00, 7}, background},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame first = makeFrame(0, 0, 2, 1, {200, 5});
    first.controlBlocks = c.controlBlocks;
    // A later frame's control block must not change the first frame.
    Frame second = makeFrame(0, 0, 1, 1, {200});
    second.controlBlocks = {0x01, 5};
    test::TempDir dir;
    writeGif(dir / "in.gif", GifLayout{3, 1, 3, global, {first, second}});
    OwnedDibImage image(readGif(dir / "in.gif"));
    ASSERT_NE(image.get().pixels, nullptr);
    EXPECT_EQ(test::pixelAt(image.get(), 0, 0), c.expected);
    EXPECT_EQ(test::pixelAt(image.get(), 1, 0), colourOf(global[5]));
    EXPECT_EQ(test::pixelAt(image.get(), 2, 0), background);
  }
}

// Indices the chosen table does not cover, and a file without any table, paint black.
TEST(GifReaderTest, ChoosesTheColourTableAndPaintsUncoveredIndicesBlack) {
  const std::vector<Rgb> global = rampTable(8);
  std::vector<Rgb> local(4, Rgb{1, 2, 3});
  local[1] = Rgb{200, 100, 50};
  const Bgr black{0, 0, 0};
  struct Case {
    const char* name;
    std::vector<Rgb> global, local;
    int background;
    Bytes indices;
    std::vector<Bgr> expected;  // the two image pixels, then the screen pixel beside them
  };
  const Case cases[] = {
      {"global table", global, {}, 0, {1, 7}, {colourOf(global[1]), colourOf(global[7]), black}},
      {"local table wins",
       global,
       local,
       0,
       {1, 0},
       {colourOf(local[1]), colourOf(local[0]), black}},
      {"index beyond the local table", global, local, 0, {4, 7}, {black, black, black}},
      {"index beyond the global table", global, {}, 0, {8, 255}, {black, black, black}},
      {"background beyond the global table",
       global,
       {},
       9,
       {1, 1},
       {colourOf(global[1]), colourOf(global[1]), black}},
      {"background never from the local table",
       {},
       local,
       1,
       {1, 1},
       {colourOf(local[1]), colourOf(local[1]), black}},
      {"no table at all", {}, {}, 1, {0, 1}, {black, black, black}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    Frame frame = makeFrame(0, 0, 2, 1, c.indices);
    frame.local = c.local;
    writeGif(dir / "in.gif", GifLayout{3, 1, c.background, c.global, {frame}});
    OwnedDibImage image(readGif(dir / "in.gif"));
    ASSERT_NE(image.get().pixels, nullptr);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(test::pixelAt(image.get(), x, 0), c.expected[x]) << x;
  }
}

TEST(GifReaderTest, DamageAnywhereInTheFileRefusesIt) {
  const std::vector<Rgb> global = rampTable(256);
  Frame first = makeFrame(0, 0, 8, 8);
  Frame second = makeFrame(0, 0, 32, 32);
  for (int i = 0; i < 64; ++i) first.indices.push_back(uint8_t(i));
  for (int i = 0; i < 32 * 32; ++i) second.indices.push_back(uint8_t((i * 37) ^ (i >> 3)));
  test::TempDir dir;
  writeGif(dir / "one.gif", GifLayout{32, 32, 0, global, {first}});
  writeGif(dir / "two.gif", GifLayout{32, 32, 0, global, {first, second}});
  const Bytes one = test::readBytes(dir / "one.gif");
  const Bytes two = test::readBytes(dir / "two.gif");
  // Both files share everything up to the trailer of the one-frame file.
  ASSERT_TRUE(std::equal(one.begin(), one.end() - 1, two.begin()));
  const size_t firstStart = 13 + 3 * 256, secondStart = one.size() - 1, secondEnd = two.size() - 1;
  ASSERT_GT(secondEnd - secondStart, 100u);
  struct Case {
    const char* name;
    size_t length;
    int32_t expected;
  };
  const Case cases[] = {
      {"whole file", two.size(), 1},
      {"no trailer", two.size() - 1, 0},
      {"cut in the middle of the second frame", (secondStart + secondEnd) / 2, 0},
      {"cut in the second frame's descriptor", secondStart + 5, 0},
      {"first frame only, no trailer", secondStart, 0},
      {"cut in the first frame", (firstStart + secondStart) / 2, 0},
      {"screen descriptor only", 13, 0},
  };
  OwnedDibImage reference(readGif(dir / "one.gif"));
  ASSERT_NE(reference.get().pixels, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeBytes(dir / "cut.gif", Bytes(two.begin(), two.begin() + c.length));
    OwnedDibImage image(readGif(dir / "cut.gif"));
    EXPECT_EQ(image.get().pixels != nullptr, c.expected == 1);
    if (image.get().pixels != nullptr) {
      EXPECT_TRUE(test::samePixels(image.get(), reference.get()));
    }
  }
  // Damaged image data in the second frame, its block structure intact: only decoding the frame
  // finds it.
  Bytes damaged = two;
  ASSERT_EQ(damaged[secondStart + 11], 0xFF) << "a full first data block";
  std::fill_n(damaged.begin() + secondStart + 12, 64, 0xFF);
  test::writeBytes(dir / "damaged.gif", damaged);
  OwnedDibImage image(readGif(dir / "damaged.gif"));
  EXPECT_EQ(image.get().pixels, nullptr);
}

// Peak virtual memory of the process: grows with every mapping, touched or not.
int64_t peakVirtualBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmPeak:", 0) == 0) return std::stoll(line.substr(7)) * 1024;
  }
  return -1;
}

TEST(GifReaderTest, RefusesHostileSizesWithoutAllocatingThem) {
  // clang-format off
  // A 65535 x 65535 screen and image, then a few bytes of image data and nothing more.
  constexpr uint8_t kHuge[] = {
      'G', 'I', 'F', '8', '9', 'a',  0xFF, 0xFF, 0xFF, 0xFF,  0x80, 0, 0,  // 2-entry global table
      0, 0, 0,  255, 255, 255,
      0x2C,  0, 0, 0, 0,  0xFF, 0xFF, 0xFF, 0xFF,  0,  // image descriptor at (0, 0)
      2,  3, 0x84, 0x8F, 0x59};                        // code size 2, a short first data block
  static_assert(sizeof(kHuge) == 34);
  // The same image on a 32 x 32 screen.
  constexpr uint8_t kOutside[] = {
      'G', 'I', 'F', '8', '9', 'a',  32, 0, 32, 0,  0x80, 0, 0,
      0, 0, 0,  255, 255, 255,
      0x2C,  0, 0, 0, 0,  0xFF, 0xFF, 0xFF, 0xFF,  0,
      2,  3, 0x84, 0x8F, 0x59};
  static_assert(sizeof(kOutside) == 34);
  // clang-format on
  test::TempDir dir;
  test::writeBytes(dir / "huge.gif", Bytes(std::begin(kHuge), std::end(kHuge)));
  test::writeBytes(dir / "outside.gif", Bytes(std::begin(kOutside), std::end(kOutside)));
  for (const char* name : {"huge.gif", "outside.gif"}) {
    SCOPED_TRACE(name);
    const int64_t before = peakVirtualBytes();
    ASSERT_GT(before, 0);
    DibImage image = readGif(dir / name);
    EXPECT_EQ(image.pixels, nullptr);
    // A raster or canvas for this picture would take 4 GB or more.
    EXPECT_LT(peakVirtualBytes() - before, int64_t{256} << 20);
  }
}

TEST(GifReaderTest, RefusesFilesThatAreNotGif) {
  test::TempDir dir;
  test::writeBytes(dir / "png.gif", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13});
  test::writeBytes(dir / "short.gif", {'G', 'I'});
  test::writeBytes(dir / "empty.gif", {});
  test::writeBytes(dir / "header.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B});
  std::filesystem::create_directory(dir / "folder.gif");
  for (const char* name :
       {"png.gif", "short.gif", "empty.gif", "header.gif", "folder.gif", "missing.gif"}) {
    SCOPED_TRACE(name);
    DibImage image = readGif(dir / name);
    EXPECT_EQ(image.pixels, nullptr);
  }
}

class GifCorpusTest : public testing::Test {
 protected:
  std::filesystem::path corpus() const { return test::corpusDir() / "gif"; }
};

TEST_F(GifCorpusTest, LoadsTheValidFilesAndRefusesTheBroken) {
  // Refused: damaged or truncated files, and first images reaching outside their screen.
  const std::vector<std::string> refused = {
      "derived/gifgrid-header-only.gif",
      "derived/porsche-trunc3000.gif",
      "derived/treescap-trunc160.gif",
      "derived/welcome2-trunc20000.gif",
      "image-gif/issue-101-infinite-empty-loop.gif",
      "image-gif/issue-117-out-of-range.gif",
      "image-gif/issue-96-small-codesize-2.gif",
      "image-gif/issue-96-small-codesize.gif",
      "image-rs/issue_1455_oversized.gif",  // 16 x 16 image on a 10 x 10 screen
      "image-rs/oob.gif",                   // 16 x 16 image at (24, 24) on a 32 x 32 screen
      "image-rs/zero-loop-count.gif",
      "libnsgif/lzwof.gif",
      "libnsgif/lzwoob.gif",
      "pillow/decompression_bomb.gif",
      "pillow/issue_2811.gif",  // code size 11: the decoder takes at most 8
      "pillow/zero_width.gif",
  };
  const auto files = test::filesBelow(corpus(), ".gif");
  int loaded = 0;
  for (const auto& file : files) {
    const std::string name = std::filesystem::relative(file, corpus()).string();
    SCOPED_TRACE(name);
    const bool refuse = std::find(refused.begin(), refused.end(), name) != refused.end();
    OwnedDibImage image(readGif(file));
    EXPECT_EQ(image.get().pixels == nullptr, refuse);
    if (image.get().pixels != nullptr) {
      ++loaded;
      EXPECT_EQ(image.get().header->biBitCount, 24);
      EXPECT_EQ(reinterpret_cast<uint8_t*>(image.get().header),
                image.get().pixels + image.get().header->biSizeImage);
    }
  }
  EXPECT_EQ(loaded + refused.size(), files.size()) << "every refused name exists";
}

// giflib's own renderings of its pictures: raw RGB rows, top first, of the whole screen.
TEST_F(GifCorpusTest, MatchesTheReferenceRenderings) {
  for (const char* name :
       {"gifgrid", "porsche", "solid2", "treescap", "treescap-interlaced", "x-trans"}) {
    SCOPED_TRACE(name);
    const Bytes rgb =
        test::readBytes(corpus() / "giflib" / "reference" / (std::string(name) + ".rgb"));
    OwnedDibImage image(readGif(corpus() / "giflib" / (std::string(name) + ".gif")));
    ASSERT_NE(image.get().pixels, nullptr);
    const int32_t width = dibWidth(image.get()), height = dibHeight(image.get());
    ASSERT_EQ(rgb.size(), size_t(3) * width * height);
    int transparent = 0;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* ref = &rgb[3 * (size_t(y) * width + x)];
        const Bgr expected{ref[2], ref[1], ref[0]};
        const Bgr actual = test::pixelAt(image.get(), x, y);
        // The reference draws x-trans's transparent index 0 (white) that our canvas leaves black.
        if (std::string(name) == "x-trans" && actual == Bgr{0, 0, 0} &&
            expected == Bgr{255, 255, 255}) {
          ++transparent;
          continue;
        }
        ASSERT_EQ(actual, expected) << x << "," << y;
      }
    }
    if (std::string(name) == "x-trans") {
      EXPECT_GT(transparent, 0);
    }
  }
  // The interlaced file must give exactly the picture of its plain twin.
  OwnedDibImage plain(readGif(corpus() / "giflib" / "treescap.gif"));
  OwnedDibImage interlaced(readGif(corpus() / "giflib" / "treescap-interlaced.gif"));
  ASSERT_NE(plain.get().pixels, nullptr);
  ASSERT_NE(interlaced.get().pixels, nullptr);
  EXPECT_TRUE(test::samePixels(plain.get(), interlaced.get()));
}

}  // namespace
}  // namespace folivant

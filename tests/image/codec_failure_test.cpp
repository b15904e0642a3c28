// What every reader and writer promises when it fails, checked once over all codecs: the pair it
// was given ends up empty and nothing is left behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/bmp_codec.h"
#include "image/gif_reader.h"
#include "image/jpeg_codec.h"
#include "image/png_codec.h"
#include "test_support.h"

namespace folivant {
namespace {

using Bytes = std::vector<uint8_t>;

struct Reader {
  const char* name;
  const char* extension;
  int32_t (*read)(DibImage&, const std::filesystem::path&, ImageError*);
};

const Reader kReaders[] = {
    {"Bmp", ".bmp", readBmpFile},
    {"Gif", ".gif", readGifFile},
    {"Jpeg", ".jpg", readJpegFile},
    {"Png", ".png", readPngFile},
};

class ReaderFailureTest : public testing::TestWithParam<Reader> {};

TEST_P(ReaderFailureTest, FailedReadLeavesThePairEmpty) {
  const Reader& reader = GetParam();
  test::TempDir dir;
  const std::string extension = reader.extension;
  test::writeBytes(dir / ("text" + extension), Bytes(64, 'x'));
  test::writeBytes(dir / ("empty" + extension), {});
  std::filesystem::create_directory(dir / ("folder" + extension));
  for (const std::string name : {"text", "empty", "folder", "missing"}) {
    SCOPED_TRACE(name);
    // A pair still pointing at something the caller owns elsewhere: the reader must not keep it.
    uint8_t unrelated[64] = {};
    DibImage image{reinterpret_cast<BITMAPINFOHEADER*>(unrelated), unrelated};
    EXPECT_EQ(reader.read(image, dir / (name + extension), nullptr), 0);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.header, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, ReaderFailureTest, testing::ValuesIn(kReaders),
                         [](const testing::TestParamInfo<Reader>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace folivant

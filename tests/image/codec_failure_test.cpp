// What every reader and writer promises when it fails, checked once over all codecs: the pair it
// was given ends up empty, nothing is left behind, and the reason given says what went wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "image/bmp_codec.h"
#include "image/gif_reader.h"
#include "image/jpeg_codec.h"
#include "image/load_image.h"
#include "image/png_codec.h"
#include "test_support.h"

namespace folivant {
namespace {

using Bytes = std::vector<uint8_t>;

void putBig32(Bytes& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void putLittle32(Bytes& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t crc32(const uint8_t* data, size_t length) {
  uint32_t crc = 0xFFFF'FFFF;
  for (size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB8'8320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// A 47 x 33 picture of noise: odd sides exercise row padding, and noise does not compress, so
// every encoder needs well over a kilobyte for it.
OwnedDibImage noisyImage() {
  uint32_t state = 12345;
  return OwnedDibImage(test::makeImage(47, 33, [&state](int32_t, int32_t) {
    state = state * 1'103'515'245 + 12'345;
    return test::Bgr{static_cast<uint8_t>(state >> 24), static_cast<uint8_t>(state >> 16),
                     static_cast<uint8_t>(state >> 8)};
  }));
}

Bytes writtenBy(int32_t (*write)(const std::filesystem::path&, const DibImage&, ImageError*),
                const char* extension) {
  test::TempDir dir;
  const auto path = dir / (std::string("page") + extension);
  OwnedDibImage image = noisyImage();
  EXPECT_EQ(write(path, image.get(), nullptr), 1);
  return test::readBytes(path);
}

Bytes prefix(Bytes bytes, size_t length) {
  bytes.resize(std::min(length, bytes.size()));
  return bytes;
}

// Headers that are sound in every field but claim a picture of some 10 GB; no pixel data follows,
// so a reader that did not refuse the size first would fail later with another reason.
Bytes hugeBmp() {
  Bytes bytes(54, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  putLittle32(bytes, 2, 54);
  putLittle32(bytes, 10, 54);
  putLittle32(bytes, 14, 40);
  putLittle32(bytes, 18, 60'000);
  putLittle32(bytes, 22, 60'000);
  bytes[26] = 1;
  bytes[28] = 24;
  return bytes;
}

Bytes hugeGif() {
  // clang-format off
  const Bytes bytes = {
      'G', 'I', 'F', '8', '9', 'a', 0x60, 0xEA, 0x60, 0xEA, 0, 0, 0,  // 60000 x 60000 screen
      ',', 0, 0, 0, 0, 1, 0, 1, 0, 0,  // a 1 x 1 image at (0, 0), no colour table
      2, 2, 0x4C, 0x01, 0, ';'};       // its data, then the trailer
  // clang-format on
  return bytes;
}

Bytes hugePng() {
  Bytes bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr = {0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 0, 0, 0, 0, 0, 0, 0};
  static_assert(4 + 4 + 13 + 4 == 25);
  putBig32(ihdr, 8, 60'000);
  putBig32(ihdr, 12, 60'000);
  putBig32(ihdr, 21, crc32(ihdr.data() + 4, 17));
  bytes.insert(bytes.end(), ihdr.begin(), ihdr.end());
  Bytes iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0, 0, 0, 0};
  putBig32(iend, 8, crc32(iend.data() + 4, 4));
  bytes.insert(bytes.end(), iend.begin(), iend.end());
  return bytes;
}

// A real JPEG whose frame header is changed to claim 60000 x 60000 pixels.
Bytes hugeJpeg() {
  Bytes bytes = writtenBy(writeJpegFile, ".jpg");
  for (size_t i = 2; i + 9 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {  // baseline frame: length, precision, h, w
      bytes[i + 5] = 0xEA;
      bytes[i + 6] = 0x60;
      bytes[i + 7] = 0xEA;
      bytes[i + 8] = 0x60;
      return bytes;
    }
  }
  ADD_FAILURE() << "the written JPEG has no baseline frame header";
  return bytes;
}

struct Reader {
  const char* name;
  const char* extension;
  int32_t (*read)(DibImage&, const std::filesystem::path&, ImageError*);
  std::function<Bytes()> valid;
  // A file of this format cut short where the reader must notice it.
  std::function<Bytes()> truncated;
  std::function<Bytes()> huge;
};

// Names the codec in test listings instead of the bytes of the record.
void PrintTo(const Reader& reader, std::ostream* out) { *out << reader.name; }

const Reader kReaders[] = {
    {"Bmp", ".bmp", readBmpFile, [] { return writtenBy(writeBmpFile, ".bmp"); },
     [] { return prefix(writtenBy(writeBmpFile, ".bmp"), 54 + 100); }, hugeBmp},
    {"Gif", ".gif", readGifFile,
     [] { return test::readBytes(test::corpusDir() / "gif/giflib/porsche.gif"); },
     [] { return test::readBytes(test::corpusDir() / "gif/derived/porsche-trunc3000.gif"); },
     hugeGif},
    // Cut inside the headers: a JPEG cut inside its scan data loads, its rest filled by libjpeg.
    {"Jpeg", ".jpg",
     [](DibImage& image, const std::filesystem::path& path, ImageError* error) {
       return readJpegFile(image, path, error);
     },
     [] { return writtenBy(writeJpegFile, ".jpg"); },
     [] { return prefix(writtenBy(writeJpegFile, ".jpg"), 30); }, hugeJpeg},
    {"Png", ".png", readPngFile, [] { return writtenBy(writePngFile, ".png"); },
     [] { return test::readBytes(test::corpusDir() / "png/extra/truncated_image.png"); }, hugePng},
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

TEST_P(ReaderFailureTest, ReasonSaysWhatWentWrong) {
  const Reader& reader = GetParam();
  test::TempDir dir;
  const std::string extension = reader.extension;
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;  // nothing made for a missing file
    ImageError reason;
  };
  const Case cases[] = {
      {"missing", nullptr, ImageError::kNotFound},
      {"folder", [](const auto& p) { std::filesystem::create_directory(p); },
       ImageError::kNotRegularFile},
      {"empty", [](const auto& p) { test::writeBytes(p, {}); }, ImageError::kEmptyFile},
      {"other signature", [](const auto& p) { test::writeBytes(p, Bytes(64, 'x')); },
       ImageError::kUnsupportedFormat},
      {"cut short", [&](const auto& p) { test::writeBytes(p, reader.truncated()); },
       ImageError::kDamaged},
      {"huge picture", [&](const auto& p) { test::writeBytes(p, reader.huge()); },
       ImageError::kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / (std::string(c.name) + extension);
    if (c.make) c.make(path);
    DibImage image;
    ImageError reason = ImageError::kNone;
    EXPECT_EQ(reader.read(image, path, &reason), 0);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(reason, c.reason) << imageErrorText(reason);
    // The loader passes the reader's reason on.
    ImageSlots slots;
    reason = ImageError::kNone;
    EXPECT_EQ(loadImageFile(path, slots, &reason), 0);
    EXPECT_EQ(reason, c.reason) << imageErrorText(reason);
  }

  // Success clears a reason left from before.
  const auto good = dir / ("good" + extension);
  test::writeBytes(good, reader.valid());
  ImageError reason = ImageError::kDamaged;
  OwnedDibImage image;
  EXPECT_EQ(reader.read(image.get(), good, &reason), 1);
  EXPECT_EQ(reason, ImageError::kNone);
}

INSTANTIATE_TEST_SUITE_P(Codecs, ReaderFailureTest, testing::ValuesIn(kReaders),
                         [](const testing::TestParamInfo<Reader>& info) {
                           return std::string(info.param.name);
                         });

struct Writer {
  const char* name;
  const char* extension;
  int32_t (*write)(const std::filesystem::path&, const DibImage&, ImageError*);
};

void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.name; }

const Writer kWriters[] = {
    {"Bmp", ".bmp", writeBmpFile},
    {"Jpeg", ".jpg", writeJpegFile},
    {"Png", ".png", writePngFile},
};

class WriterFailureTest : public testing::TestWithParam<Writer> {};

TEST_P(WriterFailureTest, ReasonSaysWhatWentWrongAndNoFileIsLeft) {
  const Writer& writer = GetParam();
  test::TempDir dir;
  const std::string name = std::string("out") + writer.extension;
  OwnedDibImage noise = noisyImage();
  ImageError reason = ImageError::kNone;

  // A folder that is not there: nothing can be created in it.
  EXPECT_EQ(writer.write(dir / "missing" / name, noise.get(), &reason), 0);
  EXPECT_EQ(reason, ImageError::kCannotCreate) << imageErrorText(reason);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

  // An empty pair is no image to write.
  reason = ImageError::kNone;
  EXPECT_EQ(writer.write(dir / name, DibImage{}, &reason), 0);
  EXPECT_EQ(reason, ImageError::kInvalidImage) << imageErrorText(reason);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  // The disk fills part-way: the page already there stays and no partial file appears.
  test::writeBytes(dir / name, {'o', 'l', 'd'});
  reason = ImageError::kNone;
  int32_t result = 0;
  {
    test::FileSizeLimit limit(1000);  // every encoding of the noise needs several kilobytes
    result = writer.write(dir / name, noise.get(), &reason);
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(reason, ImageError::kWriteFailed) << imageErrorText(reason);
  EXPECT_EQ(test::readBytes(dir / name), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  // Success clears a reason left from before.
  reason = ImageError::kWriteFailed;
  EXPECT_EQ(writer.write(dir / name, noise.get(), &reason), 1);
  EXPECT_EQ(reason, ImageError::kNone);
}

INSTANTIATE_TEST_SUITE_P(Codecs, WriterFailureTest, testing::ValuesIn(kWriters),
                         [](const testing::TestParamInfo<Writer>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace folivant

/*
 * Gives the tests their files, scratch folders and 24-bit images. A failure reported here goes
 * through ADD_FAILURE, which marks the test failed but lets it run on, so a caller may still
 * receive an empty image or an unusable folder. Pixels are reached through dibRow, three bytes b,
 * g, r each. TempDir and FileSizeLimit undo their effect in their destructors, so they must
 * outlive the work that relies on them.
 */
#include "test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/file_names.h"

namespace folivant::test {

std::filesystem::path corpusDir() {
  if (const char* overridden = std::getenv("FOLIVANT_CORPUS")) return overridden;
  return std::filesystem::path(FOLIVANT_SOURCE_DIR) / "tests" / "corpus";
}

std::vector<std::filesystem::path> filesBelow(const std::filesystem::path& folder,
                                              const std::string& extension) {
  std::vector<std::filesystem::path> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    if (item.is_regular_file() && equalsIgnoringCase(fileExtension(item.path()), extension)) {
      files.push_back(item.path());
    }
  }
  // Directory iteration has no specified order; sorting makes each run see the files alike.
  std::sort(files.begin(), files.end());
  return files;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "folivant-test-XXXXXX").string();
  // mkdtemp replaces the trailing X characters inside the buffer itself, so the pattern must be
  // writable and is read back only after the call.
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary folder";
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // Takes the error_code overload, as an exception leaving a destructor would end the test
  // program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

DibImage makeImage(int32_t width, int32_t height,
                   const std::function<Bgr(int32_t, int32_t)>& colour) {
  DibImage image = allocateDibImage(width, height, false);
  if (image.pixels == nullptr) {
    ADD_FAILURE() << "cannot allocate a " << width << "x" << height << " image";
    return image;
  }
  // Fills the whole block first; the loop then overwrites 3 x width bytes of each row, which
  // leaves 0xCD in the padding alone.
  std::memset(image.pixels, 0xCD, image.header->biSizeImage);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) setPixel(image, x, y, colour(x, y));
  }
  return image;
}

Bgr pixelAt(const DibImage& image, int32_t x, int32_t y) {
  const uint8_t* p = dibRow(image, y) + 3 * static_cast<int64_t>(x);
  return Bgr{p[0], p[1], p[2]};
}

void setPixel(DibImage& image, int32_t x, int32_t y, Bgr colour) {
  uint8_t* p = dibRow(image, y) + 3 * static_cast<int64_t>(x);
  p[0] = colour.b;
  p[1] = colour.g;
  p[2] = colour.r;
}

bool samePixels(const DibImage& a, const DibImage& b) {
  // An empty image equals nothing, not even another empty one.
  if (a.header == nullptr || b.header == nullptr) return false;
  if (dibWidth(a) != dibWidth(b) || dibHeight(a) != dibHeight(b)) return false;
  const size_t rowBytes = 3 * static_cast<size_t>(dibWidth(a));
  for (int32_t y = 0; y < dibHeight(a); ++y) {
    if (std::memcmp(dibRow(a, y), dibRow(b, y), rowBytes) != 0) return false;
  }
  return true;
}

BrightnessPlane planeOf(const DibImage& image) {
  BrightnessPlane plane;
  if (image.header == nullptr || !plane.allocate(dibWidth(image), dibHeight(image))) return plane;
  for (int32_t y = 0; y < dibHeight(image); ++y) plane.setRow(y, dibRow(image, y));
  return plane;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  // Ignored before the limit drops, because the default action of SIGXFSZ ends the process.
  savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) ADD_FAILURE() << "cannot read the file size limit";
  struct rlimit lowered = saved_;
  // Only the soft limit is lowered; with the hard limit kept, the destructor can raise it again
  // without privileges.
  lowered.rlim_cur = bytes;
  if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0) ADD_FAILURE() << "cannot lower the file size limit";
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &saved_);
  std::signal(SIGXFSZ, savedHandler_);
}

}  // namespace folivant::test

// Helpers shared by the test suites: the public image corpus, scratch folders, byte files and
// small synthetic DibImages with per-pixel access in the displayed (top-down) frame.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "image/brightness_plane.h"
#include "image/dib_image.h"

namespace folivant::test {

// The public image corpus kept in the source tree, tests/corpus, so that a checkout alone runs the
// tests (FOLIVANT_CORPUS points them at another copy).
std::filesystem::path corpusDir();

// Every regular file below `folder` whose name ends in `extension` (any case), sorted.
std::vector<std::filesystem::path> filesBelow(const std::filesystem::path& folder,
                                              const std::string& extension);

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::vector<uint8_t> readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

struct Bgr {
  uint8_t b = 0, g = 0, r = 0;
  friend bool operator==(const Bgr&, const Bgr&) = default;
};

// A width x height 24-bit image whose pixel (x, y), y from the top, is colour(x, y). Padding bytes
// are filled with 0xCD so that code reading them shows up.
DibImage makeImage(int32_t width, int32_t height,
                   const std::function<Bgr(int32_t, int32_t)>& colour);

Bgr pixelAt(const DibImage& image, int32_t x, int32_t y);
void setPixel(DibImage& image, int32_t x, int32_t y, Bgr colour);

// Same width, height and the same 3 x width bytes in every row (padding ignored).
bool samePixels(const DibImage& a, const DibImage& b);

// The brightness plane of a 24-bit image, its rows set from the top as a decoder hands them over;
// empty when the image is.
BrightnessPlane planeOf(const DibImage& image);

// Lowers the file size limit of the process to `bytes` for the scope, with SIGXFSZ ignored, so
// that a write past it fails the way it would on a full disk. Restores both at the end.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit();

 private:
  struct rlimit saved_ {};
  void (*savedHandler_)(int) = SIG_DFL;
};

}  // namespace folivant::test

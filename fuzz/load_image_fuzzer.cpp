// Feeds arbitrary bytes to one image reader through loadImageFile: the readers take paths, so the
// bytes go to a file in memory-backed storage named with the format's extension. Any crash, leak,
// sanitizer report or timeout is a finding; refusals are the expected outcome for most inputs.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "image/dib_image.h"
#include "image/load_image.h"

namespace {

const std::filesystem::path& scratchFile() {
  static const std::filesystem::path path = [] {
    const std::filesystem::path folder =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    return folder / ("folivant-fuzz-" + std::to_string(::getpid()) + FOLIVANT_FUZZ_EXTENSION);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A few bytes can claim a 2 GB picture, which the product decodes; fuzzing wants many short
  // runs, so pictures are capped at 64 MB here.
  folivant::setInputPixelByteLimit(int64_t{64} << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path& path = scratchFile();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  std::fclose(file);
  if (!written) return 0;

  folivant::ImageSlots slots;
  if (folivant::loadImageFile(path, slots) == 1) {
    // Touch the corners and the header so that a block smaller than it claims shows up.
    const folivant::DibImage& image = slots.loaded;
    volatile uint8_t sink = 0;
    if (image.header->biSizeImage > 0) {
      sink = image.pixels[0];
      sink = image.pixels[image.header->biSizeImage - 1];
    }
    (void)sink;
    folivant::freeDibImage(slots.loaded);
  }
  std::remove(path.c_str());
  return 0;
}

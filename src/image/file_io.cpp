#include "image/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace folivant {

namespace {

// The umask, read without changing it: umask() can only be read by setting it, which would race
// with files other threads create meanwhile.
mode_t processUmask() {
  static const mode_t mask = [] {
    mode_t value = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
      char line[256];
      while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned int parsed = 0;
        if (std::sscanf(line, "Umask: %o", &parsed) == 1) {
          value = static_cast<mode_t>(parsed & 0777);
          break;
        }
      }
      std::fclose(status);
    }
    return value;
  }();
  return mask;
}

}  // namespace

uint64_t readableFileSize(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 0;
  if (!S_ISREG(status.st_mode) || status.st_size <= 0) return 0;
  return static_cast<uint64_t>(status.st_size);
}

FILE* openForReading(const std::filesystem::path& path) {
  // A regular file only: a pipe or device that appeared since the size check must not block us.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) ::close(fd);
  return file;
}

AtomicOutputFile::AtomicOutputFile(const std::filesystem::path& target) : target_(target) {
  const std::filesystem::path folder = target.parent_path();
  std::string pattern = (folder / ("." + target.filename().string() + ".")).string() + "XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return;
  temporary_ = pattern;
  // mkostemp creates 0600; a page is an ordinary document, readable as the umask allows.
  (void)::fchmod(fd, 0666 & ~processUmask());
  stream_ = ::fdopen(fd, "wb");
  if (stream_ == nullptr) {
    ::close(fd);
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

AtomicOutputFile::~AtomicOutputFile() { discard(); }

void AtomicOutputFile::discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

bool AtomicOutputFile::commit() {
  if (stream_ == nullptr) return false;
  const bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!written || !closed || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    discard();
    return false;
  }
  temporary_.clear();
  return true;
}

}  // namespace folivant

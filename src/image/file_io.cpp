#include "image/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// A missing file, or a path through something that is not a folder, is "not found"; anything
// else (no permission on a folder on the way, an I/O error) means it could not be read.
ImageError reasonForErrno(int code) {
  if (code == ENOENT || code == ENOTDIR) return ImageError::kNotFound;
  if (code == ENOMEM) return ImageError::kOutOfMemory;
  return ImageError::kReadFailed;
}

}  // namespace

uint64_t readableFileSize(const std::filesystem::path& path, ImageError* error) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return fail(error, reasonForErrno(errno));
  if (!S_ISREG(status.st_mode)) return fail(error, ImageError::kNotRegularFile);
  if (status.st_size <= 0) return fail(error, ImageError::kEmptyFile);
  return static_cast<uint64_t>(status.st_size);
}

FILE* openForReading(const std::filesystem::path& path, ImageError* error) {
  // A regular file only: a pipe or device that appeared since the size check must not block us.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    fail(error, reasonForErrno(errno));
    return nullptr;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    fail(error, ImageError::kNotRegularFile);
    return nullptr;
  }
  FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    ::close(fd);
    fail(error, ImageError::kOutOfMemory);
  }
  return file;
}

ImageError shortReadReason(FILE* file) {
  return std::ferror(file) != 0 ? ImageError::kReadFailed : ImageError::kDamaged;
}

AtomicOutputFile::AtomicOutputFile(const std::filesystem::path& target)
    : target_(target), error_(ImageError::kCannotCreate) {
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
    return;
  }
  error_ = ImageError::kNone;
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
    error_ = ImageError::kWriteFailed;
    return false;
  }
  temporary_.clear();
  return true;
}

}  // namespace folivant

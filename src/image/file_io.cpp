#include "image/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/output_file.h"

namespace folivant {

namespace {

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

ImageError outputErrorFor(int code) {
  if (code == ENOSPC || code == EDQUOT || code == EIO || code == EFBIG) {
    return ImageError::kWriteFailed;
  }
  return ImageError::kCannotCreate;
}

int32_t writeFileReplacing(const std::filesystem::path& path, const StreamWriter& write,
                           ImageError* error) {
  OutputFile output(path.parent_path());
  if (!output.ok()) return fail(error, outputErrorFor(output.error()));
  ImageError reason = ImageError::kWriteFailed;
  if (write(output.stream(), &reason) == 0) return fail(error, reason);
  if (const int failed = output.finishWriting(); failed != 0) {
    return fail(error, ImageError::kWriteFailed);
  }
  if (output.replace(path) != 0) return fail(error, ImageError::kWriteFailed);
  return succeed(error);
}

}  // namespace folivant

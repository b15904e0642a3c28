// File plumbing shared by the image readers and writers: the size check every reader starts with,
// opening by path, and writing a whole file in place of another through the one output file
// primitive, so that a failed or interrupted write never leaves a half-written file behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "image/image_error.h"

namespace folivant {

// Size of the regular file at `path`, or 0 when it is missing (kNotFound), is not a regular file
// such as a folder, a pipe that would block the reader or a device (kNotRegularFile), is empty
// (kEmptyFile) or cannot be looked at (kReadFailed). Readers refuse all of these; the reason is
// stored in `*error` when asked for, and left alone on success.
uint64_t readableFileSize(const std::filesystem::path& path, ImageError* error = nullptr);

// fopen in binary read mode, close-on-exec. Null when the file cannot be opened (kNotFound,
// kNotRegularFile, kReadFailed for permissions or I/O, in `*error` when asked for).
FILE* openForReading(const std::filesystem::path& path, ImageError* error = nullptr);

// Why an fread that delivered fewer bytes than asked for stopped: the stream's error flag means
// the read itself failed (kReadFailed), otherwise the file simply ended early (kDamaged).
ImageError shortReadReason(FILE* file);

// Closes a FILE* when the scope ends.
class FileCloser {
 public:
  explicit FileCloser(FILE* file) : file_(file) {}
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  ~FileCloser() {
    if (file_ != nullptr) std::fclose(file_);
  }
  FILE* get() const { return file_; }

 private:
  FILE* file_;
};

// Fills an open output stream: 1 when everything was handed to it, 0 with the reason otherwise.
// The stream is owned by the caller; the writer neither closes nor flushes it.
using StreamWriter = std::function<int32_t(FILE* stream, ImageError* error)>;

// Writes a file through `write` into a temporary file in the folder of `path` and puts it in
// place of `path`, replacing a file there, only once all of it was written. 1 = written; 0 = not,
// with the reason, and nothing left behind.
int32_t writeFileReplacing(const std::filesystem::path& path, const StreamWriter& write,
                           ImageError* error = nullptr);

// The reason an errno of making or finishing an output file gives: a full disk or quota and I/O
// errors are kWriteFailed, anything else (a missing folder, no permission) kCannotCreate.
ImageError outputErrorFor(int code);

}  // namespace folivant

// File plumbing shared by the image readers and writers: the size check every reader starts with,
// opening by path, and the all-or-nothing output file that every writer goes through, so that a
// failed or interrupted write never leaves a half-written page under its final name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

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

// A file written under a temporary name in the target's folder and renamed over the target only
// when everything reached the disk. Whatever is not committed (an error, a full disk, an early
// return, a longjmp'd library call whose caller gives up) is closed and removed by the destructor.
// The temporary name ends in random characters, never in an image extension, so a folder listing
// made meanwhile does not pick it up.
class AtomicOutputFile {
 public:
  // Creates the temporary file; stream() is null when that failed, and error() then says
  // kCannotCreate.
  explicit AtomicOutputFile(const std::filesystem::path& target);
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;
  ~AtomicOutputFile();

  FILE* stream() const { return stream_; }

  // Flushes and closes the stream, and renames the file over the target (replacing a file there).
  // False, with the temporary file removed, when any write, the flush, the close or the rename
  // failed.
  bool commit();

  // kNone while all is well; kCannotCreate when the temporary file could not be made (a missing
  // folder, no permission); kWriteFailed once commit() failed (a full disk, an I/O error). A
  // writer whose own fwrite fails reports kWriteFailed itself.
  ImageError error() const { return error_; }

 private:
  void discard();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  FILE* stream_ = nullptr;
  ImageError error_ = ImageError::kNone;
};

}  // namespace folivant

// Why reading or writing an image file failed, beside the 1/0 result every codec returns, so that
// the command line and the desktop program can tell the user more than "it did not work".
#pragma once

#include <cstdint>

namespace folivant {

enum class ImageError : int32_t {
  kNone = 0,
  kNotFound,           // no file at the path
  kNotRegularFile,     // a folder, a device, a pipe
  kEmptyFile,          // a file of 0 bytes
  kUnsupportedFormat,  // an extension no reader takes, or content of another format or variant
  kDamaged,            // the file is cut short or its data contradicts itself
  kTooLarge,           // the picture is beyond the size the program accepts
  kOutOfMemory,        // memory for the picture or the work could not be had
  kReadFailed,         // the file could not be opened or read (permissions, I/O error)
  kInvalidImage,       // a writer was given an empty or malformed image
  kCannotCreate,       // the output file could not be created (missing folder, no permission)
  kWriteFailed,        // writing the output failed (a full disk, an I/O error)
};

// A short lower-case text for messages: "not found", "damaged", "disk full or write error", ...
const char* imageErrorText(ImageError error);

// Stores `error` where the caller asked for it (a null pointer asks for nothing); returns 0 so that
// a failing codec can `return fail(error, ImageError::kDamaged);`.
inline int32_t fail(ImageError* out, ImageError error) {
  if (out != nullptr) *out = error;
  return 0;
}

// Stores kNone where the caller asked for a reason; returns 1, the codecs' success.
inline int32_t succeed(ImageError* out) {
  if (out != nullptr) *out = ImageError::kNone;
  return 1;
}

}  // namespace folivant

/*
 * Maps each ImageError to a string literal, so the returned pointer stays valid for the whole run
 * and must not be freed.
 */
#include "image/image_error.h"

namespace folivant {

const char* imageErrorText(ImageError error) {
  switch (error) {
    case ImageError::kNone: return "no error";
    case ImageError::kNotFound: return "not found";
    case ImageError::kNotRegularFile: return "not a regular file";
    case ImageError::kEmptyFile: return "empty file";
    case ImageError::kUnsupportedFormat: return "unsupported format";
    case ImageError::kDamaged: return "damaged file";
    case ImageError::kTooLarge: return "picture too large";
    case ImageError::kOutOfMemory: return "out of memory";
    case ImageError::kReadFailed: return "cannot be read";
    case ImageError::kInvalidImage: return "invalid image";
    case ImageError::kCannotCreate: return "cannot create the file";
    // Only a guess at the disk: outputErrorFor gives this reason for EIO too.
    case ImageError::kWriteFailed: return "write failed (disk full?)";
  }
  // Reached only by a value outside the enumerators, such as a cast integer; having no default
  // case lets compilers warn about a missing enumerator.
  return "unknown error";
}

}  // namespace folivant

#include "jobs/output_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/file_names.h"

namespace folivant {

namespace {

// Numbers run on past 99 without limit in principle; this many taken names in one folder mean
// something is wrong (a loop over a link farm, a full directory), and the page is refused.
constexpr int32_t kMaxPageNumber = 1'000'000;

bool nameIsTaken(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 || errno != ENOENT;
}

// Moves `from` to `to` unless something exists at `to`: 0, or the errno (EEXIST when the name was
// taken). The kernel's no-replace rename first; where the file system lacks it, a hard link (which
// never replaces either); where that is missing too (FAT media), a look followed by a rename, the
// only way such file systems offer.
int moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK) return errno;
  if (nameIsTaken(to)) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::filesystem::path defaultOutputFolder(const std::filesystem::path& input) {
  return input.parent_path() / "documents";
}

PageFormat pageFormatFor(std::string_view inputExtension) {
  const std::string lower = lowerAscii(inputExtension);
  if (lower == ".jpg" || lower == ".jpeg") return PageFormat::kJpeg;
  if (lower == ".png" || lower == ".gif") return PageFormat::kPng;
  if (lower == ".bmp") return PageFormat::kBmp;
  return PageFormat::kNone;
}

std::string pageExtensionFor(std::string_view inputExtension) {
  const std::string lower = lowerAscii(inputExtension);
  return lower == ".gif" ? std::string(".png") : lower;
}

std::string pageFileName(std::string_view baseName, int32_t number, char letter,
                         std::string_view extension) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "_%02d%c", number, letter);
  std::string name(baseName);
  name.append(digits).append(extension);
  return name;
}

std::filesystem::path firstFreePageName(const std::filesystem::path& folder,
                                        std::string_view baseName, char letter,
                                        std::string_view extension) {
  for (int32_t number = 1; number <= kMaxPageNumber; ++number) {
    std::filesystem::path candidate = folder / pageFileName(baseName, number, letter, extension);
    if (!nameIsTaken(candidate)) return candidate;
  }
  return {};
}

std::filesystem::path publishPage(const std::filesystem::path& temporary,
                                  const std::filesystem::path& folder, std::string_view baseName,
                                  char letter, std::string_view extension, ImageError& error) {
  std::filesystem::path published;
  error = ImageError::kCannotCreate;
  for (int32_t number = 1; number <= kMaxPageNumber; ++number) {
    std::filesystem::path candidate = folder / pageFileName(baseName, number, letter, extension);
    if (nameIsTaken(candidate)) continue;
    const int result = moveWithoutReplacing(temporary, candidate);
    if (result == 0) {
      published = std::move(candidate);
      error = ImageError::kNone;
      break;
    }
    if (result != EEXIST) {  // a real failure, not a name taken meanwhile
      if (result == ENOSPC || result == EDQUOT) error = ImageError::kWriteFailed;
      break;
    }
  }
  ::unlink(temporary.c_str());
  return published;
}

std::filesystem::path makePageTemporary(const std::filesystem::path& folder,
                                        std::string_view baseName, ImageError& error) {
  std::string pattern = (folder / ("." + std::string(baseName) + ".page.")).string() + "XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    error = errno == ENOSPC || errno == EDQUOT ? ImageError::kWriteFailed
                                               : ImageError::kCannotCreate;
    return {};
  }
  ::close(fd);
  error = ImageError::kNone;
  return pattern;
}

}  // namespace folivant

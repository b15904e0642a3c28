/*
 * Builds page names from a base name, number and letter, and finds free ones by probing the
 * folder, keeping no record of names given out. firstFreePageName only looks, so its answer can be
 * out of date at once; publishPage relies on the publish step itself to notice a name taken
 * meanwhile. prepareOutputFolder makes the folder and so belongs before both.
 */
#include "jobs/output_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "base/file_names.h"
#include "image/file_io.h"

namespace folivant {

namespace {

// Numbers run on past 99 without limit in principle; this many taken names in one folder mean
// something is wrong (a loop over a link farm, a full directory), and the page is refused.
constexpr int32_t kMaxPageNumber = 1'000'000;

// lstat makes a link count as taken even when its target is gone. Only ENOENT shows a name to be
// free; any other failure, such as a folder that may not be searched, counts as taken.
bool nameIsTaken(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 || errno != ENOENT;
}

}  // namespace

std::filesystem::path defaultOutputFolder(const std::filesystem::path& input) {
  return input.parent_path() / "documents";
}

std::string prepareOutputFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return "cannot create output folder " + folder.string() + ": " + error.message();
  if (!std::filesystem::is_directory(folder, error)) return folder.string() + " is not a folder";
  // Creating a file needs write permission on the folder and search permission to reach names
  // inside it, so both are asked for.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return "cannot write into output folder " + folder.string() + ": " +
           std::generic_category().message(errno);
  }
  return {};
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
  // Wide enough for any number: -2147483648 takes 14 bytes with the underscore, the letter and the
  // terminator. 7 with 'b' gives _07b, 100 gives _100b.
  char digits[16];
  std::snprintf(digits, sizeof digits, "_%02d%c", number, letter);
  std::string name(baseName);
  name.append(digits).append(extension);
  return name;
}

// Fills the lowest gap: with _01a and _03a present the answer is _02a. An empty path means that
// every number up to kMaxPageNumber was taken.
std::filesystem::path firstFreePageName(const std::filesystem::path& folder,
                                        std::string_view baseName, char letter,
                                        std::string_view extension) {
  for (int32_t number = 1; number <= kMaxPageNumber; ++number) {
    std::filesystem::path candidate = folder / pageFileName(baseName, number, letter, extension);
    if (!nameIsTaken(candidate)) return candidate;
  }
  return {};
}

EarlierPages earlierPages(const std::filesystem::path& folder, std::string_view baseName,
                          std::string_view extension, int32_t pageCount,
                          std::filesystem::path& pageA) {
  pageA = folder / pageFileName(baseName, 1, 'a', extension);
  std::error_code ignored;
  // symlink_status does not follow links, so a dangling link still counts as a page.
  if (!std::filesystem::exists(std::filesystem::symlink_status(pageA, ignored))) {
    return EarlierPages::kNone;
  }
  if (pageCount < 2) return EarlierPages::kComplete;
  const std::filesystem::path pageB = folder / pageFileName(baseName, 1, 'b', extension);
  return std::filesystem::exists(std::filesystem::symlink_status(pageB, ignored))
             ? EarlierPages::kComplete
             : EarlierPages::kPartial;
}

std::filesystem::path publishPage(OutputFile& file, const std::filesystem::path& folder,
                                  std::string_view baseName, char letter,
                                  std::string_view extension, ImageError& error) {
  // This reason stands when the loop runs out of numbers.
  error = ImageError::kCannotCreate;
  for (int32_t number = 1; number <= kMaxPageNumber; ++number) {
    std::filesystem::path candidate = folder / pageFileName(baseName, number, letter, extension);
    if (nameIsTaken(candidate)) continue;
    // The check above can be outdated by now, so EEXIST sends the loop on: if _03a appears in
    // between, _04a is tried next.
    const int result = file.publish(candidate);
    if (result == 0) {
      error = ImageError::kNone;
      return candidate;
    }
    if (result != EEXIST) {  // a real failure, not a name taken meanwhile
      error = outputErrorFor(result);
      break;
    }
  }
  return {};
}

}  // namespace folivant

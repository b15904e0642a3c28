// Names of files as the whole program treats them: the extension of a path, ASCII letter case
// ignored in comparisons, a path taken apart into folder, base name and extension for the output
// names, and the order in which a folder's names are listed. The image readers, the jobs, the
// settings file and the command line all share these rules, so they live below every one of them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace folivant {

// The extension of the last path component, from its last '.' on, dot included: "scan.Page.JPG"
// gives ".JPG"; a name without a dot gives "", and so does a path ending in a separator.
std::string fileExtension(const std::filesystem::path& path);

char lowerAscii(char c);
std::string lowerAscii(std::string_view text);

// True when `a` and `b` are equal ignoring ASCII letter case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// A path taken apart: `folder` is everything up to the last component (empty for a bare name),
// `baseName` the last component without its extension, `extension` as fileExtension gives it.
// folder / (baseName + extension) names the same file again.
struct SplitPath {
  std::filesystem::path folder;
  std::string baseName;
  std::string extension;
};
SplitPath splitPath(const std::filesystem::path& path);

// Strict weak order of file names in a folder listing: compared with ASCII letters folded to upper
// case first, then by bytes as the tie-break, so that "a.JPG" < "B.png" < "b.png" < "c.gif" on
// every machine, whatever order the file system returns them in.
bool listsBefore(std::string_view a, std::string_view b);

}  // namespace folivant

/*
 * Cuts file names at their last dot and compares them byte by byte, folding only the ASCII letters
 * whatever the locale, so the other bytes of a UTF-8 name count as they stand.
 */
#include "base/file_names.h"

#include <algorithm>

namespace folivant {

std::string fileExtension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  // A leading dot counts too: ".profile" is all extension, where std::filesystem would give it
  // none.
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

SplitPath splitPath(const std::filesystem::path& path) {
  SplitPath parts;
  parts.folder = path.parent_path();
  const std::string name = path.filename().string();
  const size_t dot = name.rfind('.');
  // Must cut at the same dot as fileExtension: "a.tar.gz" gives "a.tar" and ".gz".
  parts.baseName = dot == std::string::npos ? name : name.substr(0, dot);
  parts.extension = dot == std::string::npos ? std::string() : name.substr(dot);
  return parts;
}

bool listsBefore(std::string_view a, std::string_view b) {
  // Folded to upper case, as the Windows file system orders its folders: "_" (0x5F) then sorts
  // after the letters, which it would not when folded to lower case.
  const auto upper = [](char c) {
    // Unsigned, so that bytes from 0x80 up sort after ASCII even where char is signed.
    return static_cast<unsigned char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
  };
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const auto la = upper(a[i]);
    const auto lb = upper(b[i]);
    if (la != lb) return la < lb;
  }
  // One name begins the other, case aside: "scan" comes before "SCAN1".
  if (a.size() != b.size()) return a.size() < b.size();
  // Reached only by names equal but for case; identical ones give false, as std::sort requires.
  return a < b;
}

}  // namespace folivant

// The names of the file list's rows as the file system gave them: bytes, not text. A name that is
// not valid in the locale's encoding (a Latin-1 "é" on a UTF-8 system) cannot survive a trip
// through display text, so the list widget only shows a decoded copy and every job gets its file
// name from here. Owned by the user interface thread, like the list it stands behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace folivant {

class FolderRows {
 public:
  // Inserts `name` before `row`; a row outside the list appends.
  void insert(int32_t row, std::string name) {
    if (row < 0 || row > count()) row = count();
    names_.insert(names_.begin() + row, std::move(name));
  }
  void clear() { names_.clear(); }
  int32_t count() const { return static_cast<int32_t>(names_.size()); }
  // The name of `row`; empty for a row that does not exist.
  std::string name(int32_t row) const {
    return row >= 0 && row < count() ? names_[static_cast<size_t>(row)] : std::string();
  }

 private:
  std::vector<std::string> names_;
};

}  // namespace folivant

// The opened folder as the window knows it: one row per image file, in listing order, with the
// file's name as the folder listing gave it (bytes, not text: a Latin-1 "é" on a UTF-8 system
// cannot survive a trip through display text), the row's page entry and what the scan learnt of
// the file. The window's thread is its only reader and writer. Jobs get copies of what they work
// on and hand their results back as values, which the window's thread stores here; the file list
// widget only shows what the model tells it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/page_entry.h"
#include "jobs/scan_job.h"

namespace folivant {

struct FolderRow {
  std::string name;  // without folder, bytes as listed
  PageEntry entry;   // all zero until the scan found an outline in a readable file
  RowFacts facts;    // image size, file size and time, once the scan measured them
};

// Told of every change, on the window's thread, after the model changed.
class FolderModelObserver {
 public:
  virtual ~FolderModelObserver() = default;
  virtual void rowsCleared() = 0;
  virtual void rowAdded(int32_t row) = 0;
  virtual void rowMeasured(int32_t row) = 0;  // the row's facts changed
};

class FolderModel {
 public:
  void setObserver(FolderModelObserver* observer) { observer_ = observer; }

  int32_t count() const { return static_cast<int32_t>(rows_.size()); }
  // The row, or nullptr for one that does not exist.
  const FolderRow* row(int32_t row) const;
  // The row's name; empty for a row that does not exist.
  std::string name(int32_t row) const;
  // The row's entry for reading or writing in place; nullptr for a row that does not exist.
  PageEntry* entry(int32_t row);
  const PageEntry* entry(int32_t row) const;

  // Appends a row with an all-zero entry. Rows arrive in order: `row` must be the next one, so
  // that a row refused for want of memory also refuses every later one instead of shifting them
  // onto the wrong files. False, with the model unchanged, when refused.
  bool addRow(int32_t row, std::string name) noexcept;
  // Ignored for a row that does not exist (one that was refused, or a folder since emptied).
  void setFacts(int32_t row, const RowFacts& facts);
  void setEntry(int32_t row, const PageEntry& entry);
  // Removes every row and releases the storage.
  void clear();

 private:
  std::vector<FolderRow> rows_;
  FolderModelObserver* observer_ = nullptr;
};

}  // namespace folivant

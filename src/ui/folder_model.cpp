/*
 * Keeps the rows in one vector whose positions are the row numbers; additions, new facts and
 * clearing change the vector first and then tell the observer, if one is set.
 */
#include "ui/folder_model.h"

#include <new>
#include <stdexcept>
#include <utility>

namespace folivant {

const FolderRow* FolderModel::row(int32_t row) const {
  return row >= 0 && row < count() ? &rows_[static_cast<size_t>(row)] : nullptr;
}

std::string FolderModel::name(int32_t row) const {
  const FolderRow* found = this->row(row);
  return found != nullptr ? found->name : std::string();
}

// The pointer is good only until the next addRow, which may reallocate the vector, or clear.
PageEntry* FolderModel::entry(int32_t row) {
  return row >= 0 && row < count() ? &rows_[static_cast<size_t>(row)].entry : nullptr;
}

const PageEntry* FolderModel::entry(int32_t row) const {
  const FolderRow* found = this->row(row);
  return found != nullptr ? &found->entry : nullptr;
}

bool FolderModel::addRow(int32_t row, std::string name) noexcept {
  if (row != count()) return false;
  try {
    // A failed push_back leaves the count alone: if row 5 is refused, count() stays 5 and row 6
    // fails the check above.
    rows_.push_back(FolderRow{std::move(name), PageEntry{}, RowFacts{}});
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  // Outside the try block, so an exception thrown by the observer would end the program through
  // noexcept.
  if (observer_ != nullptr) observer_->rowAdded(row);
  return true;
}

void FolderModel::setFacts(int32_t row, const RowFacts& facts) {
  if (row < 0 || row >= count()) return;
  rows_[static_cast<size_t>(row)].facts = facts;
  if (observer_ != nullptr) observer_->rowMeasured(row);
}

void FolderModel::setEntry(int32_t row, const PageEntry& entry) {
  if (PageEntry* stored = this->entry(row)) *stored = entry;
}

void FolderModel::clear() {
  // Swapping with an empty temporary frees the memory; vector's own clear() would keep the
  // capacity.
  std::vector<FolderRow>().swap(rows_);
  if (observer_ != nullptr) observer_->rowsCleared();
}

}  // namespace folivant

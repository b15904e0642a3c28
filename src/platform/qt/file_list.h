// The file list: a view of the window's folder model, one row per image of the opened folder in
// four columns ("File Name", "Image Size", "File Size", "Update Time"), grid lines, whole-row
// multi-selection, tips for cut-off cells, never sorted. It holds nothing the program reads back
// but the selection: the names' bytes, entries and facts stay in the model. Its current-row and
// selection changes are turned into (row, state) notifications for the selection rules of
// ui/list_selection.h, sent as they happen.
#pragma once

#include <QString>
#include <QTableWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/folder_model.h"

namespace folivant {

class FileList : public QTableWidget, public FolderModelObserver {
  Q_OBJECT
 public:
  explicit FileList(QWidget* parent = nullptr);
  ~FileList() override;

  // Shows `model` from now on and follows its changes; the model must outlive the list or be
  // shown no longer (null).
  void showModel(FolderModel* model);

  // Called for every row whose (focused, selected) state changed, with the new state
  // (kRowFocused | kRowSelected bits).
  std::function<void(int32_t row, int32_t state)> onRowStateChanged;

  std::vector<int32_t> selectedRowNumbers() const;  // ascending
  QString cellText(int32_t row, int32_t column) const;
  // True when the cell's text is wider than its column, so a tip shows it whole.
  bool cellCutOff(int32_t row, int32_t column) const;

 protected:
  bool viewportEvent(QEvent* event) override;

 private:
  // FolderModelObserver.
  void rowsCleared() override;
  void rowAdded(int32_t row) override;
  void rowMeasured(int32_t row) override;

  void insertListRow(int32_t row, const QString& fileName);
  void showFacts(int32_t row);
  void notifyChangedRows();
  int32_t rowState(int32_t row) const;

  std::vector<int32_t> states_;
  FolderModel* model_ = nullptr;
};

}  // namespace folivant

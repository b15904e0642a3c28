// The file list: one row per image of the opened folder in four columns ("File Name", "Image
// Size", "File Size", "Update Time"), grid lines, whole-row multi-selection, tips for cut-off
// cells, never sorted. Its current-row and selection changes are turned into (row, state)
// notifications for the selection rules of ui/list_selection.h, sent as they happen.
#pragma once

#include <QString>
#include <QTableWidget>
#include <cstdint>
#include <functional>
#include <vector>

namespace folivant {

class FileList : public QTableWidget {
  Q_OBJECT
 public:
  explicit FileList(QWidget* parent = nullptr);

  // Called for every row whose (focused, selected) state changed, with the new state
  // (kRowFocused | kRowSelected bits).
  std::function<void(int32_t row, int32_t state)> onRowStateChanged;

  // `fileName` is display text only: the row's name as bytes lives in the window's FolderRows.
  void addRow(int32_t row, const QString& fileName);
  void setCell(int32_t row, int32_t column, const QString& text);
  void clearRows();
  std::vector<int32_t> selectedRowNumbers() const;  // ascending
  QString cellText(int32_t row, int32_t column) const;
  // True when the cell's text is wider than its column, so a tip shows it whole.
  bool cellCutOff(int32_t row, int32_t column) const;

 protected:
  bool viewportEvent(QEvent* event) override;

 private:
  void notifyChangedRows();
  int32_t rowState(int32_t row) const;

  std::vector<int32_t> states_;
};

}  // namespace folivant

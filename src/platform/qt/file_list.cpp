/*
 * Shows a folder model as table rows and reports how each row's focus and selection change. Calls
 * from the model insert rows and fill in their facts, while signals of the selection model lead to
 * notifyChangedRows, which compares each row with its last recorded state and passes on the
 * differences. Those records sit in states_, one entry per table row, so whatever adds or removes
 * rows must keep the two in step.
 */
#include "platform/qt/file_list.h"

#include <QByteArray>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

#include "ui/list_selection.h"
#include "ui/scan_view.h"

namespace folivant {
namespace {

struct Column {
  const char* heading;
  int width;
  Qt::Alignment alignment;
};

constexpr Column kColumns[] = {
    {"File Name", 150, Qt::AlignLeft},
    {"Image Size", 80, Qt::AlignRight},
    {"File Size", 70, Qt::AlignRight},
    {"Update Time", 120, Qt::AlignLeft},
};

}  // namespace

FileList::FileList(QWidget* parent) : QTableWidget(parent) {
  // The list's texts are set a point smaller than the window's, as list views have always been,
  // so that sizes and times fit their columns.
  QFont listFont = font();
  // A 9-point font becomes 8, and nothing goes below 7. A font sized in pixels reports -1 here and
  // also ends at 7 points.
  listFont.setPointSizeF(std::max(listFont.pointSizeF() - 1.0, 7.0));
  setFont(listFont);
  setColumnCount(static_cast<int>(std::size(kColumns)));
  for (int column = 0; column < columnCount(); ++column) {
    auto* heading = new QTableWidgetItem(kColumns[column].heading);
    heading->setTextAlignment(kColumns[column].alignment | Qt::AlignVCenter);
    setHorizontalHeaderItem(column, heading);
    setColumnWidth(column, kColumns[column].width);
  }
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  verticalHeader()->hide();
  // Measured after setFont, so that the row height follows the smaller font.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  setSortingEnabled(false);
  setShowGrid(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

  // Both signals are needed: the current row can move without the selection changing, and the
  // reverse. If both come for one action, the second call reports only what the first did not.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { notifyChangedRows(); });
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { notifyChangedRows(); });
}

// Detaches from the model, which would otherwise keep a pointer to a destroyed observer.
FileList::~FileList() { showModel(nullptr); }

// The old model is released before the rows go, so it can't report into a table that now shows
// another. Rows the new model already holds are added by the same path as later ones.
void FileList::showModel(FolderModel* model) {
  if (model_ != nullptr) model_->setObserver(nullptr);
  model_ = model;
  rowsCleared();
  if (model_ == nullptr) return;
  model_->setObserver(this);
  for (int32_t row = 0; row < model_->count(); ++row) rowAdded(row);
}

void FileList::rowsCleared() {
  // Rows go without notifications: the rules have nothing to say about vanished rows.
  const QSignalBlocker blocker(selectionModel());
  setRowCount(0);
  // Emptied together with the table, so that rows added next start from state 0.
  states_.clear();
}

void FileList::rowAdded(int32_t row) {
  const FolderRow* added = model_ != nullptr ? model_->row(row) : nullptr;
  if (added == nullptr) return;
  // The shown text only: a name that is not valid in the locale's encoding keeps its bytes in the
  // model, and every file is opened by those.
  insertListRow(row, QFile::decodeName(QByteArray::fromStdString(added->name)));
  // Must follow the insertion, since showFacts writes into cells that already exist.
  showFacts(row);
}

void FileList::rowMeasured(int32_t row) { showFacts(row); }

void FileList::showFacts(int32_t row) {
  const FolderRow* shown = model_ != nullptr ? model_->row(row) : nullptr;
  if (shown == nullptr || row >= rowCount()) return;
  // Starts at 1 because column 0 holds the name, set once on insertion.
  for (int column = 1; column < columnCount(); ++column) {
    item(row, column)->setText(QString::fromStdString(rowCellText(shown->facts, column)));
  }
}

void FileList::insertListRow(int32_t row, const QString& fileName) {
  // A position outside the table means the end: with 3 rows, 7 becomes 3.
  if (row < 0 || row > rowCount()) row = rowCount();
  insertRow(row);
  for (int column = 0; column < columnCount(); ++column) {
    auto* item = new QTableWidgetItem(column == 0 ? fileName : QString());
    item->setTextAlignment(kColumns[column].alignment | Qt::AlignVCenter);
    setItem(row, column, item);
  }
  // Inserted at the same position, so that the rows below keep their own recorded states.
  states_.insert(states_.begin() + row, 0);
}

std::vector<int32_t> FileList::selectedRowNumbers() const {
  std::vector<int32_t> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  // The selection model promises no row order, so the ascending order is made here.
  std::sort(rows.begin(), rows.end());
  return rows;
}

QString FileList::cellText(int32_t row, int32_t column) const {
  const QTableWidgetItem* cell = item(row, column);
  return cell != nullptr ? cell->text() : QString();
}

bool FileList::cellCutOff(int32_t row, int32_t column) const {
  const QString text = cellText(row, column);
  if (text.isEmpty()) return false;
  // Counts the space a cell leaves at each side of its text. With a style margin of 2 this is 6
  // pixels, so in an 80-pixel column a 74-pixel text still fits and a 75-pixel one is cut off.
  const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
  return fontMetrics().horizontalAdvance(text) + margins > columnWidth(column);
}

bool FileList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    if (index.isValid() && cellCutOff(index.row(), index.column())) {
      QToolTip::showText(help->globalPos(), cellText(index.row(), index.column()), viewport(),
                         visualRect(index));
    } else {
      QToolTip::hideText();
    }
    // Tip events end here even when no tip is shown, so the base class never handles them.
    return true;
  }
  return QTableWidget::viewportEvent(event);
}

int32_t FileList::rowState(int32_t row) const {
  int32_t state = 0;
  if (currentIndex().isValid() && currentIndex().row() == row) state |= kRowFocused;
  if (selectionModel()->isRowSelected(row, QModelIndex())) state |= kRowSelected;
  return state;
}

void FileList::notifyChangedRows() {
  states_.resize(static_cast<size_t>(rowCount()), 0);
  std::vector<std::pair<int32_t, int32_t>> changed;
  for (int32_t row = 0; row < rowCount(); ++row) {
    const int32_t now = rowState(row);
    if (now != states_[static_cast<size_t>(row)]) {
      // Recorded before anyone is told, so a listener that changes the selection itself causes a
      // nested call that does not report this change again.
      states_[static_cast<size_t>(row)] = now;
      changed.emplace_back(row, now);
    }
  }
  // Rows that lost their states first, as the list has always told them, then the gainers.
  std::stable_sort(changed.begin(), changed.end(),
                   [](const auto& a, const auto& b) { return (a.second != 0) < (b.second != 0); });
  if (!onRowStateChanged) return;
  for (const auto& [row, state] : changed) onRowStateChanged(row, state);
}

}  // namespace folivant

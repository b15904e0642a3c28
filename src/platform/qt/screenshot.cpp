#include "platform/qt/screenshot.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "platform/qt/file_list.h"
#include "platform/qt/job_dialogs.h"
#include "platform/qt/main_window.h"
#include "platform/qt/preview_pane.h"
#include "ui/commands.h"
#include "ui/toolbar_table.h"

namespace folivant {
namespace {

// The window with `dialog` (if any) painted where it stands over it.
QPixmap grabWindowWith(QWidget& window, QWidget* dialog) {
  QPixmap shot = window.grab();
  if (dialog != nullptr) {
    QPainter painter(&shot);
    const QPoint offset = dialog->geometry().topLeft() - window.geometry().topLeft();
    const QPixmap over = dialog->grab();
    painter.fillRect(QRect(offset, over.size()).adjusted(-1, -1, 1, 1), Qt::darkGray);
    painter.drawPixmap(offset, over);
  }
  return shot;
}

void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// The page view beside the photograph, and the magnifier during a drag of the bottom-right corner
// by a few pixels; the drag is undone and the page view left as the user had it.
void grabPageViewAndMagnifier(MainWindow& window, const QDir& out) {
  MainWindowState& state = window.state();
  const bool hadPageView = state.options.pageView;
  if (!hadPageView) runCommand(state, window, kCmdPageView);
  PreviewPane* pane = window.previewPane();
  const PageEntry* entry = state.folder.entry(state.preview.entryIndex);
  if (entry == nullptr) return;
  const PageEntry before = *entry;
  const QPoint start = pane->widgetPosition(state.preview.handles[2]);
  const QPoint end = start + QPoint(-4, -3);
  sendMouse(pane, QEvent::MouseMove, start, Qt::NoButton);
  sendMouse(pane, QEvent::MouseButtonPress, start, Qt::LeftButton);
  sendMouse(pane, QEvent::MouseMove, end, Qt::LeftButton);
  pane->repaint();
  grabWindowWith(window, nullptr).save(out.filePath("folivant-magnifier.png"));
  sendMouse(pane, QEvent::MouseButtonRelease, end, Qt::NoButton);
  pane->repaint();
  grabWindowWith(window, nullptr).save(out.filePath("folivant-page-view.png"));
  state.folder.setEntry(state.preview.entryIndex, before);
  if (!hadPageView) runCommand(state, window, kCmdPageView);
  pane->refreshPageView();
}

// The page treatments' menu open below its button.
void grabTreatmentsMenu(MainWindow& window, const QDir& out) {
  QToolButton* button = window.treatmentsButton();
  QMenu* menu = button != nullptr ? button->menu() : nullptr;
  if (menu == nullptr) return;
  // Kept within the window, which is all the picture shows.
  const QPoint below = button->mapToGlobal(QPoint(0, button->height()));
  const int right = window.mapToGlobal(QPoint(window.width(), 0)).x();
  menu->popup(QPoint(std::min(below.x(), right - menu->sizeHint().width()), below.y()));
  grabWindowWith(window, menu).save(out.filePath("folivant-treatments.png"));
  menu->hide();
}

}  // namespace

void startScreenshotTour(MainWindow& window, const QString& folder, int row) {
  const QDir out(folder);
  auto* connections = new QObject(&window);
  QObject::connect(&window, &MainWindow::transformStarted, connections,
                   [&window, out](TransformDialog* dialog) {
                     // Saved again while the run goes on, so the picture shows the bar moving.
                     auto* again = new QTimer(dialog);
                     QObject::connect(again, &QTimer::timeout, dialog, [&window, out, dialog] {
                       grabWindowWith(window, dialog).save(out.filePath("folivant-processing.png"));
                     });
                     again->start(300);
                   });
  QObject::connect(
      &window, &MainWindow::previewLoadEnded, connections,
      [&window, out, connections] {
        // Let the handed-over image be painted first.
        QTimer::singleShot(500, &window, [&window, out] {
          grabWindowWith(window, nullptr).save(out.filePath("folivant-main-window.png"));
          grabTreatmentsMenu(window, out);
          grabPageViewAndMagnifier(window, out);
          window.fileList()->selectAll();
          runCommand(window.state(), window, kCmdStartProcessing);
          window.close();
        });
        connections->disconnect(&window, &MainWindow::previewLoadEnded, nullptr, nullptr);
      },
      Qt::QueuedConnection);
  FileList* list = window.fileList();
  if (row >= list->rowCount()) row = 0;
  if (list->rowCount() == 0) {
    window.close();
    return;
  }
  list->setCurrentCell(row, 0);
  list->selectRow(row);
}

}  // namespace folivant

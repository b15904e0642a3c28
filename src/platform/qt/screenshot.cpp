#include "platform/qt/screenshot.h"

#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include "platform/qt/file_list.h"
#include "platform/qt/job_dialogs.h"
#include "platform/qt/main_window.h"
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

// folivant [FOLDER]: the desktop program. One instance per machine; a second start ends at once.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdlib>

#include "platform/qt/instance_guard.h"
#include "platform/qt/main_window.h"
#include "platform/qt/screenshot.h"
#include "ui/settings_location.h"

int main(int argc, char** argv) {
  const folivant::InstanceGuard guard;
  if (guard.ownedElsewhere()) return 0;

  QApplication app(argc, argv);
  QApplication::setApplicationName("Folivant");
  QApplication::setDesktopFileName("folivant");

  folivant::MainWindow window(folivant::settingsFileCandidates(folivant::executableDirectory()));
  window.placeOnScreen();
  window.show();

  const QStringList arguments = QApplication::arguments();
  if (arguments.size() > 1) {
    const QFileInfo named(arguments.at(1));
    const QString folder = named.isDir() ? named.absoluteFilePath() : named.absolutePath();
    QTimer::singleShot(0, &window, [&window, folder] {
      window.openFolderPath(QFile::encodeName(folder).toStdString());
      const QString shots = qEnvironmentVariable(folivant::kScreenshotDirVariable);
      if (!shots.isEmpty()) {
        folivant::startScreenshotTour(
            window, shots, qEnvironmentVariableIntValue(folivant::kScreenshotRowVariable));
      }
    });
  }
  return app.exec();
}

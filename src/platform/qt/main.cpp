// folivant [FOLDER]: the desktop program. One instance per machine; a second start ends at once.
#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "platform/qt/instance_guard.h"
#include "platform/qt/main_window.h"
#include "platform/qt/screenshot.h"
#include "ui/commands.h"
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

  // QApplication has taken its own options out of argv; what is left is ours, as bytes: a name
  // that is not valid in the locale's encoding must reach the scan unchanged.
  if (argc > 1) {
    const std::filesystem::path folder = folivant::folderForNamedPath(argv[1]);
    QTimer::singleShot(0, &window, [&window, folder] {
      window.openFolderPath(folder);
      const QString shots = qEnvironmentVariable(folivant::kScreenshotDirVariable);
      if (!shots.isEmpty()) {
        folivant::startScreenshotTour(
            window, shots, qEnvironmentVariableIntValue(folivant::kScreenshotRowVariable));
      }
    });
  }
  return app.exec();
}

// folivant [FOLDER]: the desktop program. One instance per user; a second start hands its FOLDER
// to the running window and ends.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/qt/instance_guard.h"
#include "platform/qt/main_window.h"
#include "platform/qt/screenshot.h"
#include "ui/commands.h"
#include "ui/settings_location.h"

int main(int argc, char** argv) {
  // First, so that it takes its own options out of argv; what is left is ours.
  QApplication app(argc, argv);
  QApplication::setApplicationName("Folivant");
  QApplication::setDesktopFileName("folivant");

  // The path named on the command line, as bytes: a name that is not valid in the locale's
  // encoding must reach the scan unchanged. Made absolute here, since a running window that
  // takes it over has another current folder.
  std::optional<std::filesystem::path> named;
  if (argc > 1) named = folivant::folderForNamedPath(argv[1]);

  folivant::InstanceGuard guard;
  if (guard.ownedElsewhere()) {
    const std::string failure = guard.handOver(named ? named->native() : std::string());
    if (!failure.empty()) {
      if (named) {
        std::fprintf(stderr, "folivant: already running; %s was not opened: %s\n", named->c_str(),
                     failure.c_str());
      } else {
        std::fprintf(stderr, "folivant: already running, but its window could not be raised: %s\n",
                     failure.c_str());
      }
    }
    return 0;
  }

  folivant::MainWindow window(folivant::settingsFileCandidates(folivant::executableDirectory()));
  window.placeOnScreen();
  window.show();
  guard.listen(&window, [&window](const std::string& path) { window.takeHandOver(path); });

  if (named) {
    QTimer::singleShot(0, &window, [&window, folder = *named] {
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

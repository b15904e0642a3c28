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

namespace {

constexpr const char* kUsage =
    "Usage: folivant [FOLDER]\n"
    "Turns photographs of documents and of open books into flat, upright page images of a\n"
    "standard paper size. Opens FOLDER (or the folder of a photograph named) at start; a second\n"
    "start hands its FOLDER to the window already open.\n\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n\n"
    "Qt's own options (such as -platform offscreen) are taken as well. For batches and scripts,\n"
    "see folivant-batch --help.\n";

// --help and --version answer without a display and without taking the one-instance guard, so
// that they work over ssh, in a package's checks and while the window is open. Otherwise -1.
int answerInformationOption(int argc, char** argv) {
  if (argc != 2) return -1;
  const std::string option = argv[1];
  if (option == "--version") {
    std::printf("folivant %s\n", FOLIVANT_VERSION);
    return 0;
  }
  if (option == "--help" || option == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int code = answerInformationOption(argc, argv); code >= 0) return code;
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

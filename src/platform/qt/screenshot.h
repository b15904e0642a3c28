// A self-portrait for the documentation and for checking the looks on a machine without a
// display: with FOLIVANT_SCREENSHOT_DIR set, the program previews a photograph of the folder it
// was started on, saves the main window as folivant-main-window.png, processes every photograph
// and saves the window with the processing dialog over it as folivant-processing.png, then
// closes. Nobody sets the variable by accident; a user never meets this.
#pragma once

#include <QString>

namespace folivant {

class MainWindow;

inline constexpr const char* kScreenshotDirVariable = "FOLIVANT_SCREENSHOT_DIR";
inline constexpr const char* kScreenshotRowVariable = "FOLIVANT_SCREENSHOT_ROW";

// Starts the sequence on `window` (already showing its folder); it ends by closing the window.
void startScreenshotTour(MainWindow& window, const QString& folder, int row);

}  // namespace folivant

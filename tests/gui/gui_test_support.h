// A main window for the GUI tests: its settings file in a scratch folder, its message boxes,
// folder browser and file manager answered by the test, and waits for the preview load.
#pragma once

#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/main_window.h"
#include "test_support.h"

namespace folivant::test {

struct Message {
  QString title, text;
};

class TestWindow {
 public:
  TestWindow();
  explicit TestWindow(const std::filesystem::path& settingsFile);

  MainWindow& window() { return *window_; }
  MainWindowState& state() { return window_->state(); }

  // Clicks toolbar command `id` as the user would (through its action).
  void click(int32_t commandId);
  // Opens `folder` through "Open folder" with the browser answering it; returns when scanned.
  void openFolder(const std::filesystem::path& folder);
  // Selects exactly `row` with the pointer's semantics and waits for the preview load to end.
  bool selectRowAndWaitForLoad(int32_t row);
  bool waitForLoad();

  std::vector<Message> messages;
  std::vector<QString> openedFolders;
  QString browseAnswer;
  // The PDF switch's dialog answers this (nothing: cancelled); a replace question is noted and
  // answered with `replaceAnswer`.
  std::optional<CommandPort::PdfChoice> pdfAnswer;
  std::vector<QString> replaceQuestions;
  bool replaceAnswer = false;

 private:
  void answerDialogs();
  std::unique_ptr<TempDir> scratch_;
  std::unique_ptr<MainWindow> window_;
};

// A folder of sheet photographs (written with the program's codecs) plus what the test adds.
std::filesystem::path makePhotoFolder(const TempDir& dir,
                                      const std::vector<std::pair<std::string, int>>& photos);

}  // namespace folivant::test

/*
 * Puts a real MainWindow under a test's control. Both constructors end in answerDialogs(), which
 * replaces the window's dialog hooks with callbacks that note what was asked or return an answer
 * held in the TestWindow, and then shows the window. Tests drive it by triggering its actions or
 * setting the current row, and the waits run the event loop until the load-ended signal or a time
 * limit.
 */
#include "gui_test_support.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>

#include "platform/qt/file_list.h"
#include "sheet_photo.h"

namespace folivant::test {

TestWindow::TestWindow() : scratch_(std::make_unique<TempDir>()) {
  // Members are destroyed in reverse order, so the window goes before the scratch folder that
  // holds its settings file.
  window_ = std::make_unique<MainWindow>(
      std::vector<std::filesystem::path>{scratch_->path() / "status.ini"});
  answerDialogs();
}

TestWindow::TestWindow(const std::filesystem::path& settingsFile) {
  window_ = std::make_unique<MainWindow>(std::vector<std::filesystem::path>{settingsFile});
  answerDialogs();
}

void TestWindow::answerDialogs() {
  DesktopSeams& seams = window_->seams();
  seams.message = [this](const QString& title, const QString& text) {
    messages.push_back({title, text});
  };
  seams.browseFolder = [this](const QString&) { return browseAnswer; };
  seams.openFolder = [this](const QString& folder) { openedFolders.push_back(folder); };
  seams.pdfOptions = [this](const CommandPort::PdfChoice&, const std::vector<std::string>&) {
    return pdfAnswer;
  };
  seams.replaceFile = [this](const QString& file) {
    replaceQuestions.push_back(file);
    return replaceAnswer;
  };
  window_->show();
}

void TestWindow::click(int32_t commandId) { window_->commandAction(commandId)->trigger(); }

void TestWindow::openFolder(const std::filesystem::path& folder) {
  // Set first, because the click makes the window ask for the folder.
  browseAnswer = QString::fromStdString(folder.string());
  click(300);
}

bool TestWindow::waitForLoad() {
  // wait() counts signals that arrive while it runs; one emitted before the call is not seen.
  QSignalSpy ended(window_.get(), &MainWindow::previewLoadEnded);
  return ended.wait(10000);
}

bool TestWindow::selectRowAndWaitForLoad(int32_t row) {
  QSignalSpy ended(window_.get(), &MainWindow::previewLoadEnded);
  FileList* list = window_->fileList();
  list->setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  return ended.wait(10000);
}

std::filesystem::path makePhotoFolder(const TempDir& dir,
                                      const std::vector<std::pair<std::string, int>>& photos) {
  for (const auto& [name, width] : photos) {
    const int height = width * 3 / 4;
    writeSheetPhoto(dir / name, width, height);
  }
  return dir.path();
}

}  // namespace folivant::test

// A CommandPort for the user-interface tests: a list of rows with a selection, the toolbar's
// looks, scripted answers for the folder browser, hooks that play the jobs, and a log of the calls
// whose order matters (waits, loads, repaints, messages, dialogs).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/command_port.h"
#include "ui/folder_model.h"

namespace folivant::test {

class RecordingCommandPort : public CommandPort, public FolderModelObserver {
 public:
  // The list: a view of `model` once watched, as the window's list is of the state's model.
  FolderModel* model = nullptr;
  std::set<int32_t> selected;
  bool listEnabled = true;
  bool listUpdatesEnabled = true;
  int32_t scrolledTo = -1;
  // The toolbar.
  std::map<int32_t, bool> checked;
  std::map<int32_t, int32_t> listSelection;
  // Answers and hooks.
  std::optional<std::filesystem::path> browseAnswer;
  std::function<void(ScanJob&)> onScan;
  std::function<void(TransformJob&)> onTransform;
  std::function<void(bool)> onSelectAll;  // runs after the selection changed
  // The PDF switch's dialog answers this (nothing: cancelled); a replace question answers
  // `replaceAnswer`; a PDF run is handed to `onPdf` (which answers like writeRunPdf), or written.
  std::optional<PdfChoice> pdfAnswer;
  bool replaceAnswer = false;
  std::function<std::string(const RunPdfRequest&)> onPdf;
  // Every call, in order, as short texts: "wait", "load", "repaint", "focus", "scan",
  // "transform", "about", "error <title>|<text>", "open <path>", "browse <title>", "pdf options",
  // "replace <path>", "pdf <path>", "page view", and
  // "clear rows" when the watched model dropped its rows.
  std::vector<std::string> log;
  std::vector<std::filesystem::path> opened;

  void watch(FolderModel& folder);
  int32_t count(const std::string& entry) const;
  std::vector<std::string> errors() const;  // the "error ..." entries

  void showError(const std::string& title, const std::string& text) override;
  std::optional<std::filesystem::path> browseForFolder(const std::string& title) override;
  void showAbout() override;
  void openInFileManager(const std::filesystem::path& folder) override;
  void setButtonChecked(int32_t commandId, bool on) override;
  void setListSelection(int32_t listId, int32_t index) override;
  std::vector<int32_t> selectedRows() override;
  void setAllRowsSelected(bool on) override;
  void scrollToRow(int32_t row) override;
  void setListEnabled(bool enabled) override;
  void setListUpdatesEnabled(bool enabled) override;
  void focusList() override;
  void setWaitCursor(bool waiting) override;
  void repaintPane() override;
  void runScan(ScanJob& job) override;
  void runTransform(TransformJob& job) override;
  std::optional<PdfChoice> askPdfOptions(const PdfChoice& current,
                                         const std::vector<std::string>& languages) override;
  bool askReplace(const std::filesystem::path& file) override;
  std::string runPdf(const RunPdfRequest& request) override;
  void refreshPageView() override;
  void startPreviewLoad() override;
  void waitForPreviewLoad() override;

  void rowsCleared() override;
  void rowAdded(int32_t) override {}
  void rowMeasured(int32_t) override {}
};

}  // namespace folivant::test

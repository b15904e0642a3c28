/*
 * Stands in for the window: calls either append a short text to one shared log or overwrite a
 * field that a test can read. Questions are logged and then answered from preset fields, and jobs
 * are passed to optional hooks. Once a folder model is watched, its row events reach this object
 * too, so the selection follows the model's clearing.
 */
#include "recording_command_port.h"

#include <algorithm>

namespace folivant::test {

int32_t RecordingCommandPort::count(const std::string& entry) const {
  // Matches whole entries: "replace" does not count "replace a.pdf".
  return static_cast<int32_t>(std::count(log.begin(), log.end(), entry));
}

std::vector<std::string> RecordingCommandPort::errors() const {
  std::vector<std::string> result;
  for (const std::string& entry : log) {
    // Matches only at the start of the entry and drops those six characters, leaving "title|text".
    if (entry.rfind("error ", 0) == 0) result.push_back(entry.substr(6));
  }
  return result;
}

void RecordingCommandPort::showError(const std::string& title, const std::string& text) {
  log.push_back("error " + title + "|" + text);
}

std::optional<std::filesystem::path> RecordingCommandPort::browseForFolder(
    const std::string& title) {
  log.push_back("browse " + title);
  return browseAnswer;
}

void RecordingCommandPort::showAbout() { log.push_back("about"); }

void RecordingCommandPort::openInFileManager(const std::filesystem::path& folder) {
  // The log entry holds no path; the folder itself goes to `opened`.
  log.push_back("open");
  opened.push_back(folder);
}

// Kept as state and not logged, so a test sees just the latest value for each button.
void RecordingCommandPort::setButtonChecked(int32_t commandId, bool on) { checked[commandId] = on; }

void RecordingCommandPort::setListSelection(int32_t listId, int32_t index) {
  listSelection[listId] = index;
}

void RecordingCommandPort::watch(FolderModel& folder) {
  // Only a pointer is kept, so the folder must stay alive for as long as the port uses it.
  model = &folder;
  folder.setObserver(this);
}

std::vector<int32_t> RecordingCommandPort::selectedRows() {
  // The set yields the rows in ascending order without duplicates, whatever order they were
  // selected in.
  return std::vector<int32_t>(selected.begin(), selected.end());
}

void RecordingCommandPort::rowsCleared() {
  // The old row numbers would otherwise point into whatever list is filled in next.
  selected.clear();
  log.push_back("clear rows");
}

void RecordingCommandPort::setAllRowsSelected(bool on) {
  selected.clear();
  if (on) {
    // With no model watched there are no rows, so selecting all leaves the selection empty. The
    // hook below still runs.
    const int32_t rows = model != nullptr ? model->count() : 0;
    for (int32_t row = 0; row < rows; ++row) selected.insert(row);
  }
  if (onSelectAll) onSelectAll(on);
}

void RecordingCommandPort::scrollToRow(int32_t row) { scrolledTo = row; }
void RecordingCommandPort::setListEnabled(bool enabled) { listEnabled = enabled; }
void RecordingCommandPort::setListUpdatesEnabled(bool enabled) { listUpdatesEnabled = enabled; }
void RecordingCommandPort::focusList() { log.push_back("focus"); }
void RecordingCommandPort::setWaitCursor(bool) {}
void RecordingCommandPort::repaintPane() { log.push_back("repaint"); }

void RecordingCommandPort::runScan(ScanJob& job) {
  log.push_back("scan");
  // The hook plays the job before this call returns. Without one, the job is left untouched.
  if (onScan) onScan(job);
}

void RecordingCommandPort::runTransform(TransformJob& job) {
  log.push_back("transform");
  if (onTransform) onTransform(job);
}

std::optional<CommandPort::PdfChoice> RecordingCommandPort::askPdfOptions(
    const PdfChoice&, const std::vector<std::string>&) {
  // The current choice and the languages are ignored; the answer depends on `pdfAnswer` alone.
  log.push_back("pdf options");
  return pdfAnswer;
}

bool RecordingCommandPort::askReplace(const std::filesystem::path& file) {
  log.push_back("replace " + file.string());
  return replaceAnswer;
}

std::string RecordingCommandPort::runPdf(const RunPdfRequest& request) {
  log.push_back("pdf " + request.target.string());
  // Without a hook this does the real writing, so the target must be a place the test may write
  // to.
  return onPdf ? onPdf(request) : writeRunPdf(request);
}

void RecordingCommandPort::refreshPageView() { log.push_back("page view"); }

// Loading and waiting leave just their log entries, whose order a test can compare.
void RecordingCommandPort::startPreviewLoad() { log.push_back("load"); }
void RecordingCommandPort::waitForPreviewLoad() { log.push_back("wait"); }

}  // namespace folivant::test

// What the commands and the list's selection rules need from the widgets: message boxes, the
// folder browser, the toolbar's looks, the file list, the pane's repaint, the modal job dialogs and
// the preview load. The desktop program implements it on its widgets; the tests record the calls.
// Every call is made on the user interface thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "jobs/scan_job.h"
#include "jobs/run_pdf.h"
#include "jobs/transform_job.h"

namespace folivant {

class CommandPort {
 public:
  virtual ~CommandPort() = default;

  // A modal message box with the error icon and an OK button, owned by the main window.
  virtual void showError(const std::string& title, const std::string& text) = 0;
  // The folder browser titled `title`: nothing when the user cancels; an empty path when the
  // chosen item is not a file-system folder.
  virtual std::optional<std::filesystem::path> browseForFolder(const std::string& title) = 0;
  // The "About" dialog, modal.
  virtual void showAbout() = 0;
  // Opens the folder in the desktop's file manager; failures are not reported.
  virtual void openInFileManager(const std::filesystem::path& folder) = 0;

  // The checked look of a setting button (322 to 326).
  virtual void setButtonChecked(int32_t commandId, bool checked) = 0;
  // The current item of the paper-size (320) or resolution (321) list.
  virtual void setListSelection(int32_t listId, int32_t index) = 0;

  // The file list, a view of the state's folder model: its rows come and go with the model's.
  virtual std::vector<int32_t> selectedRows() = 0;     // ascending
  virtual void setAllRowsSelected(bool selected) = 0;  // the focused row stays as it is
  virtual void scrollToRow(int32_t row) = 0;           // partly visible is enough
  virtual void setListEnabled(bool enabled) = 0;
  virtual void setListUpdatesEnabled(bool enabled) = 0;  // off: no redraw until switched on again
  virtual void focusList() = 0;
  virtual void setWaitCursor(bool waiting) = 0;

  // Invalidates the whole pane with erasing.
  virtual void repaintPane() = 0;

  // Runs the scan or re-analysis behind its modal dialog ("File Searching...", or "Rectangle
  // Searching..." for a re-analysis), storing the rows and outlines it reports in the state's
  // folder model; returns when the job has ended or was stopped and every report is stored.
  virtual void runScan(ScanJob& job) = 0;
  // Runs the transform job behind its modal "Transforming..." dialog; returns when it has ended.
  virtual void runTransform(TransformJob& job) = 0;

  // The PDF switch's dialog: the PDF's file name and the language of its text layer (empty: no
  // text), offered `languages`; nothing when the user cancels.
  struct PdfChoice {
    std::string name;
    std::string language;
  };
  virtual std::optional<PdfChoice> askPdfOptions(const PdfChoice& current,
                                                 const std::vector<std::string>& languages) = 0;
  // Whether the existing file may be replaced (a question with Yes and No; No is the default).
  virtual bool askReplace(const std::filesystem::path& file) = 0;
  // Writes the PDF behind a modal "Writing PDF..." dialog; returns writeRunPdf's answer.
  virtual std::string runPdf(const RunPdfRequest& request) = 0;
  // The pane's page view is to be made again (the outline, the mapping or the switch changed).
  virtual void refreshPageView() = 0;

  // The preview load job: start (which waits for the previous load itself) and wait.
  virtual void startPreviewLoad() = 0;
  virtual void waitForPreviewLoad() = 0;
};

}  // namespace folivant

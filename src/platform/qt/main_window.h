// The main window: toolbar, preview pane and file list laid out with the draggable gap between
// pane and list, and the widgets' side of the commands (the CommandPort) and of the preview load
// (the PreviewPort). What the commands decide lives in ui/; this class only carries it out.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/job_dialogs.h"
#include "ui/command_port.h"
#include "ui/main_window_state.h"
#include "ui/preview_load.h"
#include "ui/toolbar_table.h"

namespace folivant {

class FileList;
class PreviewPane;
class TransformDialog;

// The dialogs a test answers instead of a user: message boxes, the folder browser and the file
// manager. Each defaults to the real one.
struct DesktopSeams {
  std::function<void(const QString& title, const QString& text)> message;
  std::function<QString(const QString& title)> browseFolder;  // "" when cancelled
  std::function<void(const QString& folder)> openFolder;
  std::function<std::optional<CommandPort::PdfChoice>(const CommandPort::PdfChoice& current,
                                                      const std::vector<std::string>& languages)>
      pdfOptions;
  std::function<bool(const QString& file)> replaceFile;
};

// A drop-down list that also says when it closed, chosen or not.
class ToolbarList : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;
  void hidePopup() override;
  // What the closed list shows for the item at a position, when not the item's own text.
  std::function<QString(int index)> closedText;

 protected:
  void paintEvent(QPaintEvent* event) override;

 public:
 Q_SIGNALS:
  void closedUp();
};

class MainWindow : public QWidget, public CommandPort, public PreviewPort {
  Q_OBJECT
 public:
  // `settingsFiles`: where status.ini is looked for and saved, in order.
  explicit MainWindow(std::vector<std::filesystem::path> settingsFiles, QWidget* parent = nullptr);
  ~MainWindow() override;

  // 1000 x 572 on the primary screen, placed as the window has always opened.
  void placeOnScreen();
  // The folder named on the command line or dropped on the window: scanned as if chosen.
  void openFolderPath(const std::filesystem::path& folder);
  // A later start of the program handed over the path it was given (bytes; empty: none): the
  // window comes to the front and opens the folder the path stands for.
  void takeHandOver(const std::string& path);

  MainWindowState& state() { return state_; }
  DesktopSeams& seams() { return seams_; }
  FileList* fileList() { return list_; }
  PreviewPane* previewPane() { return pane_; }
  QToolBar* toolbar() { return toolbar_; }
  QToolBar* switchBar() { return switchBar_; }
  // The switch bar's button whose menu holds the page treatments.
  QToolButton* treatmentsButton() { return treatments_; }
  QAction* commandAction(int32_t commandId) const;
  QComboBox* pageSizeList() { return pageSizes_; }
  QComboBox* resolutionList() { return resolutions_; }

  // CommandPort.
  void showError(const std::string& title, const std::string& text) override;
  std::optional<std::filesystem::path> browseForFolder(const std::string& title) override;
  void showAbout() override;
  void openInFileManager(const std::filesystem::path& folder) override;
  void setButtonChecked(int32_t commandId, bool checked) override;
  void setListSelection(int32_t listId, int32_t index) override;
  std::vector<int32_t> selectedRows() override;
  void setAllRowsSelected(bool selected) override;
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

  // PreviewPort.
  void imageInstalled(PreviewState& preview, const PageEntry* entry) override;
  void postLoadEnded(uint64_t generation) override;

 Q_SIGNALS:
  // The user interface thread has taken a preview load's end.
  void previewLoadEnded();
  // The processing dialog is up with its job running.
  void transformStarted(TransformDialog* dialog);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildToolbar();
  void buildSwitchBar();
  QAction* addCommandButton(QWidget* bar, const ToolbarItem& entry);
  void showTreatmentsChecked();
  void openHandedOverPath(const std::string& path);
  void layOut();
  void endOnce();

  std::vector<std::filesystem::path> settingsFiles_;
  MainWindowState state_;
  // After the state: its end waits for a running load, which works on the state.
  PreviewLoader loader_;
  DesktopSeams seams_;
  QToolBar* toolbar_ = nullptr;
  QToolBar* switchBar_ = nullptr;
  QToolButton* treatments_ = nullptr;
  ToolbarList* pageSizes_ = nullptr;
  ToolbarList* resolutions_ = nullptr;
  std::map<int32_t, QAction*> actions_;
  PreviewPane* pane_ = nullptr;
  FileList* list_ = nullptr;
  bool waitCursor_ = false;
  bool ended_ = false;
};

}  // namespace folivant

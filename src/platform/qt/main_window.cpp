/*
 * Builds the window's widgets, passes user input to the functions of ui/ and carries out what they
 * ask for through the CommandPort and PreviewPort overrides. A click or a list choice goes to
 * runCommand or chooseListItem with state_ and the window itself as the port, and results come
 * back as calls such as setButtonChecked or runScan. The widgets must exist before startMainWindow
 * runs, since the port's methods use them unchecked. The pane, the list and the preview loader
 * share state_; preview.lock guards its preview part, and the loader's news reaches the widgets
 * through queued calls. Closing ends the session once, and the destructor waits for the loader.
 */
#include "platform/qt/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <mutex>
#include <system_error>

#include "base/file_names.h"
#include "platform/qt/about_dialog.h"
#include "platform/qt/file_list.h"
#include "platform/qt/job_dialogs.h"
#include "platform/qt/pdf_dialogs.h"
#include "platform/qt/preview_pane.h"
#include "platform/qt/toolbar_icons.h"
#include "ui/commands.h"
#include "ui/list_selection.h"
#include "ui/preview_mapping.h"
#include "ui/toolbar_table.h"
#include "ui/window_layout.h"
#include "ui/window_lifecycle.h"

namespace folivant {
namespace {

// Keeps the name as the bytes the file system uses; toText is the way back.
std::filesystem::path toPath(const QString& text) {
  return std::filesystem::path(QFile::encodeName(text).toStdString());
}

// Needs native() to be a std::string, as it is on POSIX systems. Bytes that do not decode are lost
// in the text, so the result is for showing and for Qt calls, not for finding the file again.
QString toText(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// The comparison includes the dot and ignores case: "SCAN.JPG" is lowered to ".jpg" and matches,
// while ".tif" does not.
bool isImageFileName(const std::filesystem::path& name) {
  const std::string extension = lowerAscii(fileExtension(name));
  for (const char* known : {".jpg", ".jpeg", ".png", ".gif", ".bmp"}) {
    if (extension == known) return true;
  }
  return false;
}

// The local path of a dropped URL as bytes. Its percent-encoded form carries the name's bytes
// exactly; the decoded text would turn a name that is not UTF-8 into replacement characters.
std::filesystem::path droppedPath(const QUrl& url) {
  // The fully encoded form is plain ASCII, so toLatin1 loses nothing. An escape such as %E9 then
  // becomes the single byte 0xE9, whether or not the whole name is valid UTF-8.
  const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
  return std::filesystem::path(QByteArray::fromPercentEncoding(encoded).toStdString());
}

// The folder a dropped item stands for: itself when it is a folder, the folder holding it when it
// is an image file the scan would list; nothing otherwise.
std::optional<std::filesystem::path> droppedFolder(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().isEmpty()) return std::nullopt;
  // Only the first of several dropped items counts.
  const QUrl url = data->urls().first();
  if (!url.isLocalFile()) return std::nullopt;
  std::error_code error;
  // The error_code overloads do not throw for a path that has vanished or cannot be read: the
  // tests below then come out false and the drop is refused.
  const std::filesystem::path path = std::filesystem::absolute(droppedPath(url), error);
  if (error) return std::nullopt;
  if (std::filesystem::is_directory(path, error)) return path;
  // A dropped /a/b/scan.png stands for /a/b.
  if (std::filesystem::is_regular_file(path, error) && isImageFileName(path.filename())) {
    return path.parent_path();
  }
  return std::nullopt;
}

}  // namespace

// The base class closes the popup before the signal goes out, so closeListWithoutChoice, connected
// in buildToolbar, runs after that.
void ToolbarList::hidePopup() {
  QComboBox::hidePopup();
  Q_EMIT closedUp();
}

void ToolbarList::paintEvent(QPaintEvent* event) {
  if (!closedText) {
    QComboBox::paintEvent(event);
    return;
  }
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // Only the style option's copy of the text changes. The items keep their own, so the open list
  // still shows them in full. With nothing selected the index is -1 and closedText is not asked.
  if (currentIndex() >= 0) option.currentText = closedText(currentIndex());
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

MainWindow::MainWindow(std::vector<std::filesystem::path> settingsFiles, QWidget* parent)
    : QWidget(parent), settingsFiles_(std::move(settingsFiles)) {
  setWindowTitle(kProductName);
  setWindowIcon(applicationIcon());
  // Closing only hides the window; whoever created it still owns it and deletes it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // Without tracking, moves arrive only while a button is held, and the cursor could not change
  // over the splitter gap.
  setMouseTracking(true);
  setAcceptDrops(true);

  // The seams are filled in before startMainWindow gets this window as its port: showError and the
  // other methods call them unchecked, and calling an empty std::function throws.
  seams_.message = [this](const QString& title, const QString& text) {
    QMessageBox::critical(this, title, text, QMessageBox::Ok);
  };
  seams_.browseFolder = [this](const QString& title) {
    return QFileDialog::getExistingDirectory(this, title);
  };
  seams_.openFolder = [](const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
  };
  seams_.pdfOptions = [this](
                          const PdfChoice& current,
                          const std::vector<std::string>& languages) -> std::optional<PdfChoice> {
    PdfOptionsDialog dialog(this, current, languages);
    // Cancelling gives nothing at all, which differs from an accepted choice whose language is
    // empty.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.choice();
  };
  // No is the default button, so a hasty Enter keeps the existing file.
  seams_.replaceFile = [this](const QString& file) {
    return QMessageBox::question(this, kProductName, QString("%1 exists. Replace it?").arg(file),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };

  buildToolbar();
  buildSwitchBar();
  // Both widgets are children of the window, which deletes them. The pane keeps a reference to
  // state_, and the list a pointer to the folder inside it.
  pane_ = new PreviewPane(state_, this);
  list_ = new FileList(this);
  list_->showModel(&state_.folder);
  list_->onRowStateChanged = [this](int32_t row, int32_t rowState) {
    rowStateChanged(state_, *this, row, rowState);
  };
  resize(kWindowWidth, kWindowHeight);
  // Called by hand because Qt holds back the resize event of a hidden widget until it is shown.
  layOut();
  startMainWindow(state_, *this, settingsFiles_);
}

// The loader works on state_, so it must have finished before the members are destroyed. A window
// destroyed without being closed has not been through endOnce, hence closing() here as well.
MainWindow::~MainWindow() {
  loader_.closing();
  loader_.wait();
  // The list outlives the state it shows (children go after members).
  list_->showModel(nullptr);
}

// Turns the table from toolbarItems() into widgets in table order. Buttons are found again through
// actions_, the two lists through pageSizes_ and resolutions_.
void MainWindow::buildToolbar() {
  toolbar_ = new QToolBar(this);
  toolbar_->setIconSize(QSize(kToolbarImageSize, kToolbarImageSize));
  toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  toolbar_->setContentsMargins(2, 0, 2, 0);
  // Tight buttons, so that all 23 entries fit the bar's 800 pixels.
  toolbar_->setStyleSheet(
      "QToolBar { spacing: 1px; border: none; }"
      "QToolButton { padding: 1px; margin: 0px; }");

  QFont listFont = font();
  // A size in pixels does not follow the font DPI, and neither do the fixed widths set on the
  // lists below.
  listFont.setPixelSize(17);
  for (const ToolbarItem& entry : toolbarItems()) {
    switch (entry.kind) {
      case ToolbarItemKind::kSeparator:
        toolbar_->addSeparator();
        break;
      case ToolbarItemKind::kList: {
        auto* list = new ToolbarList(toolbar_);
        list->setFont(listFont);
        list->setFixedWidth(entry.width);
        list->setToolTip(commandLabel(entry.commandId));
        // There are two lists, so whatever is not the page size is the resolution;
        // setListSelection decides the same way.
        const auto items = entry.commandId == kCmdPageSize ? pageSizeItems() : resolutionItems();
        for (const char* text : items) list->addItem(text);
        // As many visible rows as items, so the popup needs no scrolling.
        list->setMaxVisibleItems(static_cast<int>(items.size()));
        const int32_t id = entry.commandId;
        // activated comes only from the user's choice, also when the same item is chosen again.
        // setCurrentIndex in setListSelection does not raise it, so showing a setting does not run
        // the command again. The id is captured by value, leaving no tie to the table entry.
        connect(list, &QComboBox::activated, this,
                [this, id](int index) { chooseListItem(state_, *this, id, index); });
        connect(list, &ToolbarList::closedUp, this, [this] { closeListWithoutChoice(*this); });
        toolbar_->addWidget(list);
        (id == kCmdPageSize ? pageSizes_ : resolutions_) = list;
        if (id == kCmdPageSize) {
          list->closedText = [](int index) { return QString(pageSizeClosedText(index)); };
        }
        break;
      }
      case ToolbarItemKind::kButton:
        addCommandButton(toolbar_, entry);
        break;
    }
  }
}

// Serves toolbars and the treatments menu alike, as both are widgets that take actions. The action
// belongs to the bar and is entered in actions_ under its command id, so an id used twice would
// leave only the later action to be found there.
QAction* MainWindow::addCommandButton(QWidget* bar, const ToolbarItem& entry) {
  const int32_t id = entry.commandId;
  auto* action = new QAction(toolbarIcon(entry.image), commandLabel(id), bar);
  bar->addAction(action);
  action->setToolTip(QString::fromStdString(tooltipText(id)));
  const QString shortcut = commandShortcut(id);
  if (!shortcut.isEmpty()) action->setShortcut(QKeySequence(shortcut));
  action->setCheckable(isSettingButton(id) || isSwitchButton(id));
  connect(action, &QAction::triggered, this, [this, action, id] {
    // The checked look follows the settings alone: undo the click's own toggle and let
    // the command decide.
    if (action->isCheckable()) {
      // Qt has toggled the action before triggered arrives: an unchecked button is already checked
      // here, goes back to unchecked, and is checked again only when the command calls
      // setButtonChecked. The blocker ends with this block, before the command runs.
      const QSignalBlocker blocker(action);
      action->setChecked(!action->isChecked());
    }
    runCommand(state_, *this, id);
  });
  actions_[id] = action;
  return action;
}

// Walks switchBarItems() once: page treatments go into a single menu, the other commands become
// buttons of their own.
void MainWindow::buildSwitchBar() {
  // In the strip right of the written bar, after a separator: the same pictures' style and size.
  switchBar_ = new QToolBar(this);
  switchBar_->setObjectName("switches");
  switchBar_->setIconSize(QSize(kToolbarImageSize, kToolbarImageSize));
  switchBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  switchBar_->setMovable(false);
  switchBar_->setFloatable(false);
  switchBar_->setContentsMargins(0, 0, 0, 0);
  switchBar_->setStyleSheet(
      "QToolBar { spacing: 1px; border: none; }"
      "QToolButton { padding: 1px; margin: 0px; }");
  switchBar_->addSeparator();
  // The page treatments share one button's menu; the button looks checked while any is on.
  auto* menu = new QMenu(this);
  treatments_ = new QToolButton(switchBar_);
  treatments_->setIcon(toolbarIcon(kTreatmentsImage));
  treatments_->setIconSize(QSize(kToolbarImageSize, kToolbarImageSize));
  treatments_->setMenu(menu);
  // A press opens the menu at once; the button runs no command of its own.
  treatments_->setPopupMode(QToolButton::InstantPopup);
  treatments_->setCheckable(true);
  treatments_->setAutoRaise(true);
  treatments_->setAccessibleName(kTreatmentsLabel);
  bool treatmentsPlaced = false;
  for (const ToolbarItem& entry : switchBarItems()) {
    if (!isPageTreatment(entry.commandId)) {
      addCommandButton(switchBar_, entry);
      continue;
    }
    QAction* action = addCommandButton(menu, entry);
    // A menu that is not open takes no keys: the window holds the shortcut too.
    addAction(action);
    action->setShortcutVisibleInContextMenu(true);
    // A toolbar shows its contents in the order they are added, so the shared button stands where
    // the table has its first treatment, and later treatments add only menu entries.
    if (!treatmentsPlaced) {
      switchBar_->addWidget(treatments_);
      treatmentsPlaced = true;
    }
  }
  // Comes after the loop, since the tooltip is put together from the actions it created.
  showTreatmentsChecked();
}

// Reads the state from the actions, not from the settings, so it must run after an action's
// checked state has changed, as setButtonChecked does. The tooltip gets one "name: on" or "name:
// off" line per treatment.
void MainWindow::showTreatmentsChecked() {
  if (treatments_ == nullptr) return;
  QString tip = kTreatmentsLabel;
  bool any = false;
  for (const ToolbarItem& entry : switchBarItems()) {
    if (!isPageTreatment(entry.commandId)) continue;
    const QAction* action = commandAction(entry.commandId);
    const bool on = action != nullptr && action->isChecked();
    any = any || on;
    tip += QString("\n%1: %2").arg(commandLabel(entry.commandId), on ? "on" : "off");
  }
  treatments_->setChecked(any);
  treatments_->setToolTip(tip);
}

// Gives nullptr for a command without a button; callers must test for it.
QAction* MainWindow::commandAction(int32_t commandId) const {
  const auto found = actions_.find(commandId);
  return found != actions_.end() ? found->second : nullptr;
}

void MainWindow::placeOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The whole screen, panels included; the fixed size stands in when there is no screen. The
  // screen's own origin is added below: with a primary screen starting at x 1920, a place.x of 100
  // becomes 2020.
  const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 1920, 1080);
  const WindowRect place = initialWindowRect(area.width(), area.height());
  move(area.x() + place.x, area.y() + place.y);
  resize(place.width, place.height);
}

// Dropped and handed over folders both come through here, each from a timer, because the scan
// blocks in runScan's modal dialog.
void MainWindow::openFolderPath(const std::filesystem::path& folder) {
  scanFolder(state_, *this, folder);
}

void MainWindow::takeHandOver(const std::string& path) {
  // Only for a minimized window: showNormal would also undo a maximized one.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  if (!path.empty()) openHandedOverPath(path);
}

void MainWindow::openHandedOverPath(const std::string& path) {
  // Never from inside the socket's notification, and not while a scan or a run is behind its
  // modal dialog: the folder opens once that has ended.
  const int delay = QApplication::activeModalWidget() != nullptr ? 250 : 0;
  // The path is copied, since the caller's string may be gone when the timer fires, and the timer
  // dies with the window. The test is repeated inside because a dialog may have opened meanwhile;
  // while one is up, this tries again every 250 ms.
  QTimer::singleShot(delay, this, [this, path] {
    if (QApplication::activeModalWidget() != nullptr) {
      openHandedOverPath(path);
      return;
    }
    // A folder that cannot be opened (a mistyped name) is reported and the folder open here
    // stays: the second start must not cost the user the list they are working on.
    const std::filesystem::path folder = folderForNamedPath(path);
    std::error_code error;
    // Opening the folder for listing catches a missing path, a file and a folder without read
    // permission in one step, before the current list is touched.
    const std::filesystem::directory_iterator probe(folder, error);
    if (error) {
      showError(kOpenErrorTitle, openFolderErrorText(folder, error));
      return;
    }
    openFolderPath(folder);
  });
}

// Places the widgets from the window's size and the widths in state_. It runs at construction, on
// resizing and at each step of a splitter drag.
void MainWindow::layOut() {
  const WindowLayout layout =
      layoutWindow(width(), height(), state_.listWidth, state_.splitterWidth);
  toolbar_->setGeometry(layout.toolbar.x, layout.toolbar.y, layout.toolbar.width,
                        layout.toolbar.height);
  // Right after the written bar's last button: the bar itself is wider than its buttons.
  const int switchesLeft =
      layout.toolbar.x + std::min(layout.toolbar.width, toolbar_->sizeHint().width());
  switchBar_->setGeometry(switchesLeft, layout.toolbar.y, std::max(0, width() - switchesLeft),
                          layout.toolbar.height);
  // Must stay outside the lock taken below: on a visible pane this calls PreviewPane::resizeEvent
  // directly, which takes the same mutex, and a std::mutex cannot be taken twice by one thread.
  pane_->setGeometry(layout.pane.x, layout.pane.y, layout.pane.width, layout.pane.height);
  {
    std::lock_guard<std::mutex> paneLock(state_.preview.lock);
    if (state_.preview.holdsImage()) recomputeHandles(state_.preview, paneEntry(state_));
  }
  pane_->update();
  list_->setGeometry(layout.list.x, layout.list.y, layout.list.width, layout.list.height);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut();
}

// A window can be closed more than once. The flag is set first and not cleared, so endMainWindow
// runs a single time.
void MainWindow::endOnce() {
  if (ended_) return;
  ended_ = true;
  loader_.closing();
  endMainWindow(state_, *this, settingsFiles_);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  endOnce();
  event->accept();
}

// Moves arrive here over the bare parts of the window, such as the gap between pane and list, and
// during a drag that began there; the child widgets take their own.
void MainWindow::mouseMoveEvent(QMouseEvent* event) {
  const int x = event->position().toPoint().x();
  switch (moveSplitterPointer(state_, width(), x, (event->buttons() & Qt::LeftButton) != 0)) {
    case SplitterAction::kSizingCursor:
      setCursor(Qt::SizeHorCursor);
      break;
    case SplitterAction::kArrowCursor:
      setCursor(Qt::ArrowCursor);
      break;
    case SplitterAction::kRelayout:
      layOut();
      break;
    default:
      break;
  }
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // pressSplitter gets no position: it can go only by what earlier moves left in state_.
  if (pressSplitter(state_) == SplitterAction::kStartDrag) {
    // The pane is drawn once at the end of the drag, not at every step.
    pane_->setUpdatesEnabled(false);
  }
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Stops here when no drag was under way, so updates are switched back on only after
  // mousePressEvent has switched them off.
  if (releaseSplitter(state_) != SplitterAction::kEndDrag) return;
  {
    // The lock must be released before repaint() below, which runs the pane's paintEvent at once
    // on this thread and takes the same mutex.
    std::lock_guard<std::mutex> paneLock(state_.preview.lock);
    if (state_.preview.holdsImage()) recomputeHandles(state_.preview, paneEntry(state_));
  }
  pane_->setUpdatesEnabled(true);
  pane_->repaint();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Without this acceptance Qt sends no drop event, so unsuitable items are refused while still
  // being dragged.
  if (droppedFolder(event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const std::optional<std::filesystem::path> folder = droppedFolder(event->mimeData());
  if (!folder) return;
  event->acceptProposedAction();
  // The scan's modal dialog must not run inside the drop: the dragging program waits for it.
  QTimer::singleShot(0, this, [this, path = *folder] { openFolderPath(path); });
}

void MainWindow::showError(const std::string& title, const std::string& text) {
  seams_.message(QString::fromStdString(title), QString::fromStdString(text));
}

// An empty answer means the user cancelled and becomes nullopt, so it cannot be taken for a path.
std::optional<std::filesystem::path> MainWindow::browseForFolder(const std::string& title) {
  const QString chosen = seams_.browseFolder(QString::fromStdString(title));
  if (chosen.isEmpty()) return std::nullopt;
  return toPath(chosen);
}

void MainWindow::showAbout() {
  AboutDialog about(this);
  about.exec();
}

void MainWindow::openInFileManager(const std::filesystem::path& folder) {
  seams_.openFolder(toText(folder));
}

// Does not run the command: setChecked raises no triggered signal, and the blocker silences
// toggled. A command without a button is passed over.
void MainWindow::setButtonChecked(int32_t commandId, bool checked) {
  if (QAction* action = commandAction(commandId)) {
    const QSignalBlocker blocker(action);
    action->setChecked(checked);
  }
  if (isPageTreatment(commandId)) showTreatmentsChecked();
}

void MainWindow::setListSelection(int32_t listId, int32_t index) {
  QComboBox* list = listId == kCmdPageSize ? pageSizes_ : resolutions_;
  // An index outside the list, such as 7 in a list of 5, clears the selection.
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

std::vector<int32_t> MainWindow::selectedRows() { return list_->selectedRowNumbers(); }

void MainWindow::setAllRowsSelected(bool selected) {
  if (selected) {
    list_->selectAll();
  } else {
    list_->clearSelection();
  }
}

void MainWindow::scrollToRow(int32_t row) {
  // A row outside the table has no cell, and nothing scrolls.
  if (QTableWidgetItem* cell = list_->item(row, 0)) list_->scrollToItem(cell);
}

void MainWindow::setListEnabled(bool enabled) { list_->setEnabled(enabled); }

void MainWindow::setListUpdatesEnabled(bool enabled) { list_->setUpdatesEnabled(enabled); }

void MainWindow::focusList() { list_->setFocus(Qt::OtherFocusReason); }

void MainWindow::setWaitCursor(bool waiting) {
  // Qt stacks override cursors, so a repeated call with the same value must not push or pop a
  // second time: two calls with true followed by one with false still restore the normal cursor.
  if (waiting == waitCursor_) return;
  waitCursor_ = waiting;
  if (waiting) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void MainWindow::repaintPane() { pane_->update(); }

// The dialog lives on the stack and holds the caller until the run is over. It is given
// state_.folder, the same model the list shows.
void MainWindow::runScan(ScanJob& job) {
  ScanDialog dialog(this, state_.folder);
  dialog.run(job);
}

void MainWindow::runTransform(TransformJob& job) {
  TransformDialog dialog(this);
  // The signal carries the address of a dialog on this stack frame, so receivers must not keep it
  // beyond the run.
  connect(&dialog, &TransformDialog::runStarted, this,
          [this, &dialog] { Q_EMIT transformStarted(&dialog); });
  dialog.run(job);
}

std::optional<CommandPort::PdfChoice> MainWindow::askPdfOptions(
    const PdfChoice& current, const std::vector<std::string>& languages) {
  return seams_.pdfOptions(current, languages);
}

bool MainWindow::askReplace(const std::filesystem::path& file) {
  return seams_.replaceFile(toText(file));
}

std::string MainWindow::runPdf(const RunPdfRequest& request) {
  return writePdfBehindDialog(this, request);
}

void MainWindow::refreshPageView() { pane_->refreshPageView(); }

// The window goes along as the PreviewPort through which the load reports back, by imageInstalled
// and postLoadEnded.
void MainWindow::startPreviewLoad() { loader_.start(state_, *this); }

void MainWindow::waitForPreviewLoad() { loader_.wait(); }

// The caller must hold preview.lock, as imageChangedLocked expects and nothing here takes it.
// Scaling the photograph here spares the next paint that work.
void MainWindow::imageInstalled(PreviewState& preview, const PageEntry* entry) {
  recomputeHandles(preview, entry);
  pane_->imageChangedLocked();
  // Queued because widgets may be touched only on the user interface thread. The refresh below
  // takes preview.lock itself, so a direct call would also deadlock.
  QMetaObject::invokeMethod(pane_, qOverload<>(&QWidget::update), Qt::QueuedConnection);
  // The page view is made on the user interface thread, which owns the settings and the rows.
  QMetaObject::invokeMethod(pane_, &PreviewPane::refreshPageView, Qt::QueuedConnection);
}

// The load's end is handled on the window's own thread, and the call is dropped if the window is
// destroyed first. The signal follows loadEnded, so its receivers find the loader already up to
// date.
void MainWindow::postLoadEnded(uint64_t generation) {
  QMetaObject::invokeMethod(
      this,
      [this, generation] {
        loader_.loadEnded(generation, *this);
        Q_EMIT previewLoadEnded();
      },
      Qt::QueuedConnection);
}

}  // namespace folivant

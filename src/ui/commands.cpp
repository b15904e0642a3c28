/*
 * Carries out the toolbar's commands. runCommand maps a command id to a function that changes the
 * MainWindowState and shows the result through the CommandPort. A switch changes its setting and
 * its button, then redoes what depends on it: the outline search, the preview load or the page
 * view. Scans, re-analyses and transform runs first wait for the preview load, since it shares
 * their state, and hold state.selectionActive at 0 until the port's blocking call has returned.
 * The pane's image and handles are changed under state.preview.lock, which is released before the
 * port is asked to repaint.
 */
#include "ui/commands.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/file_names.h"
#include "geometry/page_geometry.h"
#include "image/image_error.h"
#include "jobs/outline_finder.h"
#include "jobs/output_names.h"
#include "jobs/run_pdf.h"
#include "ui/list_selection.h"
#include "ui/preview_load.h"
#include "ui/preview_mapping.h"
#include "ui/toolbar_table.h"

namespace folivant {
namespace {

// Settings flags are integers, and anything but 0 counts as on: 0 gives 1, while 1 or 5 gives 0.
int32_t negated(int32_t flag) { return flag == 0 ? 1 : 0; }

// The search the window's finder switch chose. Should the edge finder's module have gone since it
// was chosen, the threshold search takes over and the switch says so.
OutlineLocator chosenLocator(MainWindowState& state, CommandPort& port) {
  std::string problem;
  if (const OutlineLocator locate = outlineLocator(state.options.finder, problem)) return locate;
  // The choice itself is changed, not just this one search, so later searches ask for the
  // threshold finder at once instead of showing the message again.
  state.options.finder = OutlineFinder::kThreshold;
  port.setButtonChecked(kCmdEdgeFinder, false);
  port.showError(kErrorTitle, "The edge finder cannot be used: " + problem);
  // Named directly rather than asked of outlineLocator again, so the caller always gets a search
  // it can call.
  return locatePageOutline;
}

// A PDF name as typed: trimmed, ".pdf" added when it has another ending or none; empty when it
// cannot name a file of the documents folder.
std::string pdfFileName(std::string name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
  // A slash would lead out of the documents folder. The test for a leading dot also refuses "."
  // and ".." and a bare ".pdf".
  if (name.empty() || name.front() == '.' || name.find('/') != std::string::npos) return {};
  for (const char c : name) {
    // Compared as unsigned: where char is signed, the bytes of UTF-8 letters are negative and
    // would be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20) return {};
  }
  // "Notes.PDF" stays as it is; "notes.v2" becomes "notes.v2.pdf".
  if (!equalsIgnoringCase(fileExtension(name), ".pdf")) name += ".pdf";
  return name;
}

}  // namespace

// Must be called without state.preview.lock held, as a std::mutex cannot be locked twice by one
// thread. With forgetRow false the row and its file path stay, so the pane still knows which row
// it belongs to. The inner block ends the lock before the repaint, which could otherwise block if
// painting takes the same lock.
void releasePreviewImage(MainWindowState& state, CommandPort& port, bool forgetRow) {
  {
    std::lock_guard<std::mutex> paneLock(state.preview.lock);
    state.preview.image.reset();
    if (forgetRow) {
      state.preview.entryIndex = kNoPreviewRow;
      state.preview.filePath.clear();
    }
  }
  port.repaintPane();
}

// The rotation and flattening ids share a function and are passed on to it, which tells them apart
// there. Ids without a case change nothing; the paper-size and resolution lists report through
// chooseListItem instead.
void runCommand(MainWindowState& state, CommandPort& port, int32_t commandId) {
  switch (commandId) {
    case kCmdOpenFolder:
      openFolder(state, port);
      break;
    case kCmdSelectAllNone:
      selectAllOrNone(state, port);
      break;
    case kCmdRotateNone:
    case kCmdRotate90Cw:
    case kCmdRotate180:
    case kCmdRotate90Ccw:
      rotatePreviewedRow(state, port, commandId);
      break;
    case kCmdPortrait:
      choosePortrait(state, port);
      break;
    case kCmdLandscape:
      chooseLandscape(state, port);
      break;
    case kCmdPageSplit:
      togglePageSplit(state, port);
      break;
    case kCmdGrayScale:
      toggleGrayScale(state, port);
      break;
    case kCmdDocumentation:
      toggleDocumentation(state, port);
      break;
    case kCmdStartProcessing:
      startProcessing(state, port);
      break;
    case kCmdOpenDocumentsFolder:
      openDocumentsFolder(state, port);
      break;
    case kCmdAbout:
      port.showAbout();
      break;
    case kCmdEdgeFinder:
      toggleEdgeFinder(state, port);
      break;
    case kCmdPerspective:
      togglePerspective(state, port);
      break;
    case kCmdCameraOrientation:
      toggleCameraOrientation(state, port);
      break;
    case kCmdMakePdf:
      toggleMakePdf(state, port);
      break;
    case kCmdPageView:
      togglePageView(state, port);
      break;
    case kCmdDewarp:
    case kCmdWhiten:
      toggleFlattening(state, port, commandId);
      break;
    default:
      break;
  }
}

// An index outside the list's range, such as -1, or another list's id changes nothing and leaves
// the focus where it is. Only the paper size asks for a new page view.
void chooseListItem(MainWindowState& state, CommandPort& port, int32_t listId, int32_t index) {
  if (listId == kCmdPageSize && index >= 0 && index < kPaperSizeCount) {
    state.settings.pageSizeIndex = index;
    if (state.options.pageView) port.refreshPageView();
  } else if (listId == kCmdPageDpi && index >= 0 && index < kDpiCount) {
    state.settings.dpiIndex = index;
  } else {
    return;
  }
  port.focusList();
}

void closeListWithoutChoice(CommandPort& port) { port.focusList(); }

// Cancelling gives the focus back to the list. An empty path, meaning the chosen item is no
// file-system folder, leaves the open folder and its rows untouched.
void openFolder(MainWindowState& state, CommandPort& port) {
  const std::optional<std::filesystem::path> chosen = port.browseForFolder(kBrowseFolderTitle);
  if (!chosen) {
    port.focusList();
    return;
  }
  if (chosen->empty()) return;
  scanFolder(state, port, *chosen);
}

void scanFolder(MainWindowState& state, CommandPort& port, const std::filesystem::path& folder) {
  // No load started for the old folder may still be running when its image and rows are dropped
  // below.
  port.waitForPreviewLoad();
  port.setWaitCursor(true);
  port.setListUpdatesEnabled(false);
  // Stays 0 while rows are removed and added, and returns to 1 only when runScan has stored every
  // report.
  state.selectionActive.store(0);
  // The rows are about to belong to another folder: a remembered row would point into them.
  releasePreviewImage(state, port, /*forgetRow=*/true);
  state.folder.clear();

  ScanJob job;
  job.folder = folder;
  job.splitPages = state.settings.pageSplit;
  job.mode = ScanMode::kScan;
  job.locateOutline = chosenLocator(state, port);
  job.cameraOrientation = state.options.cameraOrientation;
  port.runScan(job);

  state.selectionActive.store(1);
  // Changed only now, after the scan, and also when it was stopped. A folder that could not be
  // listed is not open: "Open documents folder" must not look into it.
  state.folderPath = job.listError ? std::filesystem::path() : folder;
  // The list and the cursor are back to normal before the error box, which holds up this function
  // until the user closes it.
  port.setListUpdatesEnabled(true);
  port.setWaitCursor(false);
  if (job.listError) port.showError(kOpenErrorTitle, openFolderErrorText(folder, job.listError));
  port.focusList();
}

// The std::errc comparisons match by meaning, so the test does not depend on the system's own
// numbers. Other errors use the system's text. A missing /data/a gives "Cannot open the folder
// /data/a: No such folder."
std::string openFolderErrorText(const std::filesystem::path& folder, const std::error_code& error) {
  std::string reason;
  if (error == std::errc::no_such_file_or_directory) {
    reason = "No such folder";
  } else if (error == std::errc::not_a_directory) {
    reason = "Not a folder";
  } else if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
    reason = "Permission denied";
  } else {
    reason = error.message();
  }
  return "Cannot open the folder " + folder.string() + ": " + reason + ".";
}

// A folder is returned itself, an existing file gives the folder that holds it, and a path that
// does not exist comes back as it is, so that scanning it can report the error. With /data as the
// working directory, "in/a.jpg" gives /data/in if the file exists. The error_code forms keep a
// failed lookup from throwing.
std::filesystem::path folderForNamedPath(const std::filesystem::path& named) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(named, error);
  if (error) path = named;
  if (std::filesystem::is_directory(path, error)) return path;
  if (std::filesystem::exists(path, error)) return path.parent_path();
  return path;
}

void selectAllOrNone(MainWindowState& state, CommandPort& port) {
  if (state.folder.count() <= 0) return;
  selectAllNone(state, port);
}

// Acts on the row shown in the pane, not on the selected rows. Turns are clockwise degrees, kept
// as 0, 90, 180 or 270.
void rotatePreviewedRow(MainWindowState& state, CommandPort& port, int32_t commandId) {
  int32_t quarterTurn = 0;
  switch (commandId) {
    case kCmdRotateNone:
      break;
    case kCmdRotate90Cw:
      quarterTurn = 90;
      break;
    case kCmdRotate180:
      quarterTurn = 180;
      break;
    case kCmdRotate90Ccw:
      quarterTurn = 270;
      break;
    default:
      return;
  }
  // The previewed row is read only once no load is running, and a load started earlier cannot work
  // with a rotation that changes under it.
  port.waitForPreviewLoad();
  if (state.preview.entryIndex < 0) return;
  PageEntry* entry = state.folder.entry(state.preview.entryIndex);
  if (entry == nullptr) return;
  const int32_t old = entry->rotation;
  // With the camera's turn on, "none" is the camera's turn: the user's own turns add to it.
  const FolderRow* row = state.folder.row(state.preview.entryIndex);
  const int32_t start = state.options.cameraOrientation ? row->facts.cameraRotation : 0;
  // A row at 270 turned by 90 gives 360 % 360 = 0. "None" ignores the old turn: with the camera
  // switch on and a camera turn of 90 it gives 90, otherwise 0.
  const int32_t turned = commandId == kCmdRotateNone ? start : (old + quarterTurn) % 360;
  entry->rotation = turned;
  if (state.preview.holdsImage() && turned != old) {
    // Set before the load starts, so that the load finds it. Only this row has turned, so the
    // whole folder is not searched again; without an image the new rotation is just stored.
    state.reanalyseOnLoad.store(1);
    port.startPreviewLoad();
  }
}

void choosePortrait(MainWindowState& state, CommandPort& port) {
  if (state.settings.landscape == 0) return;
  state.settings.landscape = 0;
  port.setButtonChecked(kCmdPortrait, true);
  port.setButtonChecked(kCmdLandscape, false);
}

void chooseLandscape(MainWindowState& state, CommandPort& port) {
  if (state.settings.landscape != 0) return;
  state.settings.landscape = 1;
  port.setButtonChecked(kCmdPortrait, false);
  port.setButtonChecked(kCmdLandscape, true);
  // Splitting belongs to portrait only. Dropping it changes which pages are looked for, so every
  // row is searched again; going back to portrait does not switch it on again.
  if (state.settings.pageSplit != 0) {
    state.settings.pageSplit = 0;
    port.setButtonChecked(kCmdPageSplit, false);
    reanalyseOutlines(state, port);
  }
}

void togglePageSplit(MainWindowState& state, CommandPort& port) {
  // In landscape the command only keeps the flag at 0, and no new search is run.
  if (state.settings.landscape != 0) {
    state.settings.pageSplit = 0;
    return;
  }
  state.settings.pageSplit = negated(state.settings.pageSplit);
  port.setButtonChecked(kCmdPageSplit, state.settings.pageSplit != 0);
  reanalyseOutlines(state, port);
}

// Searches every row again with the current split and finder. With an empty list nothing runs: the
// next scanFolder reads the same settings.
void reanalyseOutlines(MainWindowState& state, CommandPort& port) {
  const int32_t rows = state.folder.count();
  if (rows <= 0) return;
  port.waitForPreviewLoad();
  port.setListEnabled(false);
  state.selectionActive.store(0);

  ScanJob job;
  job.folder = state.folderPath;
  job.splitPages = state.settings.pageSplit;
  job.mode = ScanMode::kReanalyse;
  job.locateOutline = chosenLocator(state, port);
  job.rows.reserve(static_cast<size_t>(rows));
  for (int32_t row = 0; row < rows; ++row) {
    // Rows go in by list order, from 0 up, each with its present entry, so the rotation set by the
    // user or the camera switch reaches the search.
    job.rows.push_back(RowToSearch{state.folder.name(row), *state.folder.entry(row)});
  }
  port.runScan(job);

  if (state.preview.holdsImage()) {
    {
      std::lock_guard<std::mutex> paneLock(state.preview.lock);
      // The handles were computed from the outline before the search and would no longer match the
      // row's new one.
      recomputeHandles(state.preview, paneEntry(state));
    }
    port.repaintPane();
    if (state.options.pageView) port.refreshPageView();
  }
  state.selectionActive.store(1);
  port.setListEnabled(true);
}

// The wanted finder is tried before anything changes, so a failure leaves the choice, the button
// and the outlines as they were.
void toggleEdgeFinder(MainWindowState& state, CommandPort& port) {
  const OutlineFinder wanted = state.options.finder == OutlineFinder::kEdges
                                   ? OutlineFinder::kThreshold
                                   : OutlineFinder::kEdges;
  std::string problem;
  if (outlineLocator(wanted, problem) == nullptr) {
    port.showError(kErrorTitle, "The edge finder cannot be used: " + problem);
    return;
  }
  state.options.finder = wanted;
  port.setButtonChecked(kCmdEdgeFinder, wanted == OutlineFinder::kEdges);
  reanalyseOutlines(state, port);
}

// The mapping does not affect the outlines, so no search is needed. It shows in the page view and
// is handed to the next transform job.
void togglePerspective(MainWindowState& state, CommandPort& port) {
  const bool on = state.options.mapping != PageMapping::kPerspective;
  state.options.mapping = on ? PageMapping::kPerspective : PageMapping::kBilinear;
  port.setButtonChecked(kCmdPerspective, on);
  if (state.options.pageView) port.refreshPageView();
}

void toggleCameraOrientation(MainWindowState& state, CommandPort& port) {
  port.waitForPreviewLoad();
  const bool on = !state.options.cameraOrientation;
  state.options.cameraOrientation = on;
  port.setButtonChecked(kCmdCameraOrientation, on);
  // The camera's turn is added to every row's rotation, or taken from it: the turns the user made
  // stay. Rows the camera did not turn keep their outlines.
  bool turned = false;
  bool shownTurned = false;
  for (int32_t row = 0; row < state.folder.count(); ++row) {
    const RowFacts& facts = state.folder.row(row)->facts;
    const int32_t camera = facts.cameraRotation;
    if (camera == 0) continue;
    PageEntry* entry = state.folder.entry(row);
    // With a camera turn of 90, a user's 90 becomes 180 when switched on; switched off, (180 +
    // 270) % 360 = 90 again. Adding 360 - camera instead of subtracting keeps the remainder from
    // going negative.
    const int32_t rotation = (entry->rotation + (on ? camera : 360 - camera)) % 360;
    // The old points lie in the old turn's frame: the search starts afresh in the new one, as
    // the folder scan does.
    if (facts.read) {
      // A quarter turn swaps the sides: a 4000 x 3000 photo is searched as 3000 x 4000.
      const bool across = rotation == 90 || rotation == 270;
      *entry = initialPageEntry(across ? facts.height : facts.width,
                                across ? facts.width : facts.height);
    }
    // Must follow the fresh entry above, which replaces the whole entry including its rotation.
    entry->rotation = rotation;
    turned = true;
    if (row == state.preview.entryIndex) shownTurned = true;
  }
  if (!turned) return;
  reanalyseOutlines(state, port);
  // The image in the pane still has the old turn. It is loaded again only after the search, when
  // the row has its new outline.
  if (shownTurned && state.preview.holdsImage()) port.startPreviewLoad();
}

// Switching off needs no dialog. Switching on takes effect only with a usable name: a cancel or a
// refused name leaves the switch and the stored name and language alone. The stored values are
// offered the next time.
void toggleMakePdf(MainWindowState& state, CommandPort& port) {
  if (state.options.makePdf) {
    state.options.makePdf = false;
    port.setButtonChecked(kCmdMakePdf, false);
    return;
  }
  const std::optional<CommandPort::PdfChoice> choice = port.askPdfOptions(
      {state.options.pdfName, state.options.pdfLanguage}, installedOcrLanguages());
  if (!choice) return;
  const std::string name = pdfFileName(choice->name);
  if (name.empty()) {
    port.showError(kErrorTitle,
                   "\"" + choice->name + "\" cannot name a PDF in the documents folder.");
    return;
  }
  state.options.pdfName = name;
  state.options.pdfLanguage = choice->language;
  state.options.makePdf = true;
  port.setButtonChecked(kCmdMakePdf, true);
}

void togglePageView(MainWindowState& state, CommandPort& port) {
  state.options.pageView = !state.options.pageView;
  port.setButtonChecked(kCmdPageView, state.options.pageView);
  // Asked for in both directions, unlike the other switches, because switching off changes the
  // pane too.
  port.refreshPageView();
}

void toggleFlattening(MainWindowState& state, CommandPort& port, int32_t commandId) {
  PageFlattening& flattening = state.options.flattening;
  // Every id but kCmdDewarp means whitening, so callers must pass one of these two ids only.
  bool& flag = commandId == kCmdDewarp ? flattening.dewarp : flattening.whiten;
  flag = !flag;
  port.setButtonChecked(commandId, flag);
  if (state.options.pageView) port.refreshPageView();
}

// Needs a finished job, since it collects the pages from the job's outcomes: files in job order,
// which is list order, and each file's written pages in reading order. Paper and resolution come
// from the job's settings, so they match the pages made.
void writePdfOfRun(MainWindowState& state, CommandPort& port, const TransformJob& job) {
  RunPdfRequest request;
  for (const FileOutcome& outcome : job.outcomes) {
    for (const PageOutcome* page : writtenPagesInReadingOrder(outcome)) {
      request.pages.push_back(page->path);
    }
  }
  if (request.pages.empty()) {
    port.showError(kProcessingErrorTitle, "No PDF written: no page was made.");
    return;
  }
  request.paper = paperPoints(job.settings.pageSizeIndex, job.settings.landscape);
  request.dotsPerInch = dotsPerInch(job.settings.dpiIndex);
  request.language = state.options.pdfLanguage;
  request.target = state.folderPath / kOutputFolderName / state.options.pdfName;
  std::error_code error;
  // symlink_status does not follow links, so a link whose target is gone still counts as an
  // existing file and is asked about.
  if (std::filesystem::exists(std::filesystem::symlink_status(request.target, error))) {
    // A No ends here without a message; the page files of the run stay.
    if (!port.askReplace(request.target)) return;
    request.replace = true;
  }
  const std::string problem = port.runPdf(request);
  if (!problem.empty()) port.showError(kProcessingErrorTitle, "No PDF written: " + problem + ".");
}

// The outlines are kept; only the shown image is loaded again in the new mode.
void toggleGrayScale(MainWindowState& state, CommandPort& port) {
  port.waitForPreviewLoad();
  state.settings.grayscale = negated(state.settings.grayscale);
  port.setButtonChecked(kCmdGrayScale, state.settings.grayscale != 0);
  if (state.preview.holdsImage()) port.startPreviewLoad();
}

void toggleDocumentation(MainWindowState& state, CommandPort& port) {
  state.settings.documentation = negated(state.settings.documentation);
  port.setButtonChecked(kCmdDocumentation, state.settings.documentation != 0);
}

void startProcessing(MainWindowState& state, CommandPort& port) {
  if (state.folder.count() <= 0) {
    port.showError(kErrorTitle, kNoListviewItemText);
    return;
  }
  const std::vector<int32_t> selected = port.selectedRows();
  if (selected.empty()) {
    port.showError(kErrorTitle, kNoSelectItemText);
    return;
  }
  port.waitForPreviewLoad();
  state.selectionActive.store(0);

  // A failure to make it is not reported here: every page write then fails and says so.
  (void)prepareOutputFolder(state.folderPath / kOutputFolderName);

  // The job is given the settings as they stand now; mapping and flattening live in the options
  // and are added separately.
  TransformJob job(state.settings);
  job.mapping = state.options.mapping;
  job.flattening = state.options.flattening;
  for (const int32_t row : selected) {
    const PageEntry* entry = state.folder.entry(row);
    if (entry == nullptr) continue;
    // Paths and entries grow together, so one index means the same file in both. A row without an
    // entry must be left out of both.
    job.paths.push_back(state.folderPath / state.folder.name(row));
    job.entries.push_back(*entry);
  }
  port.runTransform(job);
  if (const std::optional<std::string> problems = processingProblemsText(job)) {
    port.showError(kProcessingErrorTitle, *problems);
  }
  // Failed files do not prevent the PDF: it is made from the pages that were written, after the
  // problems have been shown.
  if (state.options.makePdf) writePdfOfRun(state, port, job);

  state.selectionActive.store(1);
  port.focusList();
}

void openDocumentsFolder(MainWindowState& state, CommandPort& port) {
  if (state.folderPath.empty()) {
    port.showError(kOpenErrorTitle, kNoFolderSelectedText);
    return;
  }
  const std::filesystem::path output = state.folderPath / kOutputFolderName;
  std::error_code error;
  // An error while looking counts as a missing folder, as exists then returns false.
  if (std::filesystem::exists(output, error)) {
    port.openInFileManager(output);
  } else {
    port.showError(kOpenErrorTitle, kNoSuchFileText);
  }
}

// Gives one line for an unreadable file and one for each page that failed, or nothing when all
// went well. Outcomes are matched to paths by index, and the loop stops at the shorter of the two
// lists.
std::optional<std::string> processingProblemsText(const TransformJob& job, int32_t maxLines) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < job.outcomes.size() && i < job.paths.size(); ++i) {
    const FileOutcome& outcome = job.outcomes[i];
    const std::string name = job.paths[i].filename().string();
    if (outcome.status == FileStatus::kUnreadable) {
      lines.push_back(name + ": not read: " + imageErrorText(outcome.readError));
    } else if (outcome.status == FileStatus::kPageFailed) {
      for (const PageOutcome& page : outcome.pages) {
        // A page with a path was written, so a file with one good and one failed page gets a
        // single line.
        if (!page.path.empty()) continue;
        lines.push_back(name + ": page " + page.letter +
                        " not written: " + imageErrorText(page.error));
      }
    }
  }
  if (lines.empty()) return std::nullopt;
  std::string text = "Some files could not be processed:";
  // At least one line is shown. The limit is raised to 1 before the cast, because a negative value
  // would turn into a huge size_t. With 25 lines and a limit of 20, the text ends in "... and 5
  // more."
  const size_t shown = std::min(lines.size(), static_cast<size_t>(std::max(maxLines, 1)));
  for (size_t i = 0; i < shown; ++i) text += "\n" + lines[i];
  if (shown < lines.size()) text += "\n... and " + std::to_string(lines.size() - shown) + " more.";
  return text;
}

}  // namespace folivant

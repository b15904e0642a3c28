// The toolbar's commands on the window state through a recording port: their checks and messages,
// rotations, orientation and split with the re-analysis, gray reloads, opening a folder, and the
// processing run with its report of failed files.
#include "ui/commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "recording_command_port.h"
#include "test_support.h"
#include "ui/preview_mapping.h"
#include "ui/scan_view.h"
#include "ui/toolbar_table.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;

// Each test gets its own state and recording port. A test sets up rows and perhaps a shown
// picture, runs a command, and then compares the state and the port's log; callbacks such as
// onScan and onTransform stand in for the job and can look at the state while the command is still
// under way.
struct CommandFixture {
  MainWindowState state;
  test::RecordingCommandPort port;

  CommandFixture() { port.watch(state.folder); }
  // Rows named as given, each with the whole-frame entry of a 400 x 300 photo.
  void addRows(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      const int32_t row = state.folder.count();
      EXPECT_TRUE(state.folder.addRow(row, name));
      state.folder.setEntry(row, initialPageEntry(400, 300));
    }
  }
  PageEntry& entry(int32_t row) { return *state.folder.entry(row); }
  // The pane shows row `row` as a 400 x 300 picture in a 557 x 496 pane.
  void showRow(int32_t row) {
    // The row must exist already, since its name is read for filePath. The image is only allocated
    // and its pixels are not set here: the tests need its size and presence.
    state.preview.image = OwnedDibImage(allocateDibImage(400, 300, false));
    state.preview.entryIndex = row;
    state.preview.filePath = state.folderPath / state.folder.name(row);
    state.preview.clientWidth = 557;
    state.preview.clientHeight = 496;
  }
  // The toolbar shows the settings, as after start.
  void showSettings() {
    // Relies on the command ids from kCmdPortrait to kCmdDocumentation being consecutive, as the
    // loop visits each number between them.
    for (int32_t id = kCmdPortrait; id <= kCmdDocumentation; ++id) {
      port.checked[id] = settingButtonChecked(state.settings, id);
    }
  }
};

// An empty list and a list without a selection are told apart by their message, written as
// title|text; in both cases the transform must not start.
TEST(CommandsTest, StartProcessingRefusesWithoutRowsOrSelection) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    std::set<int32_t> selected;
    const char* message;
  };
  const Case cases[] = {
      {"empty list", {}, {}, "Error|No listview item."},
      {"rows, none selected", {"a.jpg", "b.jpg"}, {}, "Error|No select item."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandFixture f;
    f.addRows(c.rows);
    f.port.selected = c.selected;
    runCommand(f.state, f.port, kCmdStartProcessing);
    EXPECT_EQ(f.port.errors(), std::vector<std::string>{c.message});
    EXPECT_EQ(f.port.count("transform"), 0);
  }
}

TEST(CommandsTest, StartProcessingTransformsTheSelectedRowsInAscendingOrder) {
  test::TempDir dir;
  CommandFixture f;
  f.state.folderPath = dir.path();
  f.state.selectionActive = 1;
  f.addRows({"a.jpg", "b.png", "c.bmp"});
  f.port.selected = {2, 0};
  // Shows that the callback was called at all; its expectations would otherwise be skipped without
  // a failure.
  bool ran = false;
  f.port.onTransform = [&](TransformJob& job) {
    ran = true;
    EXPECT_EQ(job.paths, (std::vector<fs::path>{dir / "a.jpg", dir / "c.bmp"}));
    EXPECT_EQ(job.entries, (std::vector<PageEntry>{f.entry(0), f.entry(2)}));
    EXPECT_EQ(job.settings, f.state.settings);
    EXPECT_TRUE(job.outputFolder.empty());  // beside the photographs
    EXPECT_TRUE(fs::is_directory(dir / "documents"));
    // The flag starts at 1, must be 0 while the job runs and has to be back at 1 after the
    // command, which is checked below.
    EXPECT_EQ(f.state.selectionActive.load(), 0);
  };
  runCommand(f.state, f.port, kCmdStartProcessing);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(f.port.errors().empty());
  EXPECT_EQ(f.state.selectionActive.load(), 1);
  EXPECT_EQ(f.port.log, (std::vector<std::string>{"wait", "transform", "focus"}));
}

TEST(CommandsTest, StartProcessingNamesTheFilesThatFailed) {
  test::TempDir dir;
  CommandFixture f;
  f.state.folderPath = dir.path();
  f.addRows({"good.jpg", "broken.jpg", "spread.png"});
  f.port.selected = {0, 1, 2};
  // Fills in outcomes for one file done, one unreadable, and one whose page a was written but page
  // b was not. The expected message therefore has two file lines under its heading, and the line
  // for spread.png names just page b.
  f.port.onTransform = [](TransformJob& job) {
    job.outcomes.resize(job.paths.size());
    job.outcomes[0].status = FileStatus::kDone;
    job.outcomes[0].pages = {{'a', "/out/good_01a.jpg", ImageError::kNone}};
    job.outcomes[1].status = FileStatus::kUnreadable;
    job.outcomes[1].readError = ImageError::kDamaged;
    job.outcomes[2].status = FileStatus::kPageFailed;
    job.outcomes[2].pages = {{'a', "/out/spread_01a.png", ImageError::kNone},
                             {'b', "", ImageError::kWriteFailed}};
  };
  runCommand(f.state, f.port, kCmdStartProcessing);
  const std::string expected =
      std::string("Processing Error|") + "Some files could not be processed:\n" +
      "broken.jpg: not read: " + imageErrorText(ImageError::kDamaged) +
      "\nspread.png: page b not written: " + imageErrorText(ImageError::kWriteFailed);
  EXPECT_EQ(f.port.errors(), std::vector<std::string>{expected});
}

// Outcomes 0 and 1 are done and not started, so the first call has nothing to tell and gives
// nullopt. After files 2 to 5 are marked unreadable there are four problems; the limit of 3 names
// p2, p3 and p4 and leaves 4 - 3 = 1 for the closing line.
TEST(CommandsTest, ProblemsTextLeavesOutFinishedAndUnreachedFilesAndStaysShort) {
  TransformJob job(OutputSettings{});
  for (int32_t i = 0; i < 6; ++i) {
    job.paths.push_back("/photos/p" + std::to_string(i) + ".jpg");
    job.outcomes.emplace_back();
  }
  job.outcomes[0].status = FileStatus::kDone;
  job.outcomes[1].status = FileStatus::kNotStarted;  // the user stopped the run
  EXPECT_EQ(processingProblemsText(job), std::nullopt);

  for (int32_t i = 2; i < 6; ++i) {
    job.outcomes[static_cast<size_t>(i)].status = FileStatus::kUnreadable;
    job.outcomes[static_cast<size_t>(i)].readError = ImageError::kNotFound;
  }
  const std::optional<std::string> text = processingProblemsText(job, 3);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, std::string("Some files could not be processed:\n") +
                       "p2.jpg: not read: not found\np3.jpg: not read: not found\n" +
                       "p4.jpg: not read: not found\n... and 1 more.");
}

TEST(CommandsTest, OpenDocumentsFolderChecksTheFolder) {
  test::TempDir dir;
  struct Case {
    const char* what;
    bool openFolder, makeDocuments;
    std::vector<std::string> errors;
  };
  // The order matters because the cases share one folder: documents is created by the last case
  // and would still be there for the one that expects it missing.
  const Case cases[] = {
      {"right after start", false, false, {"Open Error|No folder is selected."}},
      {"before any processing", true, false, {"Open Error|There's no such file."}},
      {"after processing", true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandFixture f;
    if (c.openFolder) f.state.folderPath = dir.path();
    if (c.makeDocuments) fs::create_directory(dir / "documents");
    runCommand(f.state, f.port, kCmdOpenDocumentsFolder);
    EXPECT_EQ(f.port.errors(), c.errors);
    EXPECT_EQ(f.port.opened.size(), c.errors.empty() ? 1u : 0u);
    if (!f.port.opened.empty()) {
      EXPECT_EQ(f.port.opened[0], dir / "documents");
    }
  }
}

// Angles wrap at 360: 270 plus 180 is 450, stored as 90, and four quarter turns come back to 0.
// Row 0 must stay at 0, which shows that the command acts on the previewed row alone.
TEST(CommandsTest, RotationsTurnThePreviewedRow) {
  struct Case {
    const char* what;
    int32_t start;
    std::vector<int32_t> commands;
    int32_t expected;
  };
  const Case cases[] = {
      {"90-CCW twice", 0, {kCmdRotate90Ccw, kCmdRotate90Ccw}, 180},
      {"90-CW four times", 0, {kCmdRotate90Cw, kCmdRotate90Cw, kCmdRotate90Cw, kCmdRotate90Cw}, 0},
      {"180 on 270", 270, {kCmdRotate180}, 90},
      {"none on 270", 270, {kCmdRotateNone}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandFixture f;
    f.addRows({"a.jpg", "b.jpg"});
    f.entry(1).rotation = c.start;
    f.state.preview.entryIndex = 1;
    for (const int32_t command : c.commands) runCommand(f.state, f.port, command);
    EXPECT_EQ(f.entry(1).rotation, c.expected);
    EXPECT_EQ(f.entry(0).rotation, 0);
    // No picture shown: the rotation is stored, nothing is loaded or searched.
    EXPECT_EQ(f.port.count("load"), 0);
    EXPECT_EQ(f.state.reanalyseOnLoad.load(), 0);
  }
}

TEST(CommandsTest, RotatingAShownRowReloadsAndSearchesOnlyWhenItChanged) {
  struct Case {
    const char* what;
    int32_t start, command;
    bool reload;
  };
  // None on an upright row leaves 0 at 0, so no load follows and the reanalyse flag stays 0; the
  // wait is logged even then. None on a row at 90 changes the angle and so counts like a turn.
  const Case cases[] = {
      {"quarter turn", 0, kCmdRotate90Cw, true},
      {"none on a turned row", 90, kCmdRotateNone, true},
      {"none on an upright row", 0, kCmdRotateNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandFixture f;
    f.addRows({"a.jpg"});
    f.entry(0).rotation = c.start;
    f.showRow(0);
    runCommand(f.state, f.port, c.command);
    EXPECT_EQ(f.state.reanalyseOnLoad.load(), c.reload ? 1 : 0);
    const std::vector<std::string> expected =
        c.reload ? std::vector<std::string>{"wait", "load"} : std::vector<std::string>{"wait"};
    EXPECT_EQ(f.port.log, expected);
  }
}

TEST(CommandsTest, RotationWithoutAnEntryDoesNothing) {
  struct Case {
    const char* what;
    int32_t rows, entryIndex;
  };
  // Three ways to have no entry: index 0 in an empty list, index 5 with two rows, and the
  // kNoPreviewRow mark. Each must leave the rows as they were, without an error message or a load.
  const Case cases[] = {
      {"no folder opened", 0, 0},
      {"row beyond the folder now open", 2, 5},
      {"row forgotten", 2, kNoPreviewRow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandFixture f;
    for (int32_t i = 0; i < c.rows; ++i) f.addRows({"x.jpg"});
    f.state.preview.entryIndex = c.entryIndex;
    runCommand(f.state, f.port, kCmdRotate90Cw);
    for (int32_t i = 0; i < c.rows; ++i) {
      EXPECT_EQ(f.entry(i).rotation, 0);
    }
    EXPECT_TRUE(f.port.errors().empty());
    EXPECT_EQ(f.port.count("load"), 0);
  }
}

TEST(CommandsTest, OrientationAndSplitKeepLandscapeWithoutSplit) {
  struct Case {
    int32_t landscape, pageSplit, command;
    int32_t expectedLandscape, expectedSplit;
    bool reanalysis;
  };
  // Runs the three commands from the three allowed pairs; landscape 1 with split 1 is neither a
  // start nor a result. Landscape from 0, 1 gives 1, 0: the split is switched off, and since it
  // changed, a search is due. Page split from 1, 0 has no effect and scans nothing. A scan is
  // expected just where the split value changes.
  const Case cases[] = {
      {0, 0, kCmdPortrait, 0, 0, false},  {0, 0, kCmdLandscape, 1, 0, false},
      {0, 0, kCmdPageSplit, 0, 1, true},  {0, 1, kCmdPortrait, 0, 1, false},
      {0, 1, kCmdLandscape, 1, 0, true},  {0, 1, kCmdPageSplit, 0, 0, true},
      {1, 0, kCmdPortrait, 0, 0, false},  {1, 0, kCmdLandscape, 1, 0, false},
      {1, 0, kCmdPageSplit, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "L " << c.landscape << " S " << c.pageSplit << " command " << c.command);
    CommandFixture f;
    f.addRows({"a.jpg"});
    f.state.settings.landscape = c.landscape;
    f.state.settings.pageSplit = c.pageSplit;
    f.showSettings();
    // Starts at -1, which is neither split value, so a scan that never ran cannot pass for one.
    int32_t scannedSplit = -1;
    f.port.onScan = [&](ScanJob& job) { scannedSplit = job.splitPages; };
    runCommand(f.state, f.port, c.command);
    EXPECT_EQ(f.state.settings.landscape, c.expectedLandscape);
    EXPECT_EQ(f.state.settings.pageSplit, c.expectedSplit);
    EXPECT_EQ(f.port.count("scan"), c.reanalysis ? 1 : 0);
    if (c.reanalysis) {
      EXPECT_EQ(scannedSplit, c.expectedSplit);
    }
    // One command can change two buttons, as landscape also clears the split, so the whole range
    // of setting buttons is compared.
    for (int32_t id = kCmdPortrait; id <= kCmdDocumentation; ++id) {
      EXPECT_EQ(f.port.checked[id], settingButtonChecked(f.state.settings, id)) << id;
    }
  }
}

// Switching the split runs a search over the whole list, and the shown handles must then follow
// the new entry. They are first computed from the old entry, so that a missing refresh shows up
// when they are compared with those of the found points.
TEST(CommandsTest, ReanalysisSearchesEveryRowAndRefreshesTheShownHandles) {
  CommandFixture f;
  f.state.folderPath = "/photos";
  f.state.selectionActive = 1;
  f.addRows({"a.jpg", "b.jpg"});
  f.showRow(1);
  f.entry(1).rotation = 90;
  ASSERT_TRUE(recomputeHandles(f.state.preview, &f.entry(1)));
  const PageEntry found{90, {40, 30}, {40, 270}, {360, 270}, {360, 30}, {200, 30}, {200, 270}};
  f.port.onScan = [&](ScanJob& job) {
    EXPECT_EQ(job.mode, ScanMode::kReanalyse);
    EXPECT_EQ(job.folder, fs::path("/photos"));
    ASSERT_EQ(job.rows.size(), 2u);
    EXPECT_EQ(job.rows[0].name, "a.jpg");
    EXPECT_EQ(job.rows[1].name, "b.jpg");
    // Compared before setEntry below replaces the row, so this is still the old entry with
    // rotation 90.
    EXPECT_EQ(job.rows[1].entry, f.entry(1));  // searched in the row's rotation
    EXPECT_EQ(job.splitPages, 0);
    EXPECT_FALSE(f.port.listEnabled);
    EXPECT_EQ(f.state.selectionActive.load(), 0);
    f.state.folder.setEntry(1, found);  // what the dialog stores of the job's report
  };
  runCommand(f.state, f.port, kCmdPageSplit);
  EXPECT_EQ(f.port.log, (std::vector<std::string>{"wait", "scan", "repaint"}));
  const FitRect fit = fitRectangle(400, 300, 557, 496);
  EXPECT_EQ(f.state.preview.handles, pointsToHandles(found, 400, 300, fit));
  EXPECT_TRUE(f.port.listEnabled);
  EXPECT_EQ(f.state.selectionActive.load(), 1);

  // With no rows the setting still changes to 0, but there is nothing to search.
  CommandFixture empty;
  runCommand(empty.state, empty.port, kCmdPageSplit);
  EXPECT_EQ(empty.state.settings.pageSplit, 0);
  EXPECT_TRUE(empty.port.log.empty());  // no rows: no wait, no dialog
}

// The gray setting concerns the loaded picture and not the corners, so the reanalyse flag stays 0
// and the entry is unchanged. One press is expected to turn the setting off, with or without a
// picture.
TEST(CommandsTest, GrayScaleReloadsOnlyAShownPicture) {
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown);
    CommandFixture f;
    f.addRows({"a.jpg"});
    if (shown) f.showRow(0);
    const PageEntry before = f.entry(0);
    runCommand(f.state, f.port, kCmdGrayScale);
    EXPECT_EQ(f.state.settings.grayscale, 0);
    EXPECT_FALSE(f.port.checked[kCmdGrayScale]);
    const std::vector<std::string> expected =
        shown ? std::vector<std::string>{"wait", "load"} : std::vector<std::string>{"wait"};
    EXPECT_EQ(f.port.log, expected);
    EXPECT_EQ(f.state.reanalyseOnLoad.load(), 0);
    EXPECT_EQ(f.entry(0), before);
  }
}

TEST(CommandsTest, OpenFolderCancelledChangesNothing) {
  struct Case {
    const char* what;
    std::optional<fs::path> answer;
    std::vector<std::string> log;
  };
  // No answer and an empty path are separate cases: both keep the old folder, row and picture, but
  // only the first gives the focus back.
  const Case cases[] = {
      {"cancelled", std::nullopt, {"browse Please select folder.", "focus"}},
      {"no file-system path", fs::path(), {"browse Please select folder."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandFixture f;
    f.state.folderPath = "/old";
    f.addRows({"a.jpg"});
    f.showRow(0);
    f.port.browseAnswer = c.answer;
    runCommand(f.state, f.port, kCmdOpenFolder);
    EXPECT_EQ(f.port.log, c.log);
    EXPECT_EQ(f.state.folderPath, fs::path("/old"));
    EXPECT_EQ(f.state.folder.count(), 1);
    EXPECT_TRUE(f.state.preview.holdsImage());
  }
}

TEST(CommandsTest, OpenFolderScansIntoAnEmptiedListAndForgetsThePreview) {
  CommandFixture f;
  f.state.folderPath = "/old";
  f.state.settings.pageSplit = 0;
  f.addRows({"a.jpg", "b.jpg"});
  f.showRow(1);
  f.port.browseAnswer = fs::path("/new");
  // Runs in the middle of the command and so pins the order: list emptied and preview dropped
  // before the scan, folderPath replaced after it. Adding c.jpg at row 0 fits a list that starts
  // again from nothing.
  f.port.onScan = [&](ScanJob& job) {
    EXPECT_EQ(job.mode, ScanMode::kScan);
    EXPECT_EQ(job.folder, fs::path("/new"));
    EXPECT_EQ(job.splitPages, 0);
    EXPECT_EQ(f.state.folder.count(), 0);
    EXPECT_FALSE(f.port.listUpdatesEnabled);
    EXPECT_EQ(f.state.selectionActive.load(), 0);
    EXPECT_EQ(f.state.folderPath, fs::path("/old"));  // changes only after the scan
    EXPECT_FALSE(f.state.preview.holdsImage());
    EXPECT_TRUE(f.state.folder.addRow(0, "c.jpg"));
  };
  runCommand(f.state, f.port, kCmdOpenFolder);
  EXPECT_EQ(f.port.log, (std::vector<std::string>{"browse Please select folder.", "wait", "repaint",
                                                  "clear rows", "scan", "focus"}));
  EXPECT_EQ(f.state.folderPath, fs::path("/new"));
  EXPECT_EQ(f.state.selectionActive.load(), 1);
  EXPECT_TRUE(f.port.listUpdatesEnabled);
  EXPECT_EQ(f.state.preview.entryIndex, kNoPreviewRow);
  EXPECT_TRUE(f.state.preview.filePath.empty());
}

TEST(CommandsTest, ListChoicesStoreTheirPosition) {
  CommandFixture f;
  chooseListItem(f.state, f.port, kCmdPageSize, 4);
  chooseListItem(f.state, f.port, kCmdPageDpi, 4);
  chooseListItem(f.state, f.port, kCmdPageSize, 18);  // not an item: nothing stored
  chooseListItem(f.state, f.port, kCmdPageDpi, -1);
  EXPECT_EQ(f.state.settings, (OutputSettings{4, 4, 0, 1, 1, 1}));
  closeListWithoutChoice(f.port);
  // Five calls are made but three focus entries are expected, which matches the two stored choices
  // and the closing without a choice.
  EXPECT_EQ(f.port.count("focus"), 3);
}

// The real scan job behind the recording port, its reports stored in `folder` at once.
struct SilentScanView : ScanView {
  void setCaption(const std::string&) override {}
  void setFileText(const std::string&) override {}
  void setStepText(const std::string&) override {}
  void finished() override {}
};
// Calls the scan job as a plain function on the test's own thread. The port is handed a function
// that runs each action at once, so nothing it reports is still queued when this returns and
// scanFolder goes on.
void scanInto(ScanJob& job, FolderModel& folder) {
  SilentScanView view;
  ScanViewPort port(
      view, folder, [](std::function<void()> action) { action(); }, job.stop);
  scanFolderThread(job, port);
}

// The name scnas does not exist and note.txt is a file, so each gives its own reason. The fixture
// begins with /old open and one row; after the failure both the list and folderPath are empty, so
// the old folder does not stay named over a cleared list. The selection flag must be 1 on this
// path too.
TEST(CommandsTest, AFolderThatCannotBeListedIsNamedInAnOpenErrorAndLeftClosed) {
  test::TempDir dir;
  test::writeBytes(dir / "note.txt", {'h', 'i'});
  struct Case {
    fs::path folder;
    const char* reason;
  };
  const Case cases[] = {{dir / "scnas", "No such folder"}, {dir / "note.txt", "Not a folder"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    CommandFixture f;
    f.state.folderPath = "/old";
    f.addRows({"a.jpg"});
    f.port.onScan = [&](ScanJob& job) { scanInto(job, f.state.folder); };
    scanFolder(f.state, f.port, c.folder);
    EXPECT_EQ(f.port.errors(),
              (std::vector<std::string>{std::string(kOpenErrorTitle) + "|Cannot open the folder " +
                                        c.folder.string() + ": " + c.reason + "."}));
    EXPECT_EQ(f.state.folder.count(), 0);
    EXPECT_TRUE(f.state.folderPath.empty());
    EXPECT_EQ(f.state.selectionActive.load(), 1);
  }
  // A folder that can be listed, even an empty one, is opened without a message.
  CommandFixture f;
  f.port.onScan = [&](ScanJob& job) { scanInto(job, f.state.folder); };
  fs::create_directory(dir / "empty");
  scanFolder(f.state, f.port, dir / "empty");
  EXPECT_TRUE(f.port.errors().empty());
  EXPECT_EQ(f.state.folderPath, dir / "empty");
}

TEST(CommandsTest, ANamedPathStandsForItsFolderAndAMistypedFolderForItself) {
  test::TempDir dir;
  fs::create_directory(dir / "scans");
  // The byte E9 alone is not valid UTF-8, so the name has to pass through as raw bytes, without a
  // text conversion.
  test::writeBytes(dir / "scans" / "p\xE9.jpg", {1});
  struct Case {
    fs::path named, folder;
  };
  // What exists on disk decides: an existing file gives its parent, while a folder or a missing
  // name gives itself, even when the name ends in .jpg.
  const Case cases[] = {
      {dir / "scans", dir / "scans"},
      {dir / "scans" / "p\xE9.jpg", dir / "scans"},  // a photograph opens the folder holding it
      {dir / "scnas", dir / "scnas"},                // never the parent of a mistyped folder
      {dir / "scans" / "gone.jpg", dir / "scans" / "gone.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    // Comparing native strings checks the exact text, where path equality goes by components and
    // would accept doubled separators.
    EXPECT_EQ(folderForNamedPath(c.named).native(), c.folder.native());
  }
  // A relative name is taken from the current folder.
  EXPECT_EQ(folderForNamedPath("scnas"), fs::current_path() / "scnas");
}

}  // namespace
}  // namespace folivant

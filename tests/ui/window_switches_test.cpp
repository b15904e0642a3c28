// The window's own switches through the commands, on a recording port: the finder and the camera's
// turn search the outlines again with what they chose, the perspective and the flattening reach
// the run, the PDF of a run takes the pages in list order into `documents` and asks before
// replacing a file, and Letter and Legal are paper sizes like the others.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/outline_locate.h"
#include "geometry/rotation.h"
#include "recording_command_port.h"
#include "sheet_photo.h"
#include "test_support.h"
#include "ui/commands.h"
#include "ui/scan_view.h"
#include "ui/toolbar_table.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;

// Drives the window's commands without a window and checks what they leave in the state, on the
// buttons and in the jobs they start. A SwitchFixture supplies the state, a recording port and a
// temporary folder; runCommand, chooseListItem and scanFolder then act on them. The port logs the
// calls and hands scan, transform and PDF jobs to the callbacks onScan, onTransform and onPdf,
// which a test must set before the command that starts the job. Most callbacks only inspect or
// fill in the job; the camera test runs the real scan through runInto.
const OutlineLocator kThresholdSearch = locatePageOutline;

// The state is declared before the port, so the folder model that the port is told to watch is
// destroyed after the port.
struct SwitchFixture {
  MainWindowState state;
  test::RecordingCommandPort port;
  test::TempDir dir;

  SwitchFixture() {
    port.watch(state.folder);
    state.folderPath = dir.path();
  }
  // Rows named as given, whole-frame entries of a 400 x 300 photo, each with its camera's turn.
  void addRows(const std::vector<std::pair<std::string, int32_t>>& rows) {
    for (const auto& [name, camera] : rows) {
      const int32_t row = state.folder.count();
      // A failed ASSERT here leaves only addRows, not the calling test, which would go on with
      // fewer rows.
      ASSERT_TRUE(state.folder.addRow(row, name));
      state.folder.setEntry(row, initialPageEntry(400, 300));
      RowFacts facts;
      facts.read = true;
      facts.cameraRotation = camera;
      state.folder.setFacts(row, facts);
    }
  }
  // The row must exist, as the result is dereferenced unchecked. This is the live entry: a test
  // that needs an earlier value has to copy it, as storedOutline does.
  PageEntry& entry(int32_t row) { return *state.folder.entry(row); }
};

// Swallows the progress reports, so that a scan can run with no dialog behind it.
struct SilentScanView : ScanView {
  void setCaption(const std::string&) override {}
  void setFileText(const std::string&) override {}
  void setStepText(const std::string&) override {}
  void finished() override {}
};

// The real job behind the port, its reports stored in `folder` at once.
void runInto(ScanJob& job, FolderModel& folder) {
  SilentScanView view;
  // Each posted action runs on the spot instead of being queued for a window's thread, so the rows
  // are already up to date when the job function returns.
  ScanViewPort port(
      view, folder, [](std::function<void()> action) { action(); }, job.stop);
  // The mode has to choose the job function here, because a switch searches existing rows again
  // while a folder scan fills the list anew.
  if (job.mode == ScanMode::kReanalyse) {
    reanalyseThread(job, port);
  } else {
    scanFolderThread(job, port);
  }
}

TEST(WindowSwitchesTest, TheFinderSwitchSearchesEveryRowAgainWithTheChosenSearch) {
  SwitchFixture f;
  f.addRows({{"a.jpg", 0}, {"b.jpg", 0}});
  std::vector<OutlineLocator> used;
  // Expects a new search of existing rows, which is why the callback is replaced before the folder
  // scan further down.
  f.port.onScan = [&](ScanJob& job) {
    EXPECT_EQ(job.mode, ScanMode::kReanalyse);
    EXPECT_EQ(job.rows.size(), 2u);
    used.push_back(job.locateOutline);
  };
  runCommand(f.state, f.port, kCmdEdgeFinder);
  EXPECT_EQ(f.state.options.finder, OutlineFinder::kEdges);
  EXPECT_TRUE(f.port.checked[kCmdEdgeFinder]);
  runCommand(f.state, f.port, kCmdEdgeFinder);
  EXPECT_EQ(f.state.options.finder, OutlineFinder::kThreshold);
  EXPECT_FALSE(f.port.checked[kCmdEdgeFinder]);
  ASSERT_EQ(used.size(), 2u);
  // The first click chose the edge search and the second went back, so used holds the edge search
  // and then the threshold search.
  EXPECT_NE(used[0], kThresholdSearch);  // the module's search
  EXPECT_NE(used[0], nullptr);
  EXPECT_EQ(used[1], kThresholdSearch);
  EXPECT_TRUE(f.port.errors().empty());

  // The folder scan takes the chosen search too.
  runCommand(f.state, f.port, kCmdEdgeFinder);
  OutlineLocator scanned = nullptr;
  f.port.onScan = [&](ScanJob& job) { scanned = job.locateOutline; };
  scanFolder(f.state, f.port, f.dir.path());
  // The third click switched the edges on again, so the folder scan must carry the same function
  // as the first click did.
  EXPECT_EQ(scanned, used[0]);
}

// A photograph stored a quarter turn from upright, with the EXIF turn that makes it upright.
void writeTurnedSheet(const fs::path& path) {
  OwnedDibImage upright(test::makeSheetPhoto(160, 120, 20, 10, 130, 100));
  ImageSlots slots;
  // The picture is stored turned by 270, and the tag's further 90 makes 360, upright again. The
  // stored photo is therefore 120 wide and 160 high.
  ASSERT_EQ(rotateImage(upright.get().header, slots, upright.get().pixels, 270), 1);
  OwnedDibImage stored(slots.rotated);
  ASSERT_TRUE(test::writeJpegWithOrientation(path, stored.get(), 6));  // 6: turn 90 clockwise
}

TEST(WindowSwitchesTest, TheCameraTurnStartsRowsUprightAndTheUsersTurnsAddToIt) {
  SwitchFixture f;
  writeTurnedSheet(f.dir / "phone.jpg");
  ASSERT_TRUE(test::writeSheetPhoto(f.dir / "plain.png", 160, 120));
  // The real search runs inside the command, so the entries can be checked as soon as scanFolder
  // or runCommand returns.
  f.port.onScan = [&](ScanJob& job) { runInto(job, f.state.folder); };

  // Off: the rows come as stored, the camera's turn known.
  scanFolder(f.state, f.port, f.dir.path());
  ASSERT_EQ(f.state.folder.count(), 2);
  EXPECT_EQ(f.state.folder.row(0)->facts.cameraRotation, 90);
  EXPECT_EQ(f.entry(0).rotation, 0);
  // Copied while the switch is off, to compare with the entry after the switch has gone on and off
  // again.
  const PageEntry storedOutline = f.entry(0);

  // On: the camera's row turns and is searched again upright; the other row is left as it was.
  const PageEntry plainBefore = f.entry(1);
  // Drops the first scan from the log, so the count below covers the switch's own search alone.
  f.port.log.clear();
  runCommand(f.state, f.port, kCmdCameraOrientation);
  EXPECT_TRUE(f.port.checked[kCmdCameraOrientation]);
  EXPECT_EQ(f.port.count("scan"), 1);
  EXPECT_EQ(f.entry(0).rotation, 90);
  // The corner is found in the turned picture, so it must move along with the rotation; an
  // unchanged corner would mean that the old outline was kept.
  EXPECT_NE(f.entry(0).topLeft, storedOutline.topLeft);
  EXPECT_EQ(f.entry(1), plainBefore);
  const PageEntry upright = f.entry(0);

  // A new scan with the switch on gives the same upright row.
  scanFolder(f.state, f.port, f.dir.path());
  EXPECT_EQ(f.entry(0), upright);

  // The user's turn adds to the camera's, and "none" goes back to the camera's turn.
  f.state.preview.entryIndex = 0;
  runCommand(f.state, f.port, kCmdRotate180);
  // The camera's 90 and the user's 180 make 270.
  EXPECT_EQ(f.entry(0).rotation, 270);
  runCommand(f.state, f.port, kCmdRotateNone);
  EXPECT_EQ(f.entry(0).rotation, 90);

  // Off again: back to the turn as stored, with the outline of that picture.
  runCommand(f.state, f.port, kCmdCameraOrientation);
  EXPECT_FALSE(f.port.checked[kCmdCameraOrientation]);
  EXPECT_EQ(f.entry(0).rotation, 0);
  EXPECT_EQ(f.entry(0), storedOutline);
}

TEST(WindowSwitchesTest, ACameraSwitchWithNoTurnedRowSearchesNothing) {
  SwitchFixture f;
  // Both rows have a camera turn of 0, so the switch changes no row's rotation and there is no
  // outline to search again.
  f.addRows({{"a.jpg", 0}, {"b.png", 0}});
  runCommand(f.state, f.port, kCmdCameraOrientation);
  EXPECT_TRUE(f.state.options.cameraOrientation);
  EXPECT_EQ(f.port.count("scan"), 0);
  EXPECT_EQ(f.entry(0).rotation, 0);
}

TEST(WindowSwitchesTest, PerspectiveAndPaperReachTheRunAndRedrawThePageView) {
  SwitchFixture f;
  f.addRows({{"a.jpg", 0}});
  f.port.selected = {0};
  chooseListItem(f.state, f.port, kCmdPageSize, kPageSizeLegal);
  runCommand(f.state, f.port, kCmdPerspective);
  EXPECT_TRUE(f.port.checked[kCmdPerspective]);
  EXPECT_EQ(f.port.count("page view"), 0);  // the view is off: nothing to draw
  runCommand(f.state, f.port, kCmdPageView);
  EXPECT_TRUE(f.port.checked[kCmdPageView]);
  EXPECT_EQ(f.port.count("page view"), 1);
  // Off and on again: two redraws, and the perspective is on once more for the run checked below.
  runCommand(f.state, f.port, kCmdPerspective);
  runCommand(f.state, f.port, kCmdPerspective);
  chooseListItem(f.state, f.port, kCmdPageSize, kPageSizeLetter);
  // One redraw for showing the view, two for the perspective clicks and one for choosing Letter
  // make 4. The choices made before the view was shown add nothing.
  EXPECT_EQ(f.port.count("page view"), 4);
  // The expectations inside the callback prove nothing if no run starts, so the flag is checked
  // afterwards.
  bool ran = false;
  f.port.onTransform = [&](TransformJob& job) {
    ran = true;
    EXPECT_EQ(job.mapping, PageMapping::kPerspective);
    EXPECT_EQ(job.settings.pageSizeIndex, kPageSizeLetter);
  };
  runCommand(f.state, f.port, kCmdStartProcessing);
  EXPECT_TRUE(ran);
}

TEST(WindowSwitchesTest, TheFlatteningSwitchesReachTheRunAndRedrawAShownPageView) {
  struct Case {
    const char* what;
    std::vector<int32_t> clicks;
    PageFlattening expected;
  };
  // Each click flips one flag and leaves the other alone: dewarp, whiten, dewarp ends with whiten
  // only.
  const Case cases[] = {
      {"dewarp", {kCmdDewarp}, {true, false}},
      {"whiten", {kCmdWhiten}, {false, true}},
      {"both", {kCmdWhiten, kCmdDewarp}, {true, true}},
      {"dewarp on and off again", {kCmdDewarp, kCmdWhiten, kCmdDewarp}, {false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SwitchFixture f;
    f.addRows({{"a.jpg", 0}});
    f.port.selected = {0};
    for (const int32_t id : c.clicks) runCommand(f.state, f.port, id);
    EXPECT_EQ(f.state.options.flattening, c.expected);
    EXPECT_EQ(f.port.checked[kCmdDewarp], c.expected.dewarp);
    EXPECT_EQ(f.port.checked[kCmdWhiten], c.expected.whiten);
    EXPECT_EQ(f.port.count("page view"), 0);  // the view is off: nothing to draw
    runCommand(f.state, f.port, kCmdPageView);
    // The same switch is clicked twice, so the flags are back at the expected values when the run
    // starts.
    runCommand(f.state, f.port, c.clicks.front());
    runCommand(f.state, f.port, c.clicks.front());
    // One redraw for showing the view and one for each of the two clicks.
    EXPECT_EQ(f.port.count("page view"), 3);
    EXPECT_EQ(f.port.count("scan"), 0);  // the outlines stay as they are
    bool ran = false;
    f.port.onTransform = [&](TransformJob& job) {
      ran = true;
      EXPECT_EQ(job.flattening, c.expected);
    };
    runCommand(f.state, f.port, kCmdStartProcessing);
    EXPECT_TRUE(ran);
  }
}

TEST(WindowSwitchesTest, ThePdfSwitchAsksForItsNameAndLanguage) {
  struct Case {
    const char* what;
    std::optional<CommandPort::PdfChoice> answer;
    bool on;
    std::string name, language;
    size_t errors;
  };
  // Spaces around the name are cut and .pdf is added unless the name already ends so in either
  // case: " Book one " becomes "Book one.pdf", while "x.PDF" stays. A refused name leaves the
  // default name and no language, even when a language was given with it. Cancelling is no error,
  // a refused name is one.
  const Case cases[] = {
      {"cancelled", std::nullopt, false, kDefaultPdfName, "", 0},
      {"named, with text", CommandPort::PdfChoice{" Book one ", "eng"}, true, "Book one.pdf", "eng",
       0},
      {"named .PDF already", CommandPort::PdfChoice{"x.PDF", ""}, true, "x.PDF", "", 0},
      {"a path", CommandPort::PdfChoice{"../x.pdf", ""}, false, kDefaultPdfName, "", 1},
      {"hidden", CommandPort::PdfChoice{".pdf", ""}, false, kDefaultPdfName, "", 1},
      {"empty", CommandPort::PdfChoice{"  ", "eng"}, false, kDefaultPdfName, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SwitchFixture f;
    f.port.pdfAnswer = c.answer;
    runCommand(f.state, f.port, kCmdMakePdf);
    EXPECT_EQ(f.port.count("pdf options"), 1);
    EXPECT_EQ(f.state.options.makePdf, c.on);
    EXPECT_EQ(f.port.checked[kCmdMakePdf], c.on);
    EXPECT_EQ(f.state.options.pdfName, c.name);
    EXPECT_EQ(f.state.options.pdfLanguage, c.language);
    EXPECT_EQ(f.port.errors().size(), c.errors);
    if (!c.on) continue;
    // Off again without a question.
    runCommand(f.state, f.port, kCmdMakePdf);
    EXPECT_FALSE(f.state.options.makePdf);
    // Still 1 from the first click, since only switching on opens the question.
    EXPECT_EQ(f.port.count("pdf options"), 1);
  }
}

// A run of three rows: a spread, a failed file and a single page.
void fakeRun(TransformJob& job) {
  // One outcome for each path, in the same order. The fixed indexes below need a run of at least
  // three rows.
  job.outcomes.resize(job.paths.size());
  job.outcomes[0].status = FileStatus::kDone;
  job.outcomes[0].pages = {{'a', "/d/s_01a.jpg", ImageError::kNone},
                           {'b', "/d/s_01b.jpg", ImageError::kNone}};
  job.outcomes[1].status = FileStatus::kUnreadable;
  // One page was written and the other failed: the file counts as failed, yet its good page still
  // belongs in the PDF.
  job.outcomes[2].status = FileStatus::kPageFailed;
  job.outcomes[2].pages = {{'a', "/d/t_01a.jpg", ImageError::kNone},
                           {'b', "", ImageError::kWriteFailed}};
}

TEST(WindowSwitchesTest, ThePdfOfARunTakesThePagesWrittenInListOrder) {
  SwitchFixture f;
  f.addRows({{"s.jpg", 0}, {"bad.jpg", 0}, {"t.jpg", 0}});
  f.port.selected = {0, 1, 2};
  f.state.settings.pageSizeIndex = kPageSizeLetter;
  f.state.settings.dpiIndex = 0;
  f.state.options.makePdf = true;
  f.state.options.pdfName = "run.pdf";
  f.state.options.pdfLanguage = "eng";
  f.port.onTransform = fakeRun;
  std::vector<RunPdfRequest> requests;
  f.port.onPdf = [&](const RunPdfRequest& request) {
    requests.push_back(request);
    return std::string();
  };
  runCommand(f.state, f.port, kCmdStartProcessing);
  ASSERT_EQ(requests.size(), 1u);
  const RunPdfRequest& request = requests[0];
  // Rows keep their list order, but within the spread page b comes before page a. The unreadable
  // file adds nothing, and neither does the failed second page of t.jpg.
  EXPECT_EQ(request.pages, (std::vector<fs::path>{"/d/s_01b.jpg", "/d/s_01a.jpg", "/d/t_01a.jpg"}));
  EXPECT_EQ(request.target, f.dir / "documents" / "run.pdf");
  EXPECT_FALSE(request.replace);
  // Letter is 8.5 by 11 inches, which at 72 points to the inch gives 612 by 792.
  EXPECT_EQ(request.paper, (PaperPoints{612, 792}));
  EXPECT_EQ(request.dotsPerInch, 150);
  EXPECT_EQ(request.language, "eng");
  // The failed files are reported as ever; the PDF itself went well.
  EXPECT_EQ(f.port.errors().size(), 1u);
  EXPECT_EQ(f.port.count("replace " + request.target.string()), 0);
}

TEST(WindowSwitchesTest, AnExistingPdfIsReplacedOnlyWhenTheUserAgreesAndFailuresAreReported) {
  struct Case {
    const char* what;
    bool exists, agree;
    std::string problem;
    bool written, replace;
    std::vector<std::string> errors;
  };
  // A refusal skips the PDF quietly, without an error. The replace flag is set only in the case
  // where the file exists and the user agreed.
  const Case cases[] = {
      {"new file", false, false, "", true, false, {}},
      {"existing, kept", true, false, "", false, false, {}},
      {"existing, replaced", true, true, "", true, true, {}},
      {"failed",
       false,
       false,
       "disk full",
       true,
       false,
       {"Processing Error|No PDF written: disk full."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SwitchFixture f;
    f.addRows({{"s.jpg", 0}});
    f.port.selected = {0};
    f.state.options.makePdf = true;
    // Made beforehand, so that the existing file can be put there before the run.
    fs::create_directory(f.dir / "documents");
    if (c.exists) test::writeBytes(f.dir / "documents" / kDefaultPdfName, {'%', 'P'});
    f.port.replaceAnswer = c.agree;
    f.port.onTransform = [](TransformJob& job) {
      job.outcomes.resize(1);
      job.outcomes[0].status = FileStatus::kDone;
      job.outcomes[0].pages = {{'a', "/d/s_01a.jpg", ImageError::kNone}};
    };
    bool written = false;
    f.port.onPdf = [&](const RunPdfRequest& request) {
      written = true;
      EXPECT_EQ(request.replace, c.replace);
      // The text returned here ends up in the user's message: "disk full" is reported as "No PDF
      // written: disk full."
      return c.problem;
    };
    runCommand(f.state, f.port, kCmdStartProcessing);
    EXPECT_EQ(written, c.written);
    // The question names the full target path and is asked once if the file is there, otherwise
    // not at all.
    EXPECT_EQ(f.port.count("replace " + (f.dir / "documents" / kDefaultPdfName).string()),
              c.exists ? 1 : 0);
    EXPECT_EQ(f.port.errors(), c.errors);
    // The callback writes no file itself, so this shows that the command leaves the old file's two
    // bytes alone after a refusal.
    if (c.exists && !c.agree) {
      EXPECT_EQ(test::readBytes(f.dir / "documents" / kDefaultPdfName),
                (std::vector<uint8_t>{'%', 'P'}));
    }
  }
}

TEST(WindowSwitchesTest, ARunWithoutAnyPageWritesNoPdfAndSaysSo) {
  SwitchFixture f;
  f.addRows({{"bad.jpg", 0}});
  f.port.selected = {0};
  f.state.options.makePdf = true;
  f.port.onTransform = [](TransformJob& job) {
    job.outcomes.resize(1);
    job.outcomes[0].status = FileStatus::kUnreadable;
  };
  runCommand(f.state, f.port, kCmdStartProcessing);
  // With no page to put in it, the PDF step must not be started at all.
  EXPECT_EQ(f.port.count("pdf " + (f.dir / "documents" / kDefaultPdfName).string()), 0);
  // Both must be present before the second is read: the failed file is reported first, the missing
  // PDF after it.
  ASSERT_EQ(f.port.errors().size(), 2u);
  EXPECT_EQ(f.port.errors()[1], "Processing Error|No PDF written: no page was made.");
}

TEST(WindowSwitchesTest, LetterAndLegalAreItemsOfThePaperList) {
  SwitchFixture f;
  chooseListItem(f.state, f.port, kCmdPageSize, kPageSizeLetter);
  EXPECT_EQ(f.state.settings.pageSizeIndex, kPageSizeLetter);
  chooseListItem(f.state, f.port, kCmdPageSize, kPageSizeLegal);
  EXPECT_EQ(f.state.settings.pageSizeIndex, kPageSizeLegal);
  // The count is one past the last valid index, so the choice is ignored and Legal stays.
  chooseListItem(f.state, f.port, kCmdPageSize, kPaperSizeCount);
  EXPECT_EQ(f.state.settings.pageSizeIndex, kPageSizeLegal);
}

}  // namespace
}  // namespace folivant

// The folder scan and the re-analysis with the window's side: which files become rows, what the
// rows show, outlines that reach the folder model only on the window's thread, Stop, and searches
// in the turned frame.
#include "jobs/scan_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sheet_photo.h"
#include "test_support.h"
#include "ui/folder_model.h"
#include "ui/scan_view.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;

// The window's side of a scan: the dialog's texts and the folder model. Posted reports run at
// once on the reporting thread, one at a time, unless `deferred`, when they wait in a queue for
// the test's thread to run them, as the window's event loop does.
struct RecordingWindow : ScanView {
  std::recursive_mutex lock;
  FolderModel model;
  std::string caption;
  std::vector<std::string> fileTexts;
  std::vector<std::string> steps;
  int finishedCalls = 0;
  bool deferred = false;
  std::vector<std::function<void()>> queue;
  // Called after each step text with how many steps there have been, the step itself included.
  std::function<void(const std::string&, size_t)> onStep;

  void setCaption(const std::string& text) override { caption = text; }
  void setFileText(const std::string& text) override { fileTexts.push_back(text); }
  void setStepText(const std::string& text) override {
    steps.push_back(text);
    if (onStep) onStep(text, steps.size());
  }
  void finished() override { ++finishedCalls; }

  PostToWindow post() {
    return [this](std::function<void()> action) {
      std::lock_guard<std::recursive_mutex> hold(lock);
      if (deferred) {
        queue.push_back(std::move(action));
      } else {
        action();
      }
    };
  }
  // Runs what waits in the queue; true when something ran.
  bool drain() {
    std::vector<std::function<void()>> actions;
    {
      std::lock_guard<std::recursive_mutex> hold(lock);
      actions.swap(queue);
    }
    for (auto& action : actions) action();
    return !actions.empty();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (int32_t row = 0; row < model.count(); ++row) all.push_back(model.name(row));
    return all;
  }
  std::string cell(int32_t row, int32_t column) const {
    const FolderRow* found = model.row(row);
    return found != nullptr ? rowCellText(found->facts, column) : std::string();
  }
  const PageEntry& entry(int32_t row) const { return *model.entry(row); }
};

// Runs `job` on a thread of its own, with the window's side on this thread.
void runScan(ScanJob& job, RecordingWindow& window) {
  ScanViewPort port(window, window.model, window.post(), job.stop);
  ScanRun run(job, port);
  run.join();
  window.drain();
}

TEST(ScanJobTest, ListsImageFilesInListingOrderWithTheirColumns) {
  test::TempDir dir;
  ASSERT_TRUE(test::writeSheetPhoto(dir / "b.png", 80, 60));
  ASSERT_TRUE(test::writeSheetPhoto(dir / "a.JPG", 100, 70));
  test::writeBytes(dir / "c.txt", {1, 2, 3});
  test::writeBytes(dir / "d.jpg", {});
  fs::create_directory(dir / "e.jpg");
  fs::create_symlink(dir / "gone.png", dir / "f.png");  // a broken link is no image file

  ScanJob job;
  job.folder = dir.path();
  job.splitPages = 0;
  RecordingWindow port;
  runScan(job, port);

  EXPECT_EQ(port.names(), (std::vector<std::string>{"a.JPG", "b.png"}));
  EXPECT_EQ(port.finishedCalls, 1);
  EXPECT_EQ(port.cell(0, 1), "100 x 70");
  EXPECT_EQ(port.cell(1, 1), "80 x 60");
  EXPECT_EQ(port.cell(1, 2), std::to_string(fs::file_size(dir / "b.png")));
  EXPECT_EQ(port.cell(0, 3).size(), std::string("2026/12/14 09:05:07").size());
  EXPECT_EQ(port.fileTexts,
            (std::vector<std::string>{(dir / "a.JPG").string(), (dir / "b.png").string()}));
  EXPECT_EQ(port.steps,
            (std::vector<std::string>{kReadingText, kAnalyzingText, kReadingText, kAnalyzingText}));
  // The sheet of b.png spans [8, 72] x [6, 54]; the erosion takes one pixel off each side.
  const PageEntry& b = port.entry(1);
  EXPECT_EQ(b.rotation, 0);
  EXPECT_EQ(b.topLeft, (Point{9, 7}));
  EXPECT_EQ(b.bottomRight, (Point{71, 53}));
}

TEST(ScanJobTest, UnreadableFileKeepsItsRowAndAnAllZeroEntry) {
  test::TempDir dir;
  ASSERT_TRUE(test::writeSheetPhoto(dir / "a.bmp", 50, 40));
  test::writeBytes(dir / "photo.jpg", {0xFF, 0xD8, 0xFF, 0xDB, 0, 4, 9, 9, 9});
  ASSERT_TRUE(test::writeSheetPhoto(dir / "z.bmp", 60, 30));
  ScanJob job;
  job.folder = dir.path();
  RecordingWindow port;
  runScan(job, port);

  ASSERT_EQ(port.names(), (std::vector<std::string>{"a.bmp", "photo.jpg", "z.bmp"}));
  EXPECT_EQ(port.cell(1, 1), "");
  EXPECT_EQ(port.cell(1, 2), "9");
  EXPECT_FALSE(port.cell(1, 3).empty());
  EXPECT_EQ(port.entry(1), PageEntry{});
  // The row after it keeps its own entry: inside its own 60 x 30 frame.
  EXPECT_EQ(port.entry(2).bottomRight.x, 60 - 60 / 10 - 1);
}

TEST(ScanJobTest, StopFinishesTheFileInWork) {
  test::TempDir dir;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(test::writeSheetPhoto(dir / ("p" + std::to_string(i) + ".bmp"), 30, 20));
  }
  ScanJob job;
  job.folder = dir.path();
  RecordingWindow port;
  int analysing = 0;
  port.onStep = [&](const std::string& step, size_t) {
    if (step == kAnalyzingText && ++analysing == 3) job.stop.request_stop();
  };
  runScan(job, port);
  EXPECT_EQ(port.model.count(), 3);
  EXPECT_EQ(port.cell(2, 1), "30 x 20");
  EXPECT_EQ(port.finishedCalls, 1);
}

TEST(ScanJobTest, EmptyOrMissingFolderEndsWithNoRowsAndSaysWhyItWasNotListed) {
  test::TempDir dir;
  test::writeBytes(dir / "note.txt", {'h', 'i'});
  struct Case {
    fs::path folder;
    std::error_code error;
  };
  const Case cases[] = {
      {dir.path(), {}},
      {dir / "missing", std::make_error_code(std::errc::no_such_file_or_directory)},
      {dir / "note.txt", std::make_error_code(std::errc::not_a_directory)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    ScanJob job;
    job.folder = c.folder;
    RecordingWindow port;
    runScan(job, port);
    EXPECT_EQ(port.model.count(), 0);
    EXPECT_EQ(port.finishedCalls, 1);
    EXPECT_EQ(job.listError, c.error);
    EXPECT_EQ(listImageFiles(c.folder).error, c.error);
  }
}

TEST(ScanJobTest, UpdateTimeIsLocalTime) {
  const char* previous = std::getenv("TZ");
  const std::string saved = previous != nullptr ? previous : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(updateTimeText(1797239107), "2026/12/14 09:05:07");
  ::setenv("TZ", "JST-9", 1);
  ::tzset();
  EXPECT_EQ(updateTimeText(1797239107), "2026/12/14 18:05:07");
  if (previous != nullptr) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  EXPECT_EQ(imageSizeText(4000, 3000), "4000 x 3000");
}

// Re-analysis over rows already scanned.
struct ScannedFolder {
  test::TempDir dir;
  RecordingWindow window;
  explicit ScannedFolder(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string name = "p" + std::to_string(i) + ".bmp";
      EXPECT_TRUE(test::writeSheetPhoto(dir / name, 80, 50));
      EXPECT_TRUE(window.model.addRow(i, name));
      // Old points that no search gives, so that a rewrite shows.
      PageEntry stale;
      setOutlinePoints(stale, {1, 1, 1, 2, 2, 2, 2, 1, 7, 7, 7, 8});
      window.model.setEntry(i, stale);
    }
  }
  PageEntry& entry(int32_t row) { return *window.model.entry(row); }
  // The job for the rows as they stand, the way the window makes it.
  ScanJob job(int32_t split, int32_t workers) {
    ScanJob job;
    job.folder = dir.path();
    job.mode = ScanMode::kReanalyse;
    job.splitPages = split;
    job.workers = workers;
    for (int32_t row = 0; row < window.model.count(); ++row) {
      job.rows.push_back({window.model.name(row), entry(row)});
    }
    return job;
  }
  // Runs the re-analysis; with `stopAtStep`, Stop is pressed when that step text is shown. One
  // worker unless asked, so that the steps come in row order.
  void run(int32_t split, size_t stopAtStep = 0, int32_t workers = 1) {
    ScanJob job = this->job(split, workers);
    window.onStep = [&](const std::string&, size_t count) {
      if (count == stopAtStep) job.stop.request_stop();
    };
    runScan(job, window);
    window.onStep = nullptr;
  }
};

TEST(ReanalyseJobTest, SplitOnWritesFoldsSplitOffKeepsThem) {
  ScannedFolder folder(5);
  folder.run(1, 0, 3);  // rows searched three at a time
  EXPECT_EQ(folder.window.steps.size(), 10u);
  EXPECT_EQ(folder.window.caption, kReanalyseCaption);
  EXPECT_EQ(folder.window.finishedCalls, 1);
  for (int32_t i = 0; i < 5; ++i) {
    const PageEntry& e = folder.entry(i);
    EXPECT_EQ(e.topLeft, (Point{9, 6}));
    EXPECT_GT(e.foldTop.x, 30);
    EXPECT_LT(e.foldTop.x, 50);
  }
  for (int32_t i = 0; i < 5; ++i) {
    PageEntry& e = folder.entry(i);
    e.topLeft = {0, 0};
    e.foldTop = {11, 12};
    e.foldBottom = {13, 14};
  }
  folder.run(0);
  for (int32_t i = 0; i < 5; ++i) {
    const PageEntry& e = folder.entry(i);
    EXPECT_EQ(e.topLeft, (Point{9, 6}));
    EXPECT_EQ(e.foldTop, (Point{11, 12}));
    EXPECT_EQ(e.foldBottom, (Point{13, 14}));
  }
}

TEST(ReanalyseJobTest, RotatedRowIsSearchedInItsTurnedFrame) {
  ScannedFolder folder(2);
  folder.entry(1).rotation = 90;
  folder.run(0);
  const PageEntry& turned = folder.entry(1);
  EXPECT_EQ(turned.rotation, 90);
  // 80 x 50 turned is 50 wide and 80 high: the corners lie inside that frame and span it tall.
  for (const Point& p : {turned.topLeft, turned.bottomLeft, turned.bottomRight, turned.topRight}) {
    EXPECT_GE(p.x, 0);
    EXPECT_LT(p.x, 50);
    EXPECT_GE(p.y, 0);
    EXPECT_LT(p.y, 80);
  }
  EXPECT_GT(turned.bottomLeft.y - turned.topLeft.y, 50);
}

TEST(ReanalyseJobTest, StopAndUnreadableRowsKeepTheirPoints) {
  ScannedFolder folder(10);
  std::filesystem::rename(folder.dir / "p1.bmp", folder.dir / "vanished.bmp");
  const PageEntry stale = folder.entry(0);
  // Steps: row 0 reading, analysing; row 1 reading (and failing); row 2 reading, analysing; row 3
  // reading, analysing: Stop is pressed at the seventh, while row 3 is searched. Row 3 is dropped
  // at its next step and keeps its points, as does every row after it.
  folder.run(0, 7);
  EXPECT_EQ(folder.window.steps.size(), 7u);
  EXPECT_EQ(folder.entry(0).topLeft, (Point{9, 6}));
  EXPECT_EQ(folder.entry(1), stale);
  EXPECT_EQ(folder.entry(2).topLeft, (Point{9, 6}));
  for (int32_t i = 3; i < 10; ++i) EXPECT_EQ(folder.entry(i), stale);
}

// The window's thread keeps working on the rows while a re-analysis runs on several workers (a
// resize recomputes the preview's handles, a drag writes an outline). The job works on its own
// copies and hands each outline back to that thread whole; ThreadSanitizer reports a race if the
// job touches the rows itself.
TEST(ReanalyseJobTest, OutlinesReachTheRowsOnlyOnTheWindowsThread) {
  ScannedFolder folder(6);
  folder.window.deferred = true;
  ScanJob job = folder.job(1, 3);
  ScanViewPort port(folder.window, folder.window.model, folder.window.post(), job.stop);
  int torn = 0;
  {
    ScanRun run(job, port);
    while (folder.window.finishedCalls == 0) {
      folder.window.drain();
      for (int32_t i = 0; i < folder.window.model.count(); ++i) {
        const PageEntry& e = folder.entry(i);
        // The stale outline or the found one, never a mix of the two.
        const bool stale = e.topLeft == Point{1, 1} && e.foldTop == Point{7, 7};
        const bool found = e.topLeft == Point{9, 6} && e.foldTop.x > 30;
        if (!stale && !found) ++torn;
      }
      std::this_thread::yield();
    }
  }
  EXPECT_EQ(torn, 0);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(folder.entry(i).topLeft, (Point{9, 6})) << i;
}

// A row the model refuses (for want of memory) stops the scan, and no later row is shifted onto
// its place: the model takes only the next row, so every row after a refused one is refused too.
TEST(ScanJobTest, ARefusedRowStopsTheScanAndNoLaterRowShifts) {
  RecordingWindow window;
  std::stop_source stop;
  ScanViewPort port(window, window.model, window.post(), stop);
  port.addRow(0, "a.jpg");
  ASSERT_FALSE(stop.stop_requested());
  // Row 1 was refused: what follows arrives for rows the model does not have.
  PageEntry found;
  found.topLeft = {5, 5};
  port.entryFound(1, found);
  port.addRow(2, "c.jpg");
  port.entryFound(2, found);
  port.rowMeasured(2, RowFacts{true, 10, 10, std::nullopt});
  EXPECT_TRUE(stop.stop_requested());
  EXPECT_EQ(window.names(), std::vector<std::string>{"a.jpg"});
  EXPECT_EQ(window.entry(0), PageEntry{});
  EXPECT_EQ(window.cell(0, 1), "");
}

}  // namespace
}  // namespace folivant

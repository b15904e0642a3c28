// The folder scan and the re-analysis: which files become rows, what the rows show, entries that
// stay parallel to the rows, Stop, and searches in the turned frame.
#include "jobs/scan_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sheet_photo.h"
#include "test_support.h"
#include "ui/scan_view.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;

// The scan's reports as the window shows them; the re-analysis may report from several workers.
struct RecordingView : ScanView {
  std::mutex lock;
  std::string caption;
  std::vector<std::string> fileTexts;
  std::vector<std::string> steps;
  std::vector<std::string> rows;
  std::map<std::pair<int32_t, int32_t>, std::string> cells;
  int finishedCalls = 0;
  // Called after each step text with how many steps there have been, the step itself included.
  std::function<void(const std::string&, size_t)> onStep;

  void setCaption(const std::string& text) override {
    std::lock_guard<std::mutex> hold(lock);
    caption = text;
  }
  void setFileText(const std::string& text) override {
    std::lock_guard<std::mutex> hold(lock);
    fileTexts.push_back(text);
  }
  void setStepText(const std::string& text) override {
    size_t count = 0;
    {
      std::lock_guard<std::mutex> hold(lock);
      steps.push_back(text);
      count = steps.size();
    }
    if (onStep) onStep(text, count);
  }
  void addRow(int32_t row, const std::string& name) override {
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(row, static_cast<int32_t>(rows.size()));
    rows.push_back(name);
  }
  void setCell(int32_t row, int32_t column, const std::string& text) override {
    std::lock_guard<std::mutex> hold(lock);
    cells[{row, column}] = text;
  }
  void finished() override {
    std::lock_guard<std::mutex> hold(lock);
    ++finishedCalls;
  }
  std::string cell(int32_t row, int32_t column) const {
    const auto it = cells.find({row, column});
    return it == cells.end() ? std::string() : it->second;
  }
};

struct RecordingPort : RecordingView, ScanViewPort {
  RecordingPort() : ScanViewPort(static_cast<RecordingView&>(*this)) {}
  using ScanViewPort::addRow;
  using ScanViewPort::finished;
};

TEST(ScanJobTest, ListsImageFilesInListingOrderWithTheirColumns) {
  test::TempDir dir;
  ASSERT_TRUE(test::writeSheetPhoto(dir / "b.png", 80, 60));
  ASSERT_TRUE(test::writeSheetPhoto(dir / "a.JPG", 100, 70));
  test::writeBytes(dir / "c.txt", {1, 2, 3});
  test::writeBytes(dir / "d.jpg", {});
  fs::create_directory(dir / "e.jpg");
  fs::create_symlink(dir / "gone.png", dir / "f.png");  // a broken link is no image file

  PageEntryTable entries;
  ScanJob job(entries);
  job.folder = dir.path();
  job.splitPages = 0;
  RecordingPort port;
  scanFolderThread(job, port);

  EXPECT_EQ(port.rows, (std::vector<std::string>{"a.JPG", "b.png"}));
  ASSERT_EQ(entries.count(), 2u);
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
  const PageEntry& b = *entries.entry(1);
  EXPECT_EQ(b.rotation, 0);
  EXPECT_EQ(b.topLeft, (Point{9, 7}));
  EXPECT_EQ(b.bottomRight, (Point{71, 53}));
}

TEST(ScanJobTest, UnreadableFileKeepsItsRowAndAnAllZeroEntry) {
  test::TempDir dir;
  ASSERT_TRUE(test::writeSheetPhoto(dir / "a.bmp", 50, 40));
  test::writeBytes(dir / "photo.jpg", {0xFF, 0xD8, 0xFF, 0xDB, 0, 4, 9, 9, 9});
  ASSERT_TRUE(test::writeSheetPhoto(dir / "z.bmp", 60, 30));
  PageEntryTable entries;
  ScanJob job(entries);
  job.folder = dir.path();
  RecordingPort port;
  scanFolderThread(job, port);

  ASSERT_EQ(port.rows, (std::vector<std::string>{"a.bmp", "photo.jpg", "z.bmp"}));
  ASSERT_EQ(entries.count(), 3u);
  EXPECT_EQ(port.cell(1, 1), "");
  EXPECT_EQ(port.cell(1, 2), "9");
  EXPECT_FALSE(port.cell(1, 3).empty());
  EXPECT_EQ(*entries.entry(1), PageEntry{});
  // The row after it keeps its own entry: inside its own 60 x 30 frame.
  EXPECT_EQ(entries.entry(2)->bottomRight.x, 60 - 60 / 10 - 1);
}

TEST(ScanJobTest, StopFinishesTheFileInWork) {
  test::TempDir dir;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(test::writeSheetPhoto(dir / ("p" + std::to_string(i) + ".bmp"), 30, 20));
  }
  PageEntryTable entries;
  ScanJob job(entries);
  job.folder = dir.path();
  RecordingPort port;
  int analysing = 0;
  port.onStep = [&](const std::string& step, size_t) {
    if (step == kAnalyzingText && ++analysing == 3) job.stop.request_stop();
  };
  scanFolderThread(job, port);
  EXPECT_EQ(port.rows.size(), 3u);
  EXPECT_EQ(entries.count(), 3u);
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
    PageEntryTable entries;
    ScanJob job(entries);
    job.folder = c.folder;
    RecordingPort port;
    ScanRun run(job, port);
    run.join();
    EXPECT_TRUE(port.rows.empty());
    EXPECT_EQ(entries.count(), 0u);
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
  PageEntryTable entries;
  std::vector<std::string> names;
  explicit ScannedFolder(int count) {
    for (int i = 0; i < count; ++i) {
      names.push_back("p" + std::to_string(i) + ".bmp");
      EXPECT_TRUE(test::writeSheetPhoto(dir / names.back(), 80, 50));
      // Old points that no search gives, so that a rewrite shows.
      PageEntry stale;
      setOutlinePoints(stale, {1, 1, 1, 2, 2, 2, 2, 1, 7, 7, 7, 8});
      EXPECT_TRUE(entries.append(stale));
    }
  }
  // Runs the re-analysis; with `stopAtStep`, Stop is pressed when that step text is shown. One
  // worker unless asked, so that the steps come in row order.
  void run(int32_t split, RecordingPort& port, size_t stopAtStep = 0, int32_t workers = 1) {
    ScanJob job(entries);
    job.folder = dir.path();
    job.mode = ScanMode::kReanalyse;
    job.splitPages = split;
    job.rowNames = names;
    job.workers = workers;
    port.onStep = [&](const std::string&, size_t count) {
      if (count == stopAtStep) job.stop.request_stop();
    };
    ScanRun run(job, port);
  }
};

TEST(ReanalyseJobTest, SplitOnWritesFoldsSplitOffKeepsThem) {
  ScannedFolder folder(5);
  RecordingPort on;
  folder.run(1, on, 0, 3);  // rows searched three at a time
  EXPECT_EQ(on.steps.size(), 10u);
  EXPECT_EQ(on.caption, kReanalyseCaption);
  EXPECT_EQ(on.finishedCalls, 1);
  for (size_t i = 0; i < 5; ++i) {
    const PageEntry& e = *folder.entries.entry(i);
    EXPECT_EQ(e.topLeft, (Point{9, 6}));
    EXPECT_GT(e.foldTop.x, 30);
    EXPECT_LT(e.foldTop.x, 50);
  }
  for (size_t i = 0; i < 5; ++i) {
    PageEntry& e = *folder.entries.entry(i);
    e.topLeft = {0, 0};
    e.foldTop = {11, 12};
    e.foldBottom = {13, 14};
  }
  RecordingPort off;
  folder.run(0, off);
  for (size_t i = 0; i < 5; ++i) {
    const PageEntry& e = *folder.entries.entry(i);
    EXPECT_EQ(e.topLeft, (Point{9, 6}));
    EXPECT_EQ(e.foldTop, (Point{11, 12}));
    EXPECT_EQ(e.foldBottom, (Point{13, 14}));
  }
}

TEST(ReanalyseJobTest, RotatedRowIsSearchedInItsTurnedFrame) {
  ScannedFolder folder(2);
  folder.entries.entry(1)->rotation = 90;
  RecordingPort port;
  folder.run(0, port);
  const PageEntry& turned = *folder.entries.entry(1);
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
  folder.names[1] = "vanished.bmp";
  const PageEntry stale = *folder.entries.entry(0);
  RecordingPort port;
  // Steps: row 0 reading, analysing; row 1 reading (and failing); row 2 reading, analysing; row 3
  // reading, analysing: Stop is pressed at the seventh, while row 3 is searched. Row 3 is dropped
  // at its next step and keeps its points, as does every row after it.
  folder.run(0, port, 7);
  EXPECT_EQ(port.steps.size(), 7u);
  EXPECT_EQ(folder.entries.entry(0)->topLeft, (Point{9, 6}));
  EXPECT_EQ(*folder.entries.entry(1), stale);
  EXPECT_EQ(folder.entries.entry(2)->topLeft, (Point{9, 6}));
  for (size_t i = 3; i < 10; ++i) EXPECT_EQ(*folder.entries.entry(i), stale);
}

// The window's thread reads the entries while a re-analysis runs (a resize recomputes the preview's
// handles from them, under the pane's lock). The job writes each entry whole under that lock, so
// the reader never sees half an outline; ThreadSanitizer reports the race if it does not.
TEST(ReanalyseJobTest, EntriesChangeOnlyUnderTheLockTheWindowReadsWith) {
  ScannedFolder folder(6);
  std::mutex paneLock;
  std::atomic<bool> running{true};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (running.load()) {
      std::lock_guard<std::mutex> hold(paneLock);
      for (size_t i = 0; i < folder.entries.count(); ++i) {
        const PageEntry& e = *folder.entries.entry(i);
        // The stale outline or the found one, never a mix of the two.
        const bool stale = e.topLeft == Point{1, 1} && e.foldTop == Point{7, 7};
        const bool found = e.topLeft == Point{9, 6} && e.foldTop.x > 30;
        if (!stale && !found) torn.fetch_add(1);
      }
    }
  });
  {
    ScanJob job(folder.entries);
    job.folder = folder.dir.path();
    job.mode = ScanMode::kReanalyse;
    job.splitPages = 1;
    job.rowNames = folder.names;
    job.entriesLock = &paneLock;
    RecordingPort port;
    ScanRun run(job, port);
  }
  running.store(false);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(folder.entries.entry(5)->topLeft, (Point{9, 6}));
}

}  // namespace
}  // namespace folivant

// The transform worker and its scheduler: output names and formats, the batches and what they
// report, Stop between batches, unreadable files and unwritable pages, and rotated entries.
#include "jobs/transform_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "geometry/outline_locate.h"
#include "geometry/page_flatten.h"
#include "geometry/page_geometry.h"
#include "geometry/rotation.h"
#include "image/bmp_codec.h"
#include "image/jpeg_codec.h"
#include "image/load_image.h"
#include "jobs/photo_reading.h"
#include "sheet_photo.h"
#include "slanted_page.h"
#include "test_support.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;

// Records what the job reports; called on several worker threads at once, read after it ended.
struct RecordingPort : TransformPort {
  std::mutex lock;
  std::vector<int32_t> counts;
  std::vector<std::string> paths;
  int32_t finishedTotal = -1;
  int finishedCalls = 0;
  std::function<void(int32_t)> onCount;
  void threadCount(int32_t count) override {
    {
      std::lock_guard<std::mutex> hold(lock);
      counts.push_back(count);
    }
    if (onCount) onCount(count);
  }
  void startedPath(const fs::path& path) override {
    std::lock_guard<std::mutex> hold(lock);
    paths.push_back(path.filename().string());
  }
  void finished(int32_t total) override {
    std::lock_guard<std::mutex> hold(lock);
    finishedTotal = total;
    ++finishedCalls;
  }
};

// Small settings so that the pages are quick to make: A7 at 150 DPI is 437 x 618.
OutputSettings smallSettings(int32_t split) {
  OutputSettings s;
  s.pageSizeIndex = 7;
  s.dpiIndex = 0;
  s.pageSplit = split;
  s.grayscale = 0;
  s.documentation = 0;
  return s;
}

// A folder of `count` photographs p0.bmp .. and their entries (whole frame, no rotation).
struct PhotoFolder {
  test::TempDir dir;
  std::vector<PageEntry> entries;
  explicit PhotoFolder(int count, const char* extension = ".bmp") {
    fs::create_directory(dir / "documents");
    for (int i = 0; i < count; ++i) {
      const fs::path path = dir / ("p" + std::to_string(i) + extension);
      EXPECT_TRUE(test::writeSheetPhoto(path, 60, 40));
      entries.push_back(initialPageEntry(60, 40));
    }
  }
  void fill(TransformJob& job, int count, const char* extension = ".bmp") {
    for (int i = 0; i < count; ++i) {
      job.paths.push_back(dir / ("p" + std::to_string(i) + extension));
      job.entries.push_back(entries[static_cast<size_t>(i)]);
    }
  }
};

TEST(TransformJobTest, WorkersFollowTheProcessorCount) {
  struct Case {
    int32_t workers;
    int32_t most;  // the highest "multi thread" count possible
  };
  const Case cases[] = {{4, 4}, {1, 1}, {16, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workers);
    PhotoFolder folder(10);
    const OutputSettings settings = smallSettings(0);
    TransformJob job(settings);
    folder.fill(job, 10);
    job.workers = c.workers;
    RecordingPort port;
    runTransformJob(job, port);
    ASSERT_EQ(port.counts.size(), 10u);
    for (const int32_t count : port.counts) {
      EXPECT_GE(count, 1);
      EXPECT_LE(count, c.most);
    }
    ASSERT_EQ(port.paths.size(), 10u);
    if (c.workers == 1) {
      // One file at a time: the path line names each file, in order.
      for (int i = 0; i < 10; ++i) EXPECT_EQ(port.paths[i], "p" + std::to_string(i) + ".bmp");
    }
    EXPECT_EQ(port.finishedTotal, 10);
    EXPECT_EQ(port.finishedCalls, 1);
    EXPECT_EQ(job.doneCount.load(), 10);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(job.outcomes[i].status, FileStatus::kDone);
      EXPECT_TRUE(fs::exists(folder.dir / "documents" / ("p" + std::to_string(i) + "_01a.bmp")));
    }
  }
}

// Stop acts on the files in work, not only between them: a file whose work had begun is dropped
// at its next stage, no further file is taken, and what is left in the folder is only whole pages.
TEST(TransformJobTest, StopDropsTheFilesInWorkAndTakesNoOther) {
  for (const int32_t workers : {1, 4}) {
    SCOPED_TRACE(workers);
    PhotoFolder folder(10);
    const OutputSettings settings = smallSettings(1);
    TransformJob job(settings);
    folder.fill(job, 10);
    job.workers = workers;
    RecordingPort port;
    std::stop_source stop;
    // Stop is pressed as the first file starts, before any of its work.
    port.onCount = [&](int32_t) { stop.request_stop(); };
    runTransformJob(job, port, stop.get_token());
    EXPECT_EQ(port.finishedTotal, 10);  // the bar ends full after a stop too
    int started = 0;
    for (int i = 0; i < 10; ++i) {
      SCOPED_TRACE(i);
      const FileOutcome& outcome = job.outcomes[i];
      if (outcome.status != FileStatus::kNotStarted) ++started;
      const bool done = outcome.status == FileStatus::kDone;
      EXPECT_EQ(fs::exists(folder.dir / "documents" / ("p" + std::to_string(i) + "_01a.bmp")),
                done);
      EXPECT_EQ(fs::exists(folder.dir / "documents" / ("p" + std::to_string(i) + "_01b.bmp")),
                done);
    }
    EXPECT_EQ(job.outcomes[0].status, FileStatus::kStopped);
    EXPECT_LE(started, workers);  // only files already taken when Stop came
    EXPECT_EQ(job.doneCount.load(), started);
    // Nothing else in the folder: no temporary file of a dropped page.
    for (const auto& item : fs::directory_iterator(folder.dir / "documents")) {
      EXPECT_NE(item.path().filename().string()[0], '.') << item.path();
    }
  }
}

TEST(TransformJobTest, RunOnItsOwnThreadEndsOnlyAfterTheScheduler) {
  PhotoFolder folder(3);
  const OutputSettings settings = smallSettings(1);
  TransformJob job(settings);
  folder.fill(job, 3);
  RecordingPort port;
  { TransformRun run(job, port); }  // the end of the run waits for the job
  EXPECT_EQ(port.finishedTotal, 3);
  EXPECT_EQ(job.doneCount.load(), 3);
  for (const FileOutcome& outcome : job.outcomes) {
    ASSERT_EQ(outcome.pages.size(), 2u);
    EXPECT_EQ(outcome.pages[0].path.filename().string().substr(2), "_01a.bmp");
    EXPECT_EQ(outcome.pages[1].path.filename().string().substr(2), "_01b.bmp");
  }
}

TEST(TransformJobTest, NamesAndFormatsFollowTheInput) {
  test::TempDir dir;
  fs::create_directory(dir / "documents");
  ASSERT_TRUE(test::writeSheetPhoto(dir / "IMG_7.JPG", 64, 48));
  ASSERT_TRUE(test::writeSheetPhoto(dir / "scan.PNG", 64, 48));
  ASSERT_TRUE(test::writeSheetPhoto(dir / "photo.jpeg", 64, 48));
  // Two pages of an earlier run are there already; the a and b counts go on independently.
  test::writeBytes(dir / "documents" / "IMG_7_01a.jpg", {1});
  test::writeBytes(dir / "documents" / "IMG_7_02a.jpg", {2});

  std::vector<PageEntry> entries;
  for (int i = 0; i < 3; ++i) entries.push_back(initialPageEntry(64, 48));
  const OutputSettings settings = smallSettings(1);
  TransformJob job(settings);
  job.paths = {dir / "IMG_7.JPG", dir / "scan.PNG", dir / "photo.jpeg"};
  job.entries = {entries[0], entries[1], entries[2]};
  RecordingPort port;
  runTransformJob(job, port);

  const fs::path docs = dir / "documents";
  const std::vector<std::vector<fs::path>> expected = {
      {docs / "IMG_7_03a.jpg", docs / "IMG_7_01b.jpg"},
      {docs / "scan_01a.png", docs / "scan_01b.png"},
      {docs / "photo_01a.jpeg", docs / "photo_01b.jpeg"}};
  const PixelSize page = pagePixelSize(settings.dpiIndex, settings.pageSizeIndex, 0);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(job.outcomes[i].status, FileStatus::kDone);
    ASSERT_EQ(job.outcomes[i].pages.size(), 2u);
    for (size_t p = 0; p < 2; ++p) {
      EXPECT_EQ(job.outcomes[i].pages[p].path, expected[i][p]);
      // Each page reads back in the format its extension promises, at the page's pixel size.
      ImageSlots slots;
      ASSERT_EQ(loadImageFile(expected[i][p], slots), 1);
      OwnedDibImage read = takeLoaded(slots);
      EXPECT_EQ(dibWidth(read.get()), page.width);
      EXPECT_EQ(dibHeight(read.get()), page.height);
    }
  }
  EXPECT_EQ(test::readBytes(docs / "IMG_7_01a.jpg"), std::vector<uint8_t>{1});  // not replaced
}

TEST(TransformJobTest, FailuresAreRecordedAndStillCounted) {
  test::TempDir dir;
  fs::create_directory(dir / "documents");
  ASSERT_TRUE(test::writeSheetPhoto(dir / "good.bmp", 60, 40));
  test::writeBytes(dir / "damaged.jpg", {0xFF, 0xD8, 0xFF, 0xDB, 0x00});
  std::vector<PageEntry> entries;
  for (int i = 0; i < 3; ++i) entries.push_back(initialPageEntry(60, 40));
  const OutputSettings settings = smallSettings(0);

  TransformJob job(settings);
  job.paths = {dir / "good.bmp", dir / "damaged.jpg", dir / "missing.png"};
  job.entries = {entries[0], entries[1], entries[2]};
  RecordingPort port;
  runTransformJob(job, port);
  EXPECT_EQ(job.doneCount.load(), 3);
  EXPECT_EQ(job.outcomes[0].status, FileStatus::kDone);
  EXPECT_EQ(job.outcomes[1].status, FileStatus::kUnreadable);
  EXPECT_EQ(job.outcomes[1].readError, ImageError::kDamaged);
  EXPECT_EQ(job.outcomes[2].status, FileStatus::kUnreadable);
  EXPECT_EQ(job.outcomes[2].readError, ImageError::kNotFound);

  // A folder that does not exist: the photograph is read, its page cannot be written.
  TransformJob unwritable(settings);
  unwritable.paths = {dir / "good.bmp"};
  unwritable.entries = {entries[0]};
  unwritable.outputFolder = dir / "no such folder";
  runTransformJob(unwritable, port);
  EXPECT_EQ(unwritable.doneCount.load(), 1);
  ASSERT_EQ(unwritable.outcomes[0].pages.size(), 1u);
  EXPECT_EQ(unwritable.outcomes[0].status, FileStatus::kPageFailed);
  EXPECT_TRUE(unwritable.outcomes[0].pages[0].path.empty());
  EXPECT_EQ(unwritable.outcomes[0].pages[0].error, ImageError::kCannotCreate);
  EXPECT_FALSE(fs::exists(dir / "no such folder"));
}

// The hook runs in the workers, once per page that exists on disk by then, never for a page or a
// file that failed.
TEST(TransformJobTest, PageWrittenHookSeesEachWrittenPageOnItsWorker) {
  PhotoFolder f(3);
  test::writeBytes(f.dir / "damaged.bmp", {'B', 'M', 0});
  f.entries.push_back(initialPageEntry(60, 40));
  const OutputSettings settings = smallSettings(1);
  struct Call {
    int32_t index;
    char letter;
    fs::path path;
    bool existed;
    bool onScheduler;
  };
  std::mutex mutex;
  std::vector<Call> calls;
  const std::thread::id scheduler = std::this_thread::get_id();
  const auto record = [&](int32_t index, const PageOutcome& page) {
    const bool existed = fs::is_regular_file(page.path);
    std::lock_guard lock(mutex);
    calls.push_back(
        {index, page.letter, page.path, existed, std::this_thread::get_id() == scheduler});
  };

  TransformJob job(settings);
  f.fill(job, 3);
  job.paths.insert(job.paths.begin() + 1, f.dir / "damaged.bmp");
  job.entries.insert(job.entries.begin() + 1, f.entries[3]);
  job.workers = 2;
  job.pageWritten = record;
  RecordingPort port;
  runTransformJob(job, port);
  std::sort(calls.begin(), calls.end(), [](const Call& a, const Call& b) {
    return a.index != b.index ? a.index < b.index : a.letter < b.letter;
  });
  ASSERT_EQ(calls.size(), 6u);  // two pages for each readable photograph, none for the damaged one
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    const int32_t index = i < 2 ? 0 : i < 4 ? 2 : 3;
    EXPECT_EQ(calls[i].index, index);
    EXPECT_EQ(calls[i].letter, i % 2 == 0 ? 'a' : 'b');
    EXPECT_EQ(calls[i].path, job.outcomes[index].pages[i % 2].path);
    EXPECT_TRUE(calls[i].existed);
    EXPECT_FALSE(calls[i].onScheduler);
  }

  calls.clear();
  TransformJob unwritable(settings);
  f.fill(unwritable, 1);
  unwritable.outputFolder = f.dir / "no such folder";
  unwritable.pageWritten = record;
  runTransformJob(unwritable, port);
  EXPECT_EQ(unwritable.outcomes[0].status, FileStatus::kPageFailed);
  EXPECT_TRUE(calls.empty());
}

TEST(TransformJobTest, RotatedEntryIsCutFromTheTurnedPhotograph) {
  test::TempDir dir;
  fs::create_directory(dir / "documents");
  OwnedDibImage photo(test::makeSheetPhoto(70, 50, 5, 8, 60, 44));
  ASSERT_EQ(writeBmpFile(dir / "turned.bmp", photo.get()), 1);

  // The points lie in the frame of the photograph turned by 90 degrees: 50 wide, 70 high.
  PageEntry entry;
  entry.rotation = 90;
  entry.topLeft = {3, 4};
  entry.bottomLeft = {5, 65};
  entry.bottomRight = {45, 60};
  entry.topRight = {44, 2};
  std::vector<PageEntry> entries;
  entries.push_back(entry);
  const OutputSettings settings = smallSettings(0);
  TransformJob job(settings);
  job.paths = {dir / "turned.bmp"};
  job.entries = {entries[0]};
  RecordingPort port;
  runTransformJob(job, port);
  ASSERT_EQ(job.outcomes[0].status, FileStatus::kDone);

  ImageSlots turned;
  ASSERT_EQ(rotateImage(photo.get().header, turned, photo.get().pixels, 90), 1);
  OwnedDibImage turnedPhoto(turned.rotated);
  ImageSlots expected;
  ASSERT_EQ(resamplePages(turnedPhoto.get(), outlinePoints(entry), settings, expected), 1);
  OwnedDibImage expectedPage(expected.rotated);
  ImageSlots written;
  ASSERT_EQ(loadImageFile(job.outcomes[0].pages[0].path, written), 1);
  OwnedDibImage writtenPage = takeLoaded(written);
  EXPECT_TRUE(test::samePixels(writtenPage.get(), expectedPage.get()));
}

// Gray JPEG pages take a shorter road (one byte per pixel into the encoder); the files must be the
// ones the 24-bit page gives.
TEST(TransformJobTest, GrayJpegPagesAreTheFilesOfThe24BitPages) {
  test::TempDir dir;
  fs::create_directory(dir / "documents");
  OwnedDibImage photo(test::makeSheetPhoto(90, 70, 9, 7, 80, 60));
  ASSERT_EQ(writeJpegFile(dir / "spread.jpg", photo.get()), 1);
  ImageSlots slots;
  ASSERT_EQ(loadImageFile(dir / "spread.jpg", slots), 1);
  OwnedDibImage read = takeLoaded(slots);
  std::vector<PageEntry> entries;
  PageEntry entry = initialPageEntry(90, 70);
  entry.foldTop = {44, 3};
  entry.foldBottom = {47, 66};
  entries.push_back(entry);
  for (int32_t documentation = 0; documentation <= 1; ++documentation) {
    SCOPED_TRACE(documentation);
    OutputSettings settings = smallSettings(1);
    settings.grayscale = 1;
    settings.documentation = documentation;
    TransformJob job(settings);
    job.paths = {dir / "spread.jpg"};
    job.entries = {entries[0]};
    RecordingPort port;
    runTransformJob(job, port);
    ASSERT_EQ(job.outcomes[0].status, FileStatus::kDone);

    ImageSlots pages;
    ASSERT_EQ(resamplePages(read.get(), outlinePoints(entry), settings, pages), 1);
    const OwnedDibImage expected[] = {OwnedDibImage(pages.rotated), OwnedDibImage(pages.loaded)};
    for (int page = 0; page < 2; ++page) {
      ASSERT_EQ(writeJpegFile(dir / "expected.jpg", expected[page].get()), 1);
      EXPECT_EQ(test::readBytes(job.outcomes[0].pages[page].path),
                test::readBytes(dir / "expected.jpg"));
    }
  }
}

// A job that searches with the threshold search and writes gray JPEG pages reads only the
// photograph's brightness; its files must be those of the 24-bit road (read, turn, search, cut
// whole, write) for every turn, split, treatment and mapping, and for stored outlines too.
TEST(TransformJobTest, GrayJpegPagesFromTheBrightnessAreThoseOfThePhotograph) {
  test::TempDir dir;
  fs::create_directory(dir / "documents");
  // A sheet with a fold on a dark table, at a slant, in colour: an odd size, rows with padding.
  OwnedDibImage photo(test::makeTablePhoto(181, 133));
  OwnedDibImage sheet(test::makeGridPage(120, 90, 9));
  DibImage canvas = photo.get();
  test::photographPage(canvas, sheet.get(), {{40, 12}, {14, 120}, {170, 118}, {150, 9}});
  for (int32_t y = 0; y < 133; ++y) {
    for (int32_t x = 0; x < 181; ++x) {
      test::Bgr p = test::pixelAt(photo.get(), x, y);
      p.b = static_cast<uint8_t>(std::min(255, p.b + x % 23));
      p.r = static_cast<uint8_t>(std::max(0, p.r - y % 17));
      test::setPixel(canvas, x, y, p);
    }
  }
  const fs::path path = dir / "sheet.jpg";
  ASSERT_EQ(writeJpegFile(path, photo.get()), 1);

  struct Case {
    int32_t rotation, split, documentation;
    PageMapping mapping;
    bool search;
  };
  const Case cases[] = {
      {0, 0, 1, PageMapping::kBilinear, true},      {0, 1, 0, PageMapping::kPerspective, true},
      {90, 0, 0, PageMapping::kPerspective, true},  {90, 1, 1, PageMapping::kBilinear, true},
      {180, 1, 1, PageMapping::kPerspective, true}, {270, 0, 1, PageMapping::kBilinear, true},
      {270, 1, 0, PageMapping::kPerspective, true}, {90, 1, 1, PageMapping::kBilinear, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " split " << c.split << " doc "
                                    << c.documentation << " search " << c.search);
    PageEntry stored =
        initialPageEntry(c.rotation % 180 == 0 ? 181 : 133, c.rotation % 180 == 0 ? 133 : 181);
    stored.rotation = c.rotation;
    stored.topLeft = {7, 5};
    stored.foldTop = {60, -4};
    stored.foldBottom = {66, 120};
    std::vector<PageEntry> entries;
    entries.push_back(stored);
    OutputSettings settings = smallSettings(c.split);
    settings.grayscale = 1;
    settings.documentation = c.documentation;
    TransformJob job(settings);
    job.paths = {path};
    job.entries = {entries[0]};
    job.mapping = c.mapping;
    if (c.search) job.locateOutline = locatePageOutline;
    RecordingPort port;
    runTransformJob(job, port);
    ASSERT_EQ(job.outcomes[0].status, FileStatus::kDone);
    EXPECT_EQ(job.outcomes[0].width, 181);
    EXPECT_EQ(job.outcomes[0].height, 133);

    Expected<TurnedPhoto, ImageError> read = readTurnedPhoto(path, c.rotation);
    ASSERT_TRUE(read.has_value());
    OwnedDibImage turned = std::move(read->image);
    PageEntry entry = stored;
    if (c.search) {
      entry = initialPageEntry(dibWidth(turned.get()), dibHeight(turned.get()));
      entry.rotation = c.rotation;
      ASSERT_EQ(locatePageOutline(turned.get(), c.split, entry), 1);
    }
    EXPECT_EQ(job.outcomes[0].entry, entry);
    ImageSlots pages;
    ASSERT_EQ(resamplePages(turned.get(), outlinePoints(entry), settings, pages, c.mapping), 1);
    const OwnedDibImage expected[] = {OwnedDibImage(pages.rotated), OwnedDibImage(pages.loaded)};
    ASSERT_EQ(job.outcomes[0].pages.size(), static_cast<size_t>(c.split + 1));
    for (int32_t page = 0; page <= c.split; ++page) {
      ASSERT_EQ(writeJpegFile(dir / "expected.jpg", expected[page].get()), 1);
      EXPECT_EQ(test::readBytes(job.outcomes[0].pages[page].path),
                test::readBytes(dir / "expected.jpg"))
          << "page " << page;
      fs::remove(job.outcomes[0].pages[page].path);
    }
  }
}

// A file named as a JPEG that is none, or is damaged, is refused on the brightness road as on the
// 24-bit one: the same reason, no page, nothing left in the folder.
TEST(TransformJobTest, BrightnessRoadRefusesWhatThePhotographRoadRefuses) {
  test::TempDir dir;
  fs::create_directory(dir / "out");
  test::writeBytes(dir / "foreign.jpg", {'G', 'I', 'F', '8', '9', 'a'});
  test::writeBytes(dir / "empty.jpg", {});
  for (const char* name : {"foreign.jpg", "empty.jpg", "missing.jpg"}) {
    SCOPED_TRACE(name);
    const Expected<TurnedPhoto, ImageError> read = readTurnedPhoto(dir / name, 0);
    ASSERT_FALSE(read.has_value());
    const ImageError expected = read.error();
    std::vector<PageEntry> entries;
    entries.push_back(PageEntry{});
    OutputSettings settings = smallSettings(0);
    settings.grayscale = 1;
    TransformJob job(settings);
    job.outputFolder = dir / "out";
    job.locateOutline = locatePageOutline;
    job.paths = {dir / name};
    job.entries = {entries[0]};
    RecordingPort port;
    runTransformJob(job, port);
    EXPECT_EQ(job.outcomes[0].status, FileStatus::kUnreadable);
    EXPECT_EQ(job.outcomes[0].readError, expected);
    EXPECT_TRUE(job.outcomes[0].pages.empty());
    EXPECT_TRUE(fs::is_empty(dir / "out"));
  }
}

// The job's mapping reaches both roads to a page: pages cut whole (a colour BMP) and gray JPEG
// pages cut a row at a time. A sheet photographed at a slant tells the two mappings apart.
TEST(TransformJobTest, PerspectiveMappingReachesBothWaysOfCutting) {
  test::TempDir dir;
  fs::create_directory(dir / "documents");
  PageEntry entry = initialPageEntry(360, 300);
  entry.topLeft = {110, 20};
  entry.bottomLeft = {30, 280};
  entry.bottomRight = {330, 285};
  entry.topRight = {250, 25};
  OwnedDibImage grid(test::makeGridPage(300, 400, 25));
  OwnedDibImage photo(test::makeTablePhoto(360, 300));
  DibImage canvas = photo.get();
  test::photographPage(canvas, grid.get(), {{110, 20}, {30, 280}, {330, 285}, {250, 25}});
  std::vector<PageEntry> entries;
  entries.push_back(entry);

  struct Case {
    const char* name;
    int32_t grayscale;
  };
  const Case cases[] = {{"slanted.bmp", 0}, {"slanted.jpg", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    ASSERT_EQ(c.grayscale ? writeJpegFile(path, photo.get()) : writeBmpFile(path, photo.get()), 1);
    ImageSlots slots;
    ASSERT_EQ(loadImageFile(path, slots), 1);
    OwnedDibImage read = takeLoaded(slots);
    OutputSettings settings = smallSettings(0);
    settings.grayscale = c.grayscale;
    TransformJob job(settings);
    job.mapping = PageMapping::kPerspective;
    job.paths = {path};
    job.entries = {entries[0]};
    RecordingPort port;
    runTransformJob(job, port);
    ASSERT_EQ(job.outcomes[0].status, FileStatus::kDone);

    // The file of the page each mapping gives: the job's must be the perspective one.
    auto fileOf = [&](PageMapping mapping) {
      ImageSlots pages;
      EXPECT_EQ(resamplePages(read.get(), outlinePoints(entry), settings, pages, mapping), 1);
      OwnedDibImage page(pages.rotated);
      const fs::path expected = dir / (c.grayscale ? "expected.jpg" : "expected.bmp");
      EXPECT_EQ(
          c.grayscale ? writeJpegFile(expected, page.get()) : writeBmpFile(expected, page.get()),
          1);
      return test::readBytes(expected);
    };
    const std::vector<uint8_t> written = test::readBytes(job.outcomes[0].pages[0].path);
    EXPECT_EQ(written, fileOf(PageMapping::kPerspective));
    EXPECT_NE(written, fileOf(PageMapping::kBilinear));
  }
}

// The job's treatments reach both roads to a page, the gray JPEG pages too, which are then cut
// whole from the photograph instead of a row at a time: each written page is the file of the
// treated page, not of the plain one. A photograph in a shadow that deepens to the right tells
// them apart.
TEST(TransformJobTest, TreatmentsReachBothWaysOfCutting) {
  test::TempDir dir;
  fs::create_directory(dir / "documents");
  OwnedDibImage grid(test::makeGridPage(300, 400, 25));
  OwnedDibImage photo(test::makeTablePhoto(360, 300));
  test::photographPage(photo.get(), grid.get(), {{110, 20}, {30, 280}, {330, 285}, {250, 25}});
  for (int32_t y = 0; y < 300; ++y) {
    uint8_t* row = dibRow(photo.get(), y);
    for (int32_t x = 0; x < 360; ++x) {
      for (int c = 0; c < 3; ++c)
        row[3 * x + c] = static_cast<uint8_t>(row[3 * x + c] * (400 - x) / 400);
    }
  }
  PageEntry entry = initialPageEntry(360, 300);
  entry.topLeft = {110, 20};
  entry.bottomLeft = {30, 280};
  entry.bottomRight = {330, 285};
  entry.topRight = {250, 25};
  struct Case {
    const char* name;
    int32_t grayscale;
    PageFlattening flattening;
  };
  const Case cases[] = {{"shaded.bmp", 0, {false, true}},
                        {"shaded.jpg", 1, {false, true}},
                        {"both.jpg", 1, {true, true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    ASSERT_EQ(c.grayscale ? writeJpegFile(path, photo.get()) : writeBmpFile(path, photo.get()), 1);
    ImageSlots slots;
    ASSERT_EQ(loadImageFile(path, slots), 1);
    OwnedDibImage read = takeLoaded(slots);
    OutputSettings settings = smallSettings(0);
    settings.grayscale = c.grayscale;
    TransformJob job(settings);
    job.mapping = PageMapping::kPerspective;
    job.flattening = c.flattening;
    job.paths = {path};
    job.entries = {entry};
    RecordingPort port;
    runTransformJob(job, port);
    ASSERT_EQ(job.outcomes[0].status, FileStatus::kDone);

    auto fileOf = [&](PageFlattening flattening) {
      ImageSlots pages;
      EXPECT_EQ(flattenPages(read.get(), outlinePoints(entry), settings, pages,
                             PageMapping::kPerspective, flattening),
                1);
      OwnedDibImage page(pages.rotated);
      const fs::path expected = dir / (c.grayscale ? "expected.jpg" : "expected.bmp");
      EXPECT_EQ(
          c.grayscale ? writeJpegFile(expected, page.get()) : writeBmpFile(expected, page.get()),
          1);
      return test::readBytes(expected);
    };
    const std::vector<uint8_t> written = test::readBytes(job.outcomes[0].pages[0].path);
    EXPECT_EQ(written, fileOf(c.flattening));
    EXPECT_NE(written, fileOf({}));
  }
}

}  // namespace
}  // namespace folivant

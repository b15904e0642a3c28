// The preview load job: what the pane gets (turned, gray), the search after a rotation, the pane's
// lock during the hand-over, unreadable files, and requests of older loads being dropped.
#include "ui/preview_load.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "sheet_photo.h"
#include "test_support.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;

struct RecordingPort : PreviewPort {
  std::vector<bool> listStates;
  std::atomic<int> installs{0};
  std::atomic<bool> lockHeldAtInstall{false};
  std::vector<uint64_t> ended;  // read after the load thread was joined
  std::optional<PageEntry> installedWith;
  void setListEnabled(bool enabled) override { listStates.push_back(enabled); }
  void imageInstalled(PreviewState& preview, const PageEntry* entry) override {
    ++installs;
    if (entry != nullptr) installedWith = *entry;
    // Another thread must not get the pane's lock while the hand-over runs.
    bool locked = false;
    std::thread probe([&] {
      locked = !preview.lock.try_lock();
      if (!locked) preview.lock.unlock();
    });
    probe.join();
    lockHeldAtInstall = locked && preview.holdsImage();
  }
  void postLoadEnded(uint64_t generation) override { ended.push_back(generation); }
};

struct PreviewFixture {
  test::TempDir dir;
  MainWindowState state;
  PreviewFixture() {
    EXPECT_TRUE(test::writeSheetPhoto(dir / "photo.bmp", 80, 50));
    EXPECT_TRUE(state.folder.addRow(0, "photo.bmp"));
    state.folder.setEntry(0, initialPageEntry(80, 50));
    state.preview.entryIndex = 0;
    state.preview.filePath = dir / "photo.bmp";
  }
  PageEntry& entry() { return *state.folder.entry(0); }
};

TEST(PreviewLoadTest, RotationAsksForASearchInTheTurnedGrayPicture) {
  PreviewFixture f;
  f.entry().rotation = 90;
  f.state.settings.grayscale = 1;
  f.state.settings.pageSplit = 0;
  f.state.reanalyseOnLoad = 1;
  RecordingPort port;
  PreviewLoader loader;
  loader.start(f.state, port);
  loader.wait();

  ASSERT_TRUE(f.state.preview.holdsImage());
  const DibImage& shown = f.state.preview.image.get();
  EXPECT_EQ(dibWidth(shown), 50);
  EXPECT_EQ(dibHeight(shown), 80);
  for (int32_t y = 0; y < 80; y += 7) {
    for (int32_t x = 0; x < 50; x += 3) {
      const test::Bgr p = test::pixelAt(shown, x, y);
      EXPECT_TRUE(p.b == p.g && p.g == p.r);
    }
  }
  EXPECT_EQ(f.state.reanalyseOnLoad.load(), 0);
  const PageEntry& entry = f.entry();
  EXPECT_EQ(entry.rotation, 90);
  EXPECT_EQ(port.installedWith, entry);  // the handles were set from the found outline
  // The 80 x 50 sheet photo turned: 50 wide, 80 high, the sheet now taller than wide.
  EXPECT_LT(entry.topRight.x, 50);
  EXPECT_LT(entry.bottomLeft.y, 80);
  EXPECT_GT(entry.bottomLeft.y - entry.topLeft.y, entry.topRight.x - entry.topLeft.x);
  EXPECT_EQ(port.installs.load(), 1);
  EXPECT_TRUE(port.lockHeldAtInstall.load());
  EXPECT_EQ(f.state.selectionActive.load(), 1);
  EXPECT_EQ(port.listStates, std::vector<bool>{false});
  ASSERT_EQ(port.ended.size(), 1u);
  EXPECT_TRUE(loader.loadEnded(port.ended[0], port));
  EXPECT_EQ(port.listStates, (std::vector<bool>{false, true}));
}

TEST(PreviewLoadTest, SelectionWithoutRotationShowsColourAndKeepsThePoints) {
  PreviewFixture f;
  f.state.settings.grayscale = 0;
  PageEntry dragged = f.entry();
  dragged.topLeft = {3, 4};
  f.entry() = dragged;
  RecordingPort port;
  PreviewLoader loader;
  loader.start(f.state, port);
  loader.wait();
  ASSERT_TRUE(f.state.preview.holdsImage());
  EXPECT_EQ(dibWidth(f.state.preview.image.get()), 80);
  const test::Bgr corner = test::pixelAt(f.state.preview.image.get(), 6, 0);
  EXPECT_NE(corner.b, corner.r);  // colour as read
  EXPECT_EQ(f.entry(), dragged);
}

TEST(PreviewLoadTest, UnreadableFileLeavesThePaneEmptyAndTheSearchPending) {
  PreviewFixture f;
  test::writeBytes(f.dir / "broken.png", {0x89, 'P', 'N', 'G'});
  f.state.preview.filePath = f.dir / "broken.png";
  f.state.reanalyseOnLoad = 1;
  const PageEntry before = f.entry();
  RecordingPort port;
  PreviewLoader loader;
  // The image shown before is dropped when the load starts.
  f.state.preview.image.reset(test::makeSheetPhoto(8, 8, 1, 1, 6, 6));
  loader.start(f.state, port);
  loader.wait();
  EXPECT_FALSE(f.state.preview.holdsImage());
  EXPECT_EQ(port.installs.load(), 0);
  EXPECT_EQ(f.state.reanalyseOnLoad.load(), 1);
  EXPECT_EQ(f.entry(), before);
  EXPECT_EQ(f.state.selectionActive.load(), 1);
  ASSERT_EQ(port.ended.size(), 1u);
  EXPECT_TRUE(loader.loadEnded(port.ended[0], port));
}

TEST(PreviewLoadTest, OnlyTheNewestLoadEnablesTheListAgain) {
  PreviewFixture f;
  RecordingPort port;
  PreviewLoader loader;
  loader.start(f.state, port);
  loader.start(f.state, port);  // waits for the first load, then starts the second
  loader.wait();
  ASSERT_EQ(port.ended.size(), 2u);
  EXPECT_FALSE(loader.loadEnded(port.ended[0], port));  // arrives late: dropped
  EXPECT_EQ(port.listStates, (std::vector<bool>{false, false}));
  loader.closing();
  EXPECT_FALSE(loader.loadEnded(port.ended[1], port));  // the window is ending: dropped too
  EXPECT_EQ(port.installs.load(), 2);
}

// The load runs beside the window's thread and never writes the folder model: the outline it found
// waits in the pane's state, for its own row, until the window's thread takes it over.
TEST(PreviewLoadTest, AFoundOutlineWaitsForTheWindowsThreadAndKeepsItsRow) {
  PreviewFixture f;
  ASSERT_TRUE(f.state.folder.addRow(1, "other.bmp"));
  f.entry().rotation = 90;
  const PageEntry before = f.entry();
  f.state.reanalyseOnLoad = 1;
  RecordingPort port;
  runPreviewLoad(f.state, previewRequest(f.state), port, 1);
  EXPECT_EQ(f.entry(), before);
  ASSERT_TRUE(f.state.preview.searched.has_value());
  ASSERT_TRUE(port.installedWith.has_value());
  EXPECT_NE(*port.installedWith, before);
  // The user has moved on to row 1 before the window's thread came to it: row 0 still gets it.
  f.state.preview.entryIndex = 1;
  EXPECT_EQ(paneEntry(f.state), f.state.folder.entry(1));
  EXPECT_EQ(f.entry(), *port.installedWith);
  EXPECT_EQ(*f.state.folder.entry(1), PageEntry{});
  EXPECT_FALSE(f.state.preview.searched.has_value());
}

}  // namespace
}  // namespace folivant

// The settings at the main window's start and end: loaded and put onto the toolbar by the toggle
// commands, saved after the preview load has ended.
#include "ui/window_lifecycle.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "recording_command_port.h"
#include "test_support.h"
#include "ui/settings_file.h"
#include "ui/toolbar_table.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;

TEST(WindowLifecycleTest, StoredSettingsComeUpOnTheToolbar) {
  struct Case {
    const char* what;
    std::optional<OutputSettings> stored;  // nothing: no status.ini
    OutputSettings expected;
  };
  const Case cases[] = {
      {"no file: the defaults", std::nullopt, {6, 2, 0, 1, 1, 1}},
      {"landscape with split comes up without split",
       OutputSettings{13, 4, 1, 1, 0, 1},
       {13, 4, 1, 0, 0, 1}},
      {"flags of 5 come up as 1", OutputSettings{0, 0, 0, 5, 5, 5}, {0, 0, 0, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::vector<fs::path> candidates = {dir / "status.ini"};
    if (c.stored) {
      ASSERT_TRUE(writeSettingsFile(candidates[0], *c.stored));
    }
    MainWindowState state;
    state.listWidth = 7;
    test::RecordingCommandPort port;
    startMainWindow(state, port, candidates);

    EXPECT_EQ(state.settings, c.expected);
    EXPECT_EQ(port.listSelection,
              (std::map<int32_t, int32_t>{{kCmdPageSize, c.expected.pageSizeIndex},
                                          {kCmdPageDpi, c.expected.dpiIndex}}));
    for (int32_t id = kCmdPortrait; id <= kCmdDocumentation; ++id) {
      EXPECT_EQ(port.checked[id], settingButtonChecked(c.expected, id)) << id;
    }
    // The empty list and pane: the commands' follow-up work does nothing.
    EXPECT_EQ(port.count("scan"), 0);
    EXPECT_EQ(port.count("load"), 0);
    EXPECT_EQ(state.listWidth, 425);
    EXPECT_EQ(state.splitterWidth, 2);
    EXPECT_EQ(state.selectionActive.load(), 0);

    // Closing without a change saves what came up.
    ASSERT_TRUE(endMainWindow(state, port, candidates));
    EXPECT_EQ(readSettingsFile(candidates[0]), c.expected);
  }
}

TEST(WindowLifecycleTest, ToggleSequenceNormalisesARecordAsItIs) {
  // The record as a file with a matching checksum may hold it, before any normalising.
  MainWindowState state;
  state.settings = {6, 2, 1, 5, 5, 0};
  test::RecordingCommandPort port;
  applySettingsToToolbar(state, port);
  EXPECT_EQ(state.settings, (OutputSettings{6, 2, 1, 0, 1, 0}));
  EXPECT_TRUE(port.checked[kCmdLandscape]);
  EXPECT_EQ(port.checked.count(kCmdPortrait), 0u);   // never touched: stays unchecked
  EXPECT_EQ(port.checked.count(kCmdPageSplit), 0u);  // the split command leaves its look alone
  EXPECT_TRUE(port.checked[kCmdGrayScale]);
  EXPECT_FALSE(port.checked[kCmdDocumentation]);
}

TEST(WindowLifecycleTest, EndWaitsForThePreviewLoadBeforeReleasingTheTable) {
  test::TempDir dir;
  const std::vector<fs::path> candidates = {dir / "status.ini"};
  MainWindowState state;
  state.settings = {3, 1, 0, 0, 1, 0};
  ASSERT_TRUE(state.folder.addRow(0, "a.jpg"));
  struct WaitingPort : test::RecordingCommandPort {
    MainWindowState* state = nullptr;
    size_t entriesAtWait = 0;
    void waitForPreviewLoad() override {
      entriesAtWait = static_cast<size_t>(state->folder.count());
      RecordingCommandPort::waitForPreviewLoad();
    }
  } port;
  port.state = &state;
  EXPECT_TRUE(endMainWindow(state, port, candidates));
  EXPECT_EQ(port.entriesAtWait, 1u);
  EXPECT_EQ(state.folder.count(), 0);
  EXPECT_EQ(readSettingsFile(candidates[0]), (OutputSettings{3, 1, 0, 0, 1, 0}));
}

}  // namespace
}  // namespace folivant

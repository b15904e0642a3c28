// The file list's selection rules: which notifications load a preview, and "Select all/none".
#include "ui/list_selection.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "recording_command_port.h"
#include "ui/commands.h"
#include "ui/toolbar_table.h"

namespace folivant {
namespace {

namespace fs = std::filesystem;

// Runs the list's rules without a window: rowStateChanged and runCommand work on a
// MainWindowState, while a recording port supplies the selection and logs calls. A test sets the
// port's selection, hands over a notification or a command, then compares the preview's row and
// path with the port's log. The fixture leaves row 2 nameless for the case that needs it, and its
// constructor uses EXPECT_TRUE because gtest's ASSERT macros cannot be used in a constructor.
struct ListFixture {
  MainWindowState state;
  test::RecordingCommandPort port;
  ListFixture() {
    state.folderPath = "/photos";
    state.selectionActive = 1;
    port.watch(state.folder);
    const char* names[] = {"a.jpg", "b.jpg", "", "d.jpg"};
    for (int32_t row = 0; row < 4; ++row) {
      EXPECT_TRUE(state.folder.addRow(row, names[row]));
      state.folder.setEntry(row, initialPageEntry(40, 30));
    }
  }
};

TEST(ListSelectionTest, OnlyAFocusedSoleSelectionOfANewFileLoads) {
  // row and newState are what the notification carries, selected is what the port holds; the two
  // may disagree, as when the focus moves off the selected row.
  struct Case {
    const char* what;
    int32_t row, newState;
    std::set<int32_t> selected;
    int32_t selectionActive;
    const char* shownPath;
    bool loads;
  };
  // The last two cases differ only in the folder of the shown path, so whole paths must be
  // compared, not file names.
  const Case cases[] = {
      {"click on a row", 1, kRowFocused | kRowSelected, {1}, 1, "", true},
      {"row lost its states", 0, 0, {1}, 1, "", false},
      {"selected without the focus", 1, kRowSelected, {1}, 1, "", false},
      // Moving the focus with the keyboard while another row is the only selected one: the
      // focused row is loaded, not the selected one.
      {"focus moved by keyboard", 3, kRowFocused, {1}, 1, "", true},
      {"second row ctrl-clicked", 3, kRowFocused | kRowSelected, {1, 3}, 1, "", false},
      {"while a job runs", 1, kRowFocused | kRowSelected, {1}, 0, "", false},
      {"row without a name", 2, kRowFocused | kRowSelected, {2}, 1, "", false},
      {"the file already shown", 1, kRowFocused | kRowSelected, {1}, 1, "/photos/b.jpg", false},
      {"the same name in another folder",
       1,
       kRowFocused | kRowSelected,
       {1},
       1,
       "/old/b.jpg",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListFixture f;
    f.port.selected = c.selected;
    f.state.selectionActive = c.selectionActive;
    // The cases that load use rows 1 and 3, so starting from 0 makes the change of entryIndex
    // visible.
    f.state.preview.entryIndex = 0;
    f.state.preview.filePath = c.shownPath;
    EXPECT_EQ(rowStateChanged(f.state, f.port, c.row, c.newState), c.loads);
    EXPECT_EQ(f.port.count("load"), c.loads ? 1 : 0);
    if (c.loads) {
      EXPECT_EQ(f.state.preview.entryIndex, c.row);
      EXPECT_EQ(f.state.preview.filePath, fs::path("/photos") / f.state.folder.name(c.row));
    } else {
      EXPECT_EQ(f.state.preview.entryIndex, 0);
      EXPECT_EQ(f.state.preview.filePath, fs::path(c.shownPath));
    }
  }
}

TEST(ListSelectionTest, SelectAllOrNoneEmptiesThePaneAndStartsNoLoad) {
  struct Case {
    const char* what;
    std::set<int32_t> before, after;
    int32_t scrolledTo;
  };
  // Anything short of a full selection becomes a full one, scrolled to the last row, 3; a full one
  // is emptied without a scroll.
  const Case cases[] = {
      {"partly selected: all", {1}, {0, 1, 2, 3}, 3},
      {"nothing selected: all", {}, {0, 1, 2, 3}, 3},
      {"all selected: none", {0, 1, 2, 3}, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListFixture f;
    f.port.selected = c.before;
    f.state.preview.image = OwnedDibImage(allocateDibImage(40, 30, false));
    f.state.preview.entryIndex = 1;
    f.state.preview.filePath = "/photos/b.jpg";
    // The list reports every row's change while the selection is made.
    bool notified = false;
    f.port.onSelectAll = [&](bool) {
      for (int32_t row = 0; row < 4; ++row) {
        notified = true;
        EXPECT_FALSE(rowStateChanged(f.state, f.port, row, kRowFocused | kRowSelected));
      }
    };
    runCommand(f.state, f.port, kCmdSelectAllNone);
    // The expectation inside the callback proves nothing if the callback does not run.
    EXPECT_TRUE(notified);
    EXPECT_EQ(f.port.selected, c.after);
    EXPECT_EQ(f.port.scrolledTo, c.scrolledTo);
    EXPECT_FALSE(f.state.preview.holdsImage());
    // The whole log is compared, so a load that slipped in would show, and so would a wait that
    // came after the repaint.
    EXPECT_EQ(f.port.log, (std::vector<std::string>{"wait", "repaint", "focus"}));
    EXPECT_EQ(f.state.selectionActive.load(), 1);
  }
}

TEST(ListSelectionTest, ThePreviouslyShownFileCanBeShownAgainAfterSelectAllOrNone) {
  ListFixture f;
  f.port.selected = {1};
  ASSERT_TRUE(rowStateChanged(f.state, f.port, 1, kRowFocused | kRowSelected));
  runCommand(f.state, f.port, kCmdSelectAllNone);
  f.port.selected = {1};
  // This click names the file loaded last. If the command had left its path in the preview, the
  // click would be refused as the file already shown.
  EXPECT_TRUE(rowStateChanged(f.state, f.port, 1, kRowFocused | kRowSelected));
  EXPECT_EQ(f.port.count("load"), 2);
}

TEST(ListSelectionTest, SelectAllOrNoneOnAnEmptyListDoesNothing) {
  MainWindowState state;
  test::RecordingCommandPort port;
  runCommand(state, port, kCmdSelectAllNone);
  // With no rows, not even the wait, repaint and focus of a filled list are logged.
  EXPECT_TRUE(port.log.empty());
}

}  // namespace
}  // namespace folivant

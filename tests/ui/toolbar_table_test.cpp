// The toolbar's table: buttons with their pictures, ids and labels in order, the two lists, the
// checked looks, and the tooltips with their shortcuts.
#include "ui/toolbar_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace folivant {
namespace {

// Holds the toolbar's tables to fixed ids, labels, pictures, widths and shortcuts, and to the
// functions that interpret them. The tests walk toolbarItems and switchBarItems and put each
// item's command id through the lookups for label, shortcut, tooltip and checked look. The ids tie
// these tables together, so a changed id or a moved item shows up in several tests. The list texts
// are compared with the geometry functions for the same index, since only the index is stored in
// the settings.
TEST(ToolbarTableTest, ButtonsInOrderWithTheirPicturesAndLabels) {
  struct Expected {
    int32_t id;
    const char* label;
  };
  const Expected buttons[] = {
      {300, "Open folder"},
      {301, "Select all/none"},
      {310, "Rotate none"},
      {311, "Rotate 90-CW"},
      {312, "Rotate 180-"},
      {313, "Rotate 90-CCW"},
      {322, "Portrait"},
      {323, "Landscape"},
      {324, "Page Split"},
      {325, "GrayScale"},
      {326, "Documentation"},
      {330, "Start Processing"},
      {331, "Open Documents Folder"},
      {340, "About"},
  };
  size_t next = 0;
  int32_t separators = 0;
  for (const ToolbarItem& item : toolbarItems()) {
    // Lists and separators are passed over without advancing next, so the button numbering runs on
    // across them.
    if (item.kind != ToolbarItemKind::kButton) {
      if (item.kind == ToolbarItemKind::kSeparator) {
        ++separators;
        EXPECT_EQ(item.commandId, 0);
      }
      continue;
    }
    // Stops the test before an extra button would read past the end of the expected table.
    ASSERT_LT(next, std::size(buttons));
    EXPECT_EQ(item.commandId, buttons[next].id);
    EXPECT_STREQ(commandLabel(item.commandId), buttons[next].label);
    EXPECT_EQ(item.image, static_cast<int32_t>(next));  // pictures 0..13 from left to right
    ++next;
  }
  EXPECT_EQ(next, std::size(buttons));
  EXPECT_EQ(separators, 7);
  // 14 buttons, 7 separators and 2 lists make 23 items.
  EXPECT_EQ(toolbarItems().size(), 23u);
  EXPECT_STREQ(commandLabel(128), "Folivant");
  EXPECT_STREQ(commandLabel(0), "");
  // An id that names no command gives an empty label, not null: EXPECT_STREQ would fail on a null
  // pointer here.
  EXPECT_STREQ(commandLabel(302), "");
}

TEST(ToolbarTableTest, ListsSitBetweenTheRotationsAndTheOrientation) {
  const auto items = toolbarItems();
  // Must hold before the fixed positions 9 and 10 are read below.
  ASSERT_EQ(items.size(), 23u);
  EXPECT_EQ(items[9].kind, ToolbarItemKind::kList);
  EXPECT_EQ(items[9].commandId, 320);
  EXPECT_EQ(items[9].width, 60);
  EXPECT_EQ(items[10].kind, ToolbarItemKind::kList);
  EXPECT_EQ(items[10].commandId, 321);
  EXPECT_EQ(items[10].width, 110);
  EXPECT_STREQ(commandLabel(320), "Page Size");
  EXPECT_STREQ(commandLabel(321), "Page DPI");
}

TEST(ToolbarTableTest, ListItemsMatchWhatTheGeometryMakesOfTheirIndex) {
  ASSERT_EQ(pageSizeItems().size(), 18u);
  for (int32_t i = 0; i < 18; ++i) {
    EXPECT_STREQ(pageSizeItems()[static_cast<size_t>(i)], pageSizeName(i));
  }
  ASSERT_EQ(resolutionItems().size(), 5u);
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(resolutionItems()[static_cast<size_t>(i)], std::to_string(dotsPerInch(i)) + "DPI");
  }
}

TEST(ToolbarTableTest, SettingButtonsMirrorTheirFlags) {
  struct Case {
    OutputSettings settings;
    std::set<int32_t> checked;
  };
  // The third value picks the orientation: 0 checks 322 and 1 checks 323, so one of the two is
  // down in each case. The last three values drive 324, 325 and 326.
  const Case cases[] = {
      {{6, 2, 0, 1, 1, 1}, {322, 324, 325, 326}},
      {{6, 2, 1, 0, 0, 0}, {323}},
      {{6, 2, 0, 0, 5, 0}, {322, 325}},  // a flag is set when non-zero
  };
  for (const Case& c : cases) {
    for (const ToolbarItem& item : toolbarItems()) {
      SCOPED_TRACE(item.commandId);
      // The loop also meets separators with id 0 and the lists 320 and 321, which lie just below
      // the range and must not count as setting buttons.
      EXPECT_EQ(isSettingButton(item.commandId), item.commandId >= 322 && item.commandId <= 326);
      EXPECT_EQ(settingButtonChecked(c.settings, item.commandId),
                c.checked.count(item.commandId) == 1);
    }
  }
}

TEST(ToolbarTableTest, TooltipsShowTheLabelAndTheShortcut) {
  EXPECT_EQ(tooltipText(300), "Open folder (Ctrl+O)");
  EXPECT_EQ(tooltipText(313), "Rotate 90-CCW (Ctrl+L)");
  EXPECT_EQ(tooltipText(311), "Rotate 90-CW (Ctrl+R)");
  EXPECT_EQ(tooltipText(322), "Portrait");
  EXPECT_EQ(tooltipText(0), "");
  // Every shortcut belongs to a button and no two buttons share one.
  std::set<std::string> keys;
  int32_t withShortcut = 0;
  for (const ToolbarItem& item : toolbarItems()) {
    // The shortcut is looked up for separators and lists too, so it has to be a real string for
    // them as well; a std::string cannot be built from null.
    const std::string key = commandShortcut(item.commandId);
    if (key.empty()) continue;
    EXPECT_EQ(item.kind, ToolbarItemKind::kButton);
    EXPECT_TRUE(keys.insert(key).second) << key;
    ++withShortcut;
  }
  EXPECT_EQ(withShortcut, 6);  // open, select all, both quarter turns, start, about
}

TEST(ToolbarTableTest, TheSwitchBarFollowsWithItsOwnPicturesAndKeys) {
  const std::span<const ToolbarItem> written = toolbarItems();
  const std::span<const ToolbarItem> switches = switchBarItems();
  ASSERT_EQ(switches.size(), static_cast<size_t>(kSwitchImageCount));
  // Starts with the written toolbar's keys, so the insert in the loop below fails on a clash with
  // either bar.
  std::set<std::string> keys;
  for (const ToolbarItem& item : written) {
    if (*commandShortcut(item.commandId) != '\0') keys.insert(commandShortcut(item.commandId));
  }
  std::set<int32_t> pictures;
  for (const ToolbarItem& item : switches) {
    SCOPED_TRACE(item.commandId);
    EXPECT_EQ(item.kind, ToolbarItemKind::kButton);
    EXPECT_TRUE(isSwitchButton(item.commandId));
    EXPECT_FALSE(isSettingButton(item.commandId));
    // Pictures continue the written strip, one each.
    EXPECT_GE(item.image, kToolbarImageCount);
    // A repeated picture makes the insert return false, so two switches cannot share one.
    EXPECT_TRUE(pictures.insert(item.image).second);
    // A label to show and a key of its own that no written button has.
    EXPECT_STRNE(commandLabel(item.commandId), "");
    const std::string key = commandShortcut(item.commandId);
    ASSERT_FALSE(key.empty());
    EXPECT_TRUE(keys.insert(key).second) << key;
  }
  for (const ToolbarItem& item : written) EXPECT_FALSE(isSwitchButton(item.commandId));
}

}  // namespace
}  // namespace folivant

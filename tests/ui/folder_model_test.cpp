// The folder model: rows arrive in order with their names' bytes, entries change in place, rows
// that do not exist are refused or ignored, and the list that shows the model hears of every
// change.
#include "ui/folder_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace folivant {
namespace {

struct RecordingObserver : FolderModelObserver {
  std::vector<std::string> calls;
  void rowsCleared() override { calls.push_back("cleared"); }
  void rowAdded(int32_t row) override { calls.push_back("added " + std::to_string(row)); }
  void rowMeasured(int32_t row) override { calls.push_back("measured " + std::to_string(row)); }
};

TEST(FolderModelTest, RowsArriveInOrderAndOnlyRowsThatExistChange) {
  FolderModel model;
  RecordingObserver list;
  model.setObserver(&list);
  ASSERT_TRUE(model.addRow(0, "a.jpg"));
  ASSERT_TRUE(model.addRow(1, std::string("p\xE9.jpg")));  // Latin-1 bytes kept as they are
  EXPECT_FALSE(model.addRow(3, "skipped.jpg"));            // not the next row
  EXPECT_FALSE(model.addRow(0, "again.jpg"));
  ASSERT_EQ(model.count(), 2);
  EXPECT_EQ(model.name(1), "p\xE9.jpg");
  EXPECT_EQ(model.name(2), "");
  EXPECT_EQ(model.name(-1), "");
  EXPECT_EQ(*model.entry(0), PageEntry{});  // all zero until an outline is found

  PageEntry found = initialPageEntry(40, 30);
  found.rotation = 90;
  model.setEntry(1, found);
  model.setEntry(2, initialPageEntry(8, 8));  // no such row: ignored
  model.setFacts(1, RowFacts{true, 40, 30, FileStatusInfo{123, 0}});
  model.setFacts(5, RowFacts{true, 1, 1, std::nullopt});
  EXPECT_EQ(*model.entry(1), found);
  EXPECT_EQ(model.entry(2), nullptr);
  EXPECT_EQ(model.row(1)->facts.width, 40);
  model.entry(0)->rotation = 180;  // the preview's drags and rotations write in place
  EXPECT_EQ(model.row(0)->entry.rotation, 180);

  model.clear();
  EXPECT_EQ(model.count(), 0);
  EXPECT_EQ(model.entry(0), nullptr);
  ASSERT_TRUE(model.addRow(0, "b.png"));
  EXPECT_EQ(list.calls,
            (std::vector<std::string>{"added 0", "added 1", "measured 1", "cleared", "added 0"}));
}

}  // namespace
}  // namespace folivant

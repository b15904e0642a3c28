#include "geometry/page_entry.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace folivant {
namespace {

PageEntry numberedEntry(int32_t first) {
  PageEntry entry;
  entry.rotation = 270;
  setOutlinePoints(entry, {first, first + 1, first + 2, first + 3, first + 4, first + 5, first + 6,
                           first + 7, first + 8, first + 9, first + 10, first + 11});
  return entry;
}

TEST(PageEntryTest, OutlinePointsRunInEntryOrder) {
  PageEntry entry;
  entry.rotation = 90;
  entry.topLeft = {1, 2};
  entry.bottomLeft = {3, 4};
  entry.bottomRight = {5, 6};
  entry.topRight = {7, 8};
  entry.foldTop = {9, 10};
  entry.foldBottom = {11, 12};
  const OutlinePoints points = outlinePoints(entry);
  EXPECT_EQ(points, (OutlinePoints{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

  PageEntry copy;
  copy.rotation = 180;
  setOutlinePoints(copy, points);
  EXPECT_EQ(copy.rotation, 180);  // only the twelve coordinates travel
  copy.rotation = entry.rotation;
  EXPECT_EQ(copy, entry);
}

TEST(PageEntryTest, NewEntryCoversTheWholeFrame) {
  struct Case {
    int32_t width, height;
    OutlinePoints points;
  };
  const Case cases[] = {
      {5, 3, {0, 0, 0, 2, 4, 2, 4, 0, 2, 0, 2, 2}},
      {4, 7, {0, 0, 0, 6, 3, 6, 3, 0, 2, 0, 2, 6}},
      {1, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const PageEntry entry = initialPageEntry(c.width, c.height);
    EXPECT_EQ(entry.rotation, 0);
    EXPECT_EQ(outlinePoints(entry), c.points);
  }
}

TEST(PageEntryTest, TableKeepsRowsInOrderAndRefusesPastTheEnd) {
  PageEntryTable table;
  EXPECT_EQ(table.count(), 0u);
  EXPECT_EQ(table.entry(0), nullptr);
  for (int32_t row = 0; row < 3; ++row) ASSERT_TRUE(table.append(numberedEntry(100 * row)));
  ASSERT_EQ(table.count(), 3u);
  for (int32_t row = 0; row < 3; ++row) {
    ASSERT_NE(table.entry(row), nullptr);
    EXPECT_EQ(*table.entry(row), numberedEntry(100 * row));
  }
  EXPECT_EQ(table.entry(3), nullptr);
  EXPECT_EQ(static_cast<const PageEntryTable&>(table).entry(3), nullptr);

  // Entries change in place through the reference the table hands out.
  table.entry(1)->rotation = 90;
  table.entry(1)->foldTop = {-4, 44};
  const PageEntryTable& view = table;
  EXPECT_EQ(view.entry(1)->rotation, 90);
  EXPECT_EQ(view.entry(1)->foldTop, (Point{-4, 44}));
  EXPECT_EQ(*view.entry(2), numberedEntry(200));

  table.clear();
  EXPECT_EQ(table.count(), 0u);
  EXPECT_EQ(table.entry(0), nullptr);
  ASSERT_TRUE(table.append(numberedEntry(7)));
  ASSERT_EQ(table.count(), 1u);
  EXPECT_EQ(*table.entry(0), numberedEntry(7));
}

}  // namespace
}  // namespace folivant

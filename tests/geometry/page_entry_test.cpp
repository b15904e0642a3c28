/*
 * Checks that a page entry's corner and fold points turn into a flat list of twelve coordinates
 * and back without changing order, and that a new entry's points span its frame.
 */
#include "geometry/page_entry.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace folivant {
namespace {

TEST(PageEntryTest, OutlinePointsRunInEntryOrder) {
  PageEntry entry;
  entry.rotation = 90;
  // Twelve different values, so that any swapped point or axis shows up in the comparison.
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
  // Coordinates are inclusive, so the far corner is width - 1, height - 1. The fold stands at
  // width / 2 rounded down: 2 for both widths 5 and 4, and 0 for width 1.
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

}  // namespace
}  // namespace folivant

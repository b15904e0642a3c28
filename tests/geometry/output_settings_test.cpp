// The settings record's ranges.
#include "geometry/output_settings.h"

#include <gtest/gtest.h>

#include <climits>

#include "ui/settings_file.h"

namespace folivant {
namespace {

const OutputSettings kDefaults{};

TEST(OutputSettingsTest, NormalisationBringsFieldsIntoRange) {
  struct Case {
    OutputSettings in, out;
  };
  // Fields are matched by position. An out-of-range first field becomes 6 and a second becomes 2,
  // not the nearest bound: 15 and 4 stay, 16 and 5 are replaced. Nonzero values in the last four
  // become 1, negatives too, and a set third field clears the fourth, even when it was 5 before
  // normalisation.
  const Case cases[] = {
      {kDefaults, kDefaults},
      {{15, 4, 0, 0, 0, 0}, {15, 4, 0, 0, 0, 0}},
      {{0, 0, 1, 0, 1, 0}, {0, 0, 1, 0, 1, 0}},
      {{99, 2, 0, 1, 1, 1}, {6, 2, 0, 1, 1, 1}},
      {{16, 3, 0, 1, 1, 1}, {6, 3, 0, 1, 1, 1}},
      {{-1, 3, 0, 1, 1, 1}, {6, 3, 0, 1, 1, 1}},
      {{3, 7, 0, 1, 1, 1}, {3, 2, 0, 1, 1, 1}},
      {{3, 5, 0, 1, 1, 1}, {3, 2, 0, 1, 1, 1}},
      {{3, -1, 0, 1, 1, 1}, {3, 2, 0, 1, 1, 1}},
      {{3, 1, 0, 5, -3, INT32_MIN}, {3, 1, 0, 1, 1, 1}},
      {{3, 1, 1, 1, 0, 0}, {3, 1, 1, 0, 0, 0}},
      {{3, 1, 5, 1, 0, 0}, {3, 1, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(encodeSettingsValue(c.in));
    EXPECT_EQ(normalizedSettings(c.in), c.out);
  }
}

}  // namespace
}  // namespace folivant

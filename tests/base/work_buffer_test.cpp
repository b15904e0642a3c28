#include "base/work_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace folivant {
namespace {

// A size beyond what any vector can hold: the refusal must come back as false, never as an
// exception, and the buffer must keep what it held.
template <typename Buffer>
void expectRefusalKeepsTheBuffer() {
  Buffer buffer;
  ASSERT_TRUE(tryResize(buffer, 3));
  buffer[0] = 7;
  buffer[1] = 8;
  buffer[2] = 9;
  EXPECT_FALSE(tryResize(buffer, SIZE_MAX));
  ASSERT_EQ(buffer.size(), 3u);
  EXPECT_EQ(buffer[0], 7);
  EXPECT_EQ(buffer[2], 9);
  // Growing keeps the elements already there.
  ASSERT_TRUE(tryResize(buffer, 1000));
  EXPECT_EQ(buffer[1], 8);
}

TEST(WorkBufferTest, RefusedSizeReturnsFalseAndKeepsTheBuffer) {
  expectRefusalKeepsTheBuffer<std::vector<uint16_t>>();
  expectRefusalKeepsTheBuffer<WorkBuffer<uint16_t>>();
  expectRefusalKeepsTheBuffer<std::vector<int64_t>>();
  expectRefusalKeepsTheBuffer<WorkBuffer<int64_t>>();
}

TEST(WorkBufferTest, PlainVectorsAreZeroedWhenTheyGrow) {
  std::vector<int32_t> buffer(4, -1);
  ASSERT_TRUE(tryResize(buffer, 2));
  ASSERT_TRUE(tryResize(buffer, 64));
  EXPECT_EQ(buffer[1], -1);
  for (size_t i = 2; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0) << i;
}

}  // namespace
}  // namespace folivant

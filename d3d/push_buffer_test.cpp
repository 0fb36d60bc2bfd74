#include "d3d/push_buffer.h"

#include <gtest/gtest.h>

#include "d3d/testing/device_fixture.h"
#include "d3d/testing/library_words.h"
#include "runtime/allocators.h"

namespace qv::d3d {
namespace {

using namespace testing::words;

using PushBufferTest = testing::DeviceFixture;

TEST_F(PushBufferTest, OneBlockWhosePutThresholdAndReadStartOverAtEachAllocation) {
  memory::InitRegions();
  const uint32_t base = AllocatePushBuffer(mem, 0x100);
  ASSERT_NE(base, 0u);
  EXPECT_EQ(push_state.size, 0x10000u);
  EXPECT_EQ(Load<uint32_t>(mem, kPushPut), base);
  EXPECT_EQ(Load<uint32_t>(mem, kPushThreshold), base + 0x10000 - 4096);

  Store<uint32_t>(mem, kPushPut, base + 64);
  push_state.read = base + 64;
  EXPECT_EQ(AllocatePushBuffer(mem, 0x100), base);
  EXPECT_EQ(Load<uint32_t>(mem, kPushPut), base);
  EXPECT_EQ(push_state.read, base);
}

}  // namespace
}  // namespace qv::d3d

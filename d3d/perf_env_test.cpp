// With XBE_PERF set, a block on a surface logs its data address once, with the first
// return addresses found on the guest stack.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "d3d/device.h"
#include "d3d/resource_waits.h"
#include "d3d/testing/device_fixture.h"
#include "gpu/state/testing/recording_backend.h"
#include "runtime/memory.h"

namespace qv::d3d::perf_env_test {
namespace {

using PerfTest = testing::DeviceFixture;

TEST_F(PerfTest, BlockOnASurfaceIsLoggedOnceWithTheCodeAddressesOnTheStack) {
  app::testing::LogCapture log(1);
  ResetResourceWaitsForTest();
  CurrentBackend() = std::make_unique<gpu::testing::RecordingBackend>();
  const uint32_t surface = PlantWords({0x50001, 0x1230000, 0, 0x12 << 8 | 0x10021, 15 | 15 << 12});
  // Above the call's frame: words in and out of the game's code range.
  ctx.esp -= 64;
  const uint32_t above[] = {0x12345, 0x5, 0x20000, 0x35DE6C, 0x35DE6B, 0x100000, 0x30000};
  for (uint32_t i = 0; i < 7; ++i) Store<uint32_t>(mem, ctx.esp + 4 * i, above[i]);

  for (int i = 0; i < 2; ++i) CallRow(0x1FCC90, {surface});
  char line[128];
  std::snprintf(line, sizeof line,
                "d3d: BlockOnResource on surface %08X, stack 00012345 00020000 0035DE6B 00100000\n",
                memory::PhysicalToVirtual(0x1230000));
  const std::string text = log.Text();
  const size_t first = text.find(line);
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("BlockOnResource on surface", first + std::strlen(line)), std::string::npos);
}

}  // namespace
}  // namespace qv::d3d::perf_env_test

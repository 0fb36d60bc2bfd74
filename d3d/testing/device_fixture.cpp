/*
 * Puts the Direct3D layer and the calling thread into a known state around each test, and calls
 * registered replacements by looking up their row and passing its function and shape to the
 * checked call.
 */
#include "d3d/testing/device_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "d3d/device.h"
#include "runtime/kernel/thread_locals.h"
#include "runtime/memory.h"

namespace qv::d3d::testing {

void DeviceFixture::SetUp() {
  GuestFixture::SetUp();
  // The 0x4000 bytes must be committed before they are cleared, and cleared so that no words from
  // an earlier test remain.
  ASSERT_TRUE(memory::Commit(kDeviceDataStart, kDeviceDataEnd - kDeviceDataStart));
  std::memset(mem + kDeviceDataStart, 0, kDeviceDataEnd - kDeviceDataStart);
  ResetForTest();
  kernel::Locals().thread_draws = 0;
  kernel::Locals().d3d_depth = 0;
}

void DeviceFixture::TearDown() {
  ResetForTest();
  kernel::Locals().thread_draws = 0;
}

const dispatch::Row& DeviceFixture::RowAt(uint32_t address) {
  // Static, so that the row reference handed out stays valid after the return.
  static const auto rows = dispatch::RegisteredRows();
  const auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const dispatch::Row& r) { return r.address == address; });
  if (row == rows.end()) std::abort();
  return *row;
}

qv::testing::CallResult DeviceFixture::CallRow(uint32_t address,
                                               const std::vector<uint32_t>& stack_words) {
  const dispatch::Row& row = RowAt(address);
  return CallChecked(row.function, row.shape, stack_words);
}

}  // namespace qv::d3d::testing

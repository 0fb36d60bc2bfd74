#include "d3d/testing/device_fixture.h"

#include <cstring>

#include "d3d/device.h"
#include "runtime/kernel/thread_locals.h"
#include "runtime/memory.h"

namespace qv::d3d::testing {

void DeviceFixture::SetUp() {
  GuestFixture::SetUp();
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

}  // namespace qv::d3d::testing

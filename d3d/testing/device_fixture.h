#pragma once
// A guest thread for Direct3D tests: the guest fixture with the library's device data
// committed, the layer as at start and the thread as one that has not drawn.

#include <cstdint>

#include "runtime/testing/guest_fixture.h"

namespace qv::d3d::testing {

// The page span of the game library's device data.
constexpr uint32_t kDeviceDataStart = 0x218000;
constexpr uint32_t kDeviceDataEnd = 0x21C000;

class DeviceFixture : public qv::testing::GuestFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace qv::d3d::testing

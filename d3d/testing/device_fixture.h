#pragma once
// A guest thread for Direct3D tests: the guest fixture with the library's device data
// committed, the layer as at start and the thread as one that has not drawn.

#include <cstdint>
#include <vector>

#include "runtime/testing/guest_fixture.h"

namespace qv::d3d::testing {

// The page span of the game library's device data.
constexpr uint32_t kDeviceDataStart = 0x218000;
constexpr uint32_t kDeviceDataEnd = 0x21C000;

class DeviceFixture : public qv::testing::GuestFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The registered replacement at a library address; aborts when there is none.
  static const dispatch::Row& RowAt(uint32_t address);
  // Calls it as the game does, checking the pops and eax against its shape.
  qv::testing::CallResult CallRow(uint32_t address, const std::vector<uint32_t>& stack_words);
};

}  // namespace qv::d3d::testing

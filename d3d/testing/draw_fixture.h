#pragma once
// The Direct3D fixture for draws: the guest pools ready, a recording backend installed,
// the dispatcher built over the library's code, and every draw the backend is handed kept with a
// copy of the state record and the place stream 0's vertices had at that moment.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "d3d/testing/device_fixture.h"
#include "gpu/state/device_state.h"
#include "gpu/state/testing/recording_backend.h"

namespace qv::d3d::testing {

struct SeenDraw {
  uint32_t primitive = 0;
  uint32_t first = 0;
  uint32_t count = 0;
  // The guest address of the index list (0 for one the caller copied), whether there was
  // one, and the count indices as they were at the draw.
  uint32_t index_address = 0;
  bool indexed = false;
  std::vector<uint16_t> index_values;
  gpu::DeviceState state;
  // The virtual address stream 0's data word named at the draw; 0 without a buffer.
  uint32_t stream0 = 0;
  bool same_state = false;
};

class DrawFixture : public DeviceFixture {
 protected:
  void SetUp() override;

  static constexpr uint32_t kLibraryCodeStart = 0x1F0000;
  static constexpr uint32_t kLibraryCodeEnd = 0x204000;
  // Committed guest memory outside the fixture's heap, for large vertex data.
  static constexpr uint32_t kBigData = 0x01000000;
  static constexpr uint32_t kBigDataSize = 0x300000;

  template <typename T>
  std::vector<T> Read(uint32_t address, size_t n) const {
    std::vector<T> out(n);
    std::memcpy(out.data(), mem + address, n * sizeof(T));
    return out;
  }
  void PutFloats(uint32_t address, const std::vector<float>& values) {
    std::memcpy(mem + address, values.data(), values.size() * sizeof(float));
  }

  std::shared_ptr<gpu::testing::Recording> recording;
  std::vector<SeenDraw> draws;
};

}  // namespace qv::d3d::testing

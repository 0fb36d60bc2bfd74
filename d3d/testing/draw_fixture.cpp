/*
 * Prepares tests that draw: it readies guest memory, installs a recording backend whose draw hook
 * appends a snapshot to draws, and builds the dispatcher from the registered rows. The base SetUp
 * must come first, since the backend is built on its guest memory.
 */
#include "d3d/testing/draw_fixture.h"

#include "d3d/device.h"
#include "d3d/resources.h"
#include "runtime/allocators.h"
#include "runtime/memory.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::d3d::testing {

void DrawFixture::SetUp() {
  DeviceFixture::SetUp();
  memory::InitRegions();
  ASSERT_TRUE(memory::Commit(kBigData, kBigDataSize));
  auto backend = std::make_unique<gpu::testing::RecordingBackend>(mem);
  // Fetched before the move below empties backend.
  recording = backend->recording();
  recording->SetHook(gpu::testing::Slot::kDraw, [this](const gpu::testing::Call& call) {
    SeenDraw seen;
    seen.primitive = call.args[0];
    seen.first = call.args[1];
    seen.count = call.args[2];
    seen.index_address = call.index_address;
    seen.indexed = call.indexed;
    seen.index_values = call.indices;
    // Copied by value, since later calls change the shared state.
    seen.state = *GetDeviceState();
    const uint32_t header = seen.state.streams[0].address;
    if (header != 0) {
      // The header's data word is physical, so it is translated to the address where the vertices
      // can be read.
      seen.stream0 = memory::PhysicalToVirtual(Deref(mem, Guest<ResourceHeader>{header}).data());
    }
    seen.same_state = call.same_state;
    draws.push_back(std::move(seen));
  });
  CurrentBackend() = std::move(backend);
  // Calls into the library's own entries, as the overlay's call of the swap.
  static const dispatch::Image image = [] {
    dispatch::Image library = synthetic::Image();
    library.descriptor.code_start = kLibraryCodeStart;
    library.descriptor.code_end = kLibraryCodeEnd;
    return library;
  }();
  ASSERT_TRUE(dispatch::BuildFrom(image, dispatch::RegisteredRows()));
}

}  // namespace qv::d3d::testing

#include "gpu/core/state_recorder.h"

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "gpu/core/testing/state_exclusions.h"
#include "runtime/allocators.h"
#include "runtime/memory.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::gpu::state_recorder_test {
namespace {

class StateRecorderTest : public qv::testing::GuestFixture {
 protected:
  void SetUp() override {
    GuestFixture::SetUp();
    memory::InitRegions();
    ring = std::make_unique<HeaderRing>(mem);
    recorder = std::make_unique<StateRecorder>(*ring);
  }
  void TearDown() override { ring->Free(); }

  // Records the state into a new packet and applies its State command to `replayed`.
  void RecordAndApply(const DeviceState& state, bool full) {
    FramePacket packet;
    packet.number = ++packets;
    ring->SetPacket(packet.number);
    recorder->Record(state, full, packet);
    for (const RenderCommand& command : packet.commands) {
      if (command.kind == RenderCommandKind::kState) {
        StateRecorder::Apply(packet, command, replayed);
      }
    }
  }

  std::unique_ptr<HeaderRing> ring;
  std::unique_ptr<StateRecorder> recorder;
  DeviceState replayed;
  uint64_t packets = 0;
};

// Every byte the copy table should carry differs from its default: the replay must see all
// of them, and each byte it does not see is named.
TEST_F(StateRecorderTest, AFullRecordCarriesEveryByteButTheExcludedOnes) {
  DeviceState state;
  auto* bytes = reinterpret_cast<uint8_t*>(&state);
  testing::ForEachCarried([&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) bytes[i] ^= static_cast<uint8_t>(0x5A + i % 7);
  });
  RecordAndApply(state, true);
  const auto* got = reinterpret_cast<const uint8_t*>(&replayed);
  size_t missing = 0;
  testing::ForEachCarried([&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      if (got[i] != bytes[i] && missing++ < 8) ADD_FAILURE() << "byte " << i << " not carried";
    }
  });
  EXPECT_EQ(missing, 0u);

  // Changed once more, one word in each carried stretch: the next full record carries it.
  testing::ForEachCarried([&](size_t begin, size_t) { bytes[begin] ^= 0xFF; });
  RecordAndApply(state, true);
  testing::ForEachCarried(
      [&](size_t begin, size_t) { EXPECT_EQ(got[begin], bytes[begin]) << "byte " << begin; });
}

// A same-state record compares the index-buffer words alone.
TEST_F(StateRecorderTest, ARecordThatIsNotFullCarriesOnlyTheIndexWords) {
  DeviceState state;
  RecordAndApply(state, true);
  state.render_states[3] = 7;
  state.index_data = 0x1234;
  state.base_vertex_index = 5;
  RecordAndApply(state, false);
  EXPECT_EQ(replayed.index_data, 0x1234u);
  EXPECT_EQ(replayed.base_vertex_index, 5u);
  EXPECT_EQ(replayed.render_states[3], 0u);
  RecordAndApply(state, true);
  EXPECT_EQ(replayed.render_states[3], 7u);
}

}  // namespace
}  // namespace qv::gpu::state_recorder_test

#include "engine/pipelines/device_draws.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pipelines/device_globals.h"
#include "engine/pipelines/device_state.h"
#include "engine/testing/device_layer.h"

namespace qv::device_draws_test {
namespace {

using Log = std::vector<std::string>;

class DeviceDraws : public testing::DeviceLayerFixture {
 protected:
  void SetUp() override {
    DeviceLayerFixture::SetUp();
    CallNamed("game::DeviceStatesReset", {});
    TakeLog();
  }
  game::VertexBufferRing Ring() {
    return env()[Guest<game::VertexBufferRing>{game::kVertexBufferRing}];
  }
  uint32_t Acquire(uint32_t size) { return CallNamed("game::DynamicVertexBufferAcquire", {size}); }
};

TEST_F(DeviceDraws, DrawsFlushThenPassTheirArguments) {
  struct Case {
    const char* name;
    std::vector<uint32_t> args;
    std::string call;
    uint32_t eax;
  };
  const Case cases[] = {
      {"game::DeviceDrawIndexedVertices", {5, 30, 0x1200}, "draw indexed 5 1e 1200", 0xD1},
      {"game::DeviceDrawIndexedVerticesUP",
       {4, 6, 0x1300, 0x1400, 28},
       "draw indexed up 4 6 1300 1400 1c",
       0xD2},
      {"game::DeviceDrawVertices", {6, 2, 9}, "draw 6 2 9", 0xD3},
      {"game::DeviceDrawVerticesUP", {5, 3, 0x1500, 24}, "draw up 5 3 1500 18", 0xD4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game::SetWantedRenderState(env(), 140, 0x77);
    EXPECT_EQ(CallNamed(c.name, c.args), c.eax);
    EXPECT_EQ(TakeLog(), (Log{"rs140 77", c.call}));
    // Nothing changed since: only the draw.
    EXPECT_EQ(CallNamed(c.name, c.args), c.eax);
    EXPECT_EQ(TakeLog(), Log{c.call});
    game::SetWantedRenderState(env(), 140, 0);
    CallNamed("game::DeviceStatesFlush", {});
    TakeLog();
  }
}

TEST_F(DeviceDraws, RingTakesItsBuffersInTurnAndOnlyGrows) {
  // The first acquire of each index makes a buffer of the floor for anything up to it.
  const uint32_t sizes[] = {16, 0x40000, 1, 0x3FFFF};
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const uint32_t data = Acquire(sizes[i]);
    const uint32_t buffer = 0x0B000000 + 0x100 * i;
    EXPECT_EQ(data, buffer + 0x10);
    char made[48], locked[48];
    std::snprintf(made, sizeof(made), "create vertex buffer 40000");
    std::snprintf(locked, sizeof(locked), "lock %x 0", buffer);
    EXPECT_EQ(TakeLog(), (Log{made, locked}));
    EXPECT_EQ(Ring().capacities()[i], 0x40000u);
    EXPECT_EQ(Ring().current(), i);
    EXPECT_EQ(CallNamed("game::DynamicVertexBufferCurrent", {}), buffer);
  }
  EXPECT_EQ(Ring().next(), 0u);
  // The fifth goes back to buffer 0, which is large enough.
  EXPECT_EQ(Acquire(0x20000), 0x0B000010u);
  EXPECT_EQ(TakeLog(), Log{"lock b000000 0"});
  CallNamed("game::DynamicVertexBufferBind", {32});
  EXPECT_EQ(TakeLog(), Log{"stream 0 b000000 20"});
  // A larger request replaces the buffer with one of exactly its size.
  EXPECT_EQ(Acquire(0x40001), 0x0B000410u);
  EXPECT_EQ(TakeLog(), (Log{"release b000100", "create vertex buffer 40001", "lock b000400 0"}));
  EXPECT_EQ(Ring().capacities()[1], 0x40001u);
  EXPECT_EQ(Ring().current(), 1u);
  CallNamed("game::DynamicVertexBufferBind", {16});
  EXPECT_EQ(TakeLog(), Log{"stream 0 b000400 10"});
}

TEST_F(DeviceDraws, FailedCreationLeavesTheSlotEmpty) {
  Acquire(8);
  TakeLog();
  next_vertex_buffer = 0;
  EXPECT_EQ(Acquire(8), 0u);
  EXPECT_EQ(TakeLog(), Log{"create vertex buffer 40000"});
  EXPECT_EQ(Ring().buffers()[1], 0u);
  EXPECT_EQ(Ring().capacities()[1], 0u);
  EXPECT_EQ(Ring().next(), 1u);
  EXPECT_EQ(Ring().current(), 0u);
  // A failed replacement has released the old buffer and keeps nothing.
  next_vertex_buffer = 0x0B100000;
  EXPECT_EQ(Acquire(8), 0x0B100010u);
  Acquire(8);
  Acquire(8);
  TakeLog();
  next_vertex_buffer = 0;
  EXPECT_EQ(Acquire(0x50000), 0u);
  EXPECT_EQ(TakeLog(), (Log{"release b000000", "create vertex buffer 50000"}));
  EXPECT_EQ(Ring().buffers()[0], 0u);
  EXPECT_EQ(Ring().capacities()[0], 0u);
  EXPECT_EQ(Ring().next(), 0u);
}

TEST_F(DeviceDraws, RequestOfNoBytesStillLocksABuffer) {
  // An empty slot reads capacity 0, which a request of 0 bytes is not below: the acquire
  // must still make the slot's buffer rather than lock the empty slot's 0.
  EXPECT_EQ(Acquire(0), 0x0B000010u);
  EXPECT_EQ(TakeLog(), (Log{"create vertex buffer 40000", "lock b000000 0"}));
  EXPECT_EQ(Ring().capacities()[0], 0x40000u);
  // The same after a failed creation has left a slot empty, and a made buffer is reused.
  next_vertex_buffer = 0;
  EXPECT_EQ(Acquire(0), 0u);
  EXPECT_EQ(TakeLog(), Log{"create vertex buffer 40000"});
  next_vertex_buffer = 0x0B100000;
  EXPECT_EQ(Acquire(0), 0x0B100010u);
  EXPECT_EQ(TakeLog(), (Log{"create vertex buffer 40000", "lock b100000 0"}));
  Acquire(8);
  Acquire(8);
  TakeLog();
  EXPECT_EQ(Acquire(0), 0x0B000010u);
  EXPECT_EQ(TakeLog(), Log{"lock b000000 0"});
}

TEST_F(DeviceDraws, DeviceGet) {
  game::DeviceGlobalsOf(env()).device() = 0x0DE00000;
  EXPECT_EQ(CallNamed("game::DeviceGet", {}), 0x0DE00000u);
}

}  // namespace
}  // namespace qv::device_draws_test

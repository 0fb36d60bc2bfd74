// The level render-state chunk over the engine's memory streams with its scaling by game
// mode, the apply's engine calls, and the spin-node bindings by game mode.

#include "game/bodies/level_render_states.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/engine_fixture.h"
#include "engine/testing/image_fixture.h"
#include "engine/worlds/memory_functions.h"
#include "game/bodies/sim_body.h"
#include "game/bodies/testing/level_objects_fixture.h"
#include "symbols/game/bodies.h"

namespace qv::game::level_render_states_test {
namespace {

using qv::testing::ChunkBytes;
using testing::Fake;
using testing::LevelObjectsFixture;

// Guest addresses the tests poke directly: the record, the last applied state 14 value and the
// game mode. The four after them are free areas for a camera, the manager, nodes and bodies.
constexpr u32 kRecord = 0x3331F0;
constexpr u32 kLast = 0x333308;
constexpr u32 kMode = 0x32FE30;
constexpr u32 kCamera = 0x10700000;
constexpr u32 kManager = 0x10710000;
constexpr u32 kNodes = 0x10720000;
constexpr u32 kBodies = 0x10730000;

u32 Bits(f32 f) {
  u32 w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Runs the record's functions through their guest addresses, with planted scale factors and an
// EngineSetRenderState that logs its calls.
class LevelRenderStatesTest : public LevelObjectsFixture {
 protected:
  void SetUp() override {
    LevelObjectsFixture::SetUp();
    // The bounds check on the mode table needs a registered image; without one, state 16 would not
    // be set at all.
    dispatch::RegisterImage(qv::testing::GameImage());
    OpenStreamModule();
    // The factors all differ, so using one in place of another changes the expected products.
    PlantF32At(0x2BACB8, 2.0f);   // common scalar scale
    PlantF32At(0x2BACB4, 0.5f);   // colour scale
    PlantF32At(0x2B97BC, 3.0f);   // modes 2 and 6
    PlantF32At(0x2BACB0, 5.0f);   // mode 8, +4
    PlantF32At(0x2BACAC, 7.0f);   // mode 8, +8
    PlantF32At(0x2B9BD8, 11.0f);  // mode 16, +4
    Add<u32(u32, u32)>("game::EngineSetRenderState", [this](u32 s, u32 v) {
      states.push_back({s, v});
      return 1u;
    });
  }
  // Lays out the 20 record bytes as five words: colour, the floats at +4 and +8, the state 14
  // value and the mode.
  std::vector<u8> Payload(u32 colour, f32 a, f32 b, u32 enable, u32 mode) {
    std::vector<u8> p(20);
    const u32 words[5] = {colour, Bits(a), Bits(b), enable, mode};
    std::memcpy(p.data(), words, 20);
    return p;
  }
  LevelRenderStates Record() { return E()[Guest<LevelRenderStates>{kRecord}]; }
  u32 Read(const std::vector<u8>& stream_bytes) {
    const u32 s = OpenRead(stream_bytes);
    const u32 r = CallCdecl(sym::game::LevelRenderStatesRead.address, s);
    Close(s);
    return r;
  }
  void Apply() { CallCdecl<void>(sym::game::LevelRenderStatesApply.address); }

  struct StateCall {
    u32 state;
    u32 value;
    bool operator==(const StateCall&) const = default;
  };
  // Kept in call order, so comparing the whole vector checks the sequence as well as the values.
  std::vector<StateCall> states;
};

// The common scale first gives 3 and 5. Modes 2 and 6 multiply both by 3, mode 8 by 5 and 7, and
// mode 16 multiplies only the first by 11; mode 33 zeroes the first, and mode 7 stands for modes
// with no factor of their own.
TEST_F(LevelRenderStatesTest, ReadScalesCommonlyAndThenByGameMode) {
  struct Case {
    u32 mode;
    f32 state17;
    f32 engine_value;
  };
  // +4 = 1.5 and +8 = 2.5 in the stream, times the common 2.0, then the mode's factors.
  for (const Case& c : {Case{2, 9.0f, 15.0f}, Case{6, 9.0f, 15.0f}, Case{8, 15.0f, 35.0f},
                        Case{16, 33.0f, 5.0f}, Case{33, 0.0f, 5.0f}, Case{7, 3.0f, 5.0f}}) {
    E().Store<u32>(kMode, c.mode);
    const auto bytes =
        ChunkBytes().Chunk(0x26AA620, Payload(0x11C8640Au, 1.5f, 2.5f, 9, 4)).bytes();
    ASSERT_EQ(Read(bytes), 1u) << c.mode;
    EXPECT_EQ(f32{Record().state17()}, c.state17) << c.mode;
    EXPECT_EQ(f32{Record().engine_value()}, c.engine_value) << c.mode;
    // Colour bytes 0x0A, 0x64, 0xC8 halved, the fourth byte kept; +12 and +16 as read.
    EXPECT_EQ(u32{Record().colour()}, 0x11643205u) << c.mode;
    EXPECT_EQ(u32{Record().state14()}, 9u);
    EXPECT_EQ(u32{Record().mode()}, 4u);
  }
}

TEST_F(LevelRenderStatesTest, AMissingChunkOrAShortRecordLeavesTheResetRecordAndFails) {
  std::vector<u8> short_payload = Payload(1, 1.0f, 1.0f, 1, 1);
  // Twelve bytes would cover the colour and both floats, so a partial overwrite would show in the
  // checks below.
  short_payload.resize(12);
  const struct {
    const char* what;
    std::vector<u8> bytes;
  } cases[] = {
      {"another chunk", ChunkBytes().Chunk(0x26AA621, Payload(1, 1.0f, 1.0f, 1, 1)).bytes()},
      {"12 of 20 bytes", ChunkBytes().Chunk(0x26AA620, short_payload).bytes()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts a nonzero word in the record first, so the zero found there later proves that the reset
    // cleared it.
    E().Store<u32>(kRecord + 8, 77);
    CallCdecl<void>(sym::game::LevelRenderStatesReset.address);
    EXPECT_EQ(Read(c.bytes), 0u);
    EXPECT_EQ(u32{Record().colour()}, 0xFFFFFFFFu);
    for (u32 at = 4; at < 20; at += 4) EXPECT_EQ(E().Load<u32>(kRecord + at), 0u) << at;
  }
}

TEST_F(LevelRenderStatesTest, WriteGivesTheChunkOfTheRecordAsItIs) {
  const std::vector<u8> payload = Payload(0x01020304u, 4.0f, 8.0f, 1, 2);
  // Filled directly rather than through a read, so no scaling is involved and the written payload
  // must equal these bytes.
  std::memcpy(mem + kRecord, payload.data(), 20);
  const u32 w = OpenWrite();
  EXPECT_EQ(CallCdecl(sym::game::LevelRenderStatesWrite.address, w), 1u);
  EXPECT_EQ(CloseWritten(w), ChunkBytes().Chunk(0x26AA620, payload).bytes());
}

TEST_F(LevelRenderStatesTest, ApplySetsTheStatesOnlyWhileEnabledAndState14OnAChange) {
  const u32 table = 0x2D3264;
  // Entries 3 and 0 of the mode table, matching the two record modes this test applies.
  E().Store<u32>(table + 4 * 3, 0xABCD);
  E().Store<u32>(table, 0x1234);
  E().Store<u32>(kEngineGlobals, kCamera);
  std::memcpy(mem + kRecord, Payload(0x00102030u, 1.0f, 6.5f, 5, 3).data(), 20);
  // Differs from the record's 5, so the first apply has to send state 14.
  E().Store<u32>(kLast, 0);
  Apply();
  const u32 state17 = kRecord + 4;
  EXPECT_EQ(states,
            (std::vector<StateCall>{{14, 5}, {16, 0xABCD}, {15, 0xFF302010u}, {17, state17}}));
  EXPECT_EQ(E().Load<u32>(kLast), 5u);
  // Mode 0 also gives the camera its value; state 14 is not set again.
  states.clear();
  E().Store<u32>(kRecord + 16, 0);
  Apply();
  EXPECT_EQ(states, (std::vector<StateCall>{{16, 0x1234}, {15, 0xFF302010u}, {17, state17}}));
  EXPECT_EQ(E().Load<f32>(kCamera + 136), 6.5f);
  // Going to 0 sets state 14 once and nothing else; again, nothing at all.
  states.clear();
  E().Store<u32>(kRecord + 12, 0);
  Apply();
  EXPECT_EQ(states, (std::vector<StateCall>{{14, 0}}));
  states.clear();
  Apply();
  EXPECT_TRUE(states.empty());
}

// Times 4, the first two modes wrap in 32 bits to 0 and to 4 below the table, which could pass for
// valid entries; the third lands 4 MiB past the table without wrapping.
TEST_F(LevelRenderStatesTest, AModePastTheImageReadsNoEntryForState16) {
  for (u32 mode : {0x40000000u, 0xFFFFFFFFu, 0x100000u}) {
    states.clear();
    std::memcpy(mem + kRecord, Payload(0, 1.0f, 1.0f, 1, mode).data(), 20);
    // Equal to the record's state 14 value, so no state 14 call is made and exactly two calls
    // remain.
    E().Store<u32>(kLast, 1);
    Apply();
    ASSERT_EQ(states.size(), 2u) << mode;
    EXPECT_EQ(states[0].state, 15u);
    EXPECT_EQ(states[1].state, 17u);
  }
}

// Answers object lookups with nodes made on the spot and plants the tables that turn a game mode
// into a binding case.
class SpinBindings : public LevelObjectsFixture {
 protected:
  void SetUp() override {
    LevelObjectsFixture::SetUp();
    Add<u32(u32, u32), Convention::kThiscall>("game::LevelObjectFindById", [this](u32, u32 id) {
      ++finds;
      // The default 0 matches none of the bound ids, so every lookup succeeds unless a test sets
      // it.
      if (id == missing) return 0u;
      // The id's low byte picks the slot, and it differs for every bound id: 0x7100028 gives the
      // node at 0x10720280. A test can thus work out the expected pointer from the id alone.
      const u32 node = kNodes + 16 * (id & 0xFF);
      const u32 body = kBodies + SimBody::kSize * (id & 0xFF);
      E().Store<u32>(node, body);
      E().Store<u32>(node + 4, id);
      // Starts nonzero so that the binding's write of 0 can be seen.
      E()[Guest<SimBody>{body}].gravity() = 9.0f;
      return node;
    });
    // Modes 2 to 24 pick cases 0 to 7 in turn; the jump table lists the cases in order.
    std::vector<u8> select;
    // Mode 2 gives case 0, mode 8 case 6 and mode 9 the clearing case 7; from mode 10 the cycle
    // starts again.
    for (u32 m = 0; m < 23; ++m) select.push_back(static_cast<u8>(m % 8));
    for (u32 m = 0; m < 23; ++m) E().Store<u8>(0x5038D + m, select[m]);
    PlantJumpTableAt(0x5036D,
                     {0x500F8, 0x50125, 0x50152, 0x5017F, 0x501FC, 0x50229, 0x502CE, 0x502F8});
  }
  void Bind(u32 mode) {
    E().Store<u32>(kMode, mode);
    // Marks each member from +28 to +72 with a value holding its own offset, so a member the call
    // left alone can be told from one set to zero or to a node.
    for (u32 at = 28; at <= 72; at += 4) E().Store<u32>(kManager + at, 0xEEEE0000u + at);
    CallThiscall<void>(sym::game::LevelObjectsBindSpinNodes.address, kManager);
  }
  u32 Member(u32 at) { return E().Load<u32>(kManager + at); }
  u32 missing = 0;
  u32 finds = 0;
};

// Checks all twelve members for each mode: the bound ones must hold their node, and the rest must
// keep their marks, which catches a binding that writes too much.
TEST_F(SpinBindings, EachCaseBindsItsMembersAndStopsTheirGravity) {
  struct Case {
    u32 mode;
    std::vector<std::pair<u32, u32>> bound;  // member, id
  };
  const std::vector<Case> cases = {
      {2, {{52, 0x7100028}}},
      {3, {{44, 0x710000D}}},
      {4, {{48, 0x7100005}}},
      {5, {{28, 0x7100039}, {32, 0x710003B}, {36, 0x710003A}}},
      {6, {{40, 0x710000E}}},
      {7, {{56, 0x710003F}, {60, 0x7100040}, {64, 0x7100041}, {68, 0x7100042}}},
      {8, {{72, 0x7100019}}},
  };
  for (const Case& c : cases) {
    Bind(c.mode);
    for (u32 at = 28; at <= 72; at += 4) {
      u32 expected = 0xEEEE0000u + at;
      for (const auto& [member, id] : c.bound) {
        if (member == at) {
          expected = kNodes + 16 * (id & 0xFF);
          EXPECT_EQ(f32{E()[Guest<SimBody>{kBodies + SimBody::kSize * (id & 0xFF)}].gravity()},
                    0.0f);
        }
      }
      EXPECT_EQ(Member(at), expected) << c.mode << " +" << at;
    }
  }
}

TEST_F(SpinBindings, TheClearingCaseAndModesOutsideZeroElevenMembersButNotPlus40) {
  // Mode 9 reaches the clearing case through the tables; 1 and 0 lie below the table's range and
  // 25 just above it.
  for (u32 mode : {9u, 1u, 25u, 0u}) {
    Bind(mode);
    for (u32 at = 28; at <= 72; at += 4) {
      EXPECT_EQ(Member(at), at == 40 ? 0xEEEE0000u + 40 : 0u) << mode << " +" << at;
    }
  }
  // Clearing must not look any object up.
  EXPECT_EQ(finds, 0u);
}

TEST_F(SpinBindings, AMissingObjectBindsZero) {
  // The middle one of mode 5's three objects, so the test also shows that a failed lookup does not
  // stop the bindings after it.
  missing = 0x710003B;
  Bind(5);
  EXPECT_NE(Member(28), 0u);
  EXPECT_EQ(Member(32), 0u);
  EXPECT_NE(Member(36), 0u);
}

}  // namespace
}  // namespace qv::game::level_render_states_test

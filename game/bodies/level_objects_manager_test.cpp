// The level-object manager over fakes of the per-kind routines: the level stream's readers
// and writers in order (and a round trip through the engine's memory streams), the update
// and render passes, world membership, destroy-all, the mode-27 sequence and the spin cases.

#include "game/bodies/level_objects_manager.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/engine_fixture.h"
#include "engine/worlds/memory_functions.h"
#include "game/bodies/testing/level_objects_fixture.h"
#include "symbols/engine/core.h"
#include "symbols/game/bodies.h"
#include "symbols/image.h"

namespace qv::game::level_objects_manager_test {
namespace {

using qv::testing::ChunkBytes;
using testing::Fake;
using testing::HexText;
using testing::LevelObjectsFixture;
using testing::NumberText;

// One page of guest memory holds the root, the records it points to, the manager and a dummy
// stream, each at its own address, so a mixed-up argument shows in the log.
constexpr u32 kRoot = 0x10700000;
constexpr u32 kWorldRecord = kRoot + 0x100;
constexpr u32 kCameraRecord = kRoot + 0x200;
constexpr u32 kCamera = kRoot + 0x300;
constexpr u32 kWorld = kRoot + 0x400;
constexpr u32 kManager = kRoot + 0x500;
constexpr u32 kStream = kRoot + 0x600;
constexpr u32 kNodes = 0x10710000;
constexpr u32 kMode = 0x32FE30;
constexpr u32 kClock = 0x3335A0;
constexpr u32 kAngle = 0x3335B4;
constexpr u32 kBillboardChunk = 0x26AA611;
constexpr u32 kBodyChunk = 0x26AA612;

// Puts the manager over logged fakes. The records, clocks and mode it reads are planted at their
// guest addresses, and the log keeps names with arguments so that tests can check order as well as
// content.
class LevelObjectManagerTest : public LevelObjectsFixture {
 protected:
  void SetUp() override {
    LevelObjectsFixture::SetUp();
    E().Store<u32>(0x32FE3C, kRoot);
    E().Store<u32>(kRoot + 20, kWorldRecord);
    E().Store<u32>(kRoot + 24, kCameraRecord);
    E().Store<u32>(kRoot + 36, kManager);
    // The root's time and previous time. Their difference, 16, is the elapsed time that the render
    // test expects to see passed on.
    E().Store<u32>(kRoot + 56, 1016);
    E().Store<u32>(kRoot + 60, 1000);
    std::memset(mem + kManager, 0, 76);
    // Modes 2 to 24 pick the spin cases 0 to 7 in turn.
    for (u32 m = 0; m < 23; ++m) E().Store<u8>(0x4FFD1 + m, static_cast<u8>(m % 8));
    PlantJumpTableAt(0x4FFB1,
                     {0x4FCF2, 0x4FD3D, 0x4FD88, 0x4FDD3, 0x4FE62, 0x4FEAD, 0x4FF5B, 0x4FFA0});
    for (u32 m = 0; m < 23; ++m) E().Store<u8>(0x5038D + m, 7);
    PlantJumpTableAt(0x5036D,
                     {0x500F8, 0x50125, 0x50152, 0x5017F, 0x501FC, 0x50229, 0x502CE, 0x502F8});
    // Answers only for the world record, so reading through the wrong record would put a world of
    // 0 in the logged arguments.
    Add<u32(u32), Convention::kThiscall>("game::GetMember1",
                                         [](u32 r) { return r == kWorldRecord ? kWorld : 0u; });
    Add<u32(u32), Convention::kThiscall>("game::GetMember48",
                                         [](u32 r) { return r == kCameraRecord ? kCamera : 0u; });
    for (const char* name :
         {"game::CrystalRingTick", "game::SpinBodyUpdate", "game::PickupImpactsSpawn",
          "game::BillboardsRender", "game::CrystalRingDraw", "game::DeferredDrawFlush",
          "game::TranslucentListsFree", "game::LevelListCReset", "game::BillboardListReset",
          "game::SimBodyListReset", "game::EffectSlotsReset"}) {
      Logs<void()>(name);
    }
    for (const char* name : {"game::BillboardsFaceCamera", "game::BillboardsAddToWorld",
                             "game::BillboardsRemoveFromWorld", "game::SimBodiesAddToWorld",
                             "game::SimBodiesRemoveFromWorld", "game::BillboardDestroyAll",
                             "game::SimBodiesDestroyAll"}) {
      Logs<void(u32)>(name);
    }
    Logs<void(u32, u32, u32)>("game::SimBodiesUpdate");
    Add<u32(u32, u32)>("game::EngineSetRenderState", [this](u32 s, u32 v) {
      Log("game::EngineSetRenderState", {s, v});
      return 1u;
    });
    // Logged by its role in the sequence: this thunk starts a node and the one below stops it.
    Add<u32(u32)>("game::SimBodyClearThunk", [this](u32 node) {
      Log("Start", {node});
      return 0u;
    });
    Add<u32(u32)>("game::SimBodyRestartThunk", [this](u32 node) {
      Log("Stop", {node});
      return 0u;
    });
    // Leaves out the axis argument, an address in the caller's frame, and keeps the node with the
    // angle's bits.
    Add<u32(u32, u32, u32)>("game::SimBodyFloatUpdateThunk", [this](u32 node, u32, u32 v) {
      Log("Spin", {node, v});
      return 0u;
    });
    // Derives a node from the id's low byte: 0x710001A gives kNodes + 416. An id with an entry in
    // `missing` gives 0, whatever value the entry holds.
    Add<u32(u32, u32), Convention::kThiscall>("game::LevelObjectFindById", [this](u32, u32 id) {
      return missing.count(id) != 0 ? 0u : kNodes + 16 * (id & 0xFF);
    });
    // Also records the level version word as it stands at this moment, which proves that it was
    // set before the first reader ran.
    Add<u32(u32, u32)>("game::BillboardsStreamRead", [this](Env& e, u32 s, u32 w) {
      Log("game::BillboardsStreamRead", {s, w, e.Load<u32>(0x2D308C)});
      return ReadChunk(e, s, kBillboardChunk, read_billboards);
    });
    Add<u32(u32, u32)>("game::SimBodiesStreamRead", [this](Env& e, u32 s, u32 w) {
      Log("game::SimBodiesStreamRead", {s, w});
      return ReadChunk(e, s, kBodyChunk, read_bodies);
    });
    // A failing writer gives 0 before it touches the stream, so no chunk header follows it in the
    // log.
    Add<u32(u32)>("game::BillboardsStreamWrite", [this](Env& e, u32 s) {
      Log("game::BillboardsStreamWrite", {s});
      return write_billboards != 0 ? WriteChunk(e, s, kBillboardChunk, billboard_words) : 0u;
    });
    Add<u32(u32)>("game::SimBodyLevelChunkWrite", [this](Env& e, u32 s) {
      Log("game::SimBodyLevelChunkWrite", {s});
      return write_bodies != 0 ? WriteChunk(e, s, kBodyChunk, body_words) : 0u;
    });
  }
  // Chooses the lambda by signature. Anything other than no argument or one falls to the last
  // branch, which needs three. The name is copied into the lambda, so it outlives the pointer
  // passed in.
  template <class Sig>
  void Logs(const char* name) {
    const std::string n = name;
    if constexpr (std::is_same_v<Sig, void()>) {
      Add<Sig>(name, [this, n]() { Log(n, {}); });
    } else if constexpr (std::is_same_v<Sig, void(u32)>) {
      Add<Sig>(name, [this, n](u32 a) { Log(n, {a}); });
    } else {
      Add<Sig>(name, [this, n](u32 a, u32 b, u32 c) { Log(n, {a, b, c}); });
    }
  }
  void Log(std::string name, std::vector<u32> args) { log.push_back({std::move(name), args}); }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& [n, a] : log) out.push_back(n);
    return out;
  }
  // With fake streams this only returns the planned result. With real ones it finds the chunk and
  // keeps its two words in the member for that type, where the matching writer picks them up
  // again.
  u32 ReadChunk(Env& e, u32 s, u32 type, u32 result) {
    if (!real_streams) return result;
    if (e.Call(sym::game::StreamFindChunk, s, type, 0u, 0u) == 0) {
      return 0;
    }
    const u32 buffer = Allocate(8);
    e.Call(sym::game::StreamRead, s, buffer, 8u);
    (type == kBillboardChunk ? billboard_words : body_words) = {e.Load<u32>(buffer),
                                                                e.Load<u32>(buffer + 4)};
    return result;
  }
  // The engine's chunk routines as fakes, for streams that are no engine streams.
  void FakeChunkRoutines() {
    // The result is shared by the whole test through chunk_found, where 0 means that the chunk is
    // not in the stream.
    Add<u32(u32, u32, u32, u32)>("game::StreamFindChunk", [this](u32 s, u32 type, u32, u32) {
      Log("game::StreamFindChunk", {s, type});
      return chunk_found;
    });
    Add<u32(u32, u32, u32)>("game::StreamRead", [](u32, u32, u32 n) { return n; });
    Add<u32(u32, u32)>("game::MemFromLittleEndian32", [](u32 p, u32) { return p; });
    Add<u32(u32, u32, u32, u32, u32)>("game::StreamWriteChunkHeader",
                                      [this](u32 s, u32 type, u32, u32, u32) {
                                        // The chunk type becomes part of the logged name, so a
                                        // comparison of names alone also checks which header was
                                        // written and when.
                                        Log("Header " + std::to_string(type), {});
                                        return s;
                                      });
    Add<u32(u32, u32, u32)>("game::StreamWrite", [](u32 s, u32, u32) { return s; });
  }
  // Writes one chunk of two words, 8 bytes, the size ReadChunk expects. A refused header gives 0
  // and no data is written.
  u32 WriteChunk(Env& e, u32 s, u32 type, const std::vector<u32>& words) {
    if (e.Call(sym::game::StreamWriteChunkHeader, s, type, 8u, 0x33002u, 0xFFFFu) == 0) {
      return 0;
    }
    const u32 buffer = Allocate(8);
    e.Store<u32>(buffer, words[0]);
    e.Store<u32>(buffer + 4, words[1]);
    e.Call(sym::game::StreamWrite, s, buffer, 8u);
    return 1;
  }
  u32 StreamRead(u32 stream) {
    return CallThiscall(sym::game::LevelObjectsStreamRead.address, kManager, stream);
  }
  void Update() { CallThiscall<void>(sym::game::LevelObjectsUpdate.address, kManager); }
  void Render() { CallThiscall<void>(sym::game::LevelObjectsRender.address, kManager); }
  u32 Member(u32 at) { return E().Load<u32>(kManager + at); }
  // Sets the two words of the clock that the sequence and the spin use, so that they differ by
  // `ms`. The level time in the root is separate and stays at its 16.
  void SetAnimationStep(u32 ms) {
    E().Store<u32>(0x330040, 0x1000 + ms);
    E().Store<u32>(0x330044, 0x1000);
  }

  std::vector<std::pair<std::string, std::vector<u32>>> log;
  // Only the presence of a key counts.
  std::map<u32, bool> missing;
  u32 read_billboards = 1;
  u32 read_bodies = 1;
  u32 write_billboards = 1;
  u32 write_bodies = 1;
  u32 chunk_found = 0;
  bool real_streams = false;
  // The two pairs differ, so billboard words that ended up in the body chunk would be noticed.
  std::vector<u32> billboard_words = {0xB111, 0xB222};
  std::vector<u32> body_words = {0xB0D1, 0xB0D2};
};

// The list of calls shows where the read stopped: a reader that fails must be the last name in it.
TEST_F(LevelObjectManagerTest, TheStreamReadSetsTheVersionFirstAndStopsAtTheFirstFailure) {
  FakeChunkRoutines();
  struct Case {
    u32 version;
    u32 billboards;
    u32 bodies;
    u32 chunk;
    u32 result;
    std::vector<std::string> calls;
  };
  const std::string b = "game::BillboardsStreamRead";
  const std::string s = "game::SimBodiesStreamRead";
  const std::string f = "game::StreamFindChunk";
  // 4104 is one below the first version with render states, so the chunk is not even looked for
  // and its absence does no harm. At 4105 the same absence fails the read. 0xFFFFFFFF behaves like
  // an old version because the comparison is signed.
  const std::vector<Case> cases = {
      {4104, 1, 1, 0, 1, {b, s}}, {4105, 1, 1, 0, 0, {b, s, f}}, {4105, 1, 1, 1, 1, {b, s, f}},
      {4105, 0, 1, 1, 0, {b}},    {4105, 1, 0, 1, 0, {b, s}},    {0xFFFFFFFF, 1, 1, 0, 1, {b, s}},
  };
  for (const Case& c : cases) {
    log.clear();
    E().Store<u32>(kRoot + 64, c.version);
    read_billboards = c.billboards;
    read_bodies = c.bodies;
    chunk_found = c.chunk;
    EXPECT_EQ(StreamRead(kStream), c.result) << c.version;
    EXPECT_EQ(Names(), c.calls) << c.version;
    EXPECT_EQ(log[0].second, (std::vector<u32>{kStream, kWorld, c.version}));
  }
}

// Offsets 12 to 24 are the four sequence members. They are filled with a marker first, to tell a
// stored 0 from a member that was left alone.
TEST_F(LevelObjectManagerTest, TheStreamReadFindsTheSequenceNodesInMode27AndBindsTheSpinNodes) {
  E().Store<u32>(kRoot + 64, 4104);
  E().Store<u32>(kMode, 27);
  // The third id of the descending run, so the 0 is expected in the third member, at +20, and the
  // lookup after it must still happen.
  missing[0x7100018] = true;
  for (u32 at = 12; at <= 24; at += 4) E().Store<u32>(kManager + at, 0xEEEE);
  E().Store<u32>(kManager + 52, 0xEEEE);
  EXPECT_EQ(StreamRead(kStream), 1u);
  EXPECT_EQ(Member(12), kNodes + 16 * 0x1A);
  EXPECT_EQ(Member(16), kNodes + 16 * 0x19);
  EXPECT_EQ(Member(20), 0u);
  EXPECT_EQ(Member(24), kNodes + 16 * 0x17);
  // Mode 27 lies outside the bindings' modes: they are cleared.
  EXPECT_EQ(Member(52), 0u);
  E().Store<u32>(kMode, 26);
  for (u32 at = 12; at <= 24; at += 4) E().Store<u32>(kManager + at, 0xEEEE);
  // Outside mode 27 the read succeeds without touching the sequence members, so the marker
  // survives.
  EXPECT_EQ(StreamRead(kStream), 1u);
  EXPECT_EQ(Member(12), 0xEEEEu);
}

// Each writer's name is followed by its chunk header when it succeeds. The render states have no
// fake, so they appear only as the third header.
TEST_F(LevelObjectManagerTest, TheStreamWriteStopsAtTheFirstFailingWriter) {
  FakeChunkRoutines();
  const std::string b = "game::BillboardsStreamWrite";
  const std::string s = "game::SimBodyLevelChunkWrite";
  const std::string hb = "Header " + std::to_string(kBillboardChunk);
  const std::string hs = "Header " + std::to_string(kBodyChunk);
  const std::string hr = "Header " + std::to_string(0x26AA620);
  struct Case {
    u32 billboards;
    u32 bodies;
    u32 result;
    std::vector<std::string> calls;
  };
  // When the bodies fail, the billboard chunk has already been written and stays in the stream,
  // but no body or render-states header may follow.
  for (const Case& c :
       {Case{1, 1, 1, {b, hb, s, hs, hr}}, Case{0, 1, 0, {b}}, Case{1, 0, 0, {b, hb, s}}}) {
    log.clear();
    write_billboards = c.billboards;
    write_bodies = c.bodies;
    EXPECT_EQ(CallThiscall(sym::game::LevelObjectsStreamWrite.address, kManager, kStream),
              c.result);
    EXPECT_EQ(Names(), c.calls);
  }
}

// Compares whole name lists, so an extra call fails the test as much as a missing or misplaced
// one.
TEST_F(LevelObjectManagerTest, TheUpdateAndRenderPassesCallInOrder) {
  // Mode 33 also takes the burst branch, which makes no logged call here.
  E().Store<u32>(kMode, 33);
  Update();
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"game::BillboardsFaceCamera", "game::CrystalRingTick",
                                      "game::SpinBodyUpdate", "game::PickupImpactsSpawn"}));
  EXPECT_EQ(log[0].second, std::vector<u32>{kCamera});
  EXPECT_EQ(E().Load<u32>(0x3331E4), kCamera);
  EXPECT_EQ(E().Load<u32>(0x3331E8), kWorld);
  log.clear();
  // Cleared so that the value found after rendering must have been stored by the render pass and
  // not left by the update.
  E().Store<u32>(0x3331E4, 0);
  Render();
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"game::BillboardsRender", "game::CrystalRingDraw",
                                      "game::SimBodiesUpdate", "game::DeferredDrawFlush"}));
  // World, camera and the 16 that lies between the root's two times.
  EXPECT_EQ(log[2].second, (std::vector<u32>{kWorld, kCamera, 16}));
  EXPECT_EQ(E().Load<u32>(0x3331E4), kCamera);
  // The render states come last: a change of +12 reaches the engine after the flush.
  log.clear();
  E().Store<u32>(0x3331F0 + 12, 0);
  E().Store<u32>(0x333308, 1);
  Render();
  EXPECT_EQ(Names().back(), "game::EngineSetRenderState");
}

// The manager must reach billboards and bodies alike, billboards first, with the engine world as
// the only argument.
TEST_F(LevelObjectManagerTest, WorldMembershipAndDestroyAllReachBothListsAndFreeTheEffect) {
  CallThiscall<void>(sym::game::LevelObjectsAddToWorld.address, kManager);
  CallThiscall<void>(sym::game::LevelObjectsRemoveFromWorld.address, kManager);
  EXPECT_EQ(Names(), (std::vector<std::string>{
                         "game::BillboardsAddToWorld", "game::SimBodiesAddToWorld",
                         "game::BillboardsRemoveFromWorld", "game::SimBodiesRemoveFromWorld"}));
  for (const auto& [n, a] : log) EXPECT_EQ(a, std::vector<u32>{kWorld}) << n;
  // The destroy call frees this block, so it has to come from the guest's allocator rather than
  // from a fixed address. It is zeroed so that the effect's members start from known values.
  const u32 effect = CallCdecl(sym::game::CrtOperatorNew.address, 148u);
  std::memset(mem + effect, 0, 148);
  E().Store<u32>(kManager + 8, effect);
  log.clear();
  CallThiscall<void>(sym::game::LevelObjectsDestroyAll.address, kManager);
  // The pointer must be cleared, because the render and the second destroy below both read it.
  EXPECT_EQ(Member(8), 0u);
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"game::TranslucentListsFree", "game::BillboardDestroyAll",
                                      "game::SimBodiesDestroyAll"}));
  // A render between the destroy and the next set-up skips the effect.
  Render();
  log.clear();
  CallThiscall<void>(sym::game::LevelObjectsDestroyAll.address, kManager);
  // With the effect gone, only the three list routines run again.
  EXPECT_EQ(log.size(), 3u);
}

// The first delete has flag 0 and keeps the block, so the vtable word can still be read and the
// block deleted again. The second has bit 0 set and frees it, after which only the returned
// address is compared.
TEST_F(LevelObjectManagerTest, TheDeleteStoresTheVtableAndFreesOnBitZero) {
  const u32 m = CallCdecl(sym::game::CrtOperatorNew.address, 76u);
  E().Store<u32>(m, 0x1234);
  EXPECT_EQ(CallThiscall(sym::game::LevelObjectManagerDelete.address, m, 0u), m);
  EXPECT_EQ(E().Load<u32>(m), 0x2BADD0u);
  EXPECT_EQ(CallThiscall(sym::game::LevelObjectManagerDeleteCopy.address, m, 1u), m);
  CallCdecl<void>(sym::game::SetLevelDataVersion.address, 0x1013u);
  EXPECT_EQ(E().Load<u32>(0x2D308C), 0x1013u);
  CallCdecl<void>(sym::game::LevelObjectsUpdateHook.address, 1u, 2u, 3u);
  EXPECT_TRUE(KeepsEax());
}

// Runs only the sequence step in mode 27, with four known nodes in the members at 12 to 24.
class Sequence : public LevelObjectManagerTest {
 protected:
  void SetUp() override {
    LevelObjectManagerTest::SetUp();
    E().Store<u32>(kMode, 27);
    for (u32 i = 0; i < 4; ++i) E().Store<u32>(kManager + 12 + 4 * i, Node(i));
    // Clears the clock and the four words after it, so that a test does not begin inside a window
    // that is already marked as entered.
    for (u32 i = 0; i < 5; ++i) E().Store<u32>(kClock + 4 * i, 0);
  }
  static u32 Node(u32 i) { return kNodes + 16 * i; }
  void Run() { CallThiscall<void>(sym::game::LevelObjectsRunSequence.address, kManager); }
  // The starts and stops by the clock value at which they happened.
  std::vector<std::string> Events(u32 frames) {
    std::vector<std::string> out;
    for (u32 f = 0; f < frames; ++f) {
      // Read before the step, since the step itself moves the clock on. An event is therefore
      // stamped with the clock value that caused it.
      const u32 clock = E().Load<u32>(kClock);
      log.clear();
      Run();
      for (const auto& [n, a] : log) {
        u32 node = 0;
        while (node < 4 && Node(node) != a[0]) ++node;
        out.push_back(n + " " + std::to_string(node) + " at " + std::to_string(clock));
      }
    }
    return out;
  }
};

// Frame 101 sees a clock of 10000 and changes from node 0 to node 1. Frame 191 sees 19000, stops
// node 3 and zeroes the clock, so frame 192 starts node 0 again and the 200 frames end inside that
// first window.
TEST_F(Sequence, In100MsStepsEachNodeRunsItsWindowAndTheCycleRestarts) {
  SetAnimationStep(100);
  EXPECT_EQ(Events(200),
            (std::vector<std::string>{"Start 0 at 0", "Stop 0 at 10000", "Start 1 at 10000",
                                      "Stop 1 at 13000", "Start 2 at 13000", "Stop 2 at 16000",
                                      "Start 3 at 16000", "Stop 3 at 19000", "Start 0 at 0"}));
}

// The first step jumps from 0 to 30000, beyond the window from 19000 to 21999 that closes the
// cycle. Nothing is started or stopped from then on, while the clock keeps growing: five steps of
// 30000 make 150000.
TEST_F(Sequence, OneHugeStepPastTheLastWindowStopsTheSequence) {
  SetAnimationStep(30000);
  EXPECT_EQ(Events(5), (std::vector<std::string>{"Start 0 at 0"}));
  EXPECT_EQ(E().Load<u32>(kClock), 150000u);
}

// The missing node still uses up its window: nothing starts at 0 or stops at 10000, but node 1
// begins on time in the 101st frame.
TEST_F(Sequence, AMissingNodeIsSkippedAndOtherModesResetTheClock) {
  E().Store<u32>(kManager + 12, 0);
  SetAnimationStep(100);
  EXPECT_EQ(Events(101), (std::vector<std::string>{"Start 1 at 10000"}));
  E().Store<u32>(kMode, 26);
  Run();
  EXPECT_EQ(E().Load<u32>(kClock), 0u);
}

// A step of 100 adds 30 to the angle on each successful call, and the angle carries over between
// modes: 1, 31, 61, 91.
TEST_F(LevelObjectManagerTest, TheSpinTurnsTheCasesNodesOnlyWhenAllAreSet) {
  SetAnimationStep(100);
  // Each member gets a node that carries its own offset, so the log tells which member a call came
  // from.
  for (u32 at = 28; at <= 72; at += 4) E().Store<u32>(kManager + at, kNodes + at);
  const auto spin = [this](u32 mode) {
    E().Store<u32>(kMode, mode);
    log.clear();
    CallThiscall<void>(sym::game::LevelObjectsSpin.address, kManager);
  };
  // Copies the float's bits, since the thunk receives the angle as an integer word.
  const auto bits = [](f32 f) {
    u32 w;
    std::memcpy(&w, &f, 4);
    return w;
  };
  // Mode 5 selects the three nodes +28, +32 and +36.
  E().Store<f32>(kAngle, 1.0f);
  spin(5);
  EXPECT_EQ(E().Load<f32>(kAngle), 31.0f);
  EXPECT_EQ(log, (decltype(log){{"Spin", {kNodes + 28, bits(31.0f)}},
                                {"Spin", {kNodes + 32, bits(31.0f)}},
                                {"Spin", {kNodes + 36, bits(31.0f)}}}));
  // Mode 7, four nodes; mode 2, the one node +52.
  spin(7);
  EXPECT_EQ(log.size(), 4u);
  spin(2);
  EXPECT_EQ(log, (decltype(log){{"Spin", {kNodes + 52, bits(91.0f)}}}));
  // A three-node case with a node of 0 keeps the angle.
  E().Store<u32>(kManager + 32, 0);
  spin(5);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(E().Load<f32>(kAngle), 91.0f);
  // The reset case and the modes outside 2 to 24 reset the angle.
  for (u32 mode : {9u, 1u, 25u}) {
    E().Store<f32>(kAngle, 5.0f);
    spin(mode);
    EXPECT_EQ(E().Load<f32>(kAngle), 0.0f) << mode;
    EXPECT_TRUE(log.empty());
  }
}

// Switches the readers and writers to the engine's real stream routines, so that chunks are found
// and written as bytes.
class LevelRoundTrip : public LevelObjectManagerTest {
 protected:
  void SetUp() override {
    LevelObjectManagerTest::SetUp();
    OpenStreamModule();
    real_streams = true;
    for (u32 at : {0x2BACB8u, 0x2BACB4u, 0x2B97BCu, 0x2BACB0u, 0x2BACACu, 0x2B9BD8u}) {
      PlantF32At(at, 1.0f);
    }
  }
};

// Reads a level of three chunks and expects the writer to return the same bytes, which checks the
// chunk order, headers, sizes and contents together.
TEST_F(LevelRoundTrip, ALevelStreamReadIsWrittenBackWithTheSameChunks) {
  // Refuses the effect's block. The set-up must still give 1, and reading and writing must work
  // without the effect.
  Add<u32(u32)>("game::CrtOperatorNew", [](u32) { return 0u; });
  EXPECT_EQ(CallThiscall(sym::game::LevelObjectManagerSetup.address, kManager), 1u);
  // At or above 0x1009, so the read takes in the render-states chunk too. A skipped chunk could
  // not come back unchanged from the writer.
  E().Store<u32>(kRoot + 64, 0x1013);
  E().Store<u32>(kMode, 4);
  u8 states[20];
  const u32 words[5] = {0x80402010u, 0x3F000000u, 0x40400000u, 1, 2};
  std::memcpy(states, words, 20);
  const std::vector<u8> level = ChunkBytes()
                                    .Chunk(kBillboardChunk, std::vector<u8>{1, 0, 0, 0, 2, 0, 0, 0})
                                    .Chunk(kBodyChunk, std::vector<u8>{3, 0, 0, 0, 4, 0, 0, 0})
                                    .Chunk(0x26AA620, states)
                                    .bytes();
  const u32 in = OpenRead(level);
  ASSERT_EQ(StreamRead(in), 1u);
  Close(in);
  // The fakes hold what was read, not their initial values, so the written bytes depend on the
  // input.
  EXPECT_EQ(billboard_words, (std::vector<u32>{1, 2}));
  EXPECT_EQ(E().Load<u32>(0x2D308C), 0x1013u);
  const u32 out = OpenWrite();
  EXPECT_EQ(CallThiscall(sym::game::LevelObjectsStreamWrite.address, kManager, out), 1u);
  EXPECT_EQ(CloseWritten(out), level);
}

// Joins the parts that the other tests take one by one: the stream read fills the sequence
// members, and whole frames then drive the sequence through them.
TEST_F(LevelObjectManagerTest, TwoHundredFramesInMode27StartAndStopTheSequenceOnTime) {
  E().Store<u32>(kMode, 27);
  E().Store<u32>(kRoot + 64, 4104);
  ASSERT_EQ(StreamRead(kStream), 1u);
  for (u32 i = 0; i < 5; ++i) E().Store<u32>(kClock + 4 * i, 0);
  std::vector<std::string> events;
  for (u32 f = 1; f <= 200; ++f) {
    // Both clocks advance by 100 per frame: these two words for the animations, the root's two for
    // the level time.
    E().Store<u32>(0x330040, 100 * f);
    E().Store<u32>(0x330044, 100 * (f - 1));
    E().Store<u32>(kRoot + 56, 100 * f);
    E().Store<u32>(kRoot + 60, 100 * (f - 1));
    const u32 clock = E().Load<u32>(kClock);
    log.clear();
    Update();
    // Rendering belongs to the frame but must not move the sequence's clock. The expected times
    // hold only if the clock advances once per frame.
    Render();
    for (const auto& [n, a] : log) {
      if (n == "Start" || n == "Stop") {
        events.push_back(n + " " + std::to_string(a[0] - kNodes) + " at " + std::to_string(clock));
      }
    }
  }
  // Nodes 0x710001A, 0x7100019, 0x7100018 and 0x7100017 in turn.
  EXPECT_EQ(events, (std::vector<std::string>{
                        "Start 416 at 0", "Stop 416 at 10000", "Start 400 at 10000",
                        "Stop 400 at 13000", "Start 384 at 13000", "Stop 384 at 16000",
                        "Start 368 at 16000", "Stop 368 at 19000", "Start 416 at 0"}));
}

}  // namespace
}  // namespace qv::game::level_objects_manager_test

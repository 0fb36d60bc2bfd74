// The level-event module: the reset of its words, the one ring started with its light,
// ticked and drawn through its whole show, the pickups against a scripted rand, the copies
// at recorded impacts, the rising spin body, and the copies of level objects the level data
// lack.

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/bodies/crystal.h"
#include "game/bodies/testing/crystal_fixture.h"
#include "game/testing/guest_throw.h"

namespace qv::game::crystal_show_test {
namespace {

using testing::CrystalFixture;
using testing::kRoot;
using testing::kWorld;

// Guest addresses and ids written out as plain numbers, so the tests read the words themselves and
// do not depend on the module's constants.
constexpr u32 kRingWord = 0x332FE0;
constexpr u32 kSpinNode = 0x332FE4;
constexpr u32 kLightWord = 0x332FE8;
constexpr u32 kSpinAngle = 0x333064;
constexpr u32 kSpinFinished = 0x2D2FF8;
constexpr u32 kImpactId = 0x2D2FF4;
constexpr u32 kPickup = 0x7F00004;
constexpr u32 kImpactPickup = 0x7F00005;
constexpr u32 kEndCopy = 0x7F0000B;
constexpr u32 kPoint = 0x10A04000;

u32 At(const char* name) {
  return testing::SymbolNamed(name);
}

// SetUp adds four level objects and runs the reset, so each test starts with no ring, no light and
// a finished spin. TearDown releases what the ring and light words still hold; a test that
// destroys one of them by hand must zero its word.
class CrystalShow : public CrystalFixture {
 protected:
  void SetUp() override {
    CrystalFixture::SetUp();
    for (u32 id : {0x7F00006u, kPickup, kImpactPickup, kEndCopy}) AddLevelObject(id);
    CallCdecl<void>(At("game::EffectSlotsReset"));
  }
  void TearDown() override {
    const u32 ring = qv::Load<u32>(mem, kRingWord);
    if (ring != 0) CallThiscall(At("game::CrystalRingDelete"), ring, 1u);
    const u32 light = qv::Load<u32>(mem, kLightWord);
    if (light != 0) CallCdecl(At("game::LightDestroy"), light);
    CrystalFixture::TearDown();
  }
  void Start(f32 x, f32 y, f32 z) { CallCdecl<void>(At("game::CrystalRingStart"), x, y, z); }
  void Tick() { CallCdecl<void>(At("game::CrystalRingTick")); }
  void Draw() { CallCdecl<void>(At("game::CrystalRingDraw")); }
  u32 Ring() { return qv::Load<u32>(mem, kRingWord); }
  void PlantPoint(f32 x, f32 y, f32 z) {
    Store<f32>(mem, kPoint, x);
    Store<f32>(mem, kPoint + 4, y);
    Store<f32>(mem, kPoint + 8, z);
  }
};

TEST_F(CrystalShow, ResetWritesItsWordsOverPlantedValues) {
  // Each pair is a start address and a count of words. The 13 at 0x332FE0 are the ring, spin node
  // and light words with ten more behind them.
  const u32 ranges[][2] = {{0x332950, 20}, {0x3329A0, 15}, {0x333014, 10},
                           {0x33303C, 10}, {0x332FE0, 13}, {0x2D2FF4, 5}};
  for (const auto& r : ranges) {
    for (u32 i = 0; i < r[1]; ++i) Store<u32>(mem, r[0] + 4 * i, 0xA5A5A5A5);
  }
  // Guards just outside the reset ranges. The angle word sits right behind one: 0x33303C plus 10
  // words of 4 bytes is 0x333064.
  Store<u32>(mem, 0x332950 - 4, 0x5A5A5A5A);
  Store<u32>(mem, 0x3329A0 + 60, 0x5A5A5A5A);
  Store<u32>(mem, kSpinAngle, 0x5A5A5A5A);
  CallCdecl<void>(At("game::EffectSlotsReset"));
  for (const auto& r : ranges) {
    for (u32 i = 0; i < r[1]; ++i) {
      const u32 a = r[0] + 4 * i;
      u32 want = 0;
      if (a == kSpinFinished) want = 1;
      if (a == kImpactId) want = 2147483647;
      if (a == 0x2D2FFC) want = std::bit_cast<u32>(8.0f);
      if (a == 0x2D3000) want = std::bit_cast<u32>(0.0001f);
      if (a == 0x2D3004) want = std::bit_cast<u32>(15.0f);
      EXPECT_EQ(qv::Load<u32>(mem, a), want) << std::hex << a;
    }
  }
  EXPECT_EQ(qv::Load<u32>(mem, 0x332950 - 4), 0x5A5A5A5Au);
  EXPECT_EQ(qv::Load<u32>(mem, 0x3329A0 + 60), 0x5A5A5A5Au);
  EXPECT_EQ(qv::Load<u32>(mem, kSpinAngle), 0x5A5A5A5Au);
}

TEST_F(CrystalShow, StartMakesOneRingWithItsLight) {
  Start(1.0f, 2.0f, 3.0f);
  const u32 ring = Ring();
  ASSERT_NE(ring, 0u);
  EXPECT_EQ(BlockSize(ring), CrystalRing::kSize);
  for (u32 k = 0; k < 4; ++k) {
    const u32 crystal = RingView(ring).CrystalAt(k).address;
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(PositionOf(crystal, i), 1.0f + i);
  }
  const u32 light = qv::Load<u32>(mem, kLightWord);
  EXPECT_EQ(CallsOf("LightCreate").at(0).args, (std::vector<u32>{2}));
  EXPECT_EQ(mem[light + 2], 1);
  // The second start finds the ring word set and returns before it allocates or makes a light.
  const u32 allocations = Allocations();
  Start(4.0f, 5.0f, 6.0f);
  EXPECT_EQ(Ring(), ring);
  EXPECT_EQ(Allocations(), allocations);
  EXPECT_EQ(CallsOf("LightCreate").size(), 1u);
}

TEST_F(CrystalShow, AConstructorThatThrowsGivesTheBlockBack) {
  Env g = env();
  testing::CatchFrame catching(g);
  // The first crystal's constructor raises the game's throw.
  testing::Fake<u32(u32), Convention::kThiscall> raises(At("game::CrystalConstruct"),
                                                        [](Env& inner, u32) -> u32 {
                                                          testing::RaiseGameThrow(inner);
                                                          return 0;
                                                        });
  // Taken before the start, so equality afterwards shows that the unwinding freed the ring's
  // block.
  const u32 live = LiveBlocks();
  EXPECT_TRUE(catching.Catches([&] { Start(1.0f, 2.0f, 3.0f); }));
  EXPECT_EQ(LiveBlocks(), live);
  EXPECT_EQ(Ring(), 0u);
  // The throw leaves the start before the light is made.
  EXPECT_TRUE(CallsOf("LightCreate").empty());
}

TEST_F(CrystalShow, AFailedAllocationLeavesNoRingAndNoLight) {
  FailAllocation(1);
  Start(1.0f, 2.0f, 3.0f);
  EXPECT_EQ(Ring(), 0u);
  EXPECT_EQ(qv::Load<u32>(mem, kLightWord), 0u);
  EXPECT_TRUE(CallsOf("LightCreate").empty());
}

TEST_F(CrystalShow, TheLightIsInTheWorldOnlyWhileTheRingIsDrawn) {
  Start(0.0f, 0.0f, 0.0f);
  const u32 light = qv::Load<u32>(mem, kLightWord);
  ClearLog();
  Draw();
  // The order matters here: the light goes in before the first of the four renders and comes out
  // after the last.
  std::vector<std::string> want = {"WorldAddLight"};
  for (u32 k = 0; k < 4; ++k) want.push_back("ModelRender");
  want.push_back("WorldRemoveLight");
  EXPECT_EQ(Names(), want);
  EXPECT_EQ(CallsOf("WorldAddLight")[0].args, (std::vector<u32>{kWorld, light}));
  EXPECT_EQ(CallsOf("WorldRemoveLight")[0].args, (std::vector<u32>{kWorld, light}));
  // Without a light the ring is drawn and no light is touched.
  CallCdecl(At("game::LightDestroy"), light);
  // The light is already destroyed, so its word is zeroed both for the unlit draw and to keep
  // TearDown from destroying it twice.
  Store<u32>(mem, kLightWord, 0);
  ClearLog();
  Draw();
  EXPECT_EQ(Names(), std::vector<std::string>(4, "ModelRender"));
}

TEST_F(CrystalShow, TheTickThatEndsTheShowDeletesRingAndLight) {
  Start(0.0f, 0.0f, 0.0f);
  const u32 ring = Ring();
  const CrystalRing r = RingView(ring);
  // At this height with the radius still 0 the ring fades at once, and 30 is less than one fade
  // step of 32, so a single tick ends the show.
  r.height() = 100.0f;
  r.alpha() = 30;
  Tick();
  EXPECT_EQ(Ring(), 0u);
  EXPECT_EQ(qv::Load<u32>(mem, kLightWord), 0u);
  EXPECT_EQ(BlockSize(ring), 0u);
  EXPECT_TRUE(lights.empty());
  ClearLog();
  Draw();
  EXPECT_TRUE(Names().empty());
}

TEST_F(CrystalShow, ARingWhoseLightCouldNotBeMadeRunsUnlit) {
  // The ring must stay although its light fails, and the ending tick must then not call the
  // destroy.
  FailCreate("LightCreate", 1);
  Start(0.0f, 0.0f, 0.0f);
  ASSERT_NE(Ring(), 0u);
  EXPECT_EQ(qv::Load<u32>(mem, kLightWord), 0u);
  RingView(Ring()).height() = 100.0f;
  RingView(Ring()).alpha() = 30;
  ClearLog();
  Tick();
  EXPECT_EQ(Ring(), 0u);
  EXPECT_TRUE(CallsOf("LightDestroy").empty());
}

TEST_F(CrystalShow, ARingStartedAndRunFrameByFrameRunsItsWholeShow) {
  const u32 live_before = LiveBlocks();
  Start(5.0f, 0.0f, -5.0f);
  const u32 ring = Ring();
  ASSERT_NE(ring, 0u);
  const CrystalRing r = RingView(ring);
  // Each frame counts for one phase: a ClearIfRunning call marks fading, a larger radius rising,
  // the rest closing. The checks inside the branches force the order rising, closing, fading.
  u32 rising = 0, closing = 0, fading = 0;
  f32 last_radius = 0.0f;
  std::array<f32, 3> last_position{};
  for (u32 frame = 0; Ring() != 0; ++frame) {
    ASSERT_LT(frame, 200u);
    const u32 crystal = r.CrystalAt(0).address;
    // Read before the tick, since the last tick deletes the ring and its crystals.
    for (u32 i = 0; i < 3; ++i) last_position[i] = PositionOf(crystal, i);
    // Cleared for each frame, so after the loop the log holds the last frame alone.
    ClearLog();
    Tick();
    Draw();
    // The ending tick leaves here uncounted, hence the one added to fading below: 7 counted frames
    // and this one make 8.
    if (Ring() == 0) break;
    EXPECT_EQ(CallsOf("ModelRender").size(), 4u);
    if (!CallsOf("ClearIfRunning").empty()) {
      ++fading;
    } else if (r.radius() > last_radius) {
      EXPECT_EQ(closing, 0u);
      ++rising;
    } else {
      EXPECT_EQ(fading, 0u);
      ++closing;
    }
    last_radius = r.radius();
  }
  EXPECT_GT(rising, 0u);
  EXPECT_GT(closing, 0u);
  EXPECT_EQ(fading + 1, 8u);
  EXPECT_TRUE(CallsOf("ModelRender").empty());
  EXPECT_EQ(CallsOf("LightDestroy").size(), 1u);
  // One copy of the end object where crystal 0 stood after the last frame's rise.
  ASSERT_EQ(CopiesOf(kEndCopy).size(), 1u);
  const auto moves = CallsOf("Transform");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].args[0], CopiesOf(kEndCopy)[0]);
  EXPECT_EQ(moves[0].vector[0], last_position[0]);
  // In the fade the radius is 0, so the last frame moves crystal 0 one time step upwards and not
  // sideways.
  EXPECT_EQ(moves[0].vector[1], last_position[1] + testing::kTimeStep);
  EXPECT_EQ(moves[0].vector[2], last_position[2]);
  // Of the ring's blocks only the copy (node and body) is left.
  EXPECT_EQ(BlockSize(ring), 0u);
  EXPECT_EQ(LiveBlocks(), live_before + 2);
}

TEST_F(CrystalShow, PickupsScatterByTheDrawsInTheirOrder) {
  randoms = {4, 5, 7, 9, 11, 13};  // mod 3: 1, 2, 1, 0, 2, 1
  PlantPoint(10.0f, 20.0f, 30.0f);
  // The first argument is ignored, so a meaningless value is passed.
  CallCdecl<void>(At("game::PickupsSpawn"), 0xDEADu, kPoint);
  EXPECT_EQ(draws, 6u);
  const auto copies = CopiesOf(kPickup);
  ASSERT_EQ(copies.size(), 3u);
  const auto moves = CallsOf("Transform");
  ASSERT_EQ(moves.size(), 4u);
  // Offsets in x and z: plus 1 and plus 2, minus 1 and minus 0, plus 2 and minus 1; the fourth
  // copy takes the point itself.
  const std::vector<f32> want[] = {{11, 20, 32}, {9, 20, 30}, {12, 20, 29}, {10, 20, 30}};
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(moves[i].args[0], copies[i]);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(moves[i].vector, want[i]) << i;
  const u32 impact_copy = CopiesOf(kImpactPickup).at(0);
  EXPECT_EQ(moves[3].args[0], impact_copy);
  // Offset 4 of a node is its id, and offset 0, used below, its body.
  EXPECT_EQ(qv::Load<u32>(mem, kImpactId), qv::Load<u32>(mem, impact_copy + 4));
  EXPECT_EQ(env()[Guest<SimBody>{qv::Load<u32>(mem, impact_copy)}].record_impacts(), 1u);
}

TEST_F(CrystalShow, MissingPickupObjectsAreSkippedAndTheDrawsStillMade) {
  RemoveLevelObject(kPickup);
  RemoveLevelObject(kImpactPickup);
  // Planted to show that without an impact copy the recorded id is left as it was.
  Store<u32>(mem, kImpactId, 0x1234);
  randoms = {1, 2, 3, 4, 5, 6};
  PlantPoint(0.0f, 0.0f, 0.0f);
  CallCdecl<void>(At("game::PickupsSpawn"), 0u, kPoint);
  EXPECT_EQ(draws, 6u);
  EXPECT_TRUE(CallsOf("Transform").empty());
  EXPECT_EQ(qv::Load<u32>(mem, kImpactId), 0x1234u);
}

TEST_F(CrystalShow, EveryMarkedImpactSpawnsOneCopyEachFrame) {
  const u32 node = NodeOf(kImpactPickup);
  const SimBody body = env()[Guest<SimBody>{qv::Load<u32>(mem, node)}];
  // Puts the body at 100, 200, 300, the base the impact offsets are added to.
  Store<f32>(mem, body.Address() + 224 + 48, 100.0f);
  Store<f32>(mem, body.Address() + 224 + 52, 200.0f);
  Store<f32>(mem, body.Address() + 224 + 56, 300.0f);
  const u32 impacts = 0x10A05000;
  const struct {
    f32 x, y, z;
    // Zero means skip, and the 5 below shows that a mark need not be 1 to count.
    u32 marked;
  } records[] = {{1, 2, 3, 1}, {4, 5, 6, 0}, {7, 8, 9, 5}};
  for (u32 i = 0; i < 3; ++i) {
    const SimBodyImpact e = env()[Guest<SimBodyImpact>{impacts + 24 * i}];
    e.x() = records[i].x;
    e.y() = records[i].y;
    e.z() = records[i].z;
    e.one() = records[i].marked;
    // Links the 24-byte records in order and ends the list with address 0.
    e.next() = Guest<SimBodyImpact>{i < 2 ? impacts + 24 * (i + 1) : 0};
  }
  body.impacts() = Guest<SimBodyImpact>{impacts};
  // No pickup body yet: nothing.
  CallCdecl<void>(At("game::PickupImpactsSpawn"));
  EXPECT_TRUE(CopiesOf(kPickup).empty());
  // The level object itself plays the part of the spawned copy, since its id can be found in the
  // level.
  Store<u32>(mem, kImpactId, kImpactPickup);
  for (u32 frame = 1; frame <= 2; ++frame) {
    ClearLog();
    CallCdecl<void>(At("game::PickupImpactsSpawn"));
    // The list is not consumed, so the two marked records spawn again: 2 copies, then 4.
    EXPECT_EQ(CopiesOf(kPickup).size(), 2 * frame);
    const auto moves = CallsOf("Transform");
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].vector, (std::vector<f32>{101, 202, 303}));
    EXPECT_EQ(moves[1].vector, (std::vector<f32>{107, 208, 309}));
  }
  // An id no longer found, and a level without the pickup object.
  Store<u32>(mem, kImpactId, 0x7F0FFFF);
  CallCdecl<void>(At("game::PickupImpactsSpawn"));
  EXPECT_EQ(CopiesOf(kPickup).size(), 4u);
  Store<u32>(mem, kImpactId, kImpactPickup);
  RemoveLevelObject(kPickup);
  ClearLog();
  CallCdecl<void>(At("game::PickupImpactsSpawn"));
  EXPECT_EQ(CallsOf("CloneById").size(), 2u);
  EXPECT_TRUE(CallsOf("Transform").empty());
  // Unlinks the planted records before the fixture is torn down.
  body.impacts() = Guest<SimBodyImpact>{};
}

TEST_F(CrystalShow, TheSpinTurnsAndRisesUntilItsLimitThenRests) {
  const u32 spin = NodeOf(kEndCopy);
  Store<u32>(mem, kSpinNode, spin);
  Store<u32>(mem, kSpinFinished, 0);
  // The root's time and previous time, 17 ms apart. Nothing here advances them, so each update
  // adds 17 times 0.5, or 8.5.
  Store<u32>(mem, kRoot + 56, 1017);
  Store<u32>(mem, kRoot + 60, 1000);
  const f32 angles[] = {8.5f, 17.0f, 25.5f, 34.0f};
  for (u32 frame = 0; frame < 4; ++frame) {
    ClearLog();
    CallCdecl<void>(At("game::SpinBodyUpdate"));
    EXPECT_EQ(qv::Load<f32>(mem, kSpinAngle), angles[frame]);
    const auto spawn = CallsOf("SetSpawnMatrix");
    ASSERT_EQ(spawn.size(), 1u);
    EXPECT_EQ(spawn[0].args[0], spin);
    // The first matrix element is the cosine of the whole angle so far, in degrees, not of this
    // frame's 8.5.
    EXPECT_NEAR(spawn[0].vector[0], std::cos(angles[frame] * 3.14159265 / 180.0), 1e-5);
    const auto rise = CallsOf("ApplyMotion");
    ASSERT_EQ(rise.size(), 1u);
    EXPECT_EQ(rise[0].vector[0], 0.0f);
    EXPECT_NEAR(rise[0].vector[1], 0.51f, 1e-6);
    EXPECT_EQ(rise[0].vector[2], 0.0f);
    // The frame that passes the limit still turns and rises like the others; it adds the restart,
    // the clear and the finished word.
    const bool past = angles[frame] > testing::kSpinLimit;
    EXPECT_EQ(CallsOf("Restart").size(), past ? 1u : 0u);
    EXPECT_EQ(CallsOf("ClearIfRunning").size(), past ? 1u : 0u);
    EXPECT_EQ(qv::Load<u32>(mem, kSpinFinished), past ? 1u : 0u);
  }
  ClearLog();
  // The word after the angle, which the resting update must zero along with it, without calling
  // into the body.
  Store<u32>(mem, 0x333068, 0x99);
  CallCdecl<void>(At("game::SpinBodyUpdate"));
  EXPECT_EQ(qv::Load<f32>(mem, kSpinAngle), 0.0f);
  EXPECT_EQ(qv::Load<u32>(mem, 0x333068), 0u);
  EXPECT_TRUE(Names().empty());
}

}  // namespace
}  // namespace qv::game::crystal_show_test

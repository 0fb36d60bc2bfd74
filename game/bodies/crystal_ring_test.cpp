// The crystal ring: its defaults and constructors, its creation with a crystal that fails,
// the forwarders, and the orbit's frames (rise, spread, close, fade and the final copy)
// under both precision settings.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/bodies/crystal.h"
#include "game/bodies/testing/crystal_fixture.h"

namespace qv::game::crystal_ring_test {
namespace {

using testing::CrystalFixture;
using testing::kWorld;

constexpr u32 kDescriptionAt = 0x10A02000;
constexpr u32 kPositionOut = 0x10A03000;
constexpr u32 kEndCopy = 0x7F0000B;

u32 At(const char* name) {
  return testing::SymbolNamed(name);
}

// SetUp takes a raw block of the ring's size from the game's own operator new and runs no
// constructor on it, so each test picks the one it needs. TearDown deletes whatever ring still
// names, so a test must leave a constructed ring there or set ring to 0.
class CrystalRings : public CrystalFixture {
 protected:
  void SetUp() override {
    CrystalFixture::SetUp();
    AddLevelObject(0x7F00006);
    AddLevelObject(kEndCopy);
    ring = CallCdecl<u32>(At("game::CrtOperatorNew"), u32{CrystalRing::kSize});
  }
  void TearDown() override {
    if (ring != 0) CallThiscall(At("game::CrystalRingDelete"), ring, 1u);
    CrystalFixture::TearDown();
  }
  void Construct() { EXPECT_EQ(CallThiscall(At("game::CrystalRingConstruct"), ring), ring); }
  // Returns 1 when all four crystals were made and 0 when one failed; the ring must be constructed
  // first.
  u32 Create(f32 x, f32 y, f32 z) {
    return CallThiscall(At("game::CrystalRingCreateAt"), ring, kWorld, x, y, z);
  }
  u32 Update() { return CallThiscall(At("game::CrystalRingUpdate"), ring); }
  u32 CrystalK(u32 k) { return RingView(ring).CrystalAt(k).address; }

  u32 ring = 0;
};

TEST_F(CrystalRings, TheDefaultRing) {
  Construct();
  const CrystalRing r = RingView(ring);
  const u32 colours[] = {0x96F000FF, 0x96D8FF00, 0x964AFB46, 0x9600FF00};
  for (u32 k = 0; k < 4; ++k) {
    EXPECT_EQ(r.colours()[k], colours[k]) << k;
    EXPECT_EQ(r.phases()[k], k * testing::kPhaseSpacing) << k;
    const Crystal c = CrystalView(CrystalK(k));
    EXPECT_EQ(c.vtable(), 0x2BAC60u);
    EXPECT_EQ(c.size(), 3.0f);
  }
  const struct {
    f32 got, want;
  } floats[] = {{r.param848(), 20.0f},       {r.start_radius(), 0.0f}, {r.param856(), 2.0f},
                {r.rise_limit(), 30.0f},     {r.crystal_size(), 3.0f}, {r.speed(), 10.5f},
                {r.radius_step(), 1.3f},     {r.rise_speed(), 1.0f},   {r.radius(), 0.0f},
                {r.previous_radius(), 0.0f}, {r.height(), 0.0f},       {r.time(), 0.0f}};
  for (const auto& f : floats) EXPECT_EQ(f.got, f.want);
  EXPECT_EQ(r.alpha(), 254);
}

TEST_F(CrystalRings, TheOtherConstructorsCopyTheDescriptionAndLeaveTheOrbitWords) {
  // Bytes 0x40 to 0x6B, all different, so a byte copied to the wrong place shows in the comparison
  // below.
  for (u32 i = 0; i < 44; ++i) mem[kDescriptionAt + i] = static_cast<u8>(0x40 + i);
  // The 46 bytes from 880 to 925 are the orbit state; the fill lets the loop below see that the
  // constructor writes none of them.
  std::memset(mem + ring + 880, 0xEE, 46);
  EXPECT_EQ(CallThiscall(At("game::CrystalRingConstructFrom"), ring, kDescriptionAt, 4.5f), ring);
  EXPECT_EQ(std::memcmp(mem + ring + 832, mem + kDescriptionAt, 44), 0);
  EXPECT_EQ(RingView(ring).crystal_size(), 4.5f);
  for (u32 i = 880; i < 926; ++i) EXPECT_EQ(mem[ring + i], 0xEE) << i;
  CallThiscall<void>(At("game::CrystalRingDestruct"), ring);

  std::memset(mem + ring + 880, 0xEE, 46);
  // This form takes just the first 16 bytes from the description and the rest as eight floats.
  // Each float is different, so a swapped pair of arguments would fail: 2.0 must land in
  // rise_limit and 8.0 in param856.
  EXPECT_EQ(CallThiscall(At("game::CrystalRingConstructWith"), ring, kDescriptionAt, 1.0f, 2.0f,
                         3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f),
            ring);
  const CrystalRing r = RingView(ring);
  EXPECT_EQ(std::memcmp(mem + ring + 832, mem + kDescriptionAt, 16), 0);
  const struct {
    f32 got, want;
  } floats[] = {{r.param848(), 1.0f},     {r.rise_limit(), 2.0f}, {r.centre()[0], 3.0f},
                {r.centre()[1], 4.0f},    {r.centre()[2], 5.0f},  {r.start_radius(), 6.0f},
                {r.crystal_size(), 7.0f}, {r.param856(), 8.0f}};
  for (const auto& f : floats) EXPECT_EQ(f.got, f.want);
  for (u32 i = 880; i < 926; ++i) EXPECT_EQ(mem[ring + i], 0xEE) << i;
  // The orbit words are the caller's to set before the first update.
  std::memset(mem + ring + 880, 0, 46);
}

TEST_F(CrystalRings, CreateAtPlacesEveryCrystalWithItsColourAndSize) {
  Construct();
  EXPECT_EQ(Create(1.0f, 2.0f, 3.0f), 1u);
  for (u32 k = 0; k < 4; ++k) {
    const Crystal c = CrystalView(CrystalK(k));
    EXPECT_EQ(c.colour(), RingView(ring).colours()[k]);
    EXPECT_EQ(c.size(), 3.0f);
    EXPECT_EQ(model_world[c.model()], kWorld);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(PositionOf(CrystalK(k), i), 1.0f + i);
  }
  EXPECT_EQ(spawned.size(), 16u);
  // The description's centre is where CreateWith puts them.
  CallThiscall(At("game::CrystalRingDelete"), ring, 0u);
  ClearLog();
  // The delete above had flag 0, which destroys the ring but keeps its block, so the same address
  // can be constructed again.
  Construct();
  // The ring's own 44 bytes serve as a usable description; the last twelve, from offset 32, are
  // the centre, set here to 7, 8 and 9.
  std::memcpy(mem + kDescriptionAt, mem + ring + 832, 44);
  for (u32 i = 0; i < 3; ++i) Store<f32>(mem, kDescriptionAt + 32 + 4 * i, 7.0f + i);
  EXPECT_EQ(CallThiscall(At("game::CrystalRingCreateWith"), ring, kWorld, kDescriptionAt), 1u);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(PositionOf(CrystalK(3), i), 7.0f + i);
}

TEST_F(CrystalRings, ACrystalFailingLeavesTheEarlierOnesBuiltAndMovesNone) {
  Construct();
  // Crystals 0 and 1 take spawns 1 to 8, four each, so the ninth stops the creation in crystal 2.
  FailSpawn(9);  // the first body of crystal 2
  EXPECT_EQ(Create(1.0f, 2.0f, 3.0f), 0u);
  for (u32 k = 0; k < 2; ++k) {
    EXPECT_NE(model_world.count(CrystalView(CrystalK(k)).model()), 0u) << k;
  }
  EXPECT_EQ(CrystalView(CrystalK(3)).model(), 0u);
  EXPECT_EQ(spawned.size(), 8u);
  // Crystals are moved to the centre after all four exist, so a failed creation has translated
  // nothing.
  EXPECT_TRUE(CallsOf("FrameTranslate").empty());
  CallThiscall(At("game::CrystalRingDelete"), ring, 1u);
  // The delete with flag 1 freed the block; zero keeps TearDown from deleting it again.
  ring = 0;
  EXPECT_TRUE(spawned.empty());
  EXPECT_TRUE(model_world.empty());
}

TEST_F(CrystalRings, ForwardersReachTheFourCrystalsInOrder) {
  Construct();
  ASSERT_EQ(Create(0.0f, 0.0f, 0.0f), 1u);
  ClearLog();
  CallThiscall<void>(At("game::CrystalRingRender"), ring);
  const auto renders = CallsOf("ModelRender");
  ASSERT_EQ(renders.size(), 4u);
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(renders[k].args[0], CrystalView(CrystalK(k)).model());
  CallThiscall<void>(At("game::CrystalRingStopEffects"), ring);
  EXPECT_EQ(CallsOf("ClearIfRunning").size(), 16u);
  RingView(ring).alpha() = 0x1C7;  // the low byte is the alpha
  CallThiscall<void>(At("game::CrystalRingSetAlpha"), ring);
  for (u32 k = 0; k < 4; ++k) {
    const u32 model = CrystalView(CrystalK(k)).model();
    // Follows guest pointers from the model's first part to the bytes that hold the alpha, so the
    // test sees what reached the drawn data and not just the ring's own field.
    const u32 geo = qv::Load<u32>(mem, parts[model].at(0) + 24);
    EXPECT_EQ(mem[qv::Load<u32>(mem, qv::Load<u32>(mem, geo + 32)) + 7], 0xC7) << k;
  }
}

// The orbit, at single and at extended precision.
class CrystalOrbit : public CrystalRings, public ::testing::WithParamInterface<u16> {
 protected:
  void SetUp() override {
    CrystalRings::SetUp();
    // Set before Construct and Create so that they too run under the tested precision.
    ctx.fpu_control = GetParam();
    Construct();
    ASSERT_EQ(Create(0.0f, 0.0f, 0.0f), 1u);
    ClearLog();
  }
};

TEST_P(CrystalOrbit, RadiiOfZeroOnlyRiseAndNothingMovesAtTheZeroTime) {
  // With no step the radius stays 0 and the orbit has no width, which leaves x and z at 0.
  RingView(ring).radius_step() = 0.0f;
  for (u32 frame = 0; frame < 4; ++frame) {
    EXPECT_EQ(Update(), 1u);
    for (u32 k = 0; k < 4; ++k) {
      EXPECT_EQ(PositionOf(CrystalK(k), 0), 0.0f);
      // The rise speed is 1.0 and the first update runs at time zero, so after update n, counted
      // from 0, the height is n time steps.
      EXPECT_EQ(PositionOf(CrystalK(k), 1), frame * testing::kTimeStep) << frame;
      EXPECT_EQ(PositionOf(CrystalK(k), 2), 0.0f);
    }
  }
}

TEST_P(CrystalOrbit, TheFirstUpdateOfADefaultRingGrowsTheRadius) {
  EXPECT_EQ(Update(), 1u);
  const CrystalRing r = RingView(ring);
  EXPECT_EQ(r.radius(), 1.3f);
  EXPECT_EQ(r.previous_radius(), 0.0f);
  EXPECT_EQ(r.time(), testing::kTimeStep);
  EXPECT_EQ(r.height(), 0.0f);
  // Every crystal turned by 10 about the vertical axis.
  const auto rotates = CallsOf("FrameRotate");
  ASSERT_EQ(rotates.size(), 12u);
  for (u32 k = 0; k < 4; ++k) {
    EXPECT_EQ(rotates[3 * k].vector, (std::vector<f32>{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(std::bit_cast<f32>(rotates[3 * k].args[1]), 10.0f);
  }
}

TEST_P(CrystalOrbit, TheRiseTestTakesTheHeightBeforeTheRadiusStep) {
  // At the zero time nothing rises, so the planted height is the one tested.
  const struct {
    f32 height;
    f32 radius_after;
  } cases[] = {{14.5f, 6.5f}, {15.0f, 3.9f}, {16.0f, 3.9f}};
  // From 5.2 one step of 1.3 gives 6.5 while the ring still opens and 3.9 once it closes. A height
  // of exactly 15, half the default rise limit of 30, already closes.
  for (const auto& c : cases) {
    const CrystalRing r = RingView(ring);
    // An update advances the time, so it goes back to 0 for each case; otherwise the rise would
    // change the planted height.
    r.time() = 0.0f;
    r.height() = c.height;
    r.radius() = 5.2f;
    r.previous_radius() = 5.2f;
    EXPECT_EQ(Update(), 1u);
    EXPECT_NEAR(r.radius(), c.radius_after, 1e-5) << c.height;
    EXPECT_EQ(r.alpha(), 254);
  }
}

TEST_P(CrystalOrbit, ARadiusReachingZeroExactlyStartsTheFadeThatFrame) {
  const CrystalRing r = RingView(ring);
  r.time() = 0.0f;
  r.height() = 15.0f;
  // One step of 1.3 brings this to exactly 0, and the same update goes on to fade: alpha drops by
  // 32, from 254 to 222, and reaches the drawn data.
  r.radius() = 1.3f;
  r.previous_radius() = 1.3f;
  EXPECT_EQ(Update(), 1u);
  EXPECT_EQ(r.radius(), 0.0f);
  EXPECT_EQ(r.alpha(), 222);
  EXPECT_EQ(CallsOf("ClearIfRunning").size(), 16u);
  const u32 model = CrystalView(CrystalK(0)).model();
  const u32 geo = qv::Load<u32>(mem, parts[model].at(0) + 24);
  EXPECT_EQ(mem[qv::Load<u32>(mem, qv::Load<u32>(mem, geo + 32)) + 7], 222);
}

TEST_P(CrystalOrbit, AlphaTwoHundredFiftyFourEndsAfterEightFadeFramesWithOneCopy) {
  const CrystalRing r = RingView(ring);
  // This height makes the ring close, and its radius is still 0, so the first update already
  // fades.
  r.height() = 100.0f;
  u32 frames = 0;
  std::vector<s16> alphas;
  while (Update() == 1) {
    alphas.push_back(r.alpha());
    // Seven updates return 1, the last leaving 30; the eighth would reach -2, so alpha is set to 0
    // and the update returns 0.
    ASSERT_LT(++frames, 8u);
  }
  EXPECT_EQ(alphas, (std::vector<s16>{222, 190, 158, 126, 94, 62, 30}));
  EXPECT_EQ(r.alpha(), 0);
  ASSERT_EQ(CopiesOf(kEndCopy).size(), 1u);
  const auto moves = CallsOf("Transform");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].args[0], CopiesOf(kEndCopy)[0]);
  CallThiscall(At("game::CrystalGetPosition"), CrystalK(0), kPositionOut);
  for (u32 i = 0; i < 3; ++i)
    EXPECT_EQ(moves[0].vector[i], qv::Load<f32>(mem, kPositionOut + 4 * i));
}

TEST_P(CrystalOrbit, AMissingEndObjectStillEndsTheShow) {
  RemoveLevelObject(kEndCopy);
  const CrystalRing r = RingView(ring);
  r.height() = 100.0f;
  r.alpha() = 10;
  EXPECT_EQ(Update(), 0u);
  EXPECT_EQ(r.alpha(), 0);
  EXPECT_TRUE(CallsOf("Transform").empty());
}

// The two control words differ in bit 9, part of the x87 precision field, so each orbit test runs
// once at each setting.
INSTANTIATE_TEST_SUITE_P(Precision, CrystalOrbit, ::testing::Values(u16{0x7F}, u16{0x27F}));

}  // namespace
}  // namespace qv::game::crystal_ring_test

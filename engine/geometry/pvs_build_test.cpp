/*
 * Runs the visibility build on a small world of four sectors, with fakes standing in for the
 * sampler, the collision data calls, the occluder step and the progress callback. Each fake logs
 * into one BuildCalls record, and the tests compare that log with the sector records, the world
 * record and the module's words in guest memory. The functions are called by their registered
 * names, so their rows are exercised too. Tests that build several times reset the log between
 * builds, while the world keeps its state, which is how rebuilds are checked.
 */
#include "engine/geometry/pvs_build.h"

#include <gtest/gtest.h>

#include "engine/testing/pvs_fixture.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/geometry.h"

namespace qv::testing::pvs_build_test {
namespace {

// What the build called, recorded by its fakes.
struct BuildCalls {
  std::vector<std::array<uint32_t, 3>> sampled;  // sector, cell, spacing
  std::vector<std::pair<uint32_t, float>> progress;
  std::vector<std::string> collision;
  uint32_t occluder_builds = 0;
  // Counted from zero over the samples of one log; the default is a position no test reaches, so
  // nothing fails.
  uint32_t fail_at = ~0u;  // the sample that fails
  // What the fake query answers: nonzero says the world has collision data already, and the build
  // must then neither make nor release any.
  uint32_t had_collision_data = 0;
};
class PvsBuild : public PvsFixture {
 protected:
  void SetUp() override {
    PvsFixture::SetUp();
    // The build reads its rounding term from image data, so it is planted before a build can run;
    // with 0.5 the counts round to the nearest whole number.
    const ImageDatum data[] = {ImageWord(game::kPvsSamplesRounding, Bits(0.5f))};
    PlantImageData(data);
    FakeAt<u32(u32)>(sym::game::VisitWithCallbackC.address, [this](u32) {
      calls.collision.push_back("had");
      return calls.had_collision_data;
    });
    FakeAt<u32(u32, u32)>(sym::game::VisitWithCallbackA.address, [this](u32 w, u32 d) {
      // The build passes zero as the second argument; anything else would show up as a different
      // log entry.
      calls.collision.push_back(d == 0 ? "build" : "build with data");
      return w;
    });
    FakeAt<u32(u32)>(sym::game::VisitWithCallbackB.address, [this](u32 w) {
      calls.collision.push_back("release");
      return w;
    });
    // The sector walk hands the callback its data word too, which the row does not read.
    FakeAt(sym::game::PvsBuildSectorOccluders, [this](Env& g, u32 sector) {
      EXPECT_EQ(g.Load<u32>(kernel::Args(g.ctx, g.mem)[1]), 0u);
      ++calls.occluder_builds;
      return sector;
    });
    sampler = AddFake<u32(u32, u32, u32)>([this](u32 sector, u32 cell, u32 spacing) {
      calls.sampled.push_back({sector, cell, spacing});
      // The entry is already pushed, so size() - 1 is the position of this sample. Returning 0
      // instead of the sector is what the build takes as failure.
      return calls.sampled.size() - 1 == calls.fail_at ? 0 : sector;
    });
    // The default spacing for builds that pass none: 1 / 0.5 + 0.5 truncates to 2, which makes 8
    // samples per sector.
    env().Store<f32>(game::kPvsSampleSpacing, 0.5f);
    world = RowWorld(4, 1, sectors);
    const uint32_t progress = AddFake<u32(u32, f32)>([this](u32 message, f32 percent) {
      calls.progress.push_back({message, percent});
      return 1;
    });
    // Registered on the world record, so every build with a sampler reports here, while builds
    // without one send no message.
    CallNamed("game::PvsSetProgressCallback", {world, progress});
  }
  void TearDown() override {
    // The sector records are destructed while the fixture's guest memory still stands, hence
    // before the base TearDown.
    for (uint32_t s : sectors) CallNamed("game::PvsSectorDestruct", {s, kPvsSectorOffset, 104});
    PvsFixture::TearDown();
  }
  uint32_t Create(uint32_t with_sampler, uint32_t spacing) {
    return CallNamed("game::PvsCreate", {world, with_sampler, spacing});
  }
  std::vector<int32_t> Indices() {
    std::vector<int32_t> out;
    for (uint32_t s : sectors) out.push_back(SectorRecord(s).index());
    return out;
  }
  // The address the sampler should get as its second argument: the sector's record plus the offset
  // of its kCellMax field.
  uint32_t Cell(uint32_t sector) { return sector + kPvsSectorOffset + 28; }

  BuildCalls calls;
  std::vector<uint32_t> sectors;
  uint32_t world = 0, sampler = 0;
};

TEST_F(PvsBuild, WithoutASamplerTheSectorsAreNumberedAndGivenClearSets) {
  env().Store<f32>(game::kPvsSampleSpacing, 0.25f);
  // A stale count, to show that the build resets it.
  env().Store<u32>(game::kPvsSamplesDone, 9);
  EXPECT_EQ(Create(0, 0), world);
  const game::PvsWorldData r = WorldRecord(world);
  EXPECT_EQ(r.samples_per_sector(), 4 * 4 * 4);  // 1 / 0.25 + 0.5, truncated
  EXPECT_EQ(r.next_sector_index(), 4u);
  EXPECT_EQ(r.has_visibility(), 1u);
  EXPECT_EQ(r.occluders_ready(), 0u);
  EXPECT_EQ(Indices(), (std::vector<int32_t>{0, 1, 2, 3}));
  for (uint32_t s : sectors) {
    // Four sectors need four bits, and (4 + 7) >> 3 is 1 byte.
    EXPECT_EQ(SectorRecord(s).vis_set_bytes(), 1u);
    EXPECT_EQ(env().Load<u8>(SectorRecord(s).vis_set()), 0u);
  }
  EXPECT_TRUE(calls.progress.empty());
  EXPECT_TRUE(calls.collision.empty());
  EXPECT_EQ(calls.occluder_builds, 0u);
  EXPECT_EQ(env().Load<u32>(game::kPvsSamplesDone), 0u);
  EXPECT_EQ(env().Load<s32>(game::kPvsViewerIndex), -1);
  EXPECT_EQ(env().Load<s32>(game::kPvsSectorCount), 4);
  EXPECT_EQ(env().Load<u32>(game::kPvsCurrentWorld), world);
  // A spacing so fine that the count passes 2^31 (1 / spacing = 2^31 + 256): the 64-bit
  // conversion's low word, cubed with wrapping.
  env().Store<u32>(game::kPvsSampleSpacing, 0x2FFFFFFE);
  Create(0, 0);
  // The low word is 0x80000100. In its cube every term but 256 * 256 * 256 is a multiple of 2^32,
  // so 2^24 remains.
  EXPECT_EQ(r.samples_per_sector(), 1 << 24);
}

TEST_F(PvsBuild, ASamplerRunsOnEverySectorBetweenTheProgressMessages) {
  struct Case {
    uint32_t use_collision, had;
    std::vector<std::string> collision;
  };
  // In order: the data is missing, so it is built and released; it is there, so it is only asked
  // about; the option is off, so it is not even asked about.
  const Case cases[] = {{1, 0, {"had", "build", "release"}}, {1, 1, {"had"}}, {0, 0, {}}};
  for (const Case& c : cases) {
    calls = {};
    calls.had_collision_data = c.had;
    CallNamed("game::PvsSetUseCollisionData", {c.use_collision});
    const uint32_t spacing = Plant<f32>(0.5f).address;
    EXPECT_EQ(Create(sampler, spacing), world);
    EXPECT_EQ(env().Load<f32>(game::kPvsSampleSpacing), 0.5f);
    EXPECT_EQ(WorldRecord(world).samples_per_sector(), 8);
    ASSERT_EQ(calls.sampled.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
      EXPECT_EQ(calls.sampled[i], (std::array<uint32_t, 3>{sectors[i], Cell(sectors[i]), spacing}));
    EXPECT_EQ(calls.progress, (std::vector<std::pair<uint32_t, float>>{{20, 0.0f}, {22, 100.0f}}));
    EXPECT_EQ(calls.collision, c.collision) << c.use_collision << c.had;
    EXPECT_EQ(WorldRecord(world).has_visibility(), 1u);
    // The comparison picks out the first case. The later ones find the occluders ready from it, as
    // the world is shared by all three.
    EXPECT_EQ(calls.occluder_builds, &c == cases ? 4u : 0u);  // once, while not ready
    EXPECT_EQ(WorldRecord(world).occluders_ready(), 1u);
  }
  // Without a spacing, the previous one through the module's word.
  calls = {};
  env().Store<f32>(game::kPvsSampleSpacing, 1.0f);
  Create(sampler, 0);
  EXPECT_EQ(WorldRecord(world).samples_per_sector(), 1);
  // The sampler gets the address of the module's word here, since the caller gave no address of
  // its own.
  EXPECT_EQ(calls.sampled[0][2], game::kPvsSampleSpacing);
}

TEST_F(PvsBuild, AStoppedBuildClearsTheWorldAndStillEnds) {
  // A first build: its sets stay; a rebuild: they go.
  for (const bool rebuild : {false, true}) {
    calls = {};
    // The second sample fails, so the walk must stop there with two of the four sectors sampled.
    calls.fail_at = 1;
    Create(sampler, 0);
    EXPECT_EQ(calls.sampled.size(), 2u);
    EXPECT_EQ(calls.progress.back().first, 22u);
    const game::PvsWorldData r = WorldRecord(world);
    EXPECT_EQ(r.has_visibility(), 0u);
    EXPECT_EQ(r.occluders_ready(), 0u);
    EXPECT_EQ(env().Load<u32>(game::kPvsCurrentWorld), 0u);
    for (uint32_t s : sectors) {
      // Clearing releases sets only when has_visibility is set. The first pass aborts before that
      // and keeps its 1 byte per sector; the second follows a finished build and loses them.
      EXPECT_EQ(SectorRecord(s).vis_set_bytes(), rebuild ? 0u : 1u);
    }
    if (!rebuild) {
      // A full build between the passes sets has_visibility, which turns the second pass into a
      // rebuild.
      calls = {};
      Create(sampler, 0);
      EXPECT_EQ(r.has_visibility(), 1u);
    }
  }
  // One sector's build stopped on a world with visibility data clears it as the walk does.
  calls = {};
  // The second pass left the world cleared, so it is built again to have visibility data to lose.
  Create(sampler, 0);
  calls = {};
  calls.fail_at = 0;
  EXPECT_EQ(CallNamed("game::PvsCreateForSector", {world, sectors[2], sampler, 0}), world);
  EXPECT_EQ(calls.sampled.size(), 1u);
  EXPECT_EQ(calls.sampled[0][0], sectors[2]);
  EXPECT_EQ(calls.progress.back().first, 22u);
  EXPECT_EQ(WorldRecord(world).has_visibility(), 0u);
  EXPECT_EQ(WorldRecord(world).occluders_ready(), 0u);
  EXPECT_EQ(env().Load<u32>(game::kPvsCurrentWorld), 0u);
  for (uint32_t s : sectors) EXPECT_EQ(SectorRecord(s).vis_set_bytes(), 0u);
  calls = {};
  CallNamed("game::PvsCreateForSector", {world, sectors[3], sampler, 0});
  EXPECT_EQ(calls.sampled, (std::vector<std::array<uint32_t, 3>>{
                               {sectors[3], Cell(sectors[3]), game::kPvsSampleSpacing}}));
  // Sampling one sector is enough to mark the whole world, even right after a clear.
  EXPECT_EQ(WorldRecord(world).has_visibility(), 1u);
}

TEST_F(PvsBuild, ARebuildKeepsEveryIndexAndBit) {
  Create(0, 0);
  const std::vector<int32_t> reversed = {3, 2, 1, 0};
  // An order the numbering would not produce by itself, so a renumbering would be noticed.
  for (uint32_t i = 0; i < 4; ++i) SectorRecord(sectors[i]).index() = reversed[i];
  env().Store<u8>(SectorRecord(sectors[1]).vis_set(), 0x5);
  Create(sampler, 0);
  EXPECT_EQ(Indices(), reversed);
  EXPECT_EQ(env().Load<u8>(SectorRecord(sectors[1]).vis_set()), 0x5);
  // The counter is reset at the start of the build, and no sector draws a number from it because
  // each has a set.
  EXPECT_EQ(WorldRecord(world).next_sector_index(), 0u);
}

TEST_F(PvsBuild, ASetThatCannotBeHadLeavesTheIndexAndNoSet) {
  // The second allocation is the one for sectors[1]; the walk has to go on and serve the sectors
  // after it.
  FailAllocation(2);
  Create(0, 0);
  EXPECT_EQ(Indices(), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(SectorRecord(sectors[1]).vis_set_bytes(), 0u);
  EXPECT_EQ(SectorRecord(sectors[1]).vis_set(), 0u);
  EXPECT_EQ(SectorRecord(sectors[2]).vis_set_bytes(), 1u);
}

TEST_F(PvsBuild, ClearingGivesTheCallbackBackAndReleasesTheSets) {
  // Needed before the hook, which does nothing on a world without visibility data.
  Create(0, 0);
  CallNamed("game::PvsHookRenderCallback", {world});
  EXPECT_EQ(CallNamed("game::PvsWorldClear", {world}), world);
  EXPECT_EQ(CallbackOf(world), own_callback);
  EXPECT_EQ(WorldRecord(world).hooked(), 0u);
  EXPECT_EQ(WorldRecord(world).has_visibility(), 0u);
  for (uint32_t s : sectors) {
    EXPECT_EQ(SectorRecord(s).vis_set(), 0u);
  }
  EXPECT_EQ(env().Load<u32>(game::kPvsCurrentWorld), 0u);
}

TEST_F(PvsBuild, TheControls) {
  const uint32_t callback = CallNamed("game::PvsGetProgressCallback", {world});
  EXPECT_NE(callback, 0u);
  // An address that is stored and read back, and not called, as no build follows.
  EXPECT_EQ(CallNamed("game::PvsSetProgressCallback", {world, 0x1234}), world);
  EXPECT_EQ(CallNamed("game::PvsGetProgressCallback", {world}), 0x1234u);
  EXPECT_EQ(CallNamed("game::PvsGetProgressCallback", {0}), 0u);
  EXPECT_EQ(TakeError(), CoreError(0x80000016));
  EXPECT_EQ(CallNamed("game::PvsSetProgressCallback", {0, 0x1234}), 0u);
  EXPECT_EQ(TakeError(), CoreError(0x80000016));
  // The value is kept as given and not reduced to 0 or 1.
  EXPECT_EQ(CallNamed("game::PvsSetUseCollisionData", {7}), 7u);
  EXPECT_EQ(env().Load<u32>(game::kPvsUseCollisionData), 7u);
  EXPECT_EQ(CallNamed("game::PvsSetOneSidedOccluders", {0}), 0u);
  EXPECT_EQ(env().Load<u32>(game::kPvsOneSidedOccluders), 0u);
}

}  // namespace
}  // namespace qv::testing::pvs_build_test

/*
 * Checks registration, record lifetime and streaming of the visibility plugin by calling its
 * functions by symbol name. SetUp replaces the four registry functions with fakes that log their
 * arguments and return scripted answers, so the attach test sees both order and early exit. The
 * other tests mostly start from OneSectorWorld and pass sector records through memory streams with
 * WriteSector and ReadSector. Several plant a wrong value first, so that a word the code fails to
 * write shows up.
 */
#include <gtest/gtest.h>

#include "engine/testing/pvs_fixture.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/geometry.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::testing::pvs_plugin_test {
namespace {

// One shape for both kinds of registry call. A plugin registration fills it with size, id,
// constructor, destructor and copy function; a stream registration has size 0 and then the read,
// write and size functions.
struct Registration {
  uint32_t size, id, first, second, third;
  friend bool operator==(const Registration&, const Registration&) = default;
};

class PvsPlugin : public PvsFixture {
 protected:
  void SetUp() override {
    PvsFixture::SetUp();
    // One answer per call in attach order: world offset, world stream functions, sector offset,
    // sector stream functions.
    answers = {kPvsWorldOffset, 0, kPvsSectorOffset, 0};
    FakeBatch batch(*this);
    FakeMethodAt(sym::game::WorldRegisterPlugin.address, &PvsPlugin::Register);
    FakeMethodAt(sym::game::WorldSetPluginStreamFns.address, &PvsPlugin::StreamFns);
    FakeMethodAt(sym::game::WorldSectorRegisterPlugin.address, &PvsPlugin::Register);
    FakeMethodAt(sym::game::WorldSectorSetPluginStreamFns.address, &PvsPlugin::StreamFns);
  }

  // A world of one sector, constructed.
  void OneSectorWorld() {
    HostSector s;
    s.max = {2, 2, 2};
    sector = Sector(s);
    // The single sector is also the root of the world, whose box runs from 0 to 2 on each axis.
    world = PvsWorld(sector, {2, 2, 2}, {0, 0, 0});
    Construct(world, {sector});
  }
  // Returns exactly the bytes the plugin wrote, for comparison or for feeding to ReadSector.
  std::vector<uint8_t> WriteSector() {
    const uint32_t stream = OpenMemoryWrite();
    EXPECT_EQ(CallNamed("game::PvsSectorStreamWrite", {stream, 0, sector, 0, 0}), stream);
    return CloseMemory(stream);
  }
  // Passes the byte count as the record length, so it suits well-formed records; tests of a false
  // length call the reader directly.
  uint32_t ReadSector(const std::vector<uint8_t>& bytes) {
    const uint32_t stream = OpenMemoryRead(bytes);
    const uint32_t result = CallNamed("game::PvsSectorStreamRead",
                                      {stream, static_cast<uint32_t>(bytes.size()), sector, 0, 0});
    // The reader has just two legal answers, its own stream or 0.
    EXPECT_TRUE(result == 0 || result == stream);
    Close(stream);
    return result;
  }

  uint32_t sector = 0, world = 0;
  std::vector<Registration> registrations;
  std::vector<int32_t> answers;

 private:
  // Called after the registration is logged, so the first call reads answer 0. The script needs an
  // entry for each expected call.
  s32 Answer() { return answers[registrations.size() - 1]; }
  s32 Register(u32 size, u32 id, u32 construct, u32 destruct, u32 copy) {
    registrations.push_back({size, id, construct, destruct, copy});
    return Answer();
  }
  s32 StreamFns(u32 id, u32 read, u32 write, u32 size) {
    // Size 0 tells this entry apart from a plugin registration in the expected list.
    registrations.push_back({0, id, read, write, size});
    return Answer();
  }
};

TEST_F(PvsPlugin, AttachRegistersInOrderAndStopsAtTheFirstNegativeAnswer) {
  const std::vector<Registration> all = {
      {40, 0x12A, sym::game::PvsWorldConstruct.address, sym::game::PvsWorldDestruct.address, 0},
      {0, 0x12A, sym::game::PvsWorldStreamRead.address, sym::game::PvsWorldStreamWrite.address,
       sym::game::PvsWorldStreamSize.address},
      {104, 0x12A, sym::game::PvsSectorConstruct.address, sym::game::PvsSectorDestruct.address, 0},
      {0, 0x12A, sym::game::PvsSectorStreamRead.address, sym::game::PvsSectorStreamWrite.address,
       sym::game::PvsSectorStreamSize.address}};
  // A non-zero value, so the check for 0 below proves that attach cleared it.
  env().Store<u32>(game::kPvsCurrentWorld, 0x1234);
  EXPECT_EQ(CallNamed("game::PvsPluginAttach", {}), 1u);
  EXPECT_EQ(registrations, all);
  EXPECT_EQ(env().Load<u32>(game::kPvsCurrentWorld), 0u);
  EXPECT_EQ(env().Load<u32>(game::kPvsWorldDataOffset), kPvsWorldOffset);
  EXPECT_EQ(env().Load<u32>(game::kPvsSectorDataOffset), kPvsSectorOffset);
  // Fails each of the four calls in turn. With failing at 2, the sector registration answers -1
  // and three calls are logged, the fourth never being made.
  for (size_t failing = 0; failing < 4; ++failing) {
    registrations.clear();
    answers = {kPvsWorldOffset, 0, kPvsSectorOffset, 0};
    answers[failing] = -1;
    EXPECT_EQ(CallNamed("game::PvsPluginAttach", {}), 0u) << failing;
    EXPECT_EQ(registrations.size(), failing + 1);
  }
}

TEST_F(PvsPlugin, ConstructorsAndDestructorsWordByWord) {
  // The records full of another world's bytes, so that each word the constructors leave
  // is seen.
  HostSector s;
  s.max = {2, 2, 2};
  sector = Sector(s);
  world = PvsWorld(sector, {2, 2, 2}, {0, 0, 0});
  // All 40 bytes of the world record are dirtied, but just the first 28 of the sector's, the seven
  // words its constructor fills.
  for (uint32_t i = 0; i < 40; ++i) env().Store<u8>(world + kPvsWorldOffset + i, 0xA5);
  for (uint32_t i = 0; i < 28; ++i) env().Store<u8>(sector + kPvsSectorOffset + i, 0xA5);
  // Set to 0 so that the 1 expected below has to come from the constructor.
  env().Store<u32>(game::kPvsOneSidedOccluders, 0);
  Construct(world, {sector});
  // The record is still all zero after the constructor's set-up has run on this one-sector world.
  const std::vector<uint8_t> world_words(40, 0);
  EXPECT_EQ(GuestBytes(world + kPvsWorldOffset, 40), world_words);
  EXPECT_EQ(env().Load<u32>(game::kPvsCurrentWorld), world);
  EXPECT_EQ(env().Load<u32>(game::kPvsOneSidedOccluders), 1u);
  // The record is a view of guest memory, so the same d shows the destructor's changes further
  // down.
  const game::PvsSectorData d = SectorRecord(sector);
  EXPECT_EQ(d.index(), -1);
  EXPECT_EQ(d.vis_set_bytes(), 0u);
  EXPECT_EQ(d.build_progress(), 0u);
  EXPECT_EQ(d.vis_set(), 0u);
  EXPECT_EQ(d.occlusion_class(), 3);
  EXPECT_EQ(d.occluder_count(), 0u);
  EXPECT_EQ(d.last_occluder(), 0u);
  // A single leaf's cell is the whole world box.
  EXPECT_EQ(env().Load<f32>(sector + kPvsSectorOffset + 28), 2.0f);
  EXPECT_EQ(env().Load<f32>(sector + kPvsSectorOffset + 40), 0.0f);

  // Gives the sector an index, a two-byte set and some progress, so the destructor has something
  // to undo.
  GiveSet(sector, 0, {1, 2});
  d.build_progress() = 9;
  CallNamed("game::PvsSectorDestruct", {sector, 0, 0});
  EXPECT_EQ(d.index(), -1);
  EXPECT_EQ(d.vis_set(), 0u);
  // The destructor drops the set but leaves its size word alone.
  EXPECT_EQ(d.vis_set_bytes(), 2u);
  EXPECT_EQ(d.build_progress(), 0u);
}

TEST_F(PvsPlugin, DestroyingAHookedWorldRestoresItsCallback) {
  OneSectorWorld();
  WorldRecord(world).has_visibility() = 1;
  CallNamed("game::PvsHookRenderCallback", {world});
  EXPECT_EQ(CallNamed("game::PvsWorldDestruct", {world, 0, 0}), world);
  // The callback the world had before hooking is back in place.
  EXPECT_EQ(CallbackOf(world), own_callback);
  EXPECT_EQ(WorldRecord(world).hooked(), 0u);
  EXPECT_EQ(WorldRecord(world).saved_render_callback(), 0u);
  EXPECT_EQ(env().Load<u32>(game::kPvsCurrentWorld), 0u);
}

TEST_F(PvsPlugin, AHookedWorldIsWrittenHookedAndReadsBackUnhooked) {
  OneSectorWorld();
  WorldRecord(world).has_visibility() = 1;
  CallNamed("game::PvsHookRenderCallback", {world});
  EXPECT_EQ(CallNamed("game::PvsWorldStreamSize", {world, 0, 0}), 8u);
  const uint32_t out = OpenMemoryWrite();
  EXPECT_EQ(CallNamed("game::PvsWorldStreamWrite", {out, 0, world, 0, 0}), out);
  const std::vector<uint8_t> bytes = CloseMemory(out);
  // Two little-endian words, has_visibility and then hooked, both 1.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0}));
  // The first world is unhooked before the second is made, so the callback check below concerns
  // the read alone.
  CallNamed("game::PvsUnhookRenderCallback", {world});

  // A larger world around the same sector: its cell can grow from 2 to 4 just by the set-up
  // running again.
  const uint32_t other = PvsWorld(sector, {4, 4, 4}, {0, 0, 0});
  env().Store<u32>(game::kPvsOneSidedOccluders, 0);
  const uint32_t in = OpenMemoryRead(bytes);
  EXPECT_EQ(CallNamed("game::PvsWorldStreamRead", {in, 8, other, 0, 0}), in);
  Close(in);
  EXPECT_EQ(WorldRecord(other).has_visibility(), 1u);
  // Zero although the stream said 1, and the callback is untouched as well.
  EXPECT_EQ(WorldRecord(other).hooked(), 0u);
  EXPECT_EQ(CallbackOf(other), own_callback);
  EXPECT_EQ(env().Load<u32>(game::kPvsCurrentWorld), other);
  EXPECT_EQ(env().Load<u32>(game::kPvsOneSidedOccluders), 1u);
  EXPECT_EQ(env().Load<f32>(sector + kPvsSectorOffset + 28), 4.0f);  // the set-up ran again
}

TEST_F(PvsPlugin, SectorsRoundTripWithAndWithoutASet) {
  OneSectorWorld();
  // Four different bytes, so the expected output also fixes the byte order.
  SectorRecord(sector).build_progress() = 0x04030201;
  EXPECT_EQ(CallNamed("game::PvsSectorStreamSize", {sector, 0, 0}), 12u);
  const std::vector<uint8_t> bare = WriteSector();
  // Index -1, size 0, then the progress word, with no set behind them.
  EXPECT_EQ(bare, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 2, 3, 4}));
  EXPECT_NE(ReadSector(bare), 0u);
  EXPECT_EQ(SectorRecord(sector).vis_set(), 0u);

  // The zero in the middle shows that the set is copied by length.
  GiveSet(sector, 5, {0xA5, 0x00, 0x3C});
  EXPECT_EQ(CallNamed("game::PvsSectorStreamSize", {sector, 0, 0}), 15u);
  const std::vector<uint8_t> full = WriteSector();
  // Released first, so the reader starts from a sector without a set and the values checked below
  // come from the stream.
  CallNamed("game::PvsSectorReleaseSet", {sector});
  EXPECT_NE(ReadSector(full), 0u);
  const game::PvsSectorData d = SectorRecord(sector);
  EXPECT_EQ(d.index(), 5);
  EXPECT_EQ(d.vis_set_bytes(), 3u);
  EXPECT_EQ(GuestBytes(d.vis_set(), 3), (std::vector<uint8_t>{0xA5, 0x00, 0x3C}));
  // Writing again gives the same bytes, which covers the progress word too.
  EXPECT_EQ(WriteSector(), full);
  // Frees the set that the reader allocated.
  CallNamed("game::PvsSectorDestruct", {sector, 0, 0});
}

TEST_F(PvsPlugin, ASetThatCannotBeAllocatedFailsTheReadWithNoSet) {
  OneSectorWorld();
  // Index 2, size 2, progress 0 and two bytes of set: a valid record of 14 bytes, so just the
  // allocation can fail.
  const std::vector<uint8_t> bytes = {2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  const uint32_t stream = OpenMemoryRead(bytes);
  // Armed after the stream is open, so that the set's allocation is the one refused.
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::PvsSectorStreamRead", {stream, 14, sector, 0, 0}), 0u);
  Close(stream);
  EXPECT_EQ(SectorRecord(sector).vis_set(), 0u);
  EXPECT_EQ(SectorRecord(sector).vis_set_bytes(), 0u);
}

TEST_F(PvsPlugin, ASetTheRecordCannotHoldIsRefusedAndLeavesNothingBehind) {
  OneSectorWorld();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // Kept apart from the bytes, so a case can claim more room than its stream holds.
    uint32_t length;
  };
  // The second case needs 3 + 12 = 15 bytes against 14 and is refused by the length check. The
  // third needs 4 + 12 = 16, passes that check and fails at the read, after its block was
  // allocated.
  const Case cases[] = {
      // Read whole, 2^32 - 1 bytes would be allocated for a record of 14.
      {"a size past the sub-chunk", {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 2}, 14},
      {"a size one past it", {2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 2}, 14},
      // The sub-chunk claims room the stream does not have.
      {"a stream ending inside the set", {2, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1, 2}, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t stream = OpenMemoryRead(c.bytes);
    // Counted with the stream open on both sides, so a difference would be a block the reader left
    // behind.
    const uint32_t live = LiveBlocks();
    EXPECT_EQ(CallNamed("game::PvsSectorStreamRead", {stream, c.length, sector, 0, 0}), 0u);
    EXPECT_EQ(LiveBlocks(), live);
    Close(stream);
    EXPECT_EQ(SectorRecord(sector).vis_set(), 0u);
    EXPECT_EQ(SectorRecord(sector).vis_set_bytes(), 0u);
  }
}

TEST_F(PvsPlugin, ReleasingASetCallsTheFreeHookEvenForNone) {
  OneSectorWorld();
  uint32_t frees = 0;
  const Fake<void(u32)> count_free([&frees](u32) { ++frees; });
  // The counting hook frees nothing, which does no harm as this sector has no set.
  game::EngineMemory(env()).free() = count_free.fn();
  SectorRecord(sector).build_progress() = 3;
  EXPECT_EQ(CallNamed("game::PvsSectorReleaseSet", {sector}), sector);
  // Put back before later clean-up needs a working free.
  game::EngineMemory(env()).free() = sym::game::CrtFree;
  // One call even though the set was zero.
  EXPECT_EQ(frees, 1u);
  EXPECT_EQ(SectorRecord(sector).build_progress(), 0u);
}

}  // namespace
}  // namespace qv::testing::pvs_plugin_test

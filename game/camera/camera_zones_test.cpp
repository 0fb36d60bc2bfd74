// The controller's zone list: ids handed out upward and searched for once the largest
// passed the range, a description's id kept, the spots shared, removal by id with its
// spot release, removal of all, the reset that forgets, and a refused allocation.

#include "game/camera/camera_zones.h"

#include <vector>

#include <gtest/gtest.h>

#include "engine/worlds/memory_functions.h"
#include "game/camera/camera_state.h"
#include "game/testing/game_fixture.h"
#include "symbols/table.h"

namespace qv::game::camera_zones_test {
namespace {

using testing::GameFixture;

// Drives the zone functions through their registered symbols on a controller of its own. blocks is
// the engine's live block count before any zone exists, the baseline for the leak checks.
class CameraZones : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    self = Allocate(CameraController::kSize);
    blocks = LiveBlocks();
  }
  // Frees what a test left in the list, so a test that empties it by hand must put it back first.
  void TearDown() override {
    Call("game::RemoveAllCameraZones");
    GameFixture::TearDown();
  }
  u32 Call(const char* name, u32 arg) {
    return CallThiscall(testing::SymbolNamed(name), self, arg);
  }
  u32 Call(const char* name) { return CallThiscall(testing::SymbolNamed(name), self); }
  CameraController C() { return env()[Guest<CameraController>{self}]; }
  CameraZone Z(u32 at) { return env()[Guest<CameraZone>{at}]; }
  // A description; with spots, a list of that many from the engine's memory.
  u32 Desc(u32 id, u32 spots = 0, u32 count = 0) {
    const u32 at = Allocate(CameraZone::kSize);
    // The filler shows which fields the copy carries over and which ones adding overwrites.
    for (u32 i = 0; i < CameraZone::kSize; i += 4) env().Store<u32>(at + i, 0x5A5A5A5A);
    const CameraZone d = Z(at);
    d.id() = id;
    d.kind() = kSpotZoneKind;
    u32 first = 0;
    // Each spot goes in at the front with a falling number, so three spots read 1, 2, 3 from the
    // head.
    for (u32 i = 0; i < spots; ++i) {
      Env g = env();
      const u32 spot = g.Call(EngineMemory(g).allocate(), u32{CameraSpot::kSize});
      g[Guest<CameraSpot>{spot}].number() = spots - i;
      g[Guest<CameraSpot>{spot}].next() = first;
      first = spot;
    }
    d.first_spot() = first;
    d.spot_count() = count;
    return at;
  }
  u32 Add(u32 desc) { return Call("game::AddCameraZone", desc); }
  // Besides collecting the ids, checks each back link against the zone just passed and the count
  // against the length, so every call tests the whole list.
  std::vector<u32> Ids() {
    std::vector<u32> ids;
    u32 previous = 0;
    for (u32 z = C().first_zone(); z != 0; z = Z(z).next()) {
      EXPECT_EQ(u32{Z(z).previous()}, previous);
      previous = z;
      ids.push_back(Z(z).id());
    }
    EXPECT_EQ(u32{C().zone_count()}, ids.size());
    return ids;
  }

  u32 self = 0;
  u32 blocks = 0;
};

constexpr u32 kId = kFirstZoneId;

TEST_F(CameraZones, CameraZoneNewIdHandsIdsOutUpwardAndReusesOnlyPastTheRange) {
  EXPECT_EQ(Call("game::CameraZoneNewId"), kId);
  const u32 desc = Desc(0);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(Add(desc), kId + i);
  EXPECT_EQ(Ids(), (std::vector<u32>{kId + 2, kId + 1, kId}));  // new zones at the head
  ASSERT_EQ(Call("game::RemoveCameraZone", kId + 1), 1u);
  // The gap at kId + 1 stays open, as kId + 2 is still the largest.
  EXPECT_EQ(Add(desc), kId + 3);
  // A description's id in the range stays, also when taken.
  EXPECT_EQ(Add(Desc(kId + 3)), kId + 3);
  EXPECT_EQ(Add(Desc(kLastZoneId)), kLastZoneId);
  // With the last id listed there is no room above, so the search finds the lowest gap, kId + 1;
  // once that is used, the next add passes over kId + 2 and kId + 3 to kId + 4.
  EXPECT_EQ(Call("game::CameraZoneNewId"), kId + 1);
  // One below the range counts as no id and is replaced.
  EXPECT_EQ(Add(Desc(0x8FFFFFF)), kId + 1);
  EXPECT_EQ(Add(desc), kId + 4);
  EXPECT_EQ(Ids().size(), 7u);
}

TEST_F(CameraZones, RemoveCameraZoneByIdWithItsSpots) {
  EXPECT_EQ(Call("game::RemoveCameraZone", kId), 0u);  // empty
  Add(Desc(0, 3, 3));
  Add(Desc(0, 2, 5));  // a count above the list
  Add(Desc(0));
  // No id, one below the range, one above it, and one inside it that no zone has.
  for (const u32 id : {0u, kId - 1, kLastZoneId + 1, kId + 9}) {
    EXPECT_EQ(Call("game::RemoveCameraZone", id), 0u) << id;
  }
  // The middle, then the head, then the only zone: each takes another branch of the relinking.
  EXPECT_EQ(Call("game::RemoveCameraZone", kId + 1), 1u);
  EXPECT_EQ(Ids(), (std::vector<u32>{kId + 2, kId}));
  EXPECT_EQ(Call("game::RemoveCameraZone", kId + 2), 1u);
  EXPECT_EQ(Ids(), (std::vector<u32>{kId}));
  EXPECT_EQ(Call("game::RemoveCameraZone", kId), 1u);  // the only zone
  EXPECT_EQ(Ids(), std::vector<u32>{});
  EXPECT_EQ(u32{C().first_zone()}, 0u);
  EXPECT_EQ(LiveBlocks(), blocks);
}

TEST_F(CameraZones, SpotsAreSharedOnlyWithAFirstSpotAndACount) {
  const u32 shared = Desc(0, 2, 2);
  Add(shared);
  EXPECT_EQ(u32{Z(C().first_zone()).first_spot()}, u32{Z(shared).first_spot()});
  const u32 uncounted = Desc(0, 1, 0);
  Add(uncounted);
  EXPECT_EQ(u32{Z(C().first_zone()).first_spot()}, 0u);
  EXPECT_EQ(u32{Z(C().first_zone()).started()}, 0x5A5A5A5Au);  // the rest is copied
  Env g = env();
  // The uncounted spot was never handed to the zone, so the test still owns it.
  g.Call(EngineMemory(g).free(), u32{Z(uncounted).first_spot()});
  EXPECT_EQ(Call("game::RemoveAllCameraZones"), 1u);
  EXPECT_EQ(u32{C().zone_count()}, 0u);
  EXPECT_EQ(LiveBlocks(), blocks);
}

TEST_F(CameraZones, CameraZoneListResetForgetsWithoutReleasing) {
  Add(Desc(0, 1, 1));
  Add(Desc(0));
  const u32 first = C().first_zone();
  EXPECT_EQ(Call("game::CameraZoneListReset"), 1u);
  EXPECT_EQ(u32{C().zone_count()}, 0u);
  EXPECT_EQ(u32{C().first_zone()}, 0u);
  // Two zones and one spot are still allocated.
  EXPECT_EQ(LiveBlocks(), blocks + 3);
  // Relinked so that TearDown can free them.
  C().first_zone() = first;
  C().zone_count() = 2;
}

TEST_F(CameraZones, AddCameraZoneWithItsAllocationRefused) {
  Add(Desc(0));
  // A description without spots takes nothing from the engine, so the refused allocation is the
  // zone's.
  FailAllocation(1);
  EXPECT_EQ(Add(Desc(0)), 0u);
  EXPECT_EQ(Ids(), std::vector<u32>{kId});
  EXPECT_EQ(LiveBlocks(), blocks + 1);
}

}  // namespace
}  // namespace qv::game::camera_zones_test

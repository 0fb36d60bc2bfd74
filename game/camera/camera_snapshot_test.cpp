// The camera snapshot: a save deferred by an approach or a sequence, the orbit modes saved
// as the follow mode with the goal's angles, the deep copies and their orders, finished
// sequences and started zones on the way back, repeated restores, refused allocations and
// the scene's end leaving the heap as it was.

#include "game/camera/camera_snapshot.h"

#include <array>
#include <bit>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/cameras.h"
#include "engine/worlds/memory_functions.h"
#include "game/camera/camera_state.h"
#include "game/camera/camera_track.h"
#include "game/camera/camera_zones.h"
#include "game/common/image_data.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/camera.h"

namespace qv::game::camera_snapshot_test {
namespace {

using testing::Fake;
using testing::GameFixture;
using Texts = std::vector<std::string>;
using Ids = std::vector<u32>;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;

// The fixture pairs a zeroed controller with a planted camera and fakes the accessors the snapshot
// routines call. Fake getters answer from the members below at the moment of the call, so a test
// can change the camera between a save and a restore. Fake setters append to the log, which
// therefore also shows their order.
class CameraSnapshot : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    Env g = env();
    controller = Allocate(CameraController::kSize);
    for (u32 i = 0; i < CameraController::kSize; i += 4) g.Store<u32>(controller + i, 0);
    camera = PlantRecord<Camera>().address;
    C().camera() = camera;
    // These -1 values match what the scene teardown leaves behind, so a test starts from the
    // cleared state; zero would be a valid mode.
    C().snapshot_mode() = -1;
    C().snapshot_selection() = -1;
    tracked = Allocate(ActorRecord::kSize);
    for (u32 i = 0; i < ActorRecord::kSize; i += 4) g.Store<u32>(tracked + i, 0);
    // The restore follows this global to find the tracked actor, so the pointer must lead to real
    // memory before a test restores mode 1.
    g.Store<u32>(kActorPointer.address, tracked);
    // Counted after the fixture's own allocations, so the scene's end can be held to exactly this
    // number.
    blocks = LiveBlocks();
    Keep(new Fake<s32(u32), kThis>(sym::game::CameraGetMode.address, [this](u32) { return mode; }));
    // The frame comes back through a hidden pointer: the fake fills the caller's buffer with nine
    // floats and returns the same address.
    Keep(new Fake<u32(u32, u32), kThis>(sym::game::CameraGetFrame.address,
                                        [this](Env& e, u32, u32 out) {
                                          Put(e, out, view);
                                          return out;
                                        }));
    Keep(new Fake<u32(u32), kPlain>(sym::game::CameraStateGetGoalFrame.address,
                                    [this](Env& e, u32 out) {
                                      Put(e, out, goal);
                                      return out;
                                    }));
    Keep(new Fake<s32(u32), kThis>(sym::game::CameraGetTarget.address, [](u32) { return 1; }));
    // Seven distinct values, 100 to 106, make each lens word recognisable in the configure block,
    // where they land in words 2 to 8.
    Keep(new Fake<u32(u32, u32), kThis>(sym::game::CameraGetLens.address, [](Env& e, u32, u32 out) {
      for (u32 i = 0; i < 7; ++i) {
        e.Store<f32>(out + 4 * i, 100.0f + i);
      }
      return out;
    }));
    Keep(new Fake<u32(), kPlain>(sym::game::CameraGetSelectionWord.address,
                                 [this] { return selection; }));
    Keep(new Fake<u32(u32), kPlain>(sym::game::SetSelectionWord.address, [this](u32 v) {
      log.push_back("Selection " + std::to_string(v));
      return 1u;
    }));
    Keep(new Fake<u8(), kPlain>(sym::game::CameraStateGetOptionByte.address,
                                [this] { return option; }));
    Keep(new Fake<u32(f32, f32), kPlain>(
        sym::game::CameraStateSetViewOffset.address, [this](f32 x, f32 y) {
          log.push_back("Offset " + std::to_string(x) + " " + std::to_string(y));
          return 1u;
        }));
    Keep(new Fake<u32(u32, u32, s32), kThis>(
        sym::game::ApplyFlagGroupB.address, [this](u32, u32 b, s32 hold) {
          log.push_back("FlagsB " + std::to_string(b) + " " + std::to_string(hold));
          return 1u;
        }));
    // The block is copied during the call, because it is the caller's memory and may be gone
    // afterwards. Its 27 words are the mode, the orbit flag, 7 lens words, 9 words of frame (eye,
    // look-at, angles) from word 9 and 9 words of goal frame from word 18.
    Keep(new Fake<void(u32), kPlain>(sym::game::CameraConfigure.address, [this](Env& e, u32 at) {
      log.push_back("Configure");
      for (u32 i = 0; i < 27; ++i) {
        settings[i] = e.Load<u32>(at + 4 * i);
      }
    }));
    Keep(new Fake<void(), kPlain>(sym::game::CameraStateDestroy.address,
                                  [this] { log.push_back("Destroy"); }));
  }
  void TearDown() override {
    // The teardown calls the faked destroy routine, so it has to run before the fakes are
    // released, and both before the base fixture goes.
    Call(sym::game::CameraSceneTeardown.address);
    fakes_.clear();
    GameFixture::TearDown();
  }
  template <class T>
  void Keep(T* fake) {
    // The fakes have different types but share one vector. The deleter remembers T, so the right
    // destructor runs although the vector holds only void pointers.
    fakes_.emplace_back(fake, [](void* p) { delete static_cast<T*>(p); });
  }
  static void Put(Env& e, u32 out, const std::array<f32, 9>& values) {
    for (u32 i = 0; i < 9; ++i) e.Store<f32>(out + 4 * i, values[i]);
  }
  u32 Call(u32 entry) { return CallThiscall(entry, controller); }
  u32 Save() { return Call(sym::game::CameraSaveSnapshot.address); }
  u32 Restore() { return Call(sym::game::CameraRestoreSnapshot.address); }
  // A live zone through the zone list's own addition, with spots numbered 1 to `spots`
  // in list order.
  u32 AddZone(s32 kind, u32 spots, u32 hold = 0, u32 flagged = 0, u32 on_leave = 0) {
    Env g = env();
    const u32 desc = Allocate(CameraZone::kSize);
    for (u32 i = 0; i < CameraZone::kSize; i += 4) g.Store<u32>(desc + i, 0);
    const CameraZone d = Z(desc);
    d.kind() = kind;
    d.fade() = hold;
    d.option() = flagged;
    d.on_leave() = on_leave;
    u32 first = 0;
    // Counting down while linking at the front gives ascending order. With three spots the list
    // grows as 3, then 2 3, then 1 2 3.
    for (u32 i = spots; i > 0; --i) {
      // The spots come from the engine's allocator because they are released along with the zones:
      // the scene-end test expects the block count to return to its start.
      const u32 spot = g.Call(EngineMemory(g).allocate(), u32{CameraSpot::kSize});
      g[Guest<CameraSpot>{spot}].number() = i;
      g[Guest<CameraSpot>{spot}].next() = first;
      first = spot;
    }
    d.first_spot() = first;
    d.spot_count() = spots;
    // The result is the new zone's id, not its address; Find turns it into an address.
    return CallThiscall(sym::game::AddCameraZone.address, controller, desc);
  }
  u32 Find(u32 head, u32 id) {
    for (u32 z = head; z != 0; z = Z(z).next()) {
      if (Z(z).id() == id) return z;
    }
    return 0;
  }
  // The ids of a list, its links checked both ways.
  Ids ZoneIds(u32 head) {
    Ids ids;
    // Starting from zero also checks that the head has no previous zone. A reversed copy with
    // stale back links would fail here even if its forward order were right.
    u32 previous = 0;
    for (u32 z = head; z != 0; z = Z(z).next()) {
      EXPECT_EQ(u32{Z(z).previous()}, previous);
      previous = z;
      ids.push_back(Z(z).id());
    }
    return ids;
  }
  Ids SpotNumbers(u32 zone) {
    Ids numbers;
    for (u32 s = Z(zone).first_spot(); s != 0; s = env()[Guest<CameraSpot>{s}].next()) {
      numbers.push_back(env()[Guest<CameraSpot>{s}].number());
    }
    return numbers;
  }
  // The returned record is a view onto guest memory, so assigning through it changes the
  // controller itself, and a view taken earlier still reads current values.
  CameraController C() { return env()[Guest<CameraController>{controller}]; }
  CameraZone Z(u32 at) { return env()[Guest<CameraZone>{at}]; }
  // The words are kept as raw bits because the block mixes integers and floats; words 0 and 1 are
  // compared as integers instead.
  f32 Setting(u32 word) { return std::bit_cast<f32>(settings[word]); }

  u32 controller = 0, camera = 0, tracked = 0, blocks = 0;
  s32 mode = 2;
  u32 selection = 0x44;
  u8 option = 0;
  // The order is eye, look-at point, then yaw, pitch and distance, so a save should keep 4 5 6 as
  // the look-at point and 10 20 30 as the angles.
  std::array<f32, 9> view{1, 2, 3, 4, 5, 6, 10, 20, 30};
  // Only the angles differ from zero, and they differ from those of the view, so a test can tell
  // which of the two frames a save read.
  std::array<f32, 9> goal{0, 0, 0, 0, 0, 0, 70, 80, 90};
  std::array<u32, 27> settings{};
  Texts log;

 private:
  std::vector<std::shared_ptr<void>> fakes_;
};

// Ids rise in the order of addition while new zones go to the front of the live list, so adding A,
// B and C gives the live order C, B, A.
constexpr u32 kA = kFirstZoneId;
constexpr u32 kB = kFirstZoneId + 1;
constexpr u32 kC = kFirstZoneId + 2;

TEST_F(CameraSnapshot, CameraSaveSnapshotWaitsForAnApproachOrSequenceOfTheFreeMode) {
  AddZone(1, 1);
  ASSERT_EQ(Save(), 1u);
  const u32 first = C().snapshot_first();
  // B is added after the first save, so a snapshot that still lists only A proves that a deferred
  // save left the old one alone.
  AddZone(1, 0);
  const struct {
    s32 mode;
    u32 approach, sequence;
    // The last case sets both zones and is still not deferred, since only mode 0 waits for them.
    bool deferred;
  } kCases[] = {{0, 1, 0, true}, {0, 0, 1, true}, {3, 1, 1, false}};
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.mode);
    mode = k.mode;
    C().approach_zone() = k.approach;
    C().sequence_zone() = k.sequence;
    C().save_snapshot() = 0;
    if (k.deferred) {
      EXPECT_EQ(Save(), 0u);
      // A deferred save raises this flag as a request to try again. The unchanged head address
      // below shows that the old copies were not even rebuilt.
      EXPECT_EQ(u32{C().save_snapshot()}, 1u);
      EXPECT_EQ(u32{C().snapshot_first()}, first);
      EXPECT_EQ(ZoneIds(C().snapshot_first()), Ids{kA});
    } else {
      EXPECT_EQ(Save(), 1u);
      EXPECT_EQ(u32{C().save_snapshot()}, 0u);
      EXPECT_EQ(ZoneIds(C().snapshot_first()), (Ids{kA, kB}));
    }
  }
  // The approach over, the retry takes it.
  mode = 0;
  C().approach_zone() = 0;
  C().sequence_zone() = 0;
  // The flag is set by hand to stand for the pending request; a save that succeeds must lower it,
  // or it would be repeated.
  C().save_snapshot() = 1;
  EXPECT_EQ(Save(), 1u);
  EXPECT_EQ(u32{C().save_snapshot()}, 0u);
  EXPECT_EQ(u32{C().snapshot_count()}, 2u);
}

TEST_F(CameraSnapshot, CameraSaveSnapshotKeepsTheViewAndCopiesInReverse) {
  AddZone(1, 3);
  AddZone(2, 0);
  AddZone(3, 2);  // live order: C, B, A
  option = 6;
  // The save takes the offset from the engine camera's record, not from the faked lens, whose
  // values start at 100.
  env()[Guest<Camera>{camera}].offset_x() = 0.25f;
  env()[Guest<Camera>{camera}].offset_y() = -0.5f;
  ASSERT_EQ(Save(), 1u);
  const CameraController c = C();
  EXPECT_EQ(u32{c.snapshot_valid()}, 1u);
  EXPECT_EQ(s32{c.snapshot_mode()}, 2);
  EXPECT_EQ(s32{c.snapshot_selection()}, 0x44);
  EXPECT_EQ(
      (std::array<f32, 3>{c.snapshot_angles()[0], c.snapshot_angles()[1], c.snapshot_angles()[2]}),
      (std::array<f32, 3>{10, 20, 30}));
  EXPECT_EQ((std::array<f32, 3>{c.snapshot_look_at()[0], c.snapshot_look_at()[1],
                                c.snapshot_look_at()[2]}),
            (std::array<f32, 3>{4, 5, 6}));
  EXPECT_EQ(f32{c.snapshot_view_offset()[0]}, 0.25f);
  EXPECT_EQ(f32{c.snapshot_view_offset()[1]}, -0.5f);
  EXPECT_EQ(u8{c.snapshot_option()}, 6);
  EXPECT_EQ(u32{c.snapshot_count()}, 3u);
  EXPECT_EQ(ZoneIds(c.first_zone()), (Ids{kC, kB, kA}));
  // The save walks C, B, A and links each copy at the front, which leaves A, B, C. The spots of a
  // zone turn round the same way, from 1 2 3 to 3 2 1.
  EXPECT_EQ(ZoneIds(c.snapshot_first()), (Ids{kA, kB, kC}));
  const u32 a = Find(c.snapshot_first(), kA);
  EXPECT_EQ(SpotNumbers(a), (Ids{3, 2, 1}));
  // Different addresses show that the spots were copied too. Shared spots would be lost to the
  // snapshot once the live zone was removed.
  EXPECT_NE(u32{Z(a).first_spot()}, u32{Z(Find(c.first_zone(), kA)).first_spot()});
  u32 previous = 0;
  for (u32 s = Z(a).first_spot(); s != 0; s = env()[Guest<CameraSpot>{s}].next()) {
    EXPECT_EQ(u32{env()[Guest<CameraSpot>{s}].previous()}, previous);
    previous = s;
  }
  // The restore turns both lists round again, each time the same.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(Restore(), 1u);
    EXPECT_EQ(ZoneIds(C().first_zone()), (Ids{kC, kB, kA}));
    EXPECT_EQ(u32{C().zone_count()}, 3u);
    EXPECT_EQ(SpotNumbers(Find(C().first_zone(), kA)), (Ids{1, 2, 3}));
    EXPECT_EQ(SpotNumbers(Find(C().first_zone(), kC)), (Ids{1, 2}));
    EXPECT_EQ(ZoneIds(C().snapshot_first()), (Ids{kA, kB, kC}));
  }
}

TEST_F(CameraSnapshot, CameraRestoreSnapshotGivesBackTheSavedView) {
  const struct {
    s32 mode;
    s32 restored_mode;
    std::array<f32, 3> angles;
  } kCases[] = {{0, 0, {10, 20, 30}}, {3, 1, {70, 80, 90}}, {4, 1, {70, 80, 90}}};
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.mode);
    mode = k.mode;
    option = 9;
    selection = 0x44;
    view = {1, 2, 3, 4, 5, 6, 10, 20, 30};
    ASSERT_EQ(Save(), 1u);
    // Written after the save, so 50 51 52 can only come from the actor at restore time. Mode 1
    // looks at the actor, and the other case at the saved point 4 5 6.
    for (u32 i = 0; i < 3; ++i) env().Store<f32>(tracked + 192 + 4 * i, 50.0f + i);
    // The frame now differs from the saved one, which separates the sources: the eye and the goal
    // must follow this frame, the angles the snapshot.
    view = {11, 12, 13, 14, 15, 16, 17, 18, 19};
    selection = 0;
    log.clear();
    // These leftovers of a running sequence and approach must be gone after the restore, or they
    // would go on steering the restored camera.
    C().sequence_active() = 1;
    C().sequence_zone() = 1;
    C().approach_zone() = 1;
    C().arrived() = 0;
    ASSERT_EQ(Restore(), 1u);
    const std::array<f32, 3> look =
        k.restored_mode == 1 ? std::array<f32, 3>{50, 51, 52} : std::array<f32, 3>{4, 5, 6};
    EXPECT_EQ(static_cast<s32>(settings[0]), k.restored_mode);
    EXPECT_EQ(settings[1], 1u);     // the orbit flag
    EXPECT_EQ(Setting(2), 100.0f);  // the lens
    EXPECT_EQ(Setting(5), 103.0f);  // its offset, unchanged
    EXPECT_EQ(Setting(9), 11.0f);   // the eye
    EXPECT_EQ((std::array<f32, 3>{Setting(12), Setting(13), Setting(14)}), look);
    EXPECT_EQ((std::array<f32, 3>{Setting(15), Setting(16), Setting(17)}), k.angles);
    EXPECT_EQ((std::array<f32, 3>{Setting(24), Setting(25), Setting(26)}),
              (std::array<f32, 3>{17, 18, 19}));  // the goal: the frame as it was
    // The option byte is replayed only outside mode 1, and before the camera is configured. The
    // selection word follows last, 0x44 being logged as 68.
    const Texts flags = k.restored_mode == 1 ? Texts{} : Texts{"FlagsB 9 0"};
    Texts expected = flags;
    expected.insert(expected.end(), {"Configure", "Selection 68"});
    EXPECT_EQ(log, expected);
    if (k.restored_mode != 1) {
      // Both the current and the previous test point take the saved look-at point, so the restore
      // leaves no step between them.
      EXPECT_EQ(f32{C().test_point()[2]}, 6.0f);
      EXPECT_EQ(f32{C().previous_test_point()[0]}, 4.0f);
    }
    EXPECT_EQ(u32{C().sequence_active()}, 0u);
    EXPECT_EQ(u32{C().sequence_zone()}, 0u);
    EXPECT_EQ(u32{C().approach_zone()}, 0u);
    EXPECT_EQ(u32{C().arrived()}, 1u);
  }
}

TEST_F(CameraSnapshot, CameraRestoreSnapshotSetsTheViewOffsetOnlyWhenItMoved) {
  env()[Guest<Camera>{camera}].offset_x() = 0.25f;
  ASSERT_EQ(Save(), 1u);
  log.clear();
  ASSERT_EQ(Restore(), 1u);
  EXPECT_EQ(log, (Texts{"Configure", "Selection 68"}));
  // Only y moves, yet both saved components are sent back, and they replace lens words 103 and 104
  // in the configure block.
  env()[Guest<Camera>{camera}].offset_y() = 0.75f;
  log.clear();
  ASSERT_EQ(Restore(), 1u);
  EXPECT_EQ(log, (Texts{"Offset 0.250000 0.000000", "Configure", "Selection 68"}));
  EXPECT_EQ(Setting(5), 0.25f);
  EXPECT_EQ(Setting(6), 0.0f);
}

TEST_F(CameraSnapshot, CameraRestoreSnapshotWithoutASnapshotDoesNothing) {
  AddZone(1, 1);
  EXPECT_EQ(Restore(), 0u);
  EXPECT_EQ(log, Texts{});
  EXPECT_EQ(ZoneIds(C().first_zone()), Ids{kA});
  // Besides returning 0, the call must leave the arrival flag alone, which a real restore sets to
  // 1.
  EXPECT_EQ(u32{C().arrived()}, 0u);
}

TEST_F(CameraSnapshot, CameraRestoreSnapshotDropsFinishedSequencesAndResetsStartedZones) {
  // A zone counts as finished when it has the sequence kind, a hold below 10000, no flag, and is
  // no longer in the live list. The rows 9999 and 10000 pin the limit, and the others each break
  // one condition and so come back.
  const struct {
    const char* name;
    s32 kind;
    u32 hold, flagged, on_leave;
    bool removed, started;
    bool back;
    u32 started_after;
  } kCases[] = {
      {"a sequence that ran", kSpotZoneKind, 9999, 0, 0, true, false, false, 0},
      {"a sequence still to run", kSpotZoneKind, 100, 0, 0, false, false, true, 0},
      {"a staying sequence", kSpotZoneKind, 10000, 0, 0, true, false, true, 0},
      {"a flagged sequence", kSpotZoneKind, 100, 1, 0, true, false, true, 0},
      {"another kind removed", 1, 100, 0, 0, true, false, true, 0},
      {"started, acting on leave", 1, 0, 0, 1, false, true, true, 1},
      {"started, without a leave action", 1, 0, 0, 0, false, true, true, 0},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    const u32 id = AddZone(k.kind, 2, k.hold, k.flagged, k.on_leave);
    // Set on the live zone before the save, so the copy carries it. The restore clears it again
    // unless the zone has an action on leaving.
    Z(Find(C().first_zone(), id)).started() = k.started ? 1 : 0;
    ASSERT_EQ(Save(), 1u);
    if (k.removed) CallThiscall(sym::game::RemoveCameraZone.address, controller, id);
    ASSERT_EQ(Restore(), 1u);
    EXPECT_EQ(ZoneIds(C().first_zone()), k.back ? Ids{id} : Ids{});
    // A finished sequence is dropped from the snapshot as well, so a later restore cannot bring it
    // back.
    EXPECT_EQ(ZoneIds(C().snapshot_first()), k.back ? Ids{id} : Ids{});
    if (k.back) {
      EXPECT_EQ(u32{Z(C().first_zone()).started()}, k.started_after);
      EXPECT_EQ(SpotNumbers(C().first_zone()), (Ids{1, 2}));
    }
    // Both lists are emptied so that the next case sees only its own zone.
    CallThiscall(sym::game::RemoveAllCameraZones.address, controller);
    Call(sym::game::CameraClearSnapshot.address);
  }
}

TEST_F(CameraSnapshot, CameraSaveSnapshotKeepsOnlyWholeCopiesWhenMemoryRunsOut) {
  AddZone(1, 2);
  AddZone(2, 0);
  AddZone(3, 1);  // live order C (1 spot), B, A (2 spots): copies of 2, 1 and 3 blocks
  const struct {
    u32 refused;
    Ids kept;
  } kCases[] = {{1, {}},       {2, {}},       {3, {kC}},        {4, {kB, kC}},
                {5, {kB, kC}}, {6, {kB, kC}}, {7, {kA, kB, kC}}};
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.refused);
    Call(sym::game::CameraClearSnapshot.address);
    const u32 live = LiveBlocks();
    FailAllocation(k.refused);
    // The save still reports 1 when it runs out of memory; only the list and its count show what
    // was kept.
    EXPECT_EQ(Save(), 1u);
    FailAllocation(0);
    EXPECT_EQ(ZoneIds(C().snapshot_first()), k.kept);
    EXPECT_EQ(u32{C().snapshot_count()}, k.kept.size());
    if (!k.kept.empty() && k.kept.front() == kA) {
      EXPECT_EQ(SpotNumbers(Find(C().snapshot_first(), kA)), (Ids{2, 1}));
    }
    Call(sym::game::CameraClearSnapshot.address);
    // An abandoned copy must give back the blocks it already had, for example A's first spot when
    // the second is refused.
    EXPECT_EQ(LiveBlocks(), live);
  }
}

TEST_F(CameraSnapshot, CameraRestoreSnapshotAddsOnlyWholeCopiesWhenMemoryRunsOut) {
  AddZone(1, 2);
  AddZone(2, 0);
  AddZone(3, 1);
  ASSERT_EQ(Save(), 1u);
  // The restore copies A's spots (2) then A, then B, then C's spot and C.
  const struct {
    u32 refused;
    Ids live;
  } kCases[] = {{1, {}},       {2, {}},       {3, {}},          {4, {kA}},
                {5, {kB, kA}}, {6, {kB, kA}}, {7, {kC, kB, kA}}};
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.refused);
    CallThiscall(sym::game::RemoveAllCameraZones.address, controller);
    const u32 held = LiveBlocks();
    FailAllocation(k.refused);
    EXPECT_EQ(Restore(), 1u);
    FailAllocation(0);
    EXPECT_EQ(ZoneIds(C().first_zone()), k.live);
    EXPECT_EQ(u32{C().zone_count()}, k.live.size());
    if (!k.live.empty() && k.live.back() == kA) {
      EXPECT_EQ(SpotNumbers(Find(C().first_zone(), kA)), (Ids{1, 2}));
    }
    CallThiscall(sym::game::RemoveAllCameraZones.address, controller);
    EXPECT_EQ(LiveBlocks(), held);
    // A failed restore costs the snapshot nothing, so the next case can start from the same three
    // zones.
    EXPECT_EQ(ZoneIds(C().snapshot_first()), (Ids{kA, kB, kC}));
  }
}

TEST_F(CameraSnapshot, CameraSceneTeardownLeavesTheHeapAsItWas) {
  AddZone(1, 2);
  AddZone(kSpotZoneKind, 3);
  ASSERT_EQ(Save(), 1u);
  // Added after the save, so the live list and the snapshot differ and the teardown has to release
  // both.
  AddZone(2, 1);
  log.clear();
  // The fixture's own TearDown calls the routine again, so it must also cope with a controller
  // that is already cleared.
  Call(sym::game::CameraSceneTeardown.address);
  EXPECT_EQ(log, Texts{"Destroy"});
  EXPECT_EQ(LiveBlocks(), blocks);
  EXPECT_EQ(u32{C().first_zone()}, 0u);
  EXPECT_EQ(u32{C().zone_count()}, 0u);
  const CameraController c = C();
  EXPECT_EQ(u32{c.snapshot_valid()}, 0u);
  EXPECT_EQ(s32{c.snapshot_mode()}, -1);
  EXPECT_EQ(s32{c.snapshot_selection()}, -1);
  EXPECT_EQ(u32{c.snapshot_first()}, 0u);
  EXPECT_EQ(u32{c.snapshot_count()}, 0u);
  EXPECT_EQ(f32{c.snapshot_angles()[1]}, 0.0f);
  EXPECT_EQ(f32{c.snapshot_look_at()[2]}, 0.0f);
  EXPECT_EQ(f32{c.snapshot_view_offset()[0]}, 0.0f);
}

}  // namespace
}  // namespace qv::game::camera_snapshot_test

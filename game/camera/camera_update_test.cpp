// The camera's per-frame update with logging fakes of every step it calls: the order of
// the steps, the hold's release by mode, the frame-delta cell, and the path matrix of the
// path mode.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/camera/camera_state.h"
#include "game/commands/child_list_owner.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"

namespace qv::game::camera_update_test {
namespace {

using testing::Fake;
using testing::GameFixture;
using Texts = std::vector<std::string>;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;

// Replaces the steps the update calls with fakes that append a line to the log, so a test compares
// one vector of texts to see which steps ran and in what order. The controller, world root, held
// actor and path list are planted in guest memory; tests steer the fakes through mode, cell_given,
// record_given and path_found.
class CameraUpdate : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    Env g = env();
    controller = PlantRecord<CameraController>().address;
    root = PlantRecord<WorldRoot>().address;
    g.Store<u32>(kWorldRootPointer.address, root);
    held = Allocate(512);
    g.Store<u32>(kActorPointer.address, held);
    list = Allocate(64);
    cell = Allocate(4);
    g[Guest<WorldRoot>{root}].path_list() = Guest<EntryList>{list};
    const FakeBatch batch(*this);
    Log<kThis, void, u32>(sym::game::CameraTrackStep.address, "Track");
    Log<kThis, void, u32>(sym::game::CameraZonesUpdate.address, "Zones");
    Log<kThis, void, u32>(sym::game::CameraSequenceUpdate.address, "Sequence");
    Log<kPlain, void>(sym::game::CameraModeDispatch.address, "Dispatch");
    Keep(new Fake<s32(u32), kThis>(sym::game::CameraGetMode.address, [this](u32 self) {
      EXPECT_EQ(self, controller);
      log.push_back("Mode");
      return mode;
    }));
    Keep(new Fake<u32(u32, u32, u32), kThis>(
        sym::game::SetFlagGroup.address, [this](u32 self, u32 group, u32 on) {
          EXPECT_EQ(self, held);
          log.push_back("Flags " + std::to_string(group) + " " + std::to_string(on));
          return 1u;
        }));
    // Answers 0 unless a test hands out the planted cell, which is how the missing-cell case is
    // reached.
    Keep(new Fake<u32(), kPlain>(sym::game::CameraFrameDeltaCell.address, [this] {
      log.push_back("Cell");
      return cell_given;
    }));
    Keep(new Fake<u32(), kPlain>(sym::game::CameraStatePathRecord.address, [this] {
      log.push_back("PathRecord");
      return record_given;
    }));
    // Fills all sixteen output floats with 1 to 16 before answering, also when path_found is
    // false. A caller that ignored the answer, or passed the live matrix as the output, would then
    // leave visible values behind.
    Keep(new Fake<u32(u32, u32, f32, u32), kThis>(
        sym::game::EntryOperationB.address, [this](Env& e, u32 self, u32 id, f32 t, u32 out) {
          EXPECT_EQ(self, list);
          log.push_back("Path " + std::to_string(id) + " " + std::to_string(t));
          for (u32 i = 0; i < 16; ++i) e.Store<f32>(out + 4 * i, static_cast<f32>(i + 1));
          return path_found ? 1u : 0u;
        }));
    Keep(new Fake<u32(u32), kThis>(sym::game::CameraSaveSnapshot.address, [this](u32) {
      log.push_back("Snapshot");
      return 1u;
    }));
  }
  void TearDown() override {
    fakes_.clear();
    GameFixture::TearDown();
  }
  template <Convention C, class R, class... A>
  void Log(u32 entry, const char* name) {
    Keep(new Fake<R(A...), C>(entry, [this, name](A...) { log.push_back(name); }));
  }
  // Fakes of different signatures are different types; the deleter remembers F, so one vector of
  // shared_ptr<void> can own them all.
  template <class F>
  void Keep(F* fake) {
    fakes_.emplace_back(fake, [](void* p) { delete static_cast<F*>(p); });
  }
  // Clears only the log: flags, mode and cell contents carry over from one run to the next within
  // a test.
  void Run() {
    log.clear();
    CallThiscall<void>(sym::game::CameraControllerUpdate.address, controller);
  }
  CameraController C() { return env()[Guest<CameraController>{controller}]; }

  u32 controller = 0, root = 0, held = 0, list = 0, cell = 0;
  u32 cell_given = 0, record_given = kCameraState.address;
  bool path_found = true;
  s32 mode = 3;
  std::vector<std::string> log;

 private:
  std::vector<std::shared_ptr<void>> fakes_;
};

TEST_F(CameraUpdate, CameraControllerUpdateRunsItsStepsInOrder) {
  mode = 2;
  C().hold() = 1;
  C().sequence_active() = 1;
  C().save_snapshot() = 1;
  cell_given = cell;
  env()[kCameraState].path_id() = 0x8000002;
  env()[kCameraState].path_parameter() = 0.5f;
  Run();
  EXPECT_EQ(log, (Texts{"Track", "Mode", "Zones", "Sequence", "Mode", "Cell", "PathRecord",
                        "Path 134217730 0.500000", "Dispatch", "Snapshot"}));
  EXPECT_EQ(u32{C().hold()}, 1u);  // mode 2 keeps the hold
  // Nothing pending: only the steps that always run.
  mode = 0;
  C().hold() = 0;
  C().sequence_active() = 0;
  C().save_snapshot() = 0;
  Run();
  EXPECT_EQ(log, (Texts{"Track", "Zones", "Mode", "Dispatch"}));
}

// Among these cases mode 1 releases with both flags clear and mode 5 even with both set. Mode 0
// releases only while neither a sequence nor an approach is active, and modes 2, 3 and 4 keep the
// hold although both flags are clear.
TEST_F(CameraUpdate, CameraControllerUpdateReleasesTheHoldOnlyWhenSettled) {
  const struct {
    s32 mode;
    u32 sequence, approach;
    bool released;
  } kCases[] = {{1, 0, 0, true},  {5, 1, 1, true},  {0, 0, 0, true},  {0, 1, 0, false},
                {0, 0, 1, false}, {2, 0, 0, false}, {3, 0, 0, false}, {4, 0, 0, false}};
  for (const auto& k : kCases) {
    mode = k.mode;
    C().hold() = 1;
    C().sequence_active() = k.sequence;
    C().approach_active() = k.approach;
    Run();
    EXPECT_EQ(u32{C().hold()}, k.released ? 0u : 1u) << k.mode;
    Texts flags;
    // rfind with position 0 is a prefix test. A release must switch flag group 0 off exactly once,
    // and a kept hold must not touch the flags.
    for (const std::string& line : log) {
      if (line.rfind("Flags", 0) == 0) flags.push_back(line);
    }
    EXPECT_EQ(flags, k.released ? Texts{"Flags 0 0"} : Texts{}) << k.mode;
  }
}

TEST_F(CameraUpdate, CameraControllerUpdateWritesTheFrameDeltaCellOutsideModesZeroAndOne) {
  cell_given = cell;
  env().Store<f32>(cell, 7.0f);
  const WorldRoot r = env()[Guest<WorldRoot>{root}];
  // The difference is taken in u32 and then rounded to f32: 10 - 50 wraps to 4294967256, whose
  // nearest float is 4294967296, and 0x1000001 loses its last bit. The cell is not reset between
  // rows, so modes 0 and 1 must stay ahead of the rows that overwrite the 7.
  const struct {
    s32 mode;
    u32 now, before;
    f32 expected;
  } kCases[] = {{0, 50, 10, 7.0f},
                {1, 50, 10, 7.0f},
                {3, 50, 10, 40.0f},
                {4, 10, 50, 4294967296.0f},
                {5, 0x1000001, 0, 16777216.0f}};
  for (const auto& k : kCases) {
    mode = k.mode;
    r.time() = k.now;
    r.previous_time() = k.before;
    Run();
    EXPECT_EQ(env().Load<f32>(cell), k.expected) << k.mode;
  }
  // No cell: nothing written.
  cell_given = 0;
  mode = 3;
  Run();
  EXPECT_EQ(log, (Texts{"Track", "Zones", "Mode", "Cell", "Dispatch"}));
}

TEST_F(CameraUpdate, CameraControllerUpdateCopiesThePathMatrixOnlyWhenSampled) {
  mode = 2;
  const u32 matrix = kCameraState.address + 0x10;
  for (u32 i = 0; i < 16; ++i) env().Store<f32>(matrix + 4 * i, 0.5f);
  path_found = false;
  Run();
  // Offset 60 is the sixteenth float; still 0.5 means that a failed sample reached the record
  // neither by copy nor by direct output.
  EXPECT_EQ(env().Load<f32>(matrix + 60), 0.5f);
  path_found = true;
  Run();
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(env().Load<f32>(matrix + 4 * i), i + 1.0f);
  // No path list or no camera record: not sampled.
  record_given = 0;
  // Without a record the path part of the log ends at PathRecord: there is no Path line, so the
  // list is not asked at all.
  Run();
  EXPECT_EQ(log, (Texts{"Track", "Zones", "Mode", "Cell", "PathRecord", "Dispatch"}));
  record_given = kCameraState.address;
  env()[Guest<WorldRoot>{root}].path_list() = Guest<EntryList>{};
  Run();
  EXPECT_EQ(log, (Texts{"Track", "Zones", "Mode", "Cell", "PathRecord", "Dispatch"}));
}

}  // namespace
}  // namespace qv::game::camera_update_test

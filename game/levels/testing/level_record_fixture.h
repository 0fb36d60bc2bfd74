#pragma once
// The scene the lane levels' record is tested in: a record at its global over the scene's
// object table and level-object manager, the per-mode constants and display positions
// planted with distinct values, and logging fakes at every routine the record's methods
// reach that the scene does not fake (the level routines no change has built, the handle
// commands, the level-object transforms, the audio and the actor's).

#include <array>
#include <bit>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/transforms/engine_float.h"
#include "game/levels/image_data.h"
#include "game/levels/level_record.h"
#include "game/levels/testing/levels_fixture.h"
#include "game/records/level_record.h"
#include "symbols/engine/collision.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"
#include "symbols/game/options.h"

namespace qv::game::testing {

class LevelRecordFixture : public LevelsFixture {
 protected:
  static constexpr Convention kThis = Convention::kThiscall;
  static constexpr Convention kPlain = Convention::kCdecl;

  void SetUp() override {
    LevelsFixture::SetUp();
    PlantImage();
    InstallRecordFakes();
  }

  void PlantImage() {
    Env g = env();
    record = Allocate(LevelRecord::kSize);
    g.Store<u32>(kTrackFlaggedObject.address, record);
    R().object_table() = table;
    R().level_objects() = level_objects;
    for (u32 m = 0; m < 3; ++m) {
      const u32 c = kLevelModeConstants + LevelModeConstants::kSize * m;
      for (u32 i = 0; i < 5; ++i) g.Store<f32>(c + 36 + 4 * i, ArmValue(m, i));
      g.Store<f32>(kDisplayStartPositions + 12 * m, 10.0f * static_cast<f32>(m) + 1.0f);
      g.Store<f32>(kDisplayStartPositions + 12 * m + 4, Height(m));
      g.Store<f32>(kDisplayStartPositions + 12 * m + 8, 10.0f * static_cast<f32>(m) + 3.0f);
    }
    g.Store<f32>(kStageElevenPosition, -4.5f);
    g.Store<f32>(kStageElevenPosition + 4, 6.25f);
    g.Store<f32>(kStageElevenPosition + 8, 7.75f);
    g[kAtlasScale] = 1000.0f;
    g[kFloatOne] = 1.0f;
    // Slots 0 to 6 reach the slot switch's cases in order, 7 and 8 its last one.
    const u32 labels[] = {0xB1136, 0xB1150, 0xB1167, 0xB117E, 0xB1195,
                          0xB11AC, 0xB11C1, 0xB11C1, 0xB11C1};
    for (u32 k = 0; k < 9; ++k) g.Store<u32>(kDisplaySlotTable + 4 * k, labels[k]);
  }

  void InstallRecordFakes() {
    FakeBatch batch(*this);
    Logged<kThis, u32, u32, u32>(sym::game::HandleIsFlagSet.address, [this](Env&, u32, u32 h) {
      return flagged.count(h) != 0 ? 1u : 0u;
    });
    Logged<kThis, u32, u32, u32, u32, u32, u32>(sym::game::HandleSetTimedMode.address,
                                                [](Env&, u32, u32, u32, u32, u32) { return 0u; });
    Heard<kThis, u32, u32, u32>(sym::game::HandleSetFlag4.address);
    Heard<kThis, u32, u32, u32, f32>(sym::game::HandleSetLinkedValue.address);
    // The transforms log the point they are given after their arguments.
    for (const u32 entry :
         {sym::game::LevelObjectSetTransform.address, sym::game::LevelObjectMove.address}) {
      Logged<kThis, void, u32, u32, u32>(entry, [this](Env& g, u32, u32, u32 v) {
        for (u32 i = 0; i < 3; ++i) log.back().words.push_back(g.Load<u32>(v + 4 * i));
      });
    }
    Logged<kPlain, u32, u32, u32>(sym::game::SetMember106Thunk.address,
                                  [](Env&, u32, u32) { return 0u; });
    Logged<kPlain, u32, u32, u32>(sym::game::StopSoundHandle.address,
                                  [](Env&, u32, u32) { return 0xFFFFFFFFu; });
    Heard<kPlain, u32, u32>(sym::game::AudioLoadRequest.address);
    Heard<kPlain, u32>(sym::game::UpdateAudioState.address);
    Logged<kThis, u32, u32>(sym::game::ComponentShakeCtor.address, [](Env&, u32 c) { return c; });
    Logged<kThis, u32, u32>(sym::game::ComponentShakeDtor.address, [](Env&, u32 c) { return c; });
    Logged<kThis, u32, u32, u32, u32>(sym::game::SetFlagGroup.address,
                                      [](Env&, u32, u32, u32) { return 0u; });
    Heard<kThis, u32, f32, f32, f32, f32, f32, f32>(sym::game::OrientActorMatrix.address);
    Heard<kThis, u32>(sym::game::StageActorReset.address);
    Heard<kThis, u32, u32>(sym::game::StageActorSetSequence.address);
    Logged<kThis, u32, u32, u32, u32>(sym::game::StageActorClassifyPoint.address,
                                      [this](Env&, u32, u32, u32) { return direction; });
    Logged<kThis, u32, u32, u32>(sym::game::GetPlayerNodePosition.address,
                                 [this](Env& g, u32, u32 out) {
                                   if (!actor_point) return 0u;
                                   for (u32 i = 0; i < 3; ++i)
                                     g.Store<f32>(out + 4 * i, (*actor_point)[i]);
                                   return 1u;
                                 });
    Heard<kThis, u32, u32, u32>(sym::game::StageActorUpdateShot.address);
    Heard<kThis, u32>(sym::game::LevelResetLanes.address);
    Logged<kThis, u32, u32, u32, u32>(sym::game::GetMoveDirection.address,
                                      [](Env& g, u32, u32 out, u32) {
                                        g.Store<f32>(out, 0.5f);
                                        g.Store<f32>(out + 4, 0.0f);
                                        g.Store<f32>(out + 8, -0.5f);
                                        return 1u;
                                      });
    // The triangle test logs the box and the nine corner floats' bits, and hits on one row.
    Logged<kPlain, u32, u32, u32, u32, u32>(
        sym::game::TriangleBoxTest.address, [this](Env& g, u32 box, u32 a, u32 b, u32 c) {
          log.back().words = {box};
          for (const u32 corner : {a, b, c}) {
            for (u32 i = 0; i < 3; ++i) log.back().words.push_back(g.Load<u32>(corner + 4 * i));
          }
          return triangles++ == hit_row ? 1u : 0u;
        });
    Logged<kThis, u32, u32>(sym::game::ObjectRestartAnimation.address,
                            [](Env&, u32) { return 0u; });
  }

  // Logging fakes of the camera calls of the actor's camera placements; the frame of nine
  // floats reads 0, 1, ... 8.
  void FakeActorCamera() {
    FakeBatch batch(*this);
    Logged<kThis, u32, u32, s32>(sym::game::CameraSetTarget.address,
                                 [](Env&, u32, s32) { return 0u; });
    Logged<kThis, u32, u32, u32>(sym::game::CameraGetFrame.address, [](Env& e, u32, u32 f) {
      for (u32 k = 0; k < 9; ++k) e.Store<f32>(f + 4 * k, static_cast<f32>(k));
      return f;
    });
    Logged<kThis, u32, u32, f32, f32, f32>(sym::game::CameraStep.address,
                                           [](Env&, u32, f32, f32, f32) { return 0u; });
    Logged<kThis, u32, u32>(sym::game::CameraSetMode1.address, [](Env&, u32) { return 0u; });
    Logged<kThis, void, u32>(sym::game::CameraControllerUpdate.address, [](Env&, u32) {});
    Logged<kThis, u32, u32, u32>(sym::game::CopyTransformState.address,
                                 [](Env&, u32, u32) { return 0u; });
  }

  LevelRecord R() { return env()[Guest<LevelRecord>{record}]; }
  Guest<LevelRecord> Self() const { return Guest<LevelRecord>{record}; }
  static f32 ArmValue(u32 mode, u32 i) {
    return 100.0f * static_cast<f32>(mode) + static_cast<f32>(i) + 0.5f;
  }
  static f32 Height(u32 mode) { return 20.0f * static_cast<f32>(mode) + 2.0f; }
  void SetClock(u32 now, u32 previous) {
    R().clock() = now;
    R().previous_clock() = previous;
  }
  // The display object of the mode and slot, as the constructor's table gives it.
  u32 Display(u32 mode, u32 slot) {
    return R().display_handles()[LevelRecord::kSlots * mode + slot];
  }
  // Fills the display table with handles 0x100 + 16 mode + slot, each an object.
  void PlantDisplayTable() {
    for (u32 m = 0; m < 3; ++m) {
      for (u32 k = 0; k < LevelRecord::kSlots; ++k) {
        R().display_handles()[LevelRecord::kSlots * m + k] = 0x100 + 16 * m + k;
        AddObject(0x100 + 16 * m + k);
      }
    }
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const SceneCall& call : log) names.push_back(call.name);
    return names;
  }
  static u32 Bits(f32 value) { return std::bit_cast<u32>(value); }

  u32 record = 0;
  std::set<u32> flagged;
  u32 direction = 0;
  std::optional<std::array<f32, 3>> actor_point;
  // The triangle test's calls so far, and the one that hits (none by default).
  u32 triangles = 0;
  u32 hit_row = ~0u;
};

}  // namespace qv::game::testing

#pragma once
// The scene the group challenge's tests run in: the angle-slot scene with the branch table
// planted (state s + 2 reaching the s-th label), distinct values at the image's constants,
// members whose modes the mode command sets and reads back, signals and value answers by
// handle (a started clip clears a signal where asked), the record's own routines faked and
// logged (the frame step and the member helper themselves at their entries), the camera's view
// records and the shot allocator recorded.

#include <array>
#include <bit>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/core/image_data.h"
#include "engine/worlds/memory_functions.h"
#include "game/behaviour/view_request.h"
#include "game/levels/group_challenge.h"
#include "game/levels/image_data.h"
#include "game/levels/testing/angle_slot_fixture.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/camera.h"
#include "symbols/game/levels.h"
#include "symbols/game/objects.h"

namespace qv::game::testing {

class GroupChallengeFixture : public AngleSlotFixture {
 protected:
  // The branch labels in address order.
  static constexpr std::array<u32, 23> kBranches = {
      0xBC699, 0xBC747, 0xBCEDD, 0xBCF92, 0xBD30F, 0xBD3D8, 0xBD4EF, 0xBD544,
      0xBD67F, 0xBD858, 0xBDBBC, 0xBDF44, 0xBE01C, 0xBE172, 0xBE29E, 0xBE4E8,
      0xBE650, 0xBE9F1, 0xBEA9D, 0xBEDB4, 0xBEE49, 0xBEF80, 0xBF1B0};

  void SetUp() override {
    AngleSlotFixture::SetUp();
    stray_word = 0;
    {
      FakeBatch batch(*this);
      const u32 stray_index = PlantCases(kGroupChallengeBranchTable, kBranches);
      stray_word = env().Load<u32>(kGroupChallengeBranchTable + 4 * stray_index);
      PlantConstants();
      InstallChallengeFakes();
    }
    SetTime(100000);
    const AngleSlotRecord r = R();
    r.stage() = 0;
    r.stages() = 3;
    r.wave_stamp() = 100000;
    r.phase_stamp() = 100000;
    r.spin_speed() = 0.2f;
    r.template_ids()[1] = 0x7100005;
    for (u32 i = 0; i < 9; ++i) SetModes(r.handles_a()[i], 0);
    ClearLog();
  }

  // The state word that reaches the branch at the label.
  static u32 StateOf(u32 label) {
    for (u32 i = 0; i < kBranches.size(); ++i) {
      if (kBranches[i] == label) return i + 2;
    }
    return 0;
  }
  void Run(u32 label) {
    R().phase_code() = static_cast<s32>(StateOf(label));
    Frame();
  }
  void Frame() { CallThiscall<void>(sym::game::StepGroupChallenge.address, self); }

  u32 Main(u32 i) { return R().handles_a()[i]; }
  u32 Second(u32 i) { return R().handles_b()[i]; }
  u32 Modes(u32 handle) {
    const Object o = ObjectOf(handle);
    return u32{o.slot_modes()[0]} | u32{o.slot_modes()[1]} << 2 | u32{o.slot_modes()[2]} << 4;
  }
  void SetModeWords(std::initializer_list<u32> words) {
    u32 i = 1;
    for (const u32 w : words) R().slot_modes()[i++] = static_cast<s32>(w);
  }
  // The cues posted, in order.
  std::vector<u32> Cues() const {
    std::vector<u32> cues;
    for (const SceneCall& c : log) {
      if (c.name == "PlaySoundCue") cues.push_back(c.words[0]);
    }
    return cues;
  }
  // The speeds handed to the spin, in order.
  std::vector<f32> Spins() const {
    std::vector<f32> spins;
    for (const SceneCall& c : log) {
      if (c.name == "AngleSlotRecordTurn") spins.push_back(std::bit_cast<f32>(c.words[1]));
    }
    return spins;
  }
  // The handles of one command's calls, in order.
  std::vector<u32> HandlesOf(std::string_view name) const {
    std::vector<u32> handles;
    for (const SceneCall& c : log) {
      if (c.name == name) handles.push_back(c.words[1]);
    }
    return handles;
  }
  // Places the player and the centre, the centre's at row (x, z) set.
  void PlaceSide(f32 px, f32 pz, f32 cx, f32 cz, f32 ax, f32 az) {
    Actor().position()[0] = px;
    Actor().position()[2] = pz;
    SetPosition(Main(0), cx, 0.0f, cz);
    const u32 m = FrameOf(Main(0)) + Frame::kModelling;
    env().Store<f32>(m + 32, ax);
    env().Store<f32>(m + 40, az);
  }

  u32 stray_word = 0;
  std::set<u32> signalled;
  std::set<u32> compared;
  // A started clip clears the member's signal.
  bool clip_clears_signal = false;
  bool shot_refused = false;
  std::vector<std::vector<u32>> views;
  std::vector<std::vector<u32>> shots;

 private:
  void PlantConstants() {
    PlantF64At(kAssemblyFlightGrowth.address, 0.5);
    PlantF64At(kGroupPatternASpeedBase.address, 1.0);
    PlantF64At(kGroupPatternBSpeedScale.address, 0.25);
    PlantF64At(kCameraShakeAtCentre.address, 3.0);
    PlantF64At(kGroupSpinDownFactor.address, 0.5);
    PlantF64At(kStageLaunchScale.address, 1.5);
    PlantF64At(kStageLowered.address, 2.5);
    PlantF32At(kGroupReplayExtent.address, 0.75f);
    PlantF64At(kTrackSnapDistance.address, 0.125);
    PlantF64At(kStageLowerRate.address, 0.0625);
    PlantF64At(kGroupStartSpeedBase.address, 0.3);
    PlantF32At(kGroupRiseOffset.address, 10.0f);
    PlantF64At(kAssemblySteerTime.address, 0.5);
    PlantF32At(kAboveLastSlot.address, 5.0f);
    PlantF32At(kGroupItemRiseHeight.address, 2.0f);
    PlantF32At(kSplitBucketNumerator.address, 7.0f);
  }

  void InstallChallengeFakes() {
    // The angle-slot scene hears the frame step and the member helper at their entries: the
    // routines themselves go back there.
    fakes.push_back(std::make_shared<Fake<void(u32), kThis>>(
        sym::game::StepGroupChallenge.address,
        [](Env& g, u32 s) { StepGroupChallenge(g, Guest<AngleSlotRecord>{s}); }));
    fakes.push_back(std::make_shared<Fake<void(u32, u32), kThis>>(
        sym::game::GroupChallengeSetAllMembers.address, [](Env& g, u32 s, u32 value) {
          GroupChallengeSetAllMembers(g, Guest<AngleSlotRecord>{s}, value);
        }));
    // The mode command sets the modes it is given; a started clip clears the signal.
    Logged<kThis, u32, u32, u32, u32>(sym::game::HandleSetAnimationModes.address,
                                      [this](Env&, u32, u32 h, u32 m) {
                                        if (!HasObject(h)) return 0u;
                                        SetModes(h, m);
                                        if (clip_clears_signal) signalled.erase(h);
                                        return 1u;
                                      });
    Logged<kThis, u32, u32, u32>(sym::game::HandleIsFlagSet.address, [this](Env&, u32, u32 h) {
      return signalled.count(h) != 0 ? 1u : 0u;
    });
    Logged<kThis, u32, u32, u32, f32>(
        sym::game::HandleCompareValue.address,
        [this](Env&, u32, u32 h, f32) { return compared.count(h) != 0 ? 1u : 0u; });
    Logged<kThis, u32, u32, u32, s32, f32, u32>(sym::game::HandleAnimate.address,
                                                [](Env&, u32, u32, s32, f32, u32) { return 1u; });
    Heard<kThis, u32, f32>(sym::game::AngleSlotRecordTurn.address);
    Heard<kThis, u32>(sym::game::AngleSlotRecordSetupStage.address);
    Heard<kThis, u32>(sym::game::AngleSlotRecordGatherSlots.address);
    Heard<kThis, u32, f32, u32>(sym::game::AngleSlotRecordPlaceStations.address);
    Heard<kThis, u32, u32, u32>(sym::game::AngleSlotRecordSetChainHit.address);
    Logged<kThis, u32, u32>(sym::game::ViewRecordB.address, [](Env&, u32) { return 1u; });
    Logged<kThis, u32, u32, u32>(sym::game::AddCameraZone.address, [this](Env& g, u32, u32 desc) {
      std::vector<u32> words(ViewRecordDesc::kSize / 4);
      for (u32 i = 0; i < words.size(); ++i) words[i] = g.Load<u32>(desc + 4 * i);
      std::vector<u32> shot(ViewShot::kSize / 4);
      for (u32 i = 0; i < shot.size(); ++i) shot[i] = g.Load<u32>(g.Load<u32>(desc + 76) + 4 * i);
      views.push_back(words);
      shots.push_back(shot);
      return 0x9000001u;
    });
    auto allocator = std::make_shared<Fake<u32(u32)>>([this](u32 size) {
      log.push_back({"ShotAllocate", {size}});
      return shot_refused ? 0u : Allocate(size);
    });
    env()[Guest<MemoryFunctions>{kMemoryFunctions}].allocate() = allocator->fn();
    fakes.push_back(allocator);
  }
};

}  // namespace qv::game::testing

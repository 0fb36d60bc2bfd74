/*
 * Gives level machine B's tests a planted scene and short ways to drive and inspect it. SetUp
 * allocates the machine and sets self, which the accessors build on, so they are of use only after
 * it has run. Tests steer the fakes by changing the answer fields, run a machine, and then read
 * the call log, the objects in the world or the record itself.
 */
#pragma once
// Level machine B's per-frame machines against the scene fakes, with the image's tables
// planted and every function they call faked and recorded.

#include <bit>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/words_fake.h"
#include "game/common/image_data.h"
#include "game/machines/level_machine_a.h"
#include "game/machines/level_machine_b.h"
#include "game/machines/level_machine_b_calls.h"
#include "game/testing/scene_fakes.h"
#include "symbols/table.h"

namespace qv::game::level_b_testing {

using testing::Fake;
using namespace level_b;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
// Handles step by two from these bases, so the gaps limit the counts: four targets end at
// 0x2000606, below the raised ones at 0x2000620. Forty entries run from 0x2000800 to 0x200084E.
constexpr u32 kStateHandle = 0x2000500;
constexpr u32 kSlotHandle = 0x2000580;
constexpr u32 kTargetHandle = 0x2000600;
constexpr u32 kRaisedHandle = 0x2000620;
constexpr u32 kAnchorHandle = 0x2000700;
constexpr u32 kChaserHandle = 0x2000710;
constexpr u32 kEntryHandle = 0x2000800;
constexpr u32 kStateId = 0x4000300;
constexpr u32 kSlotId = 0x4000380;
constexpr u32 kTargetId = 0x4000400;
constexpr u32 kEntryId = 0x4000900;
constexpr u32 kTower = 0x4000039;
constexpr u32 kFocusId = 0x5000;

// The twelve transition handlers, and which of them each state's flag runs.
constexpr u32 kTransitions[] = {0xA510E, 0xA511B, 0xA5128, 0xA5137, 0xA5158, 0xA5167,
                                0xA5176, 0xA519C, 0xA51AB, 0xA51BA, 0xA51FF, 0xA5350};
// State 8 holds 10 and so runs 0xA51FF. States 1 and 6 share handler 1, and states 2 and 11 share
// handler 2.
constexpr u8 kTransitionOf[] = {0, 1, 2, 4, 5, 6, 1, 7, 10, 3, 11, 2};

class LevelMachineBFrameFixture : public testing::SceneFixture {
 protected:
  void SetUp() override;
  void PlantValues(Env& g);

  // Writes the list as consecutive 32-bit words, the n-th at at + 4 * n, and touches nothing past
  // its end.
  static void Words(Env& g, u32 at, std::initializer_list<u32> words) {
    u32 k = 0;
    for (const u32 w : words) g.Store<u32>(at + 4 * k++, w);
  }
  void PlantTables(Env& g);
  void InstallFakes();

  // A fake of a function of words (engine/testing/words_fake.h), recorded when `logged`.
  void AddWords(const char* name, Convention convention, uint32_t words, qv::testing::Gives gives,
                bool logged, qv::testing::WordsFake::Body body) {
    // The symbol is looked up with the game:: prefix but logged under the bare name, which is the
    // one Count and CallsOf must be given. A null log leaves the calls unrecorded.
    qv::testing::AddWordsFake(fakes, logged ? &log : nullptr,
                              testing::SymbolNamed(std::string("game::") + name), name, convention,
                              words, gives, std::move(body));
  }

  Guest<LevelMachineB> Self() const { return {self}; }
  LevelMachineB M() { return env()[Self()]; }
  LevelSlot Slot(u32 i) {
    Env g = env();
    return SlotB(g, Self(), i);
  }
  BoundEntryB Bound(u32 e) {
    Env g = env();
    return EntryB(g, Self(), e);
  }
  TargetSlotB Target(u32 t) {
    Env g = env();
    return TargetSlotBOf(g, Self(), t);
  }
  u32 Count(std::string_view name) const { return static_cast<u32>(CallsOf(name).size()); }
  // Takes the first word of each logged PlaySoundCue call, in call order, with repeats kept.
  std::vector<u32> Cues() const {
    std::vector<u32> out;
    for (const auto& c : CallsOf("PlaySoundCue")) out.push_back(c.words[0]);
    return out;
  }
  // Gives state numbers, not handles: with only object 0x2000506 in the world the result is {3}.
  std::vector<u32> Shown() {
    std::vector<u32> out;
    for (u32 s = 0; s < 12; ++s) {
      if (ObjectOf(kStateHandle + 2 * s).in_world() != 0) out.push_back(s);
    }
    return out;
  }
  // The clip quotient the state objects report.
  void SetClip(f32 q) { animation_time = q; }
  void SetFocus(f32 x, f32 y, f32 z) {
    Actor().position()[0] = x;
    Actor().position()[1] = y;
    Actor().position()[2] = z;
  }
  // Changes only the state word; each slot keeps the node and handle SetUp gave it.
  void AllSlots(u32 state) {
    for (u32 i = 0; i < 8; ++i) Slot(i).state() = state;
  }

  u32 self = 0;
  // Holds object handles, whereas boxless below holds child ids.
  std::set<u32> flagged;
  std::set<u32> boxless;
  u32 compare_answer = 0;
  u32 focus_busy = 0;
  u32 probe_answer = 0;
  u32 view_records = 0;
  bool refuse_shot = false;
  f64 limit = 100.0;
  // The word at +76 of each description passed to AddCameraZone, in call order.
  std::vector<u32> requests;
  // Must live as long as the machine may allocate, since guest memory holds its address.
  std::shared_ptr<Fake<u32(u32)>> shots;
  std::vector<std::shared_ptr<void>> fakes;
};

using LevelMachineBFrame = LevelMachineBFrameFixture;

}  // namespace qv::game::level_b_testing

#pragma once
// Level machine A's stages, carrier, slots and targets against the scene fakes: the image's
// values planted, the stage, slot and target children made and every function they call
// faked and recorded.

#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "game/machines/level_machine_a.h"
#include "game/records/actor_record.h"
#include "game/testing/scene_fakes.h"

namespace qv::game::level_a_testing {

using testing::Fake;
using testing::SceneCall;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr f64 kStep = 2.0;

class LevelMachineAStagesFixture : public testing::SceneFixture {
 protected:
  void SetUp() override;
  void FakeQueries();

  Guest<LevelMachineA> Self() const { return {self}; }
  LevelMachineA M() { return env()[Self()]; }
  LevelSlot Slot(u32 i) {
    Env g = env();
    return LevelSlotOf(g, Self(), i);
  }
  u32 Count(std::string_view name) const { return static_cast<u32>(CallsOf(name).size()); }
  u32 EntryOfSlot(u32 i) { return env().Load<u32>(Slot(i).node() + 212); }
  void SetFocus(f32 x, f32 y, f32 z) {
    Actor().position()[0] = x;
    Actor().position()[1] = y;
    Actor().position()[2] = z;
  }
  // The shown stage objects, by stage.
  std::vector<u32> Shown() {
    std::vector<u32> out;
    for (u32 s = 0; s < 6; ++s) {
      if (ObjectOf(0x2000500 + 2 * s).in_world() != 0) out.push_back(s);
    }
    return out;
  }

  u32 self = 0;
  std::set<u32> flagged;
  std::set<u32> boxless;
  u32 compare_answer = 0;
  f64 clip_length = 1.0;
  u32 focus_in_range = 0;
  u32 probe_answer = 0;
  f64 limit = 100.0;
  // The points the components were created at, as the calls saw them.
  std::vector<f32> created_at;
  std::vector<std::shared_ptr<void>> fakes;
};

}  // namespace qv::game::level_a_testing

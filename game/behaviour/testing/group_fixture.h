#pragma once
// The group controller built by its own constructor against the scene fakes: the image's
// values and the stage table planted, the level's objects and children added (less those a
// test leaves `missing`), and every function it calls faked and recorded.

#include <bit>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/group_controller.h"
#include "game/behaviour/group_records.h"
#include "game/behaviour/stage_records.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "game/testing/scene_fakes.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/common.h"
#include "symbols/image.h"
#include "symbols/table.h"

namespace qv::game::group_testing {

using testing::Fake;
using testing::SceneCall;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
constexpr u32 kAnchorChild = 0x40001C2;
constexpr u32 kClip = 0x20001BE;
constexpr f32 kRise = 0.1f;
constexpr f32 kAimFloor = 100.0f;
constexpr u32 kPointBytes = 172;

inline u32 MainHandle(u32 k) {
  constexpr u32 kFirst[] = {0x2000218, 0x200021A, 0x200021E, 0x2000220, 0x2000224, 0x2000226};
  if (k < 6) return kFirst[k];
  if (k < 12) return 0x200022A + 2 * (k - 6);
  return 0x20003A0;
}
inline u32 SpinnerB(u32 i) {
  return 0x20001E4 + 4 * i;
}
inline u32 SpinnerC(u32 i) {
  return 0x2000332 + 2 * i;
}
inline u32 LiftHandle(u32 i) {
  return 0x20001E6 + 4 * i;
}
inline u32 SlotHandle(u32 i) {
  return 0x2000378 + 2 * i;
}
inline u32 BouncerHandle(u32 i) {
  return 0x2000236 + 2 * i;
}
inline u32 RunnerHandle(u32 i) {
  return 0x2000260 + 2 * i;
}
inline u32 Bits(f32 v) {
  return std::bit_cast<u32>(v);
}

class GroupFixture : public testing::SceneFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A call logged with the three floats at the pointer it was given last.
  void AppendPoint(Env& g, u32 at) {
    for (u32 k = 0; k < 3; ++k) log.back().words.push_back(g.Load<u32>(at + 4 * k));
  }

  // Three sources, so that no one of them is slow to compile.
  void InstallFakes();
  void InstallObjectFakes();
  void InstallCameraFakes();

  void Identity(u32 h) {
    const u32 m = FrameOf(h) + 16;
    for (u32 i = 0; i < 16; ++i) env().Store<f32>(m + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
  }
  u32 PositionOf(u32 h) { return FrameOf(h) + 16 + 48; }
  void Place(u32 h, f32 x, f32 y, f32 z) {
    const f32 p[3] = {x, y, z};
    for (u32 k = 0; k < 3; ++k) env().Store<f32>(PositionOf(h) + 4 * k, p[k]);
  }

  u32 Create() {
    CallCdecl<void>(sym::game::GroupControllerCreate.address, world);
    self = env()[Guest<u32>{kTrackStateObjectA}];
    created.push_back(self);
    ClearLog();
    views.clear();
    return self;
  }
  GroupController C() { return env()[Guest<GroupController>{self}]; }
  void Method(const char* name) { CallThiscall<void>(testing::SymbolNamed(name), self); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const SceneCall& c : log) names.push_back(c.name);
    return names;
  }
  u32 Count(std::string_view name) const { return static_cast<u32>(CallsOf(name).size()); }
  // The handles given to a command in order (its second word).
  std::vector<u32> HandlesOf(std::string_view name) const {
    std::vector<u32> out;
    for (const SceneCall& c : CallsOf(name)) out.push_back(c.words[1]);
    return out;
  }
  bool InWorld(u32 h) { return ObjectOf(h).in_world() != 0; }
  // The state machine run once in `state` at `elapsed` ms of state time.
  void RunState(u32 state, u32 elapsed) {
    C().state() = state;
    SetTime(100000);
    C().state_time() = 100000 - elapsed;
    ClearLog();
    Method("game::GroupControllerRunStates");
  }

  u32 self = 0;
  u32 anchor = 0;
  u32 anchor_points = 96;
  std::set<u32> missing;
  std::map<u32, u32> gates;
  std::vector<u32> level_nodes;
  std::set<u32> ended;
  u32 audio_answer = 0;
  bool shot_refused = false;
  std::vector<std::vector<u32>> views;
  std::vector<u32> vertex_words;
  std::vector<u16> lines;
  std::vector<u32> created;
  std::vector<std::shared_ptr<void>> fakes;
};

using GroupLifetime = GroupFixture;
using GroupUpdate = GroupFixture;
using GroupScene = GroupFixture;
using GroupStates = GroupFixture;
using GroupRelease = GroupFixture;
using GroupClosing = GroupFixture;

}  // namespace qv::game::group_testing

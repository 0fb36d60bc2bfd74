#pragma once
// The group controller's per-frame steps on a planted record, against the scene fakes with
// the image's values planted and every function they call faked and recorded.

#include <bit>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/group_controller.h"
#include "game/behaviour/group_records.h"
#include "game/behaviour/image_data.h"
#include "game/common/image_data.h"
#include "game/testing/scene_fakes.h"
#include "symbols/table.h"

namespace qv::game::group_steps_testing {

using testing::Fake;
using testing::SceneCall;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
constexpr u32 kAnchorChild = 0x40001C2;
constexpr u32 kRunnerLevelId = 0x7100000;
constexpr u32 kSpawnId = 0x7100001;
constexpr u16 kSingle = 0x07F;
constexpr u16 kDouble = 0x27F;

// The image's values as planted here.
constexpr f64 kStep = 1.5;
constexpr f32 kTop = 254.0f;
constexpr f32 kBottom = 241.0f;
constexpr f32 kLamp = 0.1f;
constexpr f32 kTurn = 4.0f;  // also the pads' nearness and the throw's short lift
constexpr f32 kFull = 1.0f;  // also the C pieces' arrival
constexpr f64 kPadStep = 2.0;
constexpr f32 kPadLift = 3.0f;
constexpr f32 kPadLow = 250.0f;
constexpr f32 kPadHigh = 259.0f;  // also the floor's low bound
constexpr f32 kBounceTop = 400.0f;
constexpr f32 kZoneHeight = 300.0f;
constexpr f32 kFloor = 280.0f;
constexpr f64 kFall = -0.05;
constexpr f32 kCatch = 5.0f;
constexpr f32 kFar = 1000.0f;
constexpr f32 kSpread = 10.0f;
constexpr f32 kBase = 1.0f;
constexpr f32 kAim = 2.0f;  // also the carry's spread
constexpr f64 kGlide = 0.3;
constexpr f32 kRise = 10.0f;
constexpr f64 kMid = 0.5;
constexpr f32 kCarryLift = 6.0f;

inline u32 Bits(f32 v) {
  return std::bit_cast<u32>(v);
}

class GroupStepsFixture : public testing::SceneFixture {
 protected:
  void SetUp() override;
  void PlantImage();

  u32 Add(u32 h) {
    known.insert(h);
    AddObject(h);
    Identity(h);
    return h;
  }
  void Identity(u32 h) {
    const u32 m = FrameOf(h) + 16;
    for (u32 i = 0; i < 16; ++i) env().Store<f32>(m + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
  }
  u32 PositionOf(u32 h) { return FrameOf(h) + 16 + 48; }
  void Place(u32 h, f32 x, f32 y, f32 z) {
    const f32 p[3] = {x, y, z};
    for (u32 k = 0; k < 3; ++k) env().Store<f32>(PositionOf(h) + 4 * k, p[k]);
  }
  // The focus record's box, both corners at the point: its centre.
  void Box(f32 x, f32 y, f32 z) {
    const f32 p[3] = {x, y, z};
    for (u32 k = 0; k < 3; ++k) {
      Actor().box()[k] = p[k];
      Actor().box()[k + 3] = p[k];
    }
  }

  void AppendPoint(Env& g, u32 at) {
    for (u32 k = 0; k < 3; ++k) log.back().words.push_back(g.Load<u32>(at + 4 * k));
  }

  void InstallFakes();

  // A model record for the object with `nodes` part matrices, part n at (n, 2n, 3n) unless
  // set.
  u32 Model(u32 h, u32 nodes) {
    const u32 record = Allocate(64);
    const u32 parts = Allocate(64 * nodes);
    env().Store<u32>(record + 4, nodes);
    env().Store<u32>(record + 40, parts);
    for (u32 n = 0; n < nodes; ++n) SetPart(parts, n, f32(n), f32(2 * n), f32(3 * n));
    records[h] = record;
    return parts;
  }
  void SetPart(u32 parts, u32 n, f32 x, f32 y, f32 z) {
    const f32 p[3] = {x, y, z};
    for (u32 k = 0; k < 3; ++k) env().Store<f32>(parts + 64 * n + 48 + 4 * k, p[k]);
  }
  // The anchor child with `points` zone entries, entry k's point at (k, 0, 0) + 0 and the
  // anchor's matrix a shift by (1000, 0, 0).
  void Anchor(u32 points) {
    const u32 child = AddChild(kAnchorChild, 0, points);
    Env g = env();
    const u32 first = g.Load<u32>(
        g[Guest<testing::ScenePointList>{g[Guest<testing::SceneChild>{child}].points()}].first());
    for (u32 k = 0; k < points; ++k) g.Store<f32>(first + 172 * k + 64, static_cast<f32>(k));
    const u32 m = child + 80;
    for (u32 i = 0; i < 16; ++i) g.Store<f32>(m + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    g.Store<f32>(m + 48, 1000.0f);
    C().anchor() = first;
    C().anchor_matrix() = m;
  }

  GroupController C() { return env()[Guest<GroupController>{self}]; }
  void Method(const char* name) { CallThiscall<void>(testing::SymbolNamed(name), self); }
  void Launch(u32 selector) {
    CallThiscall<void>(testing::SymbolNamed("game::GroupControllerLaunch"), self, selector);
  }
  u32 Count(std::string_view name) const { return static_cast<u32>(CallsOf(name).size()); }
  std::vector<u32> HandlesOf(std::string_view name) const {
    std::vector<u32> out;
    for (const SceneCall& c : CallsOf(name)) out.push_back(c.words[1]);
    return out;
  }
  f32 F(u32 word) const { return std::bit_cast<f32>(word); }
  bool InWorld(u32 h) { return ObjectOf(h).in_world() != 0; }
  u32 Hits() const { return Count("ApplyObjectAction"); }

  u32 self = 0;
  u32 runner_node = 0;
  u32 spawn_node = 0;
  std::set<u32> ended;
  std::set<u32> known;
  std::map<u32, u32> records;
  std::vector<std::shared_ptr<void>> fakes;
};

using GroupSlots = GroupStepsFixture;
using GroupPads = GroupStepsFixture;
using GroupBouncers = GroupStepsFixture;
using GroupRunners = GroupStepsFixture;
using GroupPieces = GroupStepsFixture;
using GroupLaunch = GroupStepsFixture;

}  // namespace qv::game::group_steps_testing

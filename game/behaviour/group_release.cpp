/*
 * Chooses the controller's next release from a random number and the escalation level, then sets
 * up the objects, state, cue and start time that go with it. Pick makes the choice without
 * touching guest memory, and GroupControllerRelease carries it out. The bouncer and runner states
 * serve as the free list: 0 means idle, and Ready takes a bouncer by setting it to 1. Also here
 * are a routine that draws the bouncers' boxes as lines and two lookups on the camera's linked
 * list of zones.
 */
#include "game/behaviour/group_calls.h"
#include "game/behaviour/group_controller.h"
#include "game/camera/camera_zones.h"
#include "game/common/box_corners.h"
#include "game/common/guest_frame.h"
#include "symbols/engine/pipelines.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"

namespace qv::game {
namespace {

using namespace group;

constexpr u32 kCueLaunch = 0x2000014;
constexpr u32 kCueCarryA = 0x2000022;
constexpr u32 kCueCarryB = 0x200001F;
constexpr u32 kNone = 0xFFFFFFFF;

enum class Branch { kA, kD, kE, kS, kZ };

// r runs from 0 to 99 and the tests are tried in order, so 71 to 84 gives kA at escalation 1 or
// more before the rest is looked at. At escalation 1, r of 29 gives kD, 30 falls between the
// ranges to kZ, and 31 gives kE. At escalation 2 with marked at 10, kS needs r above 75, which
// leaves 85 to 99 once kA has taken its share.
Branch Pick(s32 e, s32 r, s32 marked) {
  if (e >= 1 && r >= 71 && r <= 84) return Branch::kA;
  if (e == 0) return r < 64 ? Branch::kA : Branch::kZ;
  if (e == 1 || e == 2) {
    if (r < 30) return Branch::kD;
    if (r >= 31 && r <= (e == 1 ? 69 : 63)) return Branch::kE;
    if (e == 2 && r > marked + 65) return Branch::kS;
  }
  return Branch::kZ;
}

// Gives the lowest idle index, or kNone when every bouncer is in use; callers must replace kNone
// before using it as an index.
u32 FirstIdleBouncer(Env& g, Guest<GroupController> self) {
  for (u32 i = 0; i < GroupController::kBouncerCount; ++i) {
    if (GroupBouncerOf(g, self, i).state() == 0) return i;
  }
  return kNone;
}

// The bouncer shown and made ready.
void Ready(Env& g, Guest<GroupController> self, u32 n) {
  const GroupBouncer b = GroupBouncerOf(g, self, n);
  SetInWorld(g, self, b.handle(), 1);
  b.state() = 1;
}

void ShowAndStop(Env& g, Guest<GroupController> self, u32 k) {
  SetInWorld(g, self, Main(g, self, k), 1);
  StopAnimation(g, self, Main(g, self, k));
}

}  // namespace

void GroupControllerRelease(Env& g, Guest<GroupController> self) {
  const GroupController c = g[self];
  const s32 r = static_cast<s32>(NextRandom(g) % 100);
  u32 state = 0;
  u32 cue = kCueLaunch;
  switch (Pick(c.escalation(), r, static_cast<s32>(u32{c.marked_runner()}))) {
    case Branch::kA: {
      ShowAndStop(g, self, 8);
      u32 n = FirstIdleBouncer(g, self);
      if (n == kNone) {
        n = 0;
        // With no bouncer idle, the first five are put back to 0 and number 0 is used. Ready then
        // sets it to 1, which leaves 1 to 4 free for later releases.
        for (u32 i = 0; i < 5; ++i) GroupBouncerOf(g, self, i).state() = 0;
      }
      c.launch_first() = n;
      Ready(g, self, n);
      state = 3;
      break;
    }
    case Branch::kD:
      SetInWorld(g, self, Main(g, self, 7), 0);
      ShowAndStop(g, self, 11);
      c.carried() = 0;
      state = 5;
      cue = kCueCarryA;
      break;
    case Branch::kE:
      ShowAndStop(g, self, 10);
      c.carried() = 0;
      state = 6;
      cue = kCueCarryB;
      break;
    case Branch::kS:
      ShowAndStop(g, self, 9);
      // Takes the first idle runner. If none is idle, marked_runner keeps its earlier value and
      // that runner is shown. The number also feeds Pick, where a higher one makes kS less likely.
      for (u32 i = 0; i < GroupController::kBouncerCount; ++i) {
        if (GroupRunnerOf(g, self, i).state() == 0) {
          c.marked_runner() = i;
          break;
        }
      }
      SetInWorld(g, self, GroupRunnerOf(g, self, c.marked_runner()).handle(), 1);
      state = 4;
      break;
    case Branch::kZ: {
      ShowAndStop(g, self, 12);
      const u32 first = FirstIdleBouncer(g, self);
      c.launch_first() = first == kNone ? 0 : first;
      // The first bouncer must be made ready before the second search, or that search would find
      // the same one again. With none idle the pair falls back to 0 and 1.
      Ready(g, self, c.launch_first());
      c.state() = 7;
      Cue(g, kCueLaunch);
      const u32 second = FirstIdleBouncer(g, self);
      c.launch_second() = second == kNone ? 1 : second;
      Ready(g, self, c.launch_second());
      state = 7;
      break;
    }
  }
  c.state() = state;
  Cue(g, cue);
  c.state_time() = Clock(g);
}

void GroupControllerDrawBallBoxes(Env& g, Guest<GroupController> self) {
  constexpr u32 kVertexBytes = 36;
  constexpr u32 kVertices = 8;
  constexpr u32 kRed = 0xFFFF0000;
  // The frame holds 8 vertices of 36 bytes followed by the edge list, and the two offsets below
  // differ by the size of that list, so the areas don't overlap.
  GuestFrame frame(g, self.address, kVertices * kVertexBytes + sizeof kBoxEdges);
  const u32 vertices = frame.Local(4 + kVertices * kVertexBytes, kVertexBytes * kVertices);
  const u32 lines = frame.Local(4 + kVertices * kVertexBytes + sizeof kBoxEdges, sizeof kBoxEdges);
  for (u32 i = 0; i < GroupController::kBouncerCount; ++i) {
    const u32 box = g.Call(sym::game::HandleUpdateTransform, Table(g, self),
                           u32{GroupBouncerOf(g, self, i).handle()}, 0u, 12u, 0u);
    // An object without a model has no box to draw.
    if (box == 0) continue;
    for (u32 d = 0; d < kVertices; ++d) {
      const u32 v = vertices + kVertexBytes * d;
      for (u32 k = 0; k < 3; ++k) {
        // Bit k of the corner number picks the side on axis k: corner 5, binary 101, takes x and z
        // from the box's first vector and y from its second. The values are copied as raw bits.
        const bool high = ((d >> k) & 1) != 0;
        g.Store<u32>(v + 4 * k, g.Load<u32>(box + 4 * k + (high ? 0 : 12)));
      }
      g.Store<u32>(v + 24, kRed);
    }
    for (u32 k = 0; k < 24; ++k) g.Store<u16>(lines + 2 * k, kBoxEdges[k]);
    // A transform that returns 0 skips both the draw and the closing call.
    if (g.Call(sym::game::Immediate3DTransform, vertices, kVertices, 0u, 0u) != 0) {
      g.Call(sym::game::Immediate3DDrawIndexed, 1u, lines, 24u);
      g.Call(sym::game::Immediate3DEnd);
    }
  }
}

u32 CameraFindViewRecord(Env& g, Guest<CameraController> self, u32 id) {
  // The unsigned subtraction refuses ids on both sides of the range at once, as an id below the
  // first wraps to a large number. With duplicate ids the first in the list wins, and 0 means not
  // found.
  if (id - kFirstZoneId > kLastZoneId - kFirstZoneId) return 0;
  for (u32 r = g[self].first_zone(); r != 0; r = g[Guest<CameraZone>{r}].next()) {
    if (g[Guest<CameraZone>{r}].id() == id) return r;
  }
  return 0;
}

u32 CameraViewRecordList(Env& g, Guest<CameraController> self) {
  return g[self].first_zone();
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerRelease),
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerDrawBallBoxes),
    QV_SYMBOL_ROW(Thiscall, game::CameraFindViewRecord),
    QV_SYMBOL_ROW(Thiscall, game::CameraViewRecordList),
};

}  // namespace
}  // namespace qv::game

/*
 * Turns the pad word into one actor command. The word is matched against a list of masks and the
 * first hit decides: a move, action 16, or the launch. Moves obtain a direction from the camera or
 * from the actor and hand it to the path steps. The launch scans the scene's children for a target
 * to record on the actor while keeping an aim point ahead of it, then starts the ribbon from the
 * actor towards that aim. Jump tables and numeric constants are read from guest memory at run
 * time; a table word that matches no known label ends the routine early.
 */
#include "game/machines/actor_pad_commands.h"

#include <array>
#include <optional>

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "game/commands/child_records.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/machines/image_data.h"
#include "game/records/world_root.h"
#include "runtime/cpu.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/audio.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kMatrixAt = 176;
// The same value as kOwn: these rows move along the actor's own forward direction and not the
// camera's.
constexpr u32 kAhead = 4;
constexpr u32 kNoMove = 0xFFFFFFFF;
constexpr u32 kAction16 = 16;
constexpr u32 kLaunchAction = 9;
constexpr u32 kStepB33 = 33;
constexpr u32 kStepB34 = 34;
constexpr u32 kPointSet = 0x1;
// Bit 0 is clear so that a random bit can be or-ed in, giving 0x1000002 or 0x1000003.
constexpr u32 kAction16Cue = 0x1000002;
constexpr u32 kLaunchCue = 0x100000F;
constexpr u32 kTargetCue = 0x1000010;
constexpr u32 kTargetNode = 0;
constexpr u32 kTargetObject = 2;
constexpr u32 kSecondTargets = 3;
constexpr u32 kFirstHandle = 0x2000001;
constexpr u32 kLastHandle = 0x2FFFFFE;
constexpr s64 kBoxLimit = 19;
constexpr u32 kFirstFilteredLevel = 3;
constexpr u32 kFilteredLevels = 28;

enum DirectionCase : u32 { kForward, kLeft, kBack, kRight, kOwn };
// JumpTableCase answers with an index into this list, so the order must stay that of
// DirectionCase.
constexpr std::array<u32, 5> kDirectionLabels = {0xFD7D9, 0xFD7F1, 0xFD80D, 0xFD826, 0xFD83B};
// The positions in this list are the case numbers of LevelFilter; reordering it would swap the
// rules between levels.
constexpr std::array<u32, 9> kFilterLabels = {0xFC289, 0xFC2EC, 0xFC332, 0xFC378, 0xFC405,
                                              0xFC427, 0xFC449, 0xFC477, 0xFC4CE};

// mask is the guest address of a mask word, not the mask itself, so a changed mask in memory takes
// effect at the next step.
struct Row {
  u32 mask;
  u32 selector;  // kNoMove for the two commands that do not move
  u32 action;
};
// The first mask with a bit in the pad word decides.
constexpr std::array<Row, 9> kRows = {{
    {kStepRightMask, 0, 0},
    {kStepLeftMask, 2, 0},
    {kStepDownMask, 3, 0},
    {kStepUpMask, 1, 0},
    {kAction16Mask, kNoMove, kAction16},
    {kAction2Mask, kAhead, 2},
    {kLaunchMask, kNoMove, kLaunchAction},
    {kAction33Mask, kAhead, kStepB33},
    {kAction34Mask, kAhead, kStepB34},
}};

// kJumped is no verdict on the node: a table word led elsewhere and the caller must stop at once.
enum class Filter { kKeep, kClear, kJumped };

bool In(u32 n, u32 low, u32 high) {
  return n >= low && n <= high;
}

// An inner table pair of a filter handler: its first label clears, its second keeps.
Filter Inner(Env& g, u32 bytes, u32 table, u32 index, u32 clear, u32 keep) {
  // The lookup has two stages: the byte at the index picks a table entry, and the entry's label
  // decides.
  const std::array<u32, 2> labels = {clear, keep};
  const u32 c = JumpTableCase(g, table, g.Load<u8>(bytes + index), labels);
  if (c == kJumpedAway) return Filter::kJumped;
  return c == 0 ? Filter::kClear : Filter::kKeep;
}

// Whether the level keeps a kind-2 node of id n as a target.
Filter LevelFilter(Env& g, u32 n) {
  const u32 level = g.Load<u32>(kCurrentLevelNumber);
  // The subtraction is unsigned, so one comparison covers both ends: level 2 wraps to 0xFFFFFFFF
  // and is kept, as is 31, while 3 to 30 go on to the tables.
  if (level - kFirstFilteredLevel >= kFilteredLevels) return Filter::kKeep;
  const u8 entry = g.Load<u8>(kLaunchFilterBytes + (level - kFirstFilteredLevel));
  switch (JumpTableCase(g, kLaunchFilterTable, entry, kFilterLabels)) {
    case 0: {
      Filter f = Filter::kKeep;
      if (In(n, 0x4000045, 0x4000050)) {
        // The index counts from the start of the range: id 0x4000046 reads byte 1. A stray jump
        // has to be passed on before the second range is tested, or it would be lost as an
        // ordinary answer.
        f = Inner(g, kLaunchFilterABytes, kLaunchFilterATable, n - 0x4000045, 0xFC2C3, 0xFC2CA);
        if (f == Filter::kJumped) return f;
      }
      return In(n, 0x4000192, 0x40001C8) ? Filter::kClear : f;
    }
    case 1:
      if (!In(n, 0x4000158, 0x40001C1)) return Filter::kKeep;
      return Inner(g, kLaunchFilterBBytes, kLaunchFilterBTable, n - 0x4000158, 0xFC326, 0xFC32D);
    case 2:
      if (!In(n, 0x40000F0, 0x400016D)) return Filter::kKeep;
      return Inner(g, kLaunchFilterCBytes, kLaunchFilterCTable, n - 0x40000F0, 0xFC36C, 0xFC373);
    case 3:
      // The three ranges of this case do not overlap, so the order of the tests does not affect
      // the answer. Both inner tables end at the same pair of labels.
      if (In(n, 0x40002E3, 0x40002EA)) return Filter::kClear;
      if (In(n, 0x4000237, 0x400024B)) {
        return Inner(g, kLaunchFilterDBytes, kLaunchFilterDTable, n - 0x4000237, 0xFC3F9, 0xFC400);
      }
      if (In(n, 0x40002EC, 0x4000339)) {
        return Inner(g, kLaunchFilterEBytes, kLaunchFilterETable, n - 0x40002EC, 0xFC3F9, 0xFC400);
      }
      return Filter::kKeep;
    case 4:
      return In(n, 0x40000A0, 0x40000AD) ? Filter::kClear : Filter::kKeep;
    case 5:
      return In(n, 0x400009F, 0x40000AD) ? Filter::kClear : Filter::kKeep;
    case 6:
      return n == 0x40002E1 || n == 0x40002E2 ? Filter::kClear : Filter::kKeep;
    case 7:
      return In(n, 0x400001C, 0x4000020) || In(n, 0x4000032, 0x400003A) ||
                     In(n, 0x400017C, 0x4000188)
                 ? Filter::kClear
                 : Filter::kKeep;
    case 8:
      return Filter::kKeep;
    default:
      return Filter::kJumped;
  }
}

// The actor's forward direction (+176 turned through its matrix at +1152) made unit, into
// `out`.
void OwnForward(Env& g, Guest<ActorRecord> self, u32 out) {
  const ActorRecord a = g[self];
  g.Call(sym::game::Vec3TransformVectors, out, self.address + kMatrixAt, 1u,
         a.base_matrix().Address());
  g.Call(sym::game::Vec3Normalize, out, out);
}

void Cue(Env& g, u32 cue) {
  g.Call(sym::game::PlaySoundCue, cue, 0u);
}

// The remainder lies in 0 to 9. Each call draws one number, so the number and order of calls shape
// the generator's later output.
u32 Jitter(Env& g) {
  return cpu::Divide<u32>(g.ctx, g.mem, u64{g.Call(sym::game::Random)}, 10u,
                          sym::game::ActorPadCommandStep.address)
      .remainder;
}

// The aim point ahead of the actor, jittered by two draws of the generator.
void Aim(Env& g, Guest<ActorRecord> self, u32 forward, u32 aim) {
  // The forward vector is recomputed into the caller's buffer on each call. Just x and z are
  // jittered, x with the first draw and z with the second; the height follows from position and
  // direction alone.
  OwnForward(g, self, forward);
  const Vec3Value f = LoadVec3(g, Guest<Vec3>{forward});
  const Vec3Value p = LoadVec3(g, Guest<Vec3>{g[self].position().Address()});
  Vec3Value q = p + f * Load(g, g[kPatchWeight10]);
  const Real j = Load(g, g[kPatchWeight5]);
  q.x = q.x + (Real(g.ctx, static_cast<f64>(Jitter(g))) - j);
  q.z = q.z + (Real(g.ctx, static_cast<f64>(Jitter(g))) - j);
  StoreVec3(g, Guest<Vec3>{aim}, q);
}

f32 DistanceTo(Env& g, Guest<ActorRecord> self, u32 node, u32 scratch) {
  const ChildListNode c = g[Guest<ChildListNode>{node}];
  const Vec3Value at = {Load(g, c.position()[0]), Load(g, c.position()[1]),
                        Load(g, c.position()[2])};
  const Vec3Value p = LoadVec3(g, Guest<Vec3>{g[self].position().Address()});
  // scratch is left holding the vector from the actor to the node.
  StoreVec3(g, Guest<Vec3>{scratch}, {at.x - p.x, at.y - p.y, at.z - p.z});
  return g.Call(sym::game::Vec3Length, scratch);
}

void TakeTarget(Env& g, Guest<ActorRecord> self, u32 id) {
  const ActorRecord a = g[self];
  // The cue sounds just for the first target. Later ones replace contact_child silently, so of
  // several accepted nodes the last one stays.
  if (a.contact_flag() == 0) Cue(g, kTargetCue);
  a.contact_child() = id;
  a.contact_flag() = 1;
}

bool SmallBox(Env& g, u32 box) {
  const auto span = [&](u32 k) {
    const Real d = Load(g, g.Load<f32>(box + 4 * k)) - Load(g, g.Load<f32>(box + 12 + 4 * k));
    // The difference is converted to an integer before the comparison. Widening to 64 bits lets
    // the most negative 32-bit value be negated without overflow. Corners at 4 and 24 give 20 and
    // fail; a span of 19 passes.
    const s64 t = static_cast<s32>(Ftol(d.value()));
    return t < 0 ? -t : t;
  };
  return span(2) <= kBoxLimit && span(0) <= kBoxLimit && span(1) <= kBoxLimit;
}

void Launch(Env& g, Guest<ActorRecord> self) {
  const ActorRecord a = g[self];
  g.Call(sym::game::ApplyObjectAction, self.address, kLaunchAction);
  Cue(g, kLaunchCue);
  a.flags() = a.flags() | kPointSet;
  // Four vectors and a box of two corners: 4 * 12 + 24 = 72 bytes. The locals sit at 76, 64, 52,
  // 40 and 28, so they fill the frame without overlapping.
  constexpr u32 kLocals = 4 * Vec3::kSize + 24;
  GuestFrame frame(g, self.address, kLocals);
  const u32 forward = frame.Local(kLocals + 4, Vec3::kSize);
  const u32 aim = frame.Local(kLocals + 4 - 12, Vec3::kSize);
  const u32 scratch = frame.Local(kLocals + 4 - 24, Vec3::kSize);
  const u32 start = frame.Local(kLocals + 4 - 36, Vec3::kSize);
  const u32 box = frame.Local(28, 24);
  // Gives the ribbon an aim even if the child list is empty.
  Aim(g, self, forward, aim);
  const u32 owner = g[CurrentWorldRoot(g)].child_list_owner().Get().address;
  for (u32 node = g.Call(sym::game::ChildListFirst, owner); node != 0;
       node = g.Call(sym::game::ChildListNext, owner, node)) {
    const ChildListNode c = g[Guest<ChildListNode>{node}];
    if (c.motion_flag() == 0) continue;
    const f32 reach = g[kCameraFrameDeltaCap];
    if (c.motion_kind() == kTargetNode) {
      // A node without its attribute record is passed over as one whose first word is not 1.
      if (c.motion() == 0 || g[Guest<ChildMotion>{c.motion()}].type() != 1) continue;
      // A node exactly at the reach is accepted here, whereas the test for the other kind below
      // excludes it.
      if (DistanceTo(g, self, node, scratch) <= reach) {
        TakeTarget(g, self, c.id());
        continue;
      }
      // A node out of reach draws a fresh aim, so the final jitter and the generator's state
      // depend on how many such nodes the scan passes.
      Aim(g, self, forward, aim);
      continue;
    }
    // Nodes of other kinds, or of this kind in another effect mode, are passed without a new aim.
    if (a.effect_mode() != kSecondTargets || c.motion_kind() != kTargetObject) continue;
    const Filter eligible = LevelFilter(g, c.id());
    // Leaves before the ribbon starts; the action, the cue, the flag and any target already taken
    // stay in effect.
    if (eligible == Filter::kJumped) return;
    if (DistanceTo(g, self, node, scratch) < reach && eligible == Filter::kKeep) {
      const u32 handle = c.target();
      // A node in reach that fails the handle, action or box test is passed over and, unlike one
      // out of reach, leaves the aim unchanged.
      if (In(handle, kFirstHandle, kLastHandle) &&
          g.Call(sym::game::HandleFindChildAction, owner, u32{c.id()}) == 1) {
        g.Call(sym::game::ChildGetBox, owner, u32{c.id()}, box, 0u);
        if (SmallBox(g, box)) {
          TakeTarget(g, self, c.id());
          // A target of this kind ends the scan, while those of the first kind let it go on.
          break;
        }
      }
      continue;
    }
    Aim(g, self, forward, aim);
  }
  // RibbonStartAt raises the start point in place, so it gets a copy; passing the actor's own
  // position would lift the actor.
  CopyGuest(g, start, a.position().Address(), Vec3::kSize);
  OwnForward(g, self, forward);
  g.Call(sym::game::RibbonStartAt, g[CurrentWorldRoot(g)].ribbon().Get().address, start, forward,
         aim);
}

}  // namespace

// Just one command runs per call. If no mask matches, nothing is changed.
void ActorPadCommandStep(Env& g, Guest<ActorRecord> self, u32 a) {
  std::optional<Row> row;
  // With several bits set the earlier row wins: a word matching both kStepRightMask and
  // kAction2Mask only moves, with selector 0.
  for (const Row& r : kRows) {
    if ((a & g.Load<u32>(r.mask)) != 0) {
      row = r;
      break;
    }
  }
  if (!row) return;
  const ActorRecord actor = g[self];
  if (row->action == kAction16) {
    g.Call(sym::game::ApplyObjectAction, self.address, kAction16);
    actor.flags() = actor.flags() | kPointSet;
    Cue(g, kAction16Cue | (g.Call(sym::game::CrtRand) & 1));
    return;
  }
  if (row->action == kLaunchAction) {
    Launch(g, self);
    return;
  }
  GuestFrame frame(g, self.address, Vec3::kSize);
  const u32 d = frame.Local(Vec3::kSize + 4, Vec3::kSize);
  const Vec3 v = g[Guest<Vec3>{GetMoveDirection(g, self, d, row->selector)}];
  const f32 x = v.x(), y = v.y(), z = v.z();
  // Actions 33 and 34 skip the first step. For the others ActorPathStepA is tried first, and
  // ActorPathStepB runs just when it answers 0.
  if (row->action == kStepB33 || row->action == kStepB34 ||
      g.Call(sym::game::ActorPathStepA, self.address, x, y, z, row->action) == 0) {
    g.Call(sym::game::ActorPathStepB, self.address, x, y, z, row->action);
  }
}

// Writes the direction to out and returns its address. A selector above 4 yields the zero vector.
u32 GetMoveDirection(Env& g, Guest<ActorRecord> self, u32 out, u32 selector) {
  constexpr u32 kLocals = 3 * Vec3::kSize;
  GuestFrame frame(g, self.address, kLocals);
  const u32 at_local = frame.Local(kLocals + 4, Vec3::kSize);
  const u32 right_local = frame.Local(2 * Vec3::kSize + 4, Vec3::kSize);
  const u32 result = frame.Local(Vec3::kSize + 4, Vec3::kSize);
  const u32 camera = CurrentCameraControllerUnchecked(g).address;
  // Both camera vectors are fetched before the selector is looked at, even when the actor's own
  // direction is wanted.
  const Vec3Value at =
      LoadVec3(g, Guest<Vec3>{g.Call(sym::game::CameraGetAtVector, camera, at_local)});
  const Vec3Value right =
      LoadVec3(g, Guest<Vec3>{g.Call(sym::game::CameraGetRightVector, camera, right_local)});
  const Real zero = Load(g, 0.0f);
  Vec3Value v{zero, zero, zero};
  if (selector <= kOwn) {
    switch (JumpTableCase(g, kMoveDirectionTable, selector, kDirectionLabels)) {
      case kForward:
        // The camera's y is dropped and the rest is not made unit again, so a pitched camera gives
        // a shorter vector: (0.6, -0.8, 0) becomes (0.6, 0, 0). The actor's own direction below
        // keeps its y.
        v = {at.x, zero, at.z};
        break;
      case kLeft:
        v = {-right.x, zero, -right.z};
        break;
      case kBack:
        v = {-at.x, zero, -at.z};
        break;
      case kRight:
        v = {right.x, zero, right.z};
        break;
      case kOwn:
        OwnForward(g, self, result);
        v = LoadVec3(g, Guest<Vec3>{result});
        break;
      default:
        // out has not been written on this path; the result is whatever the code jumped to left in
        // eax.
        return g.ctx.eax;
    }
  }
  StoreVec3(g, Guest<Vec3>{out}, v);
  return out;
}

u32 RibbonStartAt(Env& g, Guest<Ribbon> self, u32 start, u32 direction, u32 target) {
  const Ribbon r = g[self];
  // A ribbon already under way is left alone, and the caller's points are not raised either.
  if (r.state() != 0) return self.address;
  const Real lift = Load(g, g[kAssemblyFrameExtent]);
  // The lift is written back into the caller's start and target, so both must be buffers the
  // caller can spare.
  g.Store<f32>(start + 4, (Load(g, g.Load<f32>(start + 4)) + lift).Single());
  g.Store<f32>(target + 4, (Load(g, g.Load<f32>(target + 4)) + lift).Single());
  const Vec3Value d = LoadVec3(g, Guest<Vec3>{direction});
  StoreVec3(g, Guest<Vec3>{r.model_position().Address()},
            LoadVec3(g, Guest<Vec3>{start}) + d * Load(g, g[kPatchFactorThree]));
  // The start is zero because the points are relative to model_position, which already includes
  // the step along the direction.
  for (u32 k = 0; k < 3; ++k) r.start_point()[k] = 0.0f;
  StoreVec3(g, Guest<Vec3>{r.start_direction().Address()}, d);
  const Vec3Value m = LoadVec3(g, Guest<Vec3>{r.model_position().Address()});
  const Vec3Value t = LoadVec3(g, Guest<Vec3>{target});
  // Start and target were raised by the same amount, so the lift cancels out of the offset's y,
  // apart from rounding.
  StoreVec3(g, Guest<Vec3>{r.end_offset().Address()}, {t.x - m.x, t.y - m.y, t.z - m.z});
  r.state() = 1;
  r.time_base() = u32{g[CurrentWorldRoot(g)].time()};
  return self.address;
}

namespace {

const dispatch::RegisterRows kRegisteredRows{
    QV_SYMBOL_ROW(Thiscall, game::ActorPadCommandStep),
    QV_SYMBOL_ROW(Thiscall, game::GetMoveDirection),
    QV_SYMBOL_ROW(Thiscall, game::RibbonStartAt),
};

}  // namespace
}  // namespace qv::game

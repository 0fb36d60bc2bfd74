/*
 * Saves the actor's state for a restart and puts the actor back there later. CopyTransformState
 * fills the restart fields, the snapshot and the saved motion, so it has to run before
 * RespawnActorAtCheckpoint, which copies them back and looks up the child the actor belonged to.
 * Depending on that child's type the actor falls or lands, or stands on one of the child's points.
 * For a point, RespawnFacingCode turns level and spot into a direction code, and the nearest of
 * the point's own directions orients the actor.
 */
#include "game/machines/actor_checkpoints.h"

#include <array>
#include <initializer_list>
#include <span>

#include "engine/core/guest_locals.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/commands/child_records.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/machines/image_data.h"
#include "game/machines/quad_tests.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/bodies.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kPlacedDirectly = 4;
constexpr u32 kStandAction = 10;
constexpr u32 kLandAction = 18;
constexpr u32 kFallAction = 35;
constexpr u32 kClassLanding = 4;
constexpr u32 kActionClassBits = 0x7;
constexpr u32 kAnimated = 1;
constexpr u32 kSubKindEntry = 0;
constexpr u32 kSubKindPoints = 1;
// The level whose respawn keeps the restart matrix's orientation.
constexpr u32 kLevelKeepingFacing = 8;
constexpr u32 kDirections = 4;

void CopyMatrixBytes(Env& g, u32 to, u32 from) {
  CopyGuest(g, to, from, Matrix::kSize);
}

u32 ActionClass(const Env& g, u32 action) {
  return g.Load<u32>(kActionClassTable + 4 * action) & kActionClassBits;
}

// One handler of the facing switch: codes for listed values of p, then an inner table for
// a range of p (p - first below `span`, or at most `span` when `inclusive`), else a default.
struct Pair {
  u32 key;
  u32 code;
};
// Holds eight pairs at most, and CodeOf sizes its buffer to match. Handler 0x109FA6 fills all
// eight; a ninth in the constexpr table would not compile, and both sizes have to grow together.
struct Pairs {
  std::array<Pair, 8> items{};
  u32 count = 0;
};
constexpr Pairs List(std::initializer_list<Pair> list) {
  Pairs pairs;
  for (const Pair& p : list) pairs.items[pairs.count++] = p;
  return pairs;
}
// The byte at bytes + byte_offset + (p - first) chooses a word of table. With first 64, span 139
// and inclusive set, p runs from 64 to 203, and p 70 reads byte 201 when byte_offset is 195.
struct InnerTable {
  u32 first = 0;
  u32 span = 0;  // 0: no inner table
  bool inclusive = false;
  u32 bytes = 0;
  u32 byte_offset = 0;
  u32 table = 0;
  Pairs labels;  // label, code
};
struct FacingHandler {
  u32 label;
  Pairs values;  // p, code
  u32 otherwise;
  InnerTable inner;
};

// The three labels of 0x10967C's inner table are also handlers of their own, so the outer table
// can reach them directly; both places give them the codes 1, 0 and 0 and have to agree.
constexpr std::array<FacingHandler, 26> kFacingHandlers = {{
    {0x109414, List({{15, 3}}), 0, {}},
    {0x1094A6, List({{40, 2}, {108, 2}, {82, 0}, {340, 0}, {381, 3}}), 0, {}},
    {0x109588, List({{2, 2}, {29, 2}, {224, 2}, {129, 1}, {247, 3}, {312, 3}}), 0, {}},
    {0x10967C,
     {},
     0,
     {8, 179, false, kFacingBytesA, 0, kFacingInner4,
      List({{0x1096B7, 1}, {0x1096DB, 0}, {0x1096FF, 0}})}},
    {0x1096B7, {}, 1, {}},
    {0x1096DB, {}, 0, {}},
    {0x1096FF, {}, 0, {}},
    {0x109726, List({{55, 1}, {92, 2}, {464, 2}, {207, 0}, {260, 0}, {341, 3}}), 0, {}},
    {0x10984C, List({{2, 2}, {12, 0}, {62, 0}, {125, 0}, {155, 1}, {280, 1}}), 0, {}},
    {0x109937,
     List({{410, 3}, {524, 3}, {732, 1}, {962, 2}, {247, 0}, {566, 0}}),
     0,
     {64, 139, true, kFacingBytesA, 195, kFacingInner9,
      List({{0x1099EC, 0}, {0x109A13, 1}, {0x109A37, 2}, {0x109A7F, 0}})}},
    {0x109AA6,
     {},
     0,
     {1, 102, false, kFacingBytesA, 351, kFacingInner10,
      List({{0x109AE2, 3}, {0x109B06, 2}, {0x109B2A, 0}, {0x109B4E, 0}})}},
    {0x109B75,
     {},
     0,
     {6, 163, false, kFacingBytesA, 465, kFacingInner11,
      List({{0x109BB0, 3}, {0x109BD4, 0}, {0x109BF8, 0}})}},
    {0x109C1F, List({{149, 2}}), 0, {}},
    {0x109C84, List({{11, 3}}), 0, {}},
    {0x109CE6, List({{43, 1}}), 0, {}},
    {0x109D48,
     {},
     0,
     {1, 145, false, kFacingBytesB, 0, kFacingInner15,
      List({{0x109D83, 0}, {0x109DA7, 1}, {0x109DCB, 0}})}},
    {0x109DF2, List({{239, 1}}), 0, {}},
    {0x109E57, List({{205, 0}, {290, 1}, {405, 2}, {408, 3}, {656, 3}, {688, 3}}), 0, {}},
    {0x109F7F, {}, 3, {}},
    {0x109FA6,
     List({{10, 1}, {55, 1}, {312, 1}, {396, 1}, {133, 2}, {332, 0}, {364, 3}, {400, 3}}),
     2,
     {}},
    {0x10A0FD, List({{8, 0}, {58, 0}, {154, 0}, {25, 1}, {291, 1}, {38, 3}}), 0, {}},
    {0x10A1E8,
     {},
     0,
     {21, 149, false, kFacingBytesB, 161, kFacingInner21,
      List({{0x10A227, 2}, {0x10A24B, 1}, {0x10A26F, 0}, {0x10A293, 0}})}},
    {0x10A2BA, List({{481, 3}}), 0, {}},
    {0x10A31F, List({{1, 2}}), 0, {}},
    {0x10A381,
     {},
     0,
     {6, 133, false, kFacingBytesB, 330, kFacingInner25,
      List({{0x10A3C0, 1}, {0x10A3E7, 2}, {0x10A40B, 3}, {0x10A42F, 0}, {0x10A453, 0}})}},
    {0x10A477, {}, 0, {}},
}};

// The code of the case a table word selects among labels listed with their codes.
u32 CodeOf(Env& g, u32 table, u32 index, const Pairs& labels) {
  // The unused words stay 0, so the span below stops at count; otherwise a table word of 0 would
  // match one of them.
  std::array<u32, 8> words{};
  for (u32 i = 0; i < labels.count; ++i) words[i] = labels.items[i].key;
  const u32 which =
      JumpTableCase(g, table, index, std::span<const u32>(words.data(), labels.count));
  return which == kJumpedAway ? kJumpedAway : labels.items[which].code;
}

}  // namespace

u32 RespawnFacingCode(Env& g, u32 level, u32 p) {
  constexpr u32 kFirstLevel = 2;
  constexpr u32 kLevels = 29;
  // Levels 2 to 30 have a table entry. The unsigned subtraction turns 0 and 1 into huge selectors,
  // which get code 0 like the levels above 30.
  const u32 selector = level - kFirstLevel;
  if (selector >= kLevels) return 0;
  std::array<u32, kFacingHandlers.size()> labels{};
  for (u32 i = 0; i < kFacingHandlers.size(); ++i) labels[i] = kFacingHandlers[i].label;
  const u32 which = JumpTableCase(g, kFacingTable, selector, labels);
  if (which == kJumpedAway) return kJumpedAway;
  const FacingHandler& h = kFacingHandlers[which];
  // Listed values win over the inner table. Under handler 0x109414, p 15 gives 3 and any other p
  // gives 0.
  for (u32 i = 0; i < h.values.count; ++i) {
    if (p == h.values.items[i].key) return h.values.items[i].code;
  }
  if (h.inner.span != 0) {
    const InnerTable& t = h.inner;
    // A p below first wraps to a large offset, so one comparison rejects both sides of the range:
    // with first 8 and span 179, p 5 and p 187 both get the default.
    const u32 offset = p - t.first;
    if (t.inclusive ? offset <= t.span : offset < t.span) {
      const u8 index = g.Load<u8>(t.bytes + t.byte_offset + offset);
      return CodeOf(g, t.table, index, t.labels);
    }
  }
  return h.otherwise;
}

u32 CopyTransformState(Env& g, Guest<ActorRecord> self, u32 index) {
  const ActorRecord a = g[self];
  a.restart_id() = u32{a.id()};
  // 0 stands for the current spot, so spot 0 can be saved just while the actor's own spot is 0.
  a.restart_spot() = index != 0 ? index : u32{a.spot()};
  a.restart_placement() = u32{a.placement()};
  CopyMatrixBytes(g, a.restart_matrix().Address(), a.transform().Address());
  a.restart_flags() = u32{a.flags()};
  a.restart_action() = static_cast<u32>(s32{a.index()});
  // RespawnActorAtCheckpoint copies the same range back with source and target exchanged, so
  // offset and size have to stay shared.
  GuestMemcpy(g, a.snapshot().Address(), self.address + ActorRecord::kSnapshotFrom,
              ActorRecord::kSnapshotBytes);
  SaveMotionState(g, g[self].motion());
  return 1;
}

u32 SaveMotionState(Env& g, Guest<ActorMotion> self) {
  const ActorMotion m = g[self];
  for (u32 k = 0; k < 3; ++k) {
    m.saved_velocity()[k] = g.Load<u32>(m.velocity().Address() + 4 * k);
  }
  m.saved_mode() = u32{m.mode()};
  // The height itself is not saved: here and in RestoreMotionState the copy is set from the height
  // of the moment, so a restore brings back velocity and mode alone.
  g.Store<u32>(m.height_copy().Address(), g.Load<u32>(m.height().Address()));
  return self.address;
}

u32 RestoreMotionState(Env& g, Guest<ActorMotion> self) {
  const ActorMotion m = g[self];
  for (u32 k = 0; k < 3; ++k) {
    g.Store<u32>(m.velocity().Address() + 4 * k, u32{m.saved_velocity()[k]});
  }
  m.mode() = u32{m.saved_mode()};
  g.Store<u32>(m.height_copy().Address(), g.Load<u32>(m.height().Address()));
  return self.address;
}

// A result of 0 does not mean that nothing happened: the snapshot, the restart fields and the
// three matrices are already back by the first early return. The reset of the children, the ring
// effect and the saved motion come just on the way to 1.
u32 RespawnActorAtCheckpoint(Env& g, Guest<ActorRecord> self) {
  const ActorRecord a = g[self];
  // Read before the snapshot goes over the record and written back after it, so these two values
  // keep what they reached since the save.
  const u16 collected = a.collected();
  const u16 restarts = a.word326();
  GuestMemcpy(g, self.address + ActorRecord::kSnapshotFrom, a.snapshot().Address(),
              ActorRecord::kSnapshotBytes);
  a.collected() = collected;
  a.word326() = restarts;
  a.id() = u32{a.restart_id()};
  // Set after the copy, so that whatever the snapshot holds for these fields does not last.
  a.contact_flag() = 0;
  a.tumble() = 0;
  a.tumble_time() = 0;
  a.marker() = 0;
  a.respawned() = 1;
  a.no_shadow() = 1;
  a.effect_mode() = 0;
  a.effect_time() = 0;
  a.contact_child() = kNone;
  a.spot() = u32{a.restart_spot()};
  a.placement() = u32{a.restart_placement()};
  const u32 matrix = a.transform().Address();
  const u32 target = a.matrix_b().Address();
  const u32 previous = a.matrix_a().Address();
  CopyMatrixBytes(g, matrix, a.restart_matrix().Address());
  CopyMatrixBytes(g, target, a.restart_matrix().Address());
  CopyMatrixBytes(g, previous, a.restart_matrix().Address());
  const u32 node = FindChildById(g, a.id());
  // A restart child the level no longer has is passed over as one without its table.
  if (node == 0) return 0;
  const ChildListNode c = g[Guest<ChildListNode>{node}];
  if (c.motion() == 0) return 0;
  const ChildMotion attr = g[Guest<ChildMotion>{c.motion()}];
  const u32 p = a.spot();
  if (p >= attr.count()) return 0;
  if (attr.type() == kSubKindEntry) {
    a.id() = u32{a.restart_id()};
    a.spot() = u32{a.restart_spot()};
    a.placement() = u32{a.restart_placement()};
    CopyMatrixBytes(g, matrix, a.restart_matrix().Address());
    CopyMatrixBytes(g, target, matrix);
    CopyMatrixBytes(g, previous, matrix);
    a.flags() = kPlacedDirectly;
    // Class 4 gets action 18 and the rest get 35: a class word of 0x14 gives 18, one of 0x13 gives
    // 35.
    const u32 action = ActionClass(g, static_cast<u32>(s32{a.index()})) == kClassLanding
                           ? kLandAction
                           : kFallAction;
    a.index() = static_cast<s32>(action);
    g.Call(sym::game::ApplyObjectAction, self.address, action);
  } else if (attr.type() == kSubKindPoints) {
    const u32 element = ChildPointElement(g, node, p);
    if (element == 0) return 0;
    const ChildKey e = g[Guest<ChildKey>{element}];
    // The point goes through the child's matrix as it is now, so a child that has moved since the
    // save takes the actor along. The actor's matrix is marked and copied once the position is in
    // place.
    g.Call(sym::game::Vec3TransformPoints, a.position().Address(), e.point(), 1u, c.matrix());
    g.Call(sym::game::MatrixMarkChanged, matrix);
    CopyMatrixBytes(g, target, matrix);
    CopyMatrixBytes(g, previous, matrix);
    a.flags() = kPlacedDirectly;
    a.index() = static_cast<s32>(kStandAction);
    const u32 code = RespawnFacingCode(g, g.Load<u32>(kCurrentLevelNumber), p);
    if (code == kJumpedAway) return 0;
    constexpr u32 kDirectionBytes = kDirections * Vec3::kSize;
    // Six vectors in one block: scratch first, up second, then the four directions.
    constexpr u32 kLocals = 2 * Vec3::kSize + kDirectionBytes;
    GuestFrame frame(g, self.address, kLocals);
    const u32 scratch = frame.Local(kLocals + 4, Vec3::kSize);
    const u32 up = scratch + Vec3::kSize;
    const u32 directions = up + Vec3::kSize;
    const u32 direction = g.Call(sym::game::GetMoveDirection, self.address, scratch, code);
    // The transform below writes over its input, so it works on a copy and the element keeps its
    // directions.
    CopyGuest(g, directions, e.directions(), kDirectionBytes);
    g.Call(sym::game::Vec3TransformVectors, directions, directions, kDirections, c.matrix());
    // Picks the direction nearest the wanted one by the length of their sum: for unit vectors, the
    // same way gives 2, a right angle about 1.41 and the opposite way 0.
    const u32 k =
        g.Call(sym::game::SelectVectorIndex, self.address, directions, kDirections, direction);
    if (g.Load<u32>(kCurrentLevelNumber) != kLevelKeepingFacing) {
      g.Call(sym::game::Vec3TransformVectors, up, e.normal(), 1u, c.matrix());
      const Vec3 d = g[Guest<Vec3>{directions + Vec3::kSize * k}];
      const Vec3 u = g[Guest<Vec3>{up}];
      g.Call(sym::game::OrientActorMatrix, self.address, f32{d.x()}, f32{d.y()}, f32{d.z()},
             f32{u.x()}, f32{u.y()}, f32{u.z()});
    }
  }
  // Types other than 0 and 1 come here too, with the restart matrix as copied above.
  a.pending_action() = kStandAction;
  ResetActiveAnimatedChildren(g, self);
  const u32 manager = g[CurrentWorldRoot(g)].level_objects().Get().address;
  g.Call(sym::game::LevelRingEffectStart, g.Load<u32>(manager + 8), a.position().Address());
  RestoreMotionState(g, g[self].motion());
  return 1;
}

// The actor passed in is not used: the children come from the current world's list, and the result
// is 1 even when that list is empty.
u32 ResetActiveAnimatedChildren(Env& g, Guest<ActorRecord>) {
  const WorldRoot w = g[CurrentWorldRoot(g)];
  const u32 owner = w.child_list_owner().Get().address;
  const u32 table = w.object_table().Get().address;
  for (u32 node = g.Call(sym::game::ChildListFirst, owner); node != 0;
       node = g.Call(sym::game::ChildListNext, owner, node)) {
    const ChildListNode c = g[Guest<ChildListNode>{node}];
    if (c.motion_flag() == 0 || c.motion_kind() != kAnimated) continue;
    // A child without its attribute record or its header has no saved modes to reset from.
    if (c.motion() == 0) continue;
    const u32 header = g[Guest<ChildMotion>{c.motion()}].data();
    if (header == 0) continue;
    const ChildKeyBlock saved = g[Guest<ChildKeyBlock>{header}];
    const u32 h = c.target();
    g.Call(sym::game::HandleResumeAnimation, table, h, 1u);
    g.Call(sym::game::HandleSetAnimationModes, table, h, u32{saved.animation_modes()});
    g.Call(sym::game::HandleSetAnimation, table, h, 0u);
    g.Call(sym::game::HandlePauseAnimation, table, h);
    g.Call(sym::game::HandleResumeAnimation, table, h, 1u);
    g.Call(sym::game::HandleSetInWorld, table, h, 1u, 0u);
    // Cleared after use, so a second reset with no new save in between sets the modes to 0.
    saved.animation_word40() = 0;
    saved.animation_word44() = 0;
    saved.animation_modes() = 0;
  }
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::CopyTransformState),
    QV_SYMBOL_ROW(Thiscall, game::SaveMotionState),
    QV_SYMBOL_ROW(Thiscall, game::RestoreMotionState),
    QV_SYMBOL_ROW(Thiscall, game::RespawnActorAtCheckpoint),
    QV_SYMBOL_ROW(Thiscall, game::ResetActiveAnimatedChildren),
};

}  // namespace
}  // namespace qv::game

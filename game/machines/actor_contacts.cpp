/*
 * Walks the world's child list once for an actor and lets each child react to being touched:
 * collecting, landing, switches, warps, captures, checkpoints and solid boxes.
 * ProcessActorContacts filters out actions that take no contact, sets up scratch space in a guest
 * frame and hands each node to Pass::Child, which dispatches by motion kind. The handlers share
 * that scratch space: a box is fetched into it and then probed, so the fetch must come first. Each
 * handler answers how the walk goes on, because some remove the node they were given. Checkpoint
 * also writes the restart state that the respawn later reads.
 */
#include "game/machines/actor_contacts.h"

#include <array>

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/behaviour/stage_records.h"
#include "game/bodies/body_rings.h"
#include "game/commands/child_records.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/machines/image_data.h"
#include "game/machines/quad_tests.h"
#include "game/records/shell.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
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

namespace qv::game {
namespace {

constexpr u32 kClassBits = 0x7;
constexpr u32 kNoContactClass = 4;
// Turned away at the start of the pass even if its class allows contact; Landing also hands out
// this action on level 12.
constexpr s32 kNoContactAction = 52;
constexpr u32 kKinds = 5;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr f32 kProbeSpeed = 5.0f;
constexpr u32 kAllActions = 53;
constexpr u32 kPickUpObject = 0x7F00000;
constexpr u32 kOnePickUpCue = 9;
constexpr u32 kPickUpsCue = 10;
// Cap on the actor's collected count, applied before the sum is narrowed to 16 bits.
constexpr u32 kMostPickUps = 999;
constexpr u32 kLandingsOff = 2;
constexpr u32 kSettleAction = 46;
constexpr u32 kFallAction = 22;
constexpr u32 kWarpAction = 10;
constexpr u32 kCaptureCue = 0x1000015;
constexpr u32 kCheckpointCue = 0x1000011;
constexpr u32 kPointSet = 0x1;
constexpr u32 kPositionSet = 0x4;
// The same bit as kPositionSet, but a warp assigns it as the whole flag word and so clears
// kPointSet too.
constexpr u32 kWarped = 4;
constexpr u32 kSwitchArmed = 1;
constexpr u32 kLastSwitchStyle = 3;
// Attribute sub-kinds of the box children.
constexpr u32 kWarp = 4;
constexpr u32 kCheckpoint = 5;
constexpr u32 kCapture = 6;

// The order must match kKindLabels, since the matched label's position is used as the enumerator.
enum KindCase : u32 { kPickUp, kLanding, kSwitch, kBoxes, kSolid };
constexpr std::array<u32, kKinds> kKindLabels = {0x1062EC, 0x1064C0, 0x106AD7, 0x106D21, 0x10734E};
constexpr std::array<u32, 4> kStyleLabels = {0x106C0C, 0x106C1F, 0x106C54, 0x106C76};
// Indexed by the label that matched in kStyleLabels, not by the style number itself; the two
// arrays must keep the same order.
constexpr std::array<u32, 4> kStyleModes = {0, 1, 4, 16};

// How the walk goes on after a child: to the list's next node, to the link saved before the
// child was removed, or not at all (the pass ends with the result in `result`).
enum class Next { kList, kSaved, kEnd };

// Guest addresses of the scratch areas, which have to be guest memory because called guest
// functions read and write them. They are valid while the frame in ProcessActorContacts lives.
struct Locals {
  u32 box, centre, widened, push, point, index, scratch;
};

// State of one walk. Owner and level are read once at the start, while the other world objects are
// looked up again at each use.
class Pass {
 public:
  Pass(Env& g, Guest<ActorRecord> self, const Locals& l)
      : g_(g),
        self_(self),
        a_(g[self]),
        l_(l),
        owner_(g[CurrentWorldRoot(g)].child_list_owner().Get().address),
        level_(g.Load<u32>(kCurrentLevelNumber)) {}

  Next Child(u32 node);
  // Holds a link only after a handler has returned kSaved; the walk reads it in no other case.
  u32 saved = 0;
  // Read only on kEnd. It stays 1 unless Solid fails to place the actor or a jump table led to a
  // foreign handler, whose eax is then passed on.
  u32 result = 1;

 private:
  Next PickUp(const ChildListNode& c);
  Next Landing(const ChildListNode& c);
  Next Switch(const ChildListNode& c);
  Next Boxes(const ChildListNode& c);
  Next Solid(const ChildListNode& c);
  Next Checkpoint(const ChildListNode& c);

  // The class is the low three bits of the action's table word, so it ranges from 0 to 7. The
  // action is not range-checked here.
  u32 ClassOf(u32 action) const {
    return g_.Load<u32>(kActionClassTable + 4 * action) & kClassBits;
  }
  u32 BoxCount(u32 id) { return g_.Call(sym::game::HandleFindChildAction, owner_, id); }
  // Overwrites the shared box, so Probe and InBox speak about the box fetched last.
  void FetchBox(u32 id, u32 i) { g_.Call(sym::game::ChildGetBox, owner_, id, l_.box, i); }
  u32 Probe(const ChildListNode& c) {
    return g_.Call(sym::game::CollisionProbe, owner_, l_.box, c.matrix(), a_.box().Address(), 0u,
                   0u, kProbeSpeed);
  }
  void Contact(const ChildListNode& c, u32 on) {
    g_.Call(sym::game::SwitchChildElements, g_[CurrentWorldRoot(g_)].action_runner().Get().address,
            c.Address(), on);
  }
  u32 InBox() { return g_.Call(sym::game::PointInBox1390E, l_.box, a_.transform().Address()); }
  Real DistanceTo(u32 at) {
    const Vec3Value p = LoadVec3(g_, Guest<Vec3>{a_.position().Address()});
    const Vec3Value q = LoadVec3(g_, Guest<Vec3>{at});
    const Vec3Value d = {p.x - q.x, p.y - q.y, p.z - q.z};
    return Sqrt(Dot(d, d));
  }
  // The limit is inclusive, and the constants passed as radius are used purely as distances here,
  // whatever their names say.
  bool Near(u32 at, Guest<f32> radius) {
    return DistanceTo(at).value() <= static_cast<f64>(g_[radius]);
  }
  void MarkChanged(const Matrix& m) { g_.Call(sym::game::MatrixMarkChanged, m.Address()); }
  void CopyCurrentTo(const Matrix& m) {
    CopyGuest(g_, m.Address(), a_.transform().Address(), Matrix::kSize);
  }
  // The flags are read after the call, so changes it makes to other bits survive. Then 0x4 is
  // cleared and 0x1 set: 0x6 becomes 0x3.
  void Act(u32 action) {
    g_.Call(sym::game::ApplyObjectAction, self_.address, action);
    a_.flags() = (a_.flags() & ~kPositionSet) | kPointSet;
  }
  // The actor's position put on the point of a node's table; false when the node or the
  // point is not there.
  bool PlaceOnPoint(u32 id, u32 index) {
    const u32 node = FindChildById(g_, id);
    const u32 element = node == 0 ? 0 : ChildPointElement(g_, node, index);
    if (element == 0) return false;
    // The table point is in the child's space and the node's matrix takes it to the world. The
    // transform is marked before it is copied, so both other matrices receive it as the mark
    // leaves it.
    g_.Call(sym::game::Vec3TransformPoints, a_.position().Address(),
            g_[Guest<ChildKey>{element}].point(), 1u, g_[Guest<ChildListNode>{node}].matrix());
    MarkChanged(a_.transform());
    CopyCurrentTo(a_.matrix_b());
    CopyCurrentTo(a_.matrix_a());
    return true;
  }
  // The child's object and its node out of the world; the walk goes on from its saved link.
  Next Remove(const ChildListNode& c) {
    // Link, id and target must be read while the node is still in the list; after the removal the
    // walk can no longer ask it for its successor.
    saved = c.next();
    const u32 id = c.id();
    g_.Call(sym::game::ObjectTableRemove, g_[CurrentWorldRoot(g_)].object_table().Get().address,
            u32{c.target()});
    g_.Call(sym::game::ChildListRemoveById, owner_, id);
    return Next::kSaved;
  }
  void Cue(u32 cue) { g_.Call(sym::game::PlaySoundCue, cue, 0u); }
  u32 ProbeNodes(u32 at) {
    const Vec3 p = g_[Guest<Vec3>{at}];
    // Preset so that a probe which writes no index can be told from one that found point 0. The
    // answer is the child id, or kNone.
    g_.Store<u32>(l_.index, kNone);
    return g_.Call(sym::game::ProbePathNodes, self_.address, f32{p.x()}, f32{p.y()}, f32{p.z()},
                   kProbeSpeed, l_.index, l_.scratch, kAllActions, 1u);
  }
  void CopyVector(u32 to, u32 from) { CopyGuest(g_, to, from, Vec3::kSize); }

  Env& g_;
  Guest<ActorRecord> self_;
  ActorRecord a_;
  Locals l_;
  u32 owner_;
  u32 level_;
};

Next Pass::Child(u32 node) {
  const ChildListNode c = g_[Guest<ChildListNode>{node}];
  // An inactive child does no more than report contact, and that for its box 0 alone. Boxes clears
  // this flag on a capture, which moves the child onto this path from the next pass on.
  if (c.motion_flag() == 0) {
    if (c.has_elements() == 0) return Next::kList;
    FetchBox(c.id(), 0);
    const u32 hit = Probe(c);
    // The unsigned difference is a range test: on level 13 it admits 0x4000087 and 0x4000088, and
    // smaller ids wrap to large values. These children, and all on level 1, go by the probe alone;
    // elsewhere a point inside the box counts as well.
    if (level_ == 1 || (level_ == 13 && c.id() - 0x4000087 < 2)) {
      Contact(c, hit);
    } else {
      Contact(c, hit != 0 ? 1 : InBox());
    }
    return Next::kList;
  }
  const u32 kind = c.motion_kind();
  // Must come before the table lookup, which has entries for kinds 0 to 4 only. Higher kinds just
  // report contact when the actor is near.
  if (kind >= kKinds) {
    if (Near(c.position().Address(), kPvsPercentScale)) {
      FetchBox(c.id(), 0);
      Contact(c, Probe(c));
    }
    return Next::kList;
  }
  switch (JumpTableCase(g_, kContactKindTable, kind, kKindLabels)) {
    case kPickUp:
      return PickUp(c);
    case kLanding:
      return Landing(c);
    case kSwitch:
      return Switch(c);
    case kBoxes:
      return Boxes(c);
    case kSolid:
      return Solid(c);
    default:
      // The table word matched no known label and was called instead; its return value becomes the
      // result of the whole pass.
      result = g_.ctx.eax;
      return Next::kEnd;
  }
}

Next Pass::PickUp(const ChildListNode& c) {
  if (!Near(c.position().Address(), kBoxSoundTimeFactor)) return Next::kList;
  FetchBox(c.id(), 0);
  if (Probe(c) == 0) {
    Contact(c, 0);
    return Next::kList;
  }
  Contact(c, 1);
  // Level data: a child without its attribute record ends here.
  if (c.motion() == 0) return Next::kList;
  const ChildMotion attr = g_[Guest<ChildMotion>{c.motion()}];
  // Contact is reported for any type, but only type 0 is collected and removed.
  if (attr.type() != 0) return Next::kList;
  const u32 manager = g_[CurrentWorldRoot(g_)].level_objects().Get().address;
  const u32 object = g_.Call(sym::game::LevelObjectCloneById, manager, kPickUpObject);
  g_.Call(sym::game::LevelObjectSetTransform, manager, object, c.position().Address());
  const u32 amount = attr.count();
  Cue(amount > 1 ? kPickUpsCue : kOnePickUpCue);
  // The sum is formed in 32 bits, so it cannot wrap before the cap: 990 plus 20 gives 1010, stored
  // as 999.
  const u32 total = u32{a_.collected()} + (amount & 0xFFFF);
  a_.collected() = static_cast<u16>(total > kMostPickUps ? kMostPickUps : total);
  return Remove(c);
}

// Tests every box of the child and, on a hit, records the position and chooses a landing action
// from the child's attribute. A child without a target skips the distance test, as does any child
// on levels 5, 6 and 8.
Next Pass::Landing(const ChildListNode& c) {
  if (g_[CurrentShell(g_)].mode() == kLandingsOff) return Next::kList;
  const u32 id = c.id();
  if (c.target() != kNone && !Near(c.position().Address(), kPvsPercentScale) && level_ != 5 &&
      level_ != 6 && level_ != 8) {
    return Next::kList;
  }
  const bool has_object = c.target() != kNone;
  const bool special =
      (level_ == 4 && id == 0x4000050) || (level_ == 20 && (id == 0x4000156 || id == 0x4000157));
  // Remembers a hit on an earlier box, so that a miss on the last one does not switch the contact
  // off again.
  bool landed = false;
  for (u32 i = 0;; ++i) {
    const u32 n = BoxCount(id);
    if (i >= n) break;
    FetchBox(id, i);
    if (a_.effect_mode() == 2) {
      // In effect mode 2 the default depends on the target: children with one are skipped unless
      // listed, children without one are handled unless listed. The span of 61 ids on level 22
      // runs from 0x4000164 to 0x40001A0.
      const bool kept = has_object ? (level_ == 26 && id == 0x4000092) ||
                                         (level_ == 20 && id == 0x400006E) ||
                                         (level_ == 22 && id - 0x4000164 < 61)
                                   : !((level_ == 12 && id > 0x4000069 && id <= 0x4000078) ||
                                       (level_ == 11 && (id == 0x40002F0 || id - 0x40002F2 <= 2)));
      if (!kept) break;
    }
    // A pending action of class 4 counts as a miss even when the probe hits. The special children
    // get a second chance through the point test, and their misses never switch the contact off.
    if (Probe(c) == 0 || ClassOf(a_.pending_action()) == kNoContactClass) {
      if (!special) {
        if (i + 1 == n && !landed) Contact(c, 0);
        continue;
      }
      if (InBox() == 0) continue;
    }
    Contact(c, 1);
    CopyVector(a_.position_b().Address(), a_.position().Address());
    CopyVector(a_.position_a().Address(), a_.position().Address());
    MarkChanged(a_.matrix_b());
    MarkChanged(a_.matrix_a());
    landed = true;
    // For these actions the landing settles the motion record and releases its component; no new
    // action is applied to the actor.
    if (g_.Call(sym::game::ActionInTableSet) == 1) {
      g_.Call(sym::game::ActorMotionApplyAction, a_.motion().address, kSettleAction);
      g_.Call(sym::game::ComponentRefRelease, a_.motion().address + ActorMotion::kComponent);
      continue;
    }
    const u32 current = static_cast<u32>(s32{a_.index()});
    u32 action = 52;
    // Unsigned range test for actions 49 to 51, which on level 12 keep the preset 52.
    if (!(level_ == 12 && current - 49 < 3)) {
      // Level data: a child without its attribute record ends here.
      if (c.motion() == 0) return Next::kList;
      const u32 value = g_[Guest<ChildMotion>{c.motion()}].count();
      // From class 6 the result is 39 for value 3 and 40 for any other. From the other classes the
      // value is an offset from 19: 0 gives 19 and 3 gives 22.
      action = ClassOf(current) == 6 ? (value == 3 ? 39 : 40) : value + 19;
    }
    Act(action);
  }
  return Next::kList;
}

// Reacts only to the child the actor stands on, by id and without a probe; any other switch has
// its contact turned off. Starting the switch and falling from it happen in different passes,
// linked by word40 in the child's header.
Next Pass::Switch(const ChildListNode& c) {
  if (c.id() != a_.id()) {
    Contact(c, 0);
    return Next::kList;
  }
  const u32 table = g_[CurrentWorldRoot(g_)].object_table().Get().address;
  const f64 extent = g_.Call(sym::game::HandleGetAnimationTime, table,
                             g_.Call(sym::game::GetTableEntryWithFallback, self_.address));
  const f64 value = g_.Call(sym::game::HandleGetFloatValue, table,
                            g_.Call(sym::game::GetTableEntryWithFallback, self_.address), 0u);
  const Real ratio = Real(g_.ctx, extent) / Real(g_.ctx, value);
  const s32 current = a_.index();
  // Action 10 triggers at once. Actions 0 and 2 need the ratio of animation time to the handle's
  // float value to pass the limit; any other action leaves the switch as it is.
  if (!(current == 10 ||
        (ratio.value() > g_[kSwitchExtentRatio] && (current == 0 || current == 2)))) {
    return Next::kList;
  }
  Contact(c, 1);
  // Level data: a child without its attribute record or its header ends here.
  if (c.motion() == 0) return Next::kList;
  const u32 header = g_[Guest<ChildMotion>{c.motion()}].data();
  if (header == 0) return Next::kList;
  const ChildKeyBlock h = g_[Guest<ChildKeyBlock>{header}];
  if (g_.Load<u8>(header + 4) != kSwitchArmed) return Next::kList;
  // Runs once per trigger: word40 goes from 0 to 1 and blocks a second start until the children's
  // reset clears it.
  if (h.animation_word40() == 0) {
    h.animation_word40() = 1;
    const u32 handle = c.target();
    // The old modes are kept in the header before they are overwritten below, because the reset of
    // the animated children puts them back from there.
    h.animation_modes() = g_.Call(sym::game::HandleGetAnimationModes, table, handle);
    const u32 style = g_.Load<u32>(header + 8);
    if (style <= kLastSwitchStyle) {
      const u32 k = JumpTableCase(g_, kSwitchStyleTable, style, kStyleLabels);
      if (k == kJumpedAway) {
        result = g_.ctx.eax;
        return Next::kEnd;
      }
      // The second label, for example, sets mode 1, pauses the animation and plays a sound; the
      // first sets mode 0 and does neither of the other two.
      g_.Call(sym::game::HandleSetAnimationModes, table, handle, kStyleModes[k]);
      if (k != 0) g_.Call(sym::game::HandlePauseAnimation, table, handle);
      if (k == 1) g_.Call(sym::game::PlayLevelSoundAt, a_.position().Address(), 1u);
    }
  }
  // The start above sets exactly 1, so it does not cause a fall in the same pass; word40 must have
  // risen further. The comparison is signed, so a value with the top bit set does not count.
  if (static_cast<s32>(u32{h.animation_word40()}) > 1 &&
      ClassOf(static_cast<u32>(s32{a_.index()})) != kNoContactClass &&
      ClassOf(a_.pending_action()) != kNoContactClass) {
    Act(kFallAction);
  }
  return Next::kList;
}

// Handles captures, warps and checkpoints, told apart by the attribute's type. A capture tests
// distance before it probes; the other types probe and report contact for each box in turn.
Next Pass::Boxes(const ChildListNode& c) {
  // Level data: a child without its attribute record ends here.
  if (c.motion() == 0) return Next::kList;
  const ChildMotion attr = g_[Guest<ChildMotion>{c.motion()}];
  const u32 id = c.id();
  for (u32 i = 0; i < BoxCount(id); ++i) {
    FetchBox(id, i);
    const u32 sub = attr.type();
    if (sub == kCapture) {
      const Real f = Load(g_, g_[kGridPitchMargin]);
      const auto corner = [&](u32 k) { return Load(g_, g_.Load<f32>(l_.box + 4 * k)); };
      // For x and z the two corners are added and divided by f; y is taken straight from word 4 of
      // the box. The result serves the ring, the distance test and the captured position.
      StoreVec3(g_, Guest<Vec3>{l_.centre},
                {(corner(0) + corner(3)) / f, corner(4), (corner(2) + corner(5)) / f});
      const u32 holder = g_[CurrentWorldRoot(g_)].world_holder().Get().address;
      if (a_.no_shadow() != 0 && level_ != 1) {
        // Runs before the distance test, so the ring is requested on each pass however far away
        // the actor is.
        g_.Call(sym::game::BodyRingASpawn, holder, l_.centre);
      }
      if (!Near(l_.centre, kPvsPercentScale)) break;
      if (Probe(c) == 0 || ClassOf(a_.pending_action()) == kNoContactClass) continue;
      CopyVector(a_.position_b().Address(), l_.centre);
      MarkChanged(a_.matrix_b());
      CopyCurrentTo(a_.matrix_a());
      a_.tumble() = 1;
      a_.tumble_time() = 0;
      g_.Call(sym::game::SetFlagGroup, self_.address, 0u, 1u);
      if (level_ != 1) SetArrivalFlag(g_);
      // Makes the capture a single event: the next pass sees an inactive child and only reports
      // contact.
      c.motion_flag() = 0;
      if (level_ != 1) Cue(kCaptureCue);
      continue;
    }
    if (Probe(c) == 0) {
      Contact(c, 0);
      continue;
    }
    Contact(c, 1);
    if (sub == kWarp) {
      // Here count holds the target child's id and word its point; kNone in either means no warp
      // leads from this child.
      if (attr.count() == kNone || attr.word() == kNone) continue;
      // The old id and spot must be saved before the lines that overwrite them.
      a_.previous_id() = u32{a_.id()};
      a_.id() = u32{attr.count()};
      a_.previous_spot() = u32{a_.spot()};
      a_.spot() = u32{attr.word()};
      a_.pending_action() = kWarpAction;
      // A target child that is missing, has no point table or too few points: not followed.
      if (!PlaceOnPoint(a_.id(), a_.spot())) break;
      a_.flags() = kWarped;
      a_.index() = static_cast<s32>(kWarpAction);
      g_.Call(sym::game::PlayLevelCue);
      continue;
    }
    // Returns at once because the child is removed inside; its remaining boxes must not be asked
    // for.
    if (sub == kCheckpoint) return Checkpoint(c);
  }
  return Next::kList;
}

Next Pass::Checkpoint(const ChildListNode& c) {
  const WorldRoot w = g_[CurrentWorldRoot(g_)];
  g_.Call(sym::game::SpinBodyStart, a_.position().Address());
  g_.Call(sym::game::CameraControllerUpdate, w.camera_holder().Get().address);
  // Records the actor's current point first; the probe below may then replace it with the point
  // nearest to the checkpoint child. Reversed, this copy would overwrite the probed point.
  g_.Call(sym::game::CopyTransformState, self_.address, 0u);
  const u32 r = ProbeNodes(c.position().Address());
  const u32 k = g_.Load<u32>(l_.index);
  if (r != kNone && k != kNone) {
    // The pair is written in three places because the respawn puts the snapshot back over the
    // record, restart pair included. If only the first pair were changed, the old point would
    // return with the snapshot.
    a_.restart_id() = r;
    a_.restart_spot() = k;
    a_.snapshot_id() = r;
    a_.snapshot_spot() = k;
    a_.snapshot_restart_id() = r;
    a_.snapshot_restart_spot() = k;
  }
  if (c.keys_followed() != 0) {
    // Level data: a link address of 0 names no linked child.
    const u32 table = c.key_table();
    // The first word of the key entries is the id of a linked level object, which goes together
    // with the checkpoint. It is read before Remove, while the child still exists.
    const u32 link = table == 0 ? 0 : u32{g_[Guest<ChildKeyTable>{table}].entries()};
    if (link != 0) {
      g_.Call(sym::game::LevelObjectRemoveById, w.level_objects().Get().address,
              g_.Load<u32>(link));
    }
  }
  const Next next = Remove(c);
  Cue(kCheckpointCue);
  return next;
}

// Pushes the actor out of solid boxes. After a hit it looks for a path point at the pushed
// position and stands the actor there; if there is none, the actor falls from the pushed position.
Next Pass::Solid(const ChildListNode& c) {
  const Real f = Load(g_, g_[kGridPitchMargin]);
  if (c.target() != kNone) {
    CopyVector(l_.centre, c.position().Address());
  } else {
    const auto mean = [&](u32 k) {
      return (Load(g_, c.box_max()[k]) + Load(g_, c.box_min()[k])) / f;
    };
    StoreVec3(g_, Guest<Vec3>{l_.centre}, {mean(0), mean(1), mean(2)});
  }
  if (!Near(l_.centre, kPvsPercentScale)) return Next::kList;
  const u32 id = c.id();
  for (u32 i = 0; i < BoxCount(id); ++i) {
    FetchBox(id, i);
    CopyGuest(g_, l_.widened, a_.box().Address(), 24);
    const auto widen = [&](u32 k, Real by) {
      g_.Store<f32>(l_.widened + 4 * k, (Load(g_, g_.Load<f32>(l_.widened + 4 * k)) + by).Single());
    };
    // Shifts x and z of the two corners by f in opposite directions, words 0 and 2 up and 3 and 5
    // down. Height, in words 1 and 4, stays as copied.
    widen(0, f);
    widen(2, f);
    widen(3, -f);
    widen(5, -f);
    Real speed = Load(g_, 0.0f);
    // The probe speed is the distance from the last recorded position if kPointSet is set,
    // otherwise 0. Results below the limit are replaced by 5, so a nearly still actor is still
    // probed with some reach.
    if ((a_.flags() & kPointSet) != 0) speed = DistanceTo(a_.position_b().Address());
    if (speed.value() < static_cast<f64>(g_[kPatchWeight5])) speed = Load(g_, kProbeSpeed);
    const u32 hit = g_.Call(sym::game::CollisionProbe, owner_, l_.box, c.matrix(), l_.widened,
                            a_.transform().Address(), l_.push, speed.Single());
    if (hit != 0) {
      // The probe's vector gives only the direction; its length is fixed by the scale on the next
      // line.
      g_.Call(sym::game::Vec3Normalize, l_.push, l_.push);
      const Vec3Value push = LoadVec3(g_, Guest<Vec3>{l_.push}) * Load(g_, g_[kPatchWeight10]);
      StoreVec3(g_, Guest<Vec3>{l_.point},
                LoadVec3(g_, Guest<Vec3>{a_.position().Address()}) + push);
      const u32 r = ProbeNodes(l_.point);
      if (r != kNone) {
        a_.spot() = g_.Load<u32>(l_.index);
        a_.id() = r;
        if (PlaceOnPoint(r, a_.spot())) continue;
        // The probe named a point that could not be found in its child's table. This ends the
        // walk, and the caller receives 0.
        result = 0;
        return Next::kEnd;
      }
      Act(kFallAction);
      // The current position and position_a take the pushed point, while position_b keeps its
      // value.
      CopyVector(a_.position().Address(), l_.point);
      CopyVector(a_.position_a().Address(), l_.point);
      MarkChanged(a_.matrix_b());
      MarkChanged(a_.matrix_a());
      MarkChanged(a_.transform());
      continue;
    }
    // Second chance for 61 children of level 22, ids 0x4000164 to 0x40001A0: with no probe hit, a
    // point inside the box still makes the actor fall.
    if (level_ == 22 && id - 0x4000164 < 61 && InBox() == 1) {
      CopyVector(a_.position_b().Address(), a_.position().Address());
      CopyVector(a_.position_a().Address(), a_.position().Address());
      MarkChanged(a_.matrix_b());
      MarkChanged(a_.matrix_a());
      Act(kFallAction);
    }
  }
  return Next::kList;
}

}  // namespace

// Returns 1 after a full walk and also when the current action takes no contact, so 1 does not
// mean that something was touched.
u32 ProcessActorContacts(Env& g, Guest<ActorRecord> self) {
  const ActorRecord a = g[self];
  const u32 current = static_cast<u32>(s32{a.index()});
  if ((g.Load<u32>(kActionClassTable + 4 * current) & kClassBits) == kNoContactClass ||
      a.index() == kNoContactAction) {
    return 1;
  }
  if (g.Call(sym::game::ActionIs44To46) == 1) return 1;
  constexpr u32 kLocals = 24 + 24 + 4 * Vec3::kSize + 8;
  GuestFrame frame(g, self.address, kLocals);
  // The areas are laid out without overlap, each offset being the previous one less the previous
  // size: 108, 84, 72, 48, 36. An area that grows must move the ones after it and raise kLocals.
  const Locals l = {frame.Local(kLocals + 4, 24),
                    frame.Local(kLocals + 4 - 24, 12),
                    frame.Local(kLocals + 4 - 36, 24),
                    frame.Local(kLocals + 4 - 60, 12),
                    frame.Local(kLocals + 4 - 72, 12),
                    frame.Local(12, 4),
                    frame.Local(8, 4)};
  Pass pass(g, self, l);
  const u32 owner = g[CurrentWorldRoot(g)].child_list_owner().Get().address;
  u32 node = g.Call(sym::game::ChildListFirst, owner);
  while (node != 0) {
    switch (pass.Child(node)) {
      case Next::kList:
        // Asking the list for the successor is valid only while the node is still in it; a handler
        // that removed its node returns kSaved instead.
        node = g.Call(sym::game::ChildListNext, owner, node);
        break;
      case Next::kSaved:
        node = pass.saved;
        break;
      case Next::kEnd:
        return pass.result;
    }
  }
  return 1;
}

// Sets the active word of the ring that Boxes spawns; the capture branch calls it on every level
// but 1.
void SetArrivalFlag(Env& g) {
  g.Store<u32>(kRingAActive, 1);
}

namespace {

// Ties both functions to their guest symbols with the calling convention each expects; a changed
// signature has to be matched here.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ProcessActorContacts),
    QV_SYMBOL_ROW(Cdecl, game::SetArrivalFlag),
};

}  // namespace
}  // namespace qv::game

#pragma once
// The sections of the actor's main update, which share its frame: its locals, the world and
// the frame step, and the model placement that ends most of its paths (the placement of the
// current animation's object the steps of levels 6, 12 and 30 share).

#include <optional>
#include <span>

#include "engine/transforms/engine_float.h"
#include "game/commands/child_records.h"
#include "game/common/guest_frame.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "runtime/guest.h"

namespace qv::game::main_update {

inline constexpr u32 kNone = 0xFFFFFFFF;
inline constexpr u32 kClassBits = 7;
inline constexpr u32 kStillClass = 4;

// How a section leaves the frame: on to the next section, to the model placement and 1, with
// 1 after an action or hook took over, with 0 after a failed lookup, or gone on at a word of a
// jump table that named none of the routine's labels (the result is what that code left).
enum class Exit { kGoOn, kPlace, kHandled, kFailed, kJumped };

// The locals of the update's frame, at their places below ebp.
struct Locals {
  static constexpr u32 kBytes = 156;
  u32 displacement, axis, s, p, v, index, parameter, scratch, point, t, kept;
  explicit Locals(const GuestFrame& f);
};

struct Unit {
  Unit(Env& g, Guest<ActorRecord> self);

  Env& g;
  Guest<ActorRecord> self;
  ActorRecord a;
  WorldRoot w;
  GuestFrame frame;
  Locals l;
  // The frame step in milliseconds, and as the float the normal branch keeps.
  u32 d;
  f32 df = 0;
  u32 moved = 0;

  u32 Class(u32 action) const;
  // The current action.
  u32 Action() const { return static_cast<u32>(s32{a.index()}); }
  u32 FindNode(u32 id) const;
  u32 AttributeOf(u32 node) const;
  // Element n of the attribute's point table.
  u32 Element(u32 attribute, u32 n) const;
  u32 NodeMatrix(u32 node) const;
  void Apply(u32 action) const;
  void Script(u32 n) const;
  void MarkChanged(u32 matrix) const;
  u32 Handle(u32 index) const { return a.handles()[index]; }
  // The case the class of the action picks in the table of `entries` words (class - 1 its
  // index), or std::nullopt for a class outside the table; kJumpedAway when the word named
  // none of the labels.
  std::optional<u32> ClassCase(u32 table, u32 entries, std::span<const u32> labels,
                               u32 action) const;
  // The action when its record has a text, else the model the class picks through a table
  // of the three-model shape (10, 35, 3, none): std::nullopt for none, kJumpedAway.
  std::optional<u32> ModelIndex(u32 table, std::span<const u32> labels) const;
  bool HasOwnModel(u32 action) const;
  bool Finished(u32 index) const;
  // e / l of the model's animation.
  Real Progress(u32 index) const;
  // The four edge directions of the element turned by the node's matrix into P, and the
  // index `SelectVectorIndex` picks against `against`.
  u32 PickDirection(u32 element, u32 node, u32 against) const;
  void Orient(u32 direction, u32 up) const;
  // True when the next node is an entry path.
  bool Blocked() const;
  // The model placement; 1, or what a stray table word left.
  u32 PlaceModel(u32 table, std::span<const u32> labels);
  u32 Finish(Exit exit, u32 table, std::span<const u32> labels);
};

Exit Tumble(Unit& u);
void Effects(Unit& u);
void Contact(Unit& u);
Exit HooksAndMovement(Unit& u);
Exit Arrival(Unit& u);

// The placement's table and labels.
u32 Place(Unit& u);

}  // namespace qv::game::main_update

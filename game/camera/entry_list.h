#pragma once
// The level's path list, held at member +32 of the world root: path entries with ids from
// 0x8000000, each a point path or a curve path. Callers name a path by id and the list hands
// the entry to the worker of its kind; movers that keep an entry use the by-pointer forms.
// The list also carries the path view's selection, edit cursor and preview parameter.

#include "engine/transforms/engine_float.h"
#include "runtime/guest.h"

namespace qv::game {

struct EntryList : GuestRecord<48> {
  auto vtable() const { return Field<u32, 0>(); }
  // 1-based; the path view draws the edit cursor in its place.
  auto selected_point() const { return Field<s32, 8>(); }
  Guest<Vec3> cursor() const { return {Address() + 12}; }
  auto cursor_x() const { return Field<f32, 12>(); }
  auto cursor_y() const { return Field<f32, 16>(); }
  auto cursor_z() const { return Field<f32, 20>(); }
  auto unused24() const { return Field<u32, 24>(); }
  auto cursor_roll() const { return Field<f32, 28>(); }
  auto cursor_tilt() const { return Field<f32, 32>(); }
  auto preview() const { return Field<f32, 36>(); }
  // Nonzero once the view has turned render state 1 off.
  auto render_state_set() const { return Field<u32, 40>(); }
  auto head() const { return Field<u32, 44>(); }
};
static_assert(EntryList::kSize == 48);

inline constexpr u32 kFirstPathId = 0x8000000;
inline constexpr u32 kNoPath = 0xFFFFFFFF;
// What the by-id routines answer for an id no entry has.
inline constexpr u32 kNoPathKind = 2;
inline constexpr u32 kNoPathState = 3;

// The first entry with the id when it has a payload; the walk stops at the first match.
u32 FindActiveEntryById(Env& g, Guest<EntryList> self, u32 id);
// A new entry with the smallest free id, linked in; its kind and payload are unset.
u32 EntryListNewEntry(Env& g, Guest<EntryList> self);
void EntryListLink(Env& g, Guest<EntryList> self, u32 previous, u32 entry, u32 next);
// 0, the entry kept, when its payload cannot be released.
u32 EntryListRemove(Env& g, Guest<EntryList> self, u32 entry);
u32 EntryListRemoveAll(Env& g, Guest<EntryList> self);
u32 EntryListClear(Env& g, Guest<EntryList> self);
u32 EntryListInit(Env& g, Guest<EntryList> self);
u32 EntryListDelete(Env& g, Guest<EntryList> self, u32 flags);
u32 EntryListDeleteCopy(Env& g, Guest<EntryList> self, u32 flags);
// Takes an entry out of the list without releasing anything.
void EntryListUnlink(Env& g, Guest<EntryList> self, u32 entry);

// By id: the worker of the entry's kind (the point worker for any kind but 0).
u32 EntryOperationA(Env& g, Guest<EntryList> self, u32 id, f32 t, u32 out);
u32 EntryOperationB(Env& g, Guest<EntryList> self, u32 id, f32 t, u32 out);
f64 EntryGetFloats(Env& g, Guest<EntryList> self, u32 id);
u32 EntryGetControlPoint(Env& g, Guest<EntryList> self, u32 id, s32 index, u32 out);
u32 EntryGetKind(Env& g, Guest<EntryList> self, u32 id);
u32 EntryGetState(Env& g, Guest<EntryList> self, u32 id);
u32 EntrySetState(Env& g, Guest<EntryList> self, u32 id, u32 state);
s32 EntryGetPointCount(Env& g, Guest<EntryList> self, u32 id);
u32 EntryRemoveById(Env& g, Guest<EntryList> self, u32 id);
// Point paths only (kind exactly 1); 0 for any other entry.
u32 EntryReparameterise(Env& g, Guest<EntryList> self, u32 id);
u32 EntryMovePoint(Env& g, Guest<EntryList> self, u32 id, s32 index, f32 x, f32 y, f32 z, f32 tilt,
                   f32 roll);
u32 EntryAppendPoint(Env& g, Guest<EntryList> self, u32 id, f32 x, f32 y, f32 z, f32 tilt, f32 roll,
                     u32 matrix);
u32 EntryDeletePoint(Env& g, Guest<EntryList> self, u32 id, s32 index);
u32 EntryGetPointAngles(Env& g, Guest<EntryList> self, u32 id, s32 index, u32 tilt, u32 roll);

// By entry pointer; a null entry answers as a missing id.
u32 PathEntryGetFrame(Env& g, Guest<EntryList> self, u32 entry, f32 t, u32 out);
f64 PathEntryGetLength(Env& g, Guest<EntryList> self, u32 entry);

// The payload's words, the payload word not tested.
s32 PointPathGetCount(Env& g, u32 entry);
f64 PointPathGetLength(Env& g, u32 entry);
void PointPathSetState(Env& g, u32 entry, u32 state);
f64 CurvePathGetLength(Env& g, u32 entry);
u32 CurvePathGetState(Env& g, u32 entry);
void CurvePathSetState(Env& g, u32 entry, u32 state);

// The new entry's id or kNoPath; a failed set-up leaves the entry in the list.
u32 EntryCreate(Env& g, Guest<EntryList> self, u32 point_flag, u32 path);
u32 EntryCopyOffset(Env& g, Guest<EntryList> self, u32 id, f32 dx, f32 dy, f32 dz);

}  // namespace qv::game

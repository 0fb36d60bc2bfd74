/*
 * Keeps a doubly linked list of path entries in guest memory and carries out requests made on it
 * by path id. A request first walks the list from its head to turn the id into an entry address.
 * The entry's kind word then picks the curve or the point routine, which works on the payload the
 * entry points at. New entries are linked in before their payload exists, so a lookup treats an
 * entry without one as absent. Removal releases the payload first, then unlinks the entry, then
 * frees it. The table at the end ties these functions to their guest routines.
 */
#include "game/camera/entry_list.h"

#include "engine/worlds/memory_functions.h"
#include "game/camera/curve_paths.h"
#include "game/camera/path_workers.h"
#include "game/camera/point_paths.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

namespace w = path_workers;

// Gives a view of the guest record, not a snapshot: assigning through its accessors writes guest
// memory, and reading them later shows what other code has stored since.
PathEntry Entry(const Env& g, u32 entry) {
  return g[Guest<PathEntry>{entry}];
}

// Reads the kind word, so the entry must be nonzero. Callers treat every kind other than the curve
// one as a point path.
bool IsCurve(const Env& g, u32 entry) {
  return Entry(g, entry).kind() == kPathKindCurve;
}

// The point-only operations take kind 1 alone.
u32 FindPointPath(Env& g, Guest<EntryList> self, u32 id) {
  // The test for 0 has to come first, or the kind would be read through a null entry.
  const u32 e = FindActiveEntryById(g, self, id);
  return e != 0 && Entry(g, e).kind() == kPathKindPoints ? e : 0;
}

// The length answered for a missing entry. It is read from the guest image on each call and
// widened from f32, so it follows whatever value that word holds.
f64 MissingLength(const Env& g) {
  return f32{g[kNegatingFactor]};
}

}  // namespace

u32 FindActiveEntryById(Env& g, Guest<EntryList> self, u32 id) {
  for (u32 e = g[self].head(); e != 0; e = Entry(g, e).next()) {
    const PathEntry entry = Entry(g, e);
    // The first match ends the walk even when it has no payload, so it hides a later entry with
    // the same id.
    if (entry.id() == id) return entry.payload() != 0 ? e : 0;
  }
  return 0;
}

// Finds the first gap in the ids and links the entry there, which keeps the list ascending as long
// as it was so before. With ids first, first+1 and first+3, the new entry gets first+2 and sits
// before the last one.
u32 EntryListNewEntry(Env& g, Guest<EntryList> self) {
  const u32 entry = g.Call(EngineMemory(g).allocate(), PathEntry::kSize);
  // Nothing has been linked yet, so a failed allocation leaves the list as it was.
  if (entry == 0) return 0;
  const PathEntry n = Entry(g, entry);
  // Until a worker gives it one the entry has no payload: a set-up that fails, or the copy of
  // a curve path, leaves an entry that is not found and cannot be removed, instead of one
  // that points at whatever the allocator left.
  n.payload() = 0;
  const u32 head = g[self].head();
  if (head == 0) {
    EntryListLink(g, self, 0, entry, 0);
    n.id() = kFirstPathId;
    return entry;
  }
  // Any other id at the head means the first id is taken to be free, and the entry goes in front.
  // The later entries are not looked at.
  if (Entry(g, head).id() != kFirstPathId) {
    EntryListLink(g, self, 0, entry, head);
    n.id() = kFirstPathId;
    return entry;
  }
  // Follows the walk so that the tail is at hand when no gap turns up; with a single entry it
  // stays the head.
  u32 last = head;
  for (u32 c = Entry(g, head).next(); c != 0; c = Entry(g, c).next()) {
    const u32 previous = Entry(g, c).previous();
    const u32 previous_id = Entry(g, previous).id();
    // The difference is taken unsigned and then read as signed. Ids 0x8000000 and 0x8000002 differ
    // by 2, a gap that yields 0x8000001; an id lower than its predecessor gives a negative
    // difference and counts as no gap.
    if (static_cast<s32>(Entry(g, c).id() - previous_id) > 1) {
      EntryListLink(g, self, previous, entry, c);
      n.id() = previous_id + 1;
      return entry;
    }
    last = c;
  }
  EntryListLink(g, self, last, entry, 0);
  n.id() = Entry(g, last).id() + 1;
  return entry;
}

// Either neighbour may be 0: no previous makes the entry the head, no next makes it the tail. The
// neighbours are taken as adjacent without a check, so a wrong pair would cut out whatever lies
// between them.
void EntryListLink(Env& g, Guest<EntryList> self, u32 previous, u32 entry, u32 next) {
  const PathEntry e = Entry(g, entry);
  e.next() = next;
  e.previous() = previous;
  if (previous != 0) {
    Entry(g, previous).next() = entry;
  } else {
    g[self].head() = entry;
  }
  if (next != 0) Entry(g, next).previous() = entry;
}

// Joins the two neighbours, or moves the head when there is no previous entry. The entry's own
// links keep their old values, and its memory stays allocated.
void EntryListUnlink(Env& g, Guest<EntryList> self, u32 entry) {
  const PathEntry e = Entry(g, entry);
  const u32 next = e.next();
  const u32 previous = e.previous();
  if (next == 0) {
    if (previous != 0) {
      Entry(g, previous).next() = 0;
    } else {
      g[self].head() = 0;
    }
  } else if (previous != 0) {
    Entry(g, previous).next() = next;
    Entry(g, next).previous() = previous;
  } else {
    g[self].head() = next;
    Entry(g, next).previous() = 0;
  }
}

// A refused release returns before anything is changed, so the entry stays linked and can be
// removed later.
u32 EntryListRemove(Env& g, Guest<EntryList> self, u32 entry) {
  if (g.Call(sym::game::PathEntryRelease, entry) == 0) return 0;
  EntryListUnlink(g, self, entry);
  // Unlinking reads the links stored in the entry, so the memory can be given back only after it.
  g.Call(EngineMemory(g).free(), entry);
  return 1;
}

// Stops at the first entry that refuses to go and answers 0; the entries before it are already
// gone, while it and those after it stay linked.
u32 EntryListRemoveAll(Env& g, Guest<EntryList> self) {
  const EntryList l = g[self];
  for (u32 entry = l.head(); l.head() != 0;) {
    // Removal frees the entry, so its next link has to be read beforehand.
    const u32 next = Entry(g, entry).next();
    if (EntryListRemove(g, self, entry) == 0) return 0;
    entry = next;
  }
  return 1;
}

u32 EntryListClear(Env& g, Guest<EntryList> self) {
  return EntryListRemoveAll(g, self);
}

// Sets up the list in storage the caller provides and returns its address. The head is simply
// overwritten, so entries of a list already in use would be lost from it, not freed. The words
// before the cursor are left as they are.
u32 EntryListInit(Env& g, Guest<EntryList> self) {
  const EntryList l = g[self];
  l.head() = 0;
  l.render_state_set() = 1;
  g.Call(sym::game::EntryListReturnOne, self.address);
  l.unused24() = 0;
  l.cursor_z() = 0.0f;
  l.cursor_y() = 0.0f;
  l.cursor_x() = 0.0f;
  l.cursor_roll() = 0.0f;
  l.cursor_tilt() = 0.0f;
  l.preview() = 0.0f;
  return self.address;
}

// The destructor runs for any flags; bit 0 alone decides whether the storage is freed too. With
// flags 3 the returned address therefore no longer refers to a live block.
u32 EntryListDelete(Env& g, Guest<EntryList> self, u32 flags) {
  g.Call(sym::game::EntryListDestroy, self.address);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

u32 EntryListDeleteCopy(Env& g, Guest<EntryList> self, u32 flags) {
  return EntryListDelete(g, self, flags);
}

// A missing id returns 0 before any worker runs, so the output is then not written.
u32 EntryOperationA(Env& g, Guest<EntryList> self, u32 id, f32 t, u32 out) {
  const u32 e = FindActiveEntryById(g, self, id);
  if (e == 0) return 0;
  return g.Call(
      IsCurve(g, e) ? sym::game::CurvePathGetPosition.fn() : sym::game::PointPathGetPosition.fn(),
      e, t, out);
}

u32 EntryOperationB(Env& g, Guest<EntryList> self, u32 id, f32 t, u32 out) {
  // A failed lookup passes 0 on, which the by-entry form answers itself.
  return PathEntryGetFrame(g, self, FindActiveEntryById(g, self, id), t, out);
}

f64 EntryGetFloats(Env& g, Guest<EntryList> self, u32 id) {
  return PathEntryGetLength(g, self, FindActiveEntryById(g, self, id));
}

u32 EntryGetControlPoint(Env& g, Guest<EntryList> self, u32 id, s32 index, u32 out) {
  const u32 e = FindActiveEntryById(g, self, id);
  if (e == 0) return 0;
  return g.Call(IsCurve(g, e) ? sym::game::CurvePathGetControlPoint.fn()
                              : sym::game::PointPathGetPointPosition.fn(),
                e, index, out);
}

u32 EntryGetKind(Env& g, Guest<EntryList> self, u32 id) {
  const u32 e = FindActiveEntryById(g, self, id);
  return e != 0 ? u32{Entry(g, e).kind()} : kNoPathKind;
}

u32 EntryGetState(Env& g, Guest<EntryList> self, u32 id) {
  const u32 e = FindActiveEntryById(g, self, id);
  if (e == 0) return kNoPathState;
  return IsCurve(g, e) ? CurvePathGetState(g, e) : g.Call(sym::game::PointPathGetState, e);
}

// The state is stored without a range check; the answer tells only whether the id was found.
u32 EntrySetState(Env& g, Guest<EntryList> self, u32 id, u32 state) {
  const u32 e = FindActiveEntryById(g, self, id);
  if (e == 0) return 0;
  if (IsCurve(g, e)) {
    CurvePathSetState(g, e, state);
  } else {
    PointPathSetState(g, e, state);
  }
  return 1;
}

s32 EntryGetPointCount(Env& g, Guest<EntryList> self, u32 id) {
  const u32 e = FindActiveEntryById(g, self, id);
  // Missing ids answer -1, which leaves 0 free for a path without points.
  if (e == 0) return -1;
  return IsCurve(g, e) ? g.Call(sym::game::CurvePathGetSegmentCount, e) : PointPathGetCount(g, e);
}

// 0 covers both an unknown id and an entry whose payload could not be released.
u32 EntryRemoveById(Env& g, Guest<EntryList> self, u32 id) {
  const u32 e = FindActiveEntryById(g, self, id);
  return e != 0 ? EntryListRemove(g, self, e) : 0;
}

u32 EntryReparameterise(Env& g, Guest<EntryList> self, u32 id) {
  const u32 e = FindPointPath(g, self, id);
  if (e == 0) return 0;
  // With fewer than two points the worker is skipped, yet the answer is still 1 because the path
  // was found. This worker takes the payload, not the entry.
  if (PointPathGetCount(g, e) >= 2)
    g.Call(sym::game::PointPathReparameterise, u32{Entry(g, e).payload()});
  return 1;
}

// Answers 1 once the point path is found, whatever the worker reports, so an index beyond the last
// point is not signalled.
u32 EntryMovePoint(Env& g, Guest<EntryList> self, u32 id, s32 index, f32 x, f32 y, f32 z, f32 tilt,
                   f32 roll) {
  const u32 e = FindPointPath(g, self, id);
  if (e == 0) return 0;
  g.Call(sym::game::PointPathMovePoint, e, index, x, y, z, tilt, roll);
  return 1;
}

u32 EntryAppendPoint(Env& g, Guest<EntryList> self, u32 id, f32 x, f32 y, f32 z, f32 tilt, f32 roll,
                     u32 matrix) {
  const u32 e = FindPointPath(g, self, id);
  if (e == 0) return 0;
  g.Call(sym::game::PointPathAppend, e, x, y, z, tilt, roll, matrix);
  return 1;
}

// Here the worker's own result is passed back, so a bad index can be told from a deletion.
u32 EntryDeletePoint(Env& g, Guest<EntryList> self, u32 id, s32 index) {
  const u32 e = FindPointPath(g, self, id);
  return e != 0 ? g.Call(sym::game::PointPathDeletePoint, e, index) : 0;
}

// Tilt and roll are guest addresses to be written, unlike the values that the move and append
// calls take.
u32 EntryGetPointAngles(Env& g, Guest<EntryList> self, u32 id, s32 index, u32 tilt, u32 roll) {
  const u32 e = FindPointPath(g, self, id);
  return e != 0 ? g.Call(sym::game::PointPathGetPointAngles, e, index, tilt, roll) : 0;
}

u32 PathEntryGetFrame(Env& g, Guest<EntryList> /*self*/, u32 entry, f32 t, u32 out) {
  if (entry == 0) return 0;
  return g.Call(
      IsCurve(g, entry) ? sym::game::CurvePathGetFrame.fn() : sym::game::PointPathGetFrame.fn(),
      entry, t, out);
}

f64 PathEntryGetLength(Env& g, Guest<EntryList> /*self*/, u32 entry) {
  if (entry == 0) return MissingLength(g);
  return IsCurve(g, entry) ? CurvePathGetLength(g, entry) : PointPathGetLength(g, entry);
}

// Reads through the payload word, so the entry needs a payload; an entry obtained by id lookup has
// one.
s32 PointPathGetCount(Env& g, u32 entry) {
  return g[Guest<PointPath>{Entry(g, entry).payload()}].count();
}

f64 PointPathGetLength(Env& g, u32 entry) {
  return f32{g[Guest<PointPath>{Entry(g, entry).payload()}].length()};
}

void PointPathSetState(Env& g, u32 entry, u32 state) {
  g[Guest<PointPath>{Entry(g, entry).payload()}].state() = state;
}

f64 CurvePathGetLength(Env& g, u32 entry) {
  return f32{g[Guest<CurvePath>{Entry(g, entry).payload()}].length()};
}

u32 CurvePathGetState(Env& g, u32 entry) {
  return g[Guest<CurvePath>{Entry(g, entry).payload()}].state();
}

void CurvePathSetState(Env& g, u32 entry, u32 state) {
  g[Guest<CurvePath>{Entry(g, entry).payload()}].state() = state;
}

// A nonzero flag makes a point path and ignores the path argument. A failed point set-up answers
// kNoPath, whereas a failed curve set-up still answers the new entry's id, under which lookups
// then find nothing.
u32 EntryCreate(Env& g, Guest<EntryList> self, u32 point_flag, u32 path) {
  const u32 e = EntryListNewEntry(g, self);
  if (e == 0) return kNoPath;
  if (point_flag != 0)
    return g.Call(sym::game::PointPathInit, e) != 0 ? u32{Entry(g, e).id()} : kNoPath;
  if (g.Call(sym::game::CurvePathInitFromFile, path, u32{0}, e) != 0) {
    // The path owns the name it was made with; the set-up leaves the flag word unset.
    g[Guest<CurvePath>{Entry(g, e).payload()}].from_stream() = 0;
    // Runs only after a successful set-up, as only then is there a payload to measure.
    g.Call(sym::game::CurvePathMeasure, e);
  }
  return Entry(g, e).id();
}

// The source is looked up before the new entry is made, so an unknown id adds nothing to the list.
// The copy's result is not examined: the id comes back even if the new entry was left without a
// payload.
u32 EntryCopyOffset(Env& g, Guest<EntryList> self, u32 id, f32 dx, f32 dy, f32 dz) {
  const u32 source = FindActiveEntryById(g, self, id);
  if (source == 0) return kNoPath;
  const u32 e = EntryListNewEntry(g, self);
  if (e == 0) return kNoPath;
  g.Call(sym::game::PathEntryCopy, source, e, dx, dy, dz);
  return Entry(g, e).id();
}

namespace {

// Functions that take the list are registered as Thiscall, those that take just an entry as Cdecl.
// EntryListUnlink has no row; EntryListRemove calls it directly.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::FindActiveEntryById),
    QV_SYMBOL_ROW(Thiscall, game::EntryListNewEntry),
    QV_SYMBOL_ROW(Thiscall, game::EntryListLink),
    QV_SYMBOL_ROW(Thiscall, game::EntryListRemove),
    QV_SYMBOL_ROW(Thiscall, game::EntryListRemoveAll),
    QV_SYMBOL_ROW(Thiscall, game::EntryListClear),
    QV_SYMBOL_ROW(Thiscall, game::EntryListInit),
    QV_SYMBOL_ROW(Thiscall, game::EntryListDelete),
    QV_SYMBOL_ROW(Thiscall, game::EntryListDeleteCopy),
    QV_SYMBOL_ROW(Thiscall, game::EntryOperationA),
    QV_SYMBOL_ROW(Thiscall, game::EntryOperationB),
    QV_SYMBOL_ROW(Thiscall, game::EntryGetFloats),
    QV_SYMBOL_ROW(Thiscall, game::EntryGetControlPoint),
    QV_SYMBOL_ROW(Thiscall, game::EntryGetKind),
    QV_SYMBOL_ROW(Thiscall, game::EntryGetState),
    QV_SYMBOL_ROW(Thiscall, game::EntrySetState),
    QV_SYMBOL_ROW(Thiscall, game::EntryGetPointCount),
    QV_SYMBOL_ROW(Thiscall, game::EntryRemoveById),
    QV_SYMBOL_ROW(Thiscall, game::EntryReparameterise),
    QV_SYMBOL_ROW(Thiscall, game::EntryMovePoint),
    QV_SYMBOL_ROW(Thiscall, game::EntryAppendPoint),
    QV_SYMBOL_ROW(Thiscall, game::EntryDeletePoint),
    QV_SYMBOL_ROW(Thiscall, game::EntryGetPointAngles),
    QV_SYMBOL_ROW(Thiscall, game::PathEntryGetFrame),
    QV_SYMBOL_ROW(Thiscall, game::PathEntryGetLength),
    QV_SYMBOL_ROW(Cdecl, game::PointPathGetCount),
    QV_SYMBOL_ROW(Cdecl, game::PointPathGetLength),
    QV_SYMBOL_ROW(Cdecl, game::PointPathSetState),
    QV_SYMBOL_ROW(Cdecl, game::CurvePathGetLength),
    QV_SYMBOL_ROW(Cdecl, game::CurvePathGetState),
    QV_SYMBOL_ROW(Cdecl, game::CurvePathSetState),
    QV_SYMBOL_ROW(Thiscall, game::EntryCreate),
    QV_SYMBOL_ROW(Thiscall, game::EntryCopyOffset),
};

}  // namespace
}  // namespace qv::game

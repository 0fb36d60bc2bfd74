/*
 * Turns an object handle into a guest address and issues ids. A lookup derives a slot from the
 * handle and returns a nonzero cache word found there; otherwise it walks the object list and
 * stores the match for next time. The id functions work apart from the lookup: one steps the last
 * id upward, the other lifts it to a given id. The rows at the end register the functions under
 * their guest symbols.
 */
#include "game/objects/object_table.h"

#include "game/common/guest_calls.h"
#include "game/common/image_data.h"
#include "game/objects/object_list.h"
#include "game/objects/object_records.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

constexpr u32 kNullElementLine = 64;

}  // namespace

namespace {

// The walk of the object list on a cache miss, kept out of the lookup's hot path.
[[gnu::noinline]] u32 FindByWalk(Env& g, Guest<ObjectTable> self, u32 handle, u32 slot) {
  const ObjectTable table = g[self];
  const u32 list = table.objects().Address();
  for (u32 node = ObjectListFirst(g, Guest<ObjectList>{list});
       node != ObjectListEnd(g, Guest<ObjectList>{list});
       node = g.Call(sym::game::ObjectListAdvance, list, node)) {
    const u32 object = g.Call(sym::game::ObjectListNodeObject, list, node);
    GuestAssert(g, object != 0, kHandleLookupAssertText, kObjectTableFileText, kObjectTableLineBase,
                kNullElementLine);
    if (g[Guest<Object>{object}].handle() == handle) {
      ObjectTableCacheSet(g, table.cache().Address(), slot, object);
      return object;
    }
  }
  return 0;
}

}  // namespace

// Flattened: the cached path is the hot one of every handle command.
[[gnu::flatten]] u32 ObjectFromHandle(Env& g, Guest<ObjectTable> self, u32 handle) {
  if (handle == kNoHandle) return 0;
  // Two neighbouring handles share a slot: 0x2000004 and 0x2000005 both give 2. A handle below
  // kFirstHandle wraps to a huge slot, which the cache store drops.
  const u32 slot = (handle - kFirstHandle) >> 1;
  const u32 cached = g.Call(sym::game::ObjectTableCacheGet, g[self].cache().Address(), slot);
  if (cached != 0) return cached;
  return FindByWalk(g, self, handle, slot);
}

void ObjectTableCacheSet(Env& g, u32 cache, u32 slot, u32 object) {
  if (slot < ObjectTable::kCacheSlots) g.Store<u32>(cache + 4 * slot, object);
}

u32 IdAllocatorNext(Env& g, Guest<IdAllocator> self) {
  const IdAllocator a = g[self];
  const u32 last = a.last();
  const u32 next = last + a.step();
  // Checked before either field is written, so a refusal leaves the allocator as it was. A wrap
  // shows as next <= last: 0xFFFFFFFE + 2 is 0.
  if (next == kNoId || next <= last) return kNoId;
  a.last() = next;
  a.issued() = a.issued() + 1;
  return next;
}

u32 IdAllocatorRaise(Env& g, Guest<IdAllocator> self, u32 id) {
  const IdAllocator a = g[self];
  if (a.last() >= id) return 0;
  a.last() = id;
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ObjectFromHandle),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableCacheSet),
    QV_SYMBOL_ROW(Thiscall, game::IdAllocatorNext),
    QV_SYMBOL_ROW(Thiscall, game::IdAllocatorRaise),
};

}  // namespace
}  // namespace qv::game

/*
 * Keeps a doubly linked list whose end node is part of the list record itself. An empty list has
 * its first pointer on that end node, so appending is just inserting before the end and a walk
 * stops there rather than at null. Emptying and destroying share one chain deletion, which leaves
 * the end node alone. Destroying then takes the end node down through the same cleanup that its
 * exception frame uses, so it happens once on either path.
 */
#include "game/objects/object_list.h"

#include "game/common/guest_calls.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/objects/object_helpers.h"
#include "game/objects/object_records.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// The virtual slots the list calls.
constexpr u32 kSlotDelete = 0;
constexpr u32 kSlotCopy = 1;
constexpr u32 kSlotMatches = 2;
constexpr u32 kFree = 1;
// The destroy frame's states: the end node still to be destroyed, or being destroyed.
constexpr u32 kStateEndNodeLeft = 0;
constexpr u32 kStateEndNodeGoing = 0xFFFFFFFF;

// Cuts the chain before the end node and deletes its first node, which deletes the rest.
void DeleteChain(Env& g, const ObjectList& list) {
  // The end node is not a heap block of its own. Unless the chain is cut before it, the deletion
  // running from node to node would reach it and free memory inside the list.
  const u32 end = list.end();
  const u32 before_end = g[Guest<ObjectListNode>{end}].prev();
  if (before_end != 0) g[Guest<ObjectListNode>{before_end}].next() = 0;
  const u32 first = list.first();
  if (first != 0) g.Call(VirtualSlot<u32(u32, u32)>(g, first, kSlotDelete), first, kFree);
}

}  // namespace

u32 ObjectListFirst(Env& g, Guest<ObjectList> self) {
  return g[self].first();
}

u32 ObjectListEnd(Env& g, Guest<ObjectList> self) {
  return g[self].end();
}

u32 ObjectListInsertBefore(Env& g, Guest<ObjectList> self, u32 element, u32 position, u8 copy) {
  GuestAssert(g, position != 0, 0, 0, 0, 0);
  const u32 block = g.Call(sym::game::CrtOperatorNew, ObjectListNode::kSize);
  // Must come before the copy is made: with no node to hold it, nothing would own the copy.
  if (block == 0) return 0;
  const u32 node = g.Call(sym::game::ObjectListNodeInit, block);
  const u32 stored =
      copy == 1 ? g.Call(VirtualSlot<u32(u32)>(g, element, kSlotCopy), element) : element;
  const ObjectList list = g[self];
  const ObjectListNode n = g[Guest<ObjectListNode>{node}];
  const ObjectListNode at = g[Guest<ObjectListNode>{position}];
  n.element() = stored;
  // Also covers the empty list, where first is the end node. The end node's prev is then 0, so no
  // earlier node needs linking.
  if (position == list.first()) list.first() = node;
  n.next() = position;
  const u32 prev = at.prev();
  n.prev() = prev;
  if (prev != 0) g[Guest<ObjectListNode>{prev}].next() = node;
  at.prev() = node;
  list.count() = list.count() + 1;
  return node;
}

u32 ObjectListFind(Env& g, Guest<ObjectList> self, u32 key, u32 start) {
  const ObjectList list = g[self];
  if (list.count() == 0) return 0;
  u32 node = start != 0 ? start : u32{list.first()};
  while (node != list.end()) {
    const u32 element = g[Guest<ObjectListNode>{node}].element();
    const u32 answer = g.Call(VirtualSlot<u32(u32, u32)>(g, element, kSlotMatches), element, key);
    // Only the low byte is the answer, so 0x100 counts as no match.
    if ((answer & 0xFF) != 0) return node;
    node = g[Guest<ObjectListNode>{node}].next();
  }
  return 0;
}

void ObjectListRemoveAll(Env& g, Guest<ObjectList> self) {
  const ObjectList list = g[self];
  if (list.count() != 0) DeleteChain(g, list);
  // The end node still points back at a deleted node. Left so, the next insert before the end
  // would write into freed memory.
  list.end_node().prev() = 0;
  list.first() = u32{list.end()};
  list.count() = 0;
}

void ObjectListDestroy(Env& g, Guest<ObjectList> self) {
  const ObjectList list = g[self];
  ExceptionFrame frame(g, sym::game::ObjectListDestroyUnwind.address, self.address,
                       kStateEndNodeLeft);
  list.vtable() = kObjectListVtable.address;
  if (list.count() != 0) DeleteChain(g, list);
  // The constructor leaves the end node's next unwritten; its destructor follows it.
  list.end_node().next() = 0;
  // Set before the end node's destructor runs: if that raises, the unwind finds this state and
  // does not destroy the node again.
  frame.SetState(kStateEndNodeGoing);
  ObjectListDestroyCleanup(g, kStateEndNodeLeft, self.address);
}

u32 ObjectListDeletingDestroy(Env& g, Guest<ObjectList> self, u32 flags) {
  ObjectListDestroy(g, self);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

void ObjectListDestroyCleanup(Env& g, u32 state, u32 list) {
  if (state != kStateEndNodeLeft) return;
  g.Call(sym::game::ObjectListNodeDestroy, g[Guest<ObjectList>{list}].end_node().Address());
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ObjectListFirst),
    QV_SYMBOL_ROW(Thiscall, game::ObjectListEnd),
    QV_SYMBOL_ROW(Thiscall, game::ObjectListInsertBefore),
    QV_SYMBOL_ROW(Thiscall, game::ObjectListFind),
    QV_SYMBOL_ROW(Thiscall, game::ObjectListRemoveAll),
    QV_SYMBOL_ROW(Thiscall, game::ObjectListDestroy),
    QV_SYMBOL_ROW(Thiscall, game::ObjectListDeletingDestroy),
    QV_SYMBOL_ROW(Cdecl, game::ObjectListDestroyUnwind),
};

}  // namespace
}  // namespace qv::game

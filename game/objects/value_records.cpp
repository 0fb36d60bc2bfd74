/*
 * Sets small records to their starting values, clones an object, checks a record's type before
 * handing it back, and starts scroll layers that asked for it. The clone and the cast are the
 * parts that deal with failure: the clone uses an exception frame whose state tells the cleanup
 * whether a block must be freed, and the cast raises a guest exception when the type does not
 * match. Several routines differ from a neighbour only in giving back the address they were
 * passed.
 */
#include "game/objects/value_records.h"

#include <bit>

#include "game/common/exception_frame.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/objects/object_construction.h"
#include "game/objects/object_records.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// The type query of virtual slot 0 answers 2 for a game object.
constexpr u32 kObjectType = 2;
// Bit 1 of a scroll layer asks for scrolling on insertion; bits 2 and 3 run it.
constexpr u32 kScrollOnInsert = 1u << 1;
constexpr u32 kScrollRunning = 0xC;
// The clone's frame: the new block is freed while the copy is being built.
constexpr u32 kCloneBuilding = 0;
constexpr u32 kCloneDone = 0xFFFFFFFF;
constexpr u32 kExceptionObjectSize = 12;

}  // namespace

// Starts as an identity: axis (1, 0, 0) with angle 0, position at the origin and scale 1 on each
// axis. The floats travel to the vector setter as raw bits, which is why 1.0 goes through a bit
// cast while a plain 0 already has the bits of 0.0.
void TransformInit(Env& g, Guest<Transform> self) {
  const Transform t = g[self];
  g.Call(sym::game::Vec3Set, t.axis().Address(), std::bit_cast<u32>(1.0f), 0u, 0u);
  g.Store<u32>(t.angle().Address(), 0);
  g.Call(sym::game::Vec3Set, t.position().Address(), 0u, 0u, 0u);
  const u32 one = std::bit_cast<u32>(1.0f);
  g.Call(sym::game::Vec3Set, t.scale().Address(), one, one, one);
}

u32 BlockInit40(Env& g, Guest<Transform> self) {
  TransformInit(g, self);
  return self.address;
}

u32 TimingRecordInit(Env& g, u32 self) {
  g.Call(sym::game::NamedSlotReset, self);
  return self;
}

void PartPositionQueryBaseInit(Env& g, Guest<PartPositionQuery> self) {
  const PartPositionQuery q = g[self];
  q.query() = 0;
  g.Call(sym::game::Vec3Set, q.position().Address(), 0u, 0u, 0u);
}

u32 PartPositionQueryInit(Env& g, Guest<PartPositionQuery> self) {
  PartPositionQueryBaseInit(g, self);
  return self.address;
}

// Gives whatever the copy initialiser returns for the new block. The source is only passed on by
// address.
u32 ObjectClone1290A(Env& g, Guest<Object> self) {
  ExceptionFrame frame(g, sym::game::ObjectClone1290AUnwind.address, 0, kCloneDone);
  const u32 block = g.Call(sym::game::CrtOperatorNew, Object::kSize);
  if (block == 0) return 0;
  // The block is recorded before the state changes, so that by the time the cleanup may act it has
  // the address to free.
  frame.Record().object() = block;
  frame.SetState(kCloneBuilding);
  const u32 copy = ObjectCopyInit(g, Guest<Object>{block}, self.address);
  // Once the copy is built the block belongs to the caller, and this state keeps the cleanup from
  // freeing it.
  frame.SetState(kCloneDone);
  return copy;
}

void ObjectClone1290ACleanup(Env& g, u32 state, u32 block) {
  // In other states there is either no block yet or a finished clone, and neither may be freed
  // here.
  if (state == kCloneBuilding) g.Call(sym::game::CrtOperatorDelete, block);
}

u32 CheckedCast(Env& g, u32 object, u32 type, u32 message_text) {
  // Two loads reach the query: the record's first word is its virtual table, and the table's first
  // word is the function.
  const GuestFn<u32(u32), Convention::kThiscall> query{g.Load<u32>(g.Load<u32>(object))};
  if (g.Call(query, object) == type) return object;
  GuestFrame locals(g, object, kExceptionObjectSize + 4);
  // The local area holds the 12-byte exception followed by one word for the message. The
  // constructor is given the address of that word, so the text pointer has to be stored first.
  const u32 exception = locals.Local(kExceptionObjectSize + 8, kExceptionObjectSize + 4);
  const u32 message = exception + kExceptionObjectSize;
  g.Store<u32>(message, message_text);
  g.Call(sym::game::CrtExceptionConstruct, exception, message);
  g.Call(sym::game::CrtThrow, exception, kBadCastThrowInfo);
  return object;
}

u32 CheckedCastToObject(Env& g, u32 object) {
  return CheckedCast(g, object, kObjectType, kObjectBadCastText);
}

u32 ObjectAfterInsertB(Env& g, Guest<Object> self) {
  const Object o = g[self];
  for (u32 i = 0; i < 2; ++i) {
    const ChannelRecord layer = o.channels()[i];
    // Only layers with the request bit change: flags 0x3 become 0xF, while 0x1 stays 0x1. The
    // request bit itself is kept.
    if ((layer.flags() & kScrollOnInsert) != 0) layer.flags() = layer.flags() | kScrollRunning;
  }
  return 1;
}

// Follows the pointer at offset 4 and reads the word at offset 4 of what it points to. Neither
// step checks for null, so the record must have its inner pointer set.
u32 GetNodeCount(Env& g, u32 record) {
  return g.Load<u32>(g.Load<u32>(record + 4) + 4);
}

u32 TickCount(Env& g) {
  return g.Call(sym::game::SdkGetTickCount);
}

void RecordDestructorA(Env& g, u32 self) {
  g.Store<u32>(self, kEmptyInterfaceVtable.address);
}

// Bit 0 of the flags asks for the memory to be freed as well. The returned address is then only a
// value and must not be read through.
u32 EmptyInterfaceDelete(Env& g, u32 self, u32 flags) {
  RecordDestructorA(g, self);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self);
  return self;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::TransformInit),
    QV_SYMBOL_ROW(Thiscall, game::BlockInit40),
    QV_SYMBOL_ROW(Thiscall, game::TimingRecordInit),
    QV_SYMBOL_ROW(Thiscall, game::PartPositionQueryBaseInit),
    QV_SYMBOL_ROW(Thiscall, game::PartPositionQueryInit),
    QV_SYMBOL_ROW(Thiscall, game::ObjectClone1290A),
    QV_SYMBOL_ROW(Cdecl, game::ObjectClone1290AUnwind),
    QV_SYMBOL_ROW(Cdecl, game::CheckedCastToObject),
    QV_SYMBOL_ROW(Thiscall, game::ObjectAfterInsertB),
    QV_SYMBOL_ROW(Cdecl, game::GetNodeCount),
    QV_SYMBOL_ROW(Cdecl, game::TickCount),
    QV_SYMBOL_ROW(Thiscall, game::RecordDestructorA),
    QV_SYMBOL_ROW(Thiscall, game::EmptyInterfaceDelete),
};

}  // namespace
}  // namespace qv::game

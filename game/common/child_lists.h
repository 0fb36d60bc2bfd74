#pragma once
// The child lists of game records, the per-record flag words and the queries over fixed
// groups of sub-records.

#include "runtime/guest.h"

namespace qv::game {

struct Parent : GuestRecord<0x1A4> {
  auto first_child() const { return Field<u32, 0x1A0>(); }
};
struct Flagged : GuestRecord<0x324> {
  auto flag_byte() const { return Field<u8, 0x10>(); }
  auto group_flags() const { return Field<u32, 0x12C>(); }
  auto bit3_word() const { return Field<u32, 0x20C>(); }
  auto bit_mask() const { return Field<u32, 0x320>(); }
};
struct Armed : GuestRecord<0x40> {
  auto armed() const { return Field<u32, 0x30>(); }
  auto first() const { return Field<u32, 0x38>(); }
  auto second() const { return Field<u32, 0x3C>(); }
};
struct Kinded : GuestRecord<0x72C> {
  auto kind() const { return Field<u32, 0x728>(); }
};
struct LinkedList : GuestRecord<0x20> {
  auto count() const { return Field<u32, 0x14>(); }
  auto last() const { return Field<u32, 0x18>(); }
  auto first() const { return Field<u32, 0x1C>(); }
};

u32 ChildListFirst(Env& g, Guest<Parent> self);
u32 ChildListNext(Env& g, u32 self, u32 child);
// The first child in list order with the id, or 0.
u32 ChildListFindById(Env& g, Guest<Parent> self, u32 id);
// 1 for groups 0 to 11, else 0 and no change.
u32 SetFlagGroup(Env& g, Guest<Flagged> self, u32 group, u32 on);
void ClearFlagBit(Env& g, Guest<Flagged> self, u32 bit);
void SetFlagBit3(Env& g, Guest<Flagged> self, u32 on);
u8 GetFlagByte(Env& g, Guest<Flagged> self);
u32 ArmWhenBothSet(Env& g, Guest<Armed> self);
u32 IsKind13(Env& g, Guest<Kinded> self);
u32 QueryEntryFlags(Env& g, u32 self, u32 index, Guest<u32> out1, Guest<u32> out2, Guest<u32> out3,
                    Guest<u32> out_a, Guest<u32> out_b);
u32 CountGroupEntries(Env& g, u32 self, u32 group);
u8 CountLevelsAbove5(Env& g, u32 self);
// 1 when the doubly linked list at +0x14 is broken, a cycle of links included.
u32 ListIsBroken(Env& g, Guest<LinkedList> self);
void SetIfDifferent(Env& g, u32 record, u32 value);

}  // namespace qv::game

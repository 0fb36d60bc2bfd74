#pragma once
// The child lists of game records, the per-record flag words and the queries over fixed
// groups of sub-records.

#include "runtime/guest.h"

namespace qv::game {

u32 ChildListFirst(Env& g, u32 self);
u32 ChildListNext(Env& g, u32 self, u32 child);
// The first child in list order with the id, or 0.
u32 ChildListFindById(Env& g, u32 self, u32 id);
// 1 for groups 0 to 11, else 0 and no change.
u32 SetFlagGroup(Env& g, u32 self, u32 group, u32 on);
void ClearFlagBit(Env& g, u32 self, u32 bit);
void SetFlagBit3(Env& g, u32 self, u32 on);
u8 GetFlagByte(Env& g, u32 self);
u32 ArmWhenBothSet(Env& g, u32 self);
u32 IsKind13(Env& g, u32 self);
u32 QueryEntryFlags(Env& g, u32 self, u32 index, Guest<u32> out1, Guest<u32> out2, Guest<u32> out3,
                    Guest<u32> out_a, Guest<u32> out_b);
u32 CountGroupEntries(Env& g, u32 self, u32 group);
u8 CountLevelsAbove5(Env& g, u32 self);
// 1 when the doubly linked list at +0x14 is broken, a cycle of links included.
u32 ListIsBroken(Env& g, u32 self);
void SetIfDifferent(Env& g, u32 record, u32 value);

}  // namespace qv::game

/*
 * Reads and updates fields of guest records at fixed offsets, each routine working on the record
 * it is given and keeping no state of its own between calls. Lists are followed link by link until
 * a link of 0, and the consistency check walks a doubly linked list from both ends. Flag groups
 * are chosen through a jump table in guest memory, so the table's words decide which masks apply.
 * The rows at the end register the routines under their symbols with their calling conventions.
 */
#include "game/common/child_lists.h"

#include <array>

#include "game/common/guest_calls.h"
#include "game/common/image_data.h"
#include "game/records/child_list_node.h"
#include "symbols/game/common.h"

namespace qv::game {
namespace {

struct FlagEntry : GuestRecord<16> {
  auto flags() const { return Field<u8, 0>(); }
  auto a() const { return Field<u32, 8>(); }
  auto b() const { return Field<u32, 0xC>(); }
};
// Offsets are from the start of the owning record. Flag entry 1 is at 0x1BC + 16 = 0x1CC and entry
// 2 at 0x1DC.
constexpr u32 kFlagEntries = 0x1BC;
constexpr u32 kGroupEntries = 0x390;
constexpr u32 kGroupEntrySize = 40;
constexpr u32 kLevelEntries = 0x5B8;
constexpr u32 kLevelEntrySize = 52;

struct LinkedNode : GuestRecord<0x0C> {
  auto next() const { return Field<u32, 4>(); }
  auto previous() const { return Field<u32, 8>(); }
};

struct Watched : GuestRecord<0x1C> {
  auto value() const { return Field<u32, 0x18>(); }
};

// The flag-group cases, in the order the routine lists them: the bits on sets and the
// bits off keeps.
struct FlagCase {
  u32 label;
  u32 set;
  u32 keep;
};
// The two masks of a case need not mirror each other. Case 0x10B5CA sets 0x1F but clears only
// 0x10, and 0x10B4B4 keeps 0x87, which also drops every bit above bit 7.
constexpr FlagCase kFlagCases[] = {
    {0x10B456, 0xFFFFFFFF, 0}, {0x10B47D, 0x7, ~0x7u},   {0x10B4B4, 0x78, 0x87},
    {0x10B4EE, 0x1, ~0x1u},    {0x10B525, 0x2, ~0x2u},   {0x10B55C, 0x4, ~0x4u},
    {0x10B593, 0x8, ~0x8u},    {0x10B5CA, 0x1F, ~0x10u}, {0x10B601, 0x2F, ~0x20u},
    {0x10B638, 0x4F, ~0x40u},  {0x10B66C, 0x8F, ~0x80u}, {0x10B6A6, 0x1FF, ~0x100u},
};
// Built from kFlagCases so that an index found among the labels is also the index of the matching
// masks.
constexpr std::array<u32, 12> kFlagLabels = [] {
  std::array<u32, 12> labels{};
  for (u32 i = 0; i < labels.size(); ++i) labels[i] = kFlagCases[i].label;
  return labels;
}();

// The walk from `from` along the link of `Next` to a node whose link is 0: the steps and
// that node, or nothing when the links run in a cycle (found by a second walker taking two
// steps to each of the first's).
template <auto Next>
bool WalkToEnd(Env& g, u32 from, u32& steps, u32& end) {
  u32 slow = from;
  u32 fast = from;
  steps = 0;
  for (;;) {
    const u32 link = Next(g, slow);
    if (link == 0) break;
    slow = link;
    ++steps;
    // The fast walker stops for good at 0, so on a list that ends it never meets the slow one
    // again. In a cycle it gains one node a round and must land on the slow one.
    for (int i = 0; i < 2 && fast != 0; ++i) fast = Next(g, fast);
    if (fast != 0 && fast == slow) return false;
  }
  end = slow;
  return true;
}
u32 NextOf(Env& g, u32 node) {
  return g[Guest<LinkedNode>{node}].next();
}
u32 PreviousOf(Env& g, u32 node) {
  return g[Guest<LinkedNode>{node}].previous();
}

}  // namespace

u32 ChildListFirst(Env& g, Guest<Parent> self) {
  return g[self].first_child();
}
// The parent is accepted for the calling convention but not read; child has to be a node, not 0.
u32 ChildListNext(Env& g, u32, u32 child) {
  return g[Guest<ChildListNode>{child}].next();
}
u32 ChildListFindById(Env& g, Guest<Parent> self, u32 id) {
  for (u32 child = ChildListFirst(g, self); child != 0;
       child = g[Guest<ChildListNode>{child}].next()) {
    if (g[Guest<ChildListNode>{child}].id() == id) return child;
  }
  return 0;
}

u32 SetFlagGroup(Env& g, Guest<Flagged> self, u32 group, u32 on) {
  // The comparison is unsigned, so a group of -1 is refused as well.
  if (group > 11) return 0;
  // c is the position of the case whose label the group's word holds, which can differ from group.
  const u32 c = JumpTableCase(g, kFlagGroupJumpTable, group, kFlagLabels);
  if (c == kJumpedAway) return g.ctx.eax;  // what the jumped-to code left
  const auto w = g[self].group_flags();
  if (on != 0) {
    w = w | kFlagCases[c].set;
  } else {
    w = w & kFlagCases[c].keep;
  }
  return 1;
}

void ClearFlagBit(Env& g, Guest<Flagged> self, u32 bit) {
  const auto w = g[self].bit_mask();
  // Only the low five bits of bit count, which keeps the shift below 32: 33 clears bit 1.
  w = w & ~(1u << (bit & 31));
}
void SetFlagBit3(Env& g, Guest<Flagged> self, u32 on) {
  const auto w = g[self].bit3_word();
  w = on != 0 ? (w | 0x8u) : (w & ~0x8u);
}
u8 GetFlagByte(Env& g, Guest<Flagged> self) {
  return g[self].flag_byte();
}
u32 ArmWhenBothSet(Env& g, Guest<Armed> self) {
  const Armed r = g[self];
  // A failed attempt leaves armed as it was and does not reset it.
  if (r.first() == 0 || r.second() == 0) return 0;
  r.armed() = 1;
  return 1;
}
u32 IsKind13(Env& g, Guest<Kinded> self) {
  return g[self].kind() == 13 ? 1 : 0;
}

u32 QueryEntryFlags(Env& g, u32 self, u32 index, Guest<u32> out1, Guest<u32> out2, Guest<u32> out3,
                    Guest<u32> out_a, Guest<u32> out_b) {
  if (index != 1 && index != 2) return 0;
  const FlagEntry entry = g[Guest<FlagEntry>{self + kFlagEntries + 16 * index}];
  const u8 flags = entry.flags();
  // The three flag outputs are written only when their bit is set, never cleared, so the caller
  // must initialise them. The a and b outputs are always written for a valid index.
  if ((flags & 0x1) != 0) g[out1] = 1;
  if ((flags & 0x4) != 0) g[out2] = 1;
  if ((flags & 0x2) != 0) g[out3] = 1;
  g[out_a] = u32{entry.a()};
  g[out_b] = u32{entry.b()};
  return 1;
}

u32 CountGroupEntries(Env& g, u32 self, u32 group) {
  u32 n = 0;
  // Group 1 covers entries 8 to 15; an entry counts when its first word is nonzero.
  for (u32 i = 8 * group; i != 8 * group + 8; ++i) {
    if (g.Load<u32>(self + kGroupEntries + kGroupEntrySize * i) != 0) ++n;
  }
  return n;
}

u8 CountLevelsAbove5(Env& g, u32 self) {
  u8 n = 0;
  for (u32 i = 0; i < 9; ++i) {
    if (g.Load<u8>(self + kLevelEntries + kLevelEntrySize * i) > 5) ++n;
  }
  return n;
}

u32 ListIsBroken(Env& g, Guest<LinkedList> self) {
  const LinkedList list = g[self];
  const u32 first = list.first();
  const u32 last = list.last();
  if (first == 0 || last == 0) return 1;
  u32 steps = 0;
  u32 end = 0;
  if (!WalkToEnd<NextOf>(g, first, steps, end)) return 1;
  // The steps are links followed, one fewer than the nodes, so a sound list of three nodes has a
  // count of 2.
  if (steps != list.count() || end != last) return 1;
  // The backward walk is needed too, since a wrong previous link does not disturb the forward one.
  if (!WalkToEnd<PreviousOf>(g, last, steps, end)) return 1;
  if (steps != list.count() || end != first) return 1;
  return 0;
}

void SetIfDifferent(Env& g, u32 record, u32 value) {
  const auto w = g[Guest<Watched>{record}].value();
  // An equal value causes no store at all.
  if (w != value) w = value;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ChildListFirst),
    QV_SYMBOL_ROW(Thiscall, game::ChildListNext),
    QV_SYMBOL_ROW(Thiscall, game::ChildListFindById),
    QV_SYMBOL_ROW(Thiscall, game::SetFlagGroup),
    QV_SYMBOL_ROW(Thiscall, game::ClearFlagBit),
    QV_SYMBOL_ROW(Thiscall, game::SetFlagBit3),
    QV_SYMBOL_ROW(Thiscall, game::GetFlagByte),
    QV_SYMBOL_ROW(Thiscall, game::ArmWhenBothSet),
    QV_SYMBOL_ROW(Thiscall, game::IsKind13),
    QV_SYMBOL_ROW(Thiscall, game::QueryEntryFlags),
    QV_SYMBOL_ROW(Thiscall, game::CountGroupEntries),
    QV_SYMBOL_ROW(Thiscall, game::CountLevelsAbove5),
    QV_SYMBOL_ROW(Thiscall, game::ListIsBroken),
    QV_SYMBOL_ROW(Cdecl, game::SetIfDifferent),
};

}  // namespace
}  // namespace qv::game

#pragma once
// One-shot latches, press toggles, counters and table selections kept in shared globals.

#include "runtime/guest.h"

namespace qv::game {

// The record CountToLimit counts in; also the part visitor's record {wanted, counter,
// found} of the model's part search.
struct CountLimit : GuestRecord<12> {
  auto limit() const { return Field<u32, 0>(); }
  auto count() const { return Field<u32, 4>(); }
  auto stored() const { return Field<u32, 8>(); }
};

// The object's latch request, signed; and the byte that lets the counting switch count.
struct LatchUser : GuestRecord<0x0E> {
  auto request() const { return Field<s8, 0x0D>(); }
};
struct CountingUser : GuestRecord<0x0E> {
  auto switched() const { return Field<u8, 0x0D>(); }
};

u32 PressToggle(Env& g, u32 self);
void SharedLatchStep(Env& g, Guest<LatchUser> self);
void CountWhileSwitched(Env& g, Guest<CountingUser> self);
u32 MatchLatch(Env& g, u32 value, Guest<u32> pointer);
// 0 without a camera; else enters the shake mode (5), remembering the mode it leaves unless
// it already is 5, with a and b as the shake's amplitude and period.
u32 EnterMode5(Env& g, u32 a, u32 b);
void SelectPreset(Env& g);
void UpdateTypeSwitches(Env& g);
u32 SelectedListValue(Env& g);
u32 CountToLimit(Env& g, u32 value, Guest<CountLimit> record);
void MarkTableRecord(Env& g, u16 id);

}  // namespace qv::game

/*
 * Small state machines whose memory lives in guest globals or in a caller's record, so a result
 * can depend on earlier calls. Some gate a value or an input edge, others copy a table entry or
 * walk a list chosen by a global index. The functions don't call one another; the rows at the end
 * register each one with its calling convention.
 */
#include "game/common/latches.h"

#include <bit>

#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/camera_state.h"
#include "game/records/shell.h"
#include "symbols/game/common.h"

namespace qv::game {

// The two words of the shared latch, and the counting switch's state.
struct LatchPair : GuestRecord<8> {
  auto latch() const { return Field<u32, 0>(); }
  auto companion() const { return Field<u32, 4>(); }
};
struct CountingSwitch : GuestRecord<8> {
  auto on() const { return Field<u32, 0>(); }
  auto counter() const { return Field<u32, 4>(); }
};

namespace {

constexpr u32 kToggleBit = 0x20000000;

struct SwitchedRecord : GuestRecord<0xE4> {
  auto enabled() const { return Field<u32, 0xE0>(); }
};
constexpr u32 kFirstSwitchedOffType = 0x400016B;
constexpr u32 kSecondSwitchedOffType = 0x40001C1;

struct GlobalList : GuestRecord<8> {
  auto first() const { return Field<u32, 0>(); }
  auto count() const { return Field<u32, 4>(); }
};
struct ListElement : GuestRecord<0x24> {
  auto value() const { return Field<u32, 0x1C>(); }
  auto next() const { return Field<u32, 0x20>(); }
};

constexpr u32 kMarkRecordSize = 68;
struct MarkRecord : GuestRecord<8> {
  auto flags() const { return Field<u16, 6>(); }
};

}  // namespace

u32 PressToggle(Env& g, u32) {
  const u32 w = g[CurrentShell(g)].buttons();
  const u32 previous = g[kPreviousInput];
  // Stored before the early returns so that a release is remembered too; otherwise the next press
  // could equal the old word and be taken for a held button.
  g[kPreviousInput] = w;
  if ((w & kToggleBit) == 0) return 0;
  // The whole word is compared, and an unchanged one is returned as it is instead of the toggle
  // state.
  if (w == previous) return w;
  const u8 toggled = g[kPressToggle] == 0 ? 1 : 0;
  g[kPressToggle] = toggled;
  return toggled;
}

void SharedLatchStep(Env& g, Guest<LatchUser> self) {
  const LatchUser user = g[self];
  const LatchPair shared = g[kSharedLatch];
  const s8 c = user.request();
  if (c == 0) return;
  // Read once, before the write below, so both tests see the value from entry. A request of 2 on a
  // clear latch leaves it at 1 and stays pending; a request of 1 ends with latch, companion and
  // request all 0.
  const u32 latch = shared.latch();
  if (latch == 0 && c > 0) shared.latch() = 1;
  if ((latch == 1 || latch == 0) && c == 1) {
    shared.latch() = 0;
    shared.companion() = 0;
    user.request() = 0;
  }
}

void CountWhileSwitched(Env& g, Guest<CountingUser> self) {
  const CountingSwitch sw = g[kCountingSwitch];
  if (g[self].switched() != 0 && sw.on() == 1) ++sw.counter();
}

u32 MatchLatch(Env& g, u32 value, Guest<u32> pointer) {
  // Once latched, values are diverted to the pointer and the caller gets 0. The call that finds
  // the match still returns its value.
  if (g[kMatchLatch] != 0) {
    g[pointer] = value;
    return 0;
  }
  if (value == g[pointer]) g[kMatchLatch] = 1;
  return value;
}

u32 EnterMode5(Env& g, u32 a, u32 b) {
  const CameraState s = CameraStateRecord(g);
  if (s.camera() == 0) return 0;
  if (s.mode() != 5) {
    // Saving 5 over the remembered mode on a repeated call would lose the mode to go back to.
    s.resume_mode() = s32{s.mode()};
    s.mode() = 5;
  }
  // The two words are the shake's amplitude and period, stored as their bits.
  s.shake_amplitude() = std::bit_cast<f32>(a);
  s.shake_period() = std::bit_cast<f32>(b);
  return 1;
}

void SelectPreset(Env& g) {
  const u32 i = g[kPresetIndex];
  // An index outside 0 to 2 leaves the previous preset in place.
  if (i > 2) return;
  g[kPresetFirst] = kPresetFirsts[i];
  g[kPresetSecond] = kPresetSeconds[i];
}

void UpdateTypeSwitches(Env& g) {
  const u32 t = g[CurrentActor(g)].id();
  g[Guest<SwitchedRecord>{g[kLevelSwitchA]}].enabled() = t != kFirstSwitchedOffType ? 1 : 0;
  g[Guest<SwitchedRecord>{g[kLevelSwitchB]}].enabled() = t != kSecondSwitchedOffType ? 1 : 0;
}

u32 SelectedListValue(Env& g) {
  const GlobalList list = g[Guest<GlobalList>{kViewpointHead}];
  const s32 position = g[Guest<s32>{kViewpointLastApplied}];
  if (list.count() == 0 || position == -1) return 0;
  u32 element = list.first();
  // Positions count from the far end of the list: with 5 elements, position 4 takes 0 steps to the
  // first element and position 1 takes 3 steps to the fourth.
  const s32 steps = static_cast<s32>(list.count() - 1u - static_cast<u32>(position));
  for (s32 i = 0; i < steps && element != 0; ++i) {
    element = g[Guest<ListElement>{element}].next();
  }
  return element == 0 ? 0 : u32{g[Guest<ListElement>{element}].value()};
}

u32 CountToLimit(Env& g, u32 value, Guest<CountLimit> record) {
  if (record.address == 0) return value;
  const CountLimit r = g[record];
  // With a limit of 2, two calls pass their value through; the third stores it and returns 0, as
  // do later ones, each overwriting the stored value.
  if (r.count() == r.limit()) {
    r.stored() = value;
    return 0;
  }
  ++r.count();
  return value;
}

void MarkTableRecord(Env& g, u16 id) {
  if (id == 255) return;
  const u32 base = g.Load<u32>(kMarkTables + 4u * (id & 3u));
  const u32 shift = g[kMarkIdShift] & 31u;
  // The low two bits pick the table and the shifted id picks the record: with a shift of 2, id 13
  // is record 3 of table 1, at byte 204.
  const MarkRecord record = g[Guest<MarkRecord>{base + kMarkRecordSize * (u32{id} >> shift)}];
  record.flags() = static_cast<u16>((record.flags() & ~0x2u) | 0x10u);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::PressToggle),
    QV_SYMBOL_ROW(Thiscall, game::SharedLatchStep),
    QV_SYMBOL_ROW(Thiscall, game::CountWhileSwitched),
    QV_SYMBOL_ROW(Cdecl, game::MatchLatch),
    QV_SYMBOL_ROW(Cdecl, game::EnterMode5),
    QV_SYMBOL_ROW(Cdecl, game::SelectPreset),
    QV_SYMBOL_ROW(Cdecl, game::UpdateTypeSwitches),
    QV_SYMBOL_ROW(Cdecl, game::SelectedListValue),
    QV_SYMBOL_ROW(Cdecl, game::CountToLimit),
    QV_SYMBOL_ROW(Cdecl, game::MarkTableRecord),
};

}  // namespace
}  // namespace qv::game

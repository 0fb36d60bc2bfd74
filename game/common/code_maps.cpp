/*
 * Looks up words, bytes and floats in small guest-memory tables and advances two animations, a
 * value carousel and an eight-slot wave. The plain key lookups share one linear search and differ
 * in tables, length and miss result. The carousel keeps its state in the record it steps, while
 * the wave keeps positions and speeds in fixed guest arrays and only state, timer and outputs in
 * the record, so two waving records would move the same slots. The rows at the end register the
 * functions for guest calls.
 */
#include "game/common/code_maps.h"

#include <array>

#include "game/common/frame_clock.h"
#include "game/common/guest_calls.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/shell.h"
#include "symbols/game/common.h"

namespace qv::game {
namespace {

// The code groups' cases, in the routine's order, and the base each gives.
struct CodeCase {
  u32 label;
  u32 base;
};
constexpr CodeCase kCodeCases[] = {
    {0xD37F1, 14}, {0xD380F, 18}, {0xD382D, 22}, {0xD3848, 6},
    {0xD3863, 10}, {0xD387E, 26}, {0xD3899, 2},
};
// JumpTableCase answers with a position in this list, which MapCodeToValue then uses to index
// kCodeCases, so both must keep one order.
constexpr std::array<u32, 7> kCodeLabels = [] {
  std::array<u32, 7> labels{};
  for (u32 i = 0; i < labels.size(); ++i) labels[i] = kCodeCases[i].label;
  return labels;
}();

// Takes the first equal key, so a later duplicate is never reached, and a stored value equal to
// `none` looks the same as a miss.
u32 MapKey(Env& g, u32 keys, u32 values, u32 count, u32 key, u32 none) {
  for (u32 i = 0; i < count; ++i) {
    if (g.Load<u32>(keys + 4 * i) == key) return g.Load<u32>(values + 4 * i);
  }
  return none;
}

constexpr u32 kCycledFloatCount = 74;
constexpr u32 kCycleEntry = sym::game::CycleFloat.address;  // where the divide would fault

struct StateRecord : GuestRecord<0xF0> {
  auto active() const { return Field<u32, 0xE8>(); }
  auto link() const { return Field<u32, 0xEC>(); }
};

// The position here is the window number FindTargetWindow returns, so the list must not be sorted.
constexpr f64 kTargets[] = {-5.1, 14.9, 34.9, 54.9, 4.9, 24.9, 44.9, 64.9};
constexpr u32 kNoTarget = 999;

struct Carousel : GuestRecord<24> {
  auto count() const { return Field<s32, 0>(); }
  auto index() const { return Field<s32, 4>(); }
  auto forward() const { return Field<u32, 8>(); }
  auto value() const { return Field<u32, 12>(); }
  auto values() const { return Field<u32, 20>(); }
};
constexpr u32 kCarousels = 0x358;
constexpr u32 kCarouselSize = 112;
constexpr u32 kCarouselTargetType = 0x40000AC;
constexpr u32 kNoCarouselTarget = 0xFFFF;

constexpr u8 kWaveState = 20;
constexpr s32 kWaveTick = 20;
constexpr u32 kWaveOutputs = 0x5BC;
constexpr u32 kWaveOutputSize = 80;
constexpr f32 kWaveFallSpeed = 0.049f;
constexpr f32 kWaveRestSpeed = 0.07f;
constexpr f32 kWaveTop = 0.7f;
// Spaced 0.14 apart, two steps at the rest speed, so each slot follows the one before it.
constexpr f32 kWaveStarts[] = {-0.55f, -0.69f, -0.83f, -0.97f, -1.11f, -1.25f, -1.39f, -1.53f};

}  // namespace

// Codes 2 to 29 form seven groups of four; the jump table picks a group's base and the low two
// bits of code - 2 pick the place in it. Code 9 gives group 1 and offset 3, so a base of 26 yields
// 29.
u32 MapCodeToValue(Env& g, u8 code) {
  if (code > 30) return 127;
  if (code == 1 || code == 30) return code;
  const u32 group = code == 0 ? 0 : (code - 2u) >> 2;
  const u32 c = JumpTableCase(g, kCodeGroupJumpTable, group, kCodeLabels);
  if (c == kJumpedAway) return g.ctx.eax;  // what the jumped-to code left
  const u32 base = kCodeCases[c].base;
  // Code - 2 would wrap here, so code 0 sits two below the base of group 0.
  if (code == 0) return static_cast<u8>(base - 2);
  return base + ((code - 2u) & 3);
}

u32 MapKeyA(Env& g, u32 key) {
  return MapKey(g, kKeyTableA, kValueTableA, 4, key, 0xFFFFFFFF);
}
u32 UnmapKeyA(Env& g, u32 value) {
  return MapKey(g, kValueTableA, kKeyTableA, 4, value, 0xFFFFFFFF);
}
u32 MapKeyB(Env& g, u32 key) {
  return MapKey(g, kKeyTableB, kValueTableB, 4, key, 0);
}
u32 MapKeyC(Env& g, u32 key) {
  return MapKey(g, kKeyTableC, kValueTableC, 16, key, 0);
}
// Keyed by table A's values, so it accepts what MapKeyA finds.
u32 MapKeyD(Env& g, u32 key) {
  return MapKey(g, kValueTableA, kValueTableD, 4, key, 0);
}

// The lowest set bit wins: 0x06 reads word 1. Bit 7 is not looked at, so 0x80 gives 0 like an
// empty mask.
u32 ValueForFirstSetBit(Env& g, u8 mask) {
  for (u32 b = 0; b < 7; ++b) {
    if ((mask >> b & 1) != 0) return g.Load<u32>(kValuesByBit + 4 * b);
  }
  return 0;
}

u8 PickByteTable(Env& g, u8 index, u32 which) {
  return g.Load<u8>((which != 0 ? kByteTableSecond : kByteTableFirst) + index);
}

f32 CycleFloat(Env& g, Guest<Ribbon> self) {
  const Ribbon r = g[self];
  if (r.state() != 2) return g[kFloatZero];
  const u32 i =
      cpu::Divide<u32>(g.ctx, g.mem, u64{r.frame_counter()}, kCycledFloatCount, kCycleEntry)
          .remainder;
  return g.Load<f32>(kCycledFloats + 4 * i);
}

f32 StateFloatConstant(Env& g, u32, u32 record, u32, u32) {
  if (record == 0) return g[kStateFloatNoRecord];
  const StateRecord r = g[Guest<StateRecord>{record}];
  if (r.active() != 1) return g[kStateFloatNotOne];
  if (r.link() == 0) return g[kStateFloatNoLink];
  if (g.Load<u32>(r.link()) != 0) return g[kStateFloatLinkSet];
  return g[kStateFloatLinkClear];
}

s32 FindTargetWindow(Env& g, Guest<Targeted> self) {
  const f64 v = g[self].value();
  const f64 e = g[kTargetWindowHalfWidth];
  for (s32 i = 0; i < 8; ++i) {
    // Both bounds are strict, so a value exactly on an edge is outside, and a NaN matches no
    // window.
    const f64 low = cpu::ApplyPrecision(g.ctx, kTargets[i] - e);
    const f64 high = cpu::ApplyPrecision(g.ctx, kTargets[i] + e);
    if (low < v && high > v) return i;
  }
  return -1;
}

// Answers with the guest address of the float, not with the float itself.
u32 TargetIfSet(Env& g, Guest<Targeted> self) {
  const Targeted r = g[self];
  return r.target_id() != kNoTarget ? r.value().Address() : 0;
}

void StepCarousel(Env& g, u32 self, u32 n) {
  const Carousel r = g[Guest<Carousel>{self + kCarousels + kCarouselSize * n}];
  const s32 c = r.count();
  if (c <= 0) return;  // nothing to step through
  const ActorRecord game = g[CurrentActor(g)];
  const u32 target = game.id() == kCarouselTargetType ? u32{game.spot()} : kNoCarouselTarget;
  const u32 values = r.values();
  s32 i = r.index();
  for (s32 p = 0; p < c; ++p) {
    if (g.Load<u32>(values + 4 * static_cast<u32>(p)) != target) continue;
    s32 k = p > i ? p - i : i - p;
    // The shorter way round the ring: with c 8, p 7 and i 0, k goes from 7 to 1.
    if (c / 2 < k) k = c - k;
    if (k <= 2) {
      const s32 above = p - i;
      // Near the target the direction turns away from it. A target 2 above clears forward; a gap
      // beyond 3 means the near way runs through the wrap, so the signs swap.
      if (r.forward() != 0) {
        if ((above >= 1 && above <= 3) || above < -3) r.forward() = 0;
      } else if (above > 3 || (above <= -1 && above >= -3)) {
        r.forward() = 1;
      }
    }
    break;
  }
  i = r.forward() != 0 ? i + 1 : i - 1;
  if (i >= c) i = 0;
  if (i < 0) i = c - 1;
  r.index() = i;
  r.value() = g.Load<u32>(values + 4 * static_cast<u32>(i));
}

void StepWave(Env& g, Guest<Waving> self) {
  const Waving w = g[self];
  if (w.state() != kWaveState) return;
  w.timer() = static_cast<s32>(static_cast<u32>(w.timer()) + ScreenFrameTime(g));
  if (w.timer() <= kWaveTick) return;
  w.timer() = 0;
  const f32 rise_end = g[kWaveRiseEnd];
  const f32 fall_end = g[kOverlayWidthFraction];
  for (u32 s = 0; s < 8; ++s) {
    const Ref<f32> position{g.mem, kWavePositions + 4 * s};
    const Ref<f32> speed{g.mem, kWaveSpeeds + 4 * s};
    position = position + speed;
    const f32 x = position;
    const Ref<f32> output{g.mem, self.address + kWaveOutputs + kWaveOutputSize * s};
    if (x < rise_end) {
      output = g[kWaveRiseBase] - x;
    } else if (x < fall_end) {
      output = x + g[kWaveFallOffset];
      // Takes effect at the next step, since this step's move is already made.
      speed = kWaveFallSpeed;
    } else {
      output = kWaveTop;
    }
  }
  // Slot 7 starts lowest and so arrives last. The outputs keep their final values when the slots
  // are set back.
  if (!(g.Load<f32>(kWavePositions + 4 * 7) < fall_end)) {
    w.state() = 0;
    for (u32 s = 0; s < 8; ++s) {
      g.Store<f32>(kWaveSpeeds + 4 * s, kWaveRestSpeed);
      g.Store<f32>(kWavePositions + 4 * s, kWaveStarts[s]);
    }
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::MapCodeToValue),
    QV_SYMBOL_ROW(Cdecl, game::MapKeyA),
    QV_SYMBOL_ROW(Cdecl, game::UnmapKeyA),
    QV_SYMBOL_ROW(Cdecl, game::MapKeyB),
    QV_SYMBOL_ROW(Cdecl, game::MapKeyC),
    QV_SYMBOL_ROW(Cdecl, game::MapKeyD),
    QV_SYMBOL_ROW(Cdecl, game::ValueForFirstSetBit),
    QV_SYMBOL_ROW(Cdecl, game::PickByteTable),
    QV_SYMBOL_ROW(Thiscall, game::CycleFloat),
    QV_SYMBOL_ROW(Thiscall, game::StateFloatConstant),
    QV_SYMBOL_ROW(Thiscall, game::FindTargetWindow),
    QV_SYMBOL_ROW(Thiscall, game::TargetIfSet),
    QV_SYMBOL_ROW(Thiscall, game::StepCarousel),
    QV_SYMBOL_ROW(Thiscall, game::StepWave),
};

}  // namespace
}  // namespace qv::game

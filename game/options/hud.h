#pragma once
// The HUD during play: two animated three-digit counters, the level timer or the row of
// three items with their counts, the item in use with its time bar, and the item input; only
// a label during an attract demo.

#include "game/components/drawable.h"
#include "runtime/guest.h"

namespace qv::game {

struct HudCounter : GuestRecord<180> {
  auto visible() const { return Field<s32, 0>(); }
  // Counter C: updates per animation step.
  auto step_updates() const { return Field<s32, 4>(); }
  // Counter A: its animation clock (ms); counter C: updates since its last step.
  auto clock() const { return Field<u32, 8>(); }
  auto frames() const { return Field<u8, 12>(); }
  auto frame() const { return Field<u8, 13>(); }
  // Counter C's start clears the word of its frame count and frame.
  auto frame_word() const { return Field<u32, 12>(); }
  auto picture() const { return Field<Drawable, 16>(); }
  auto value() const { return Field<u16, 96>(); }
  // Placed and drawn once per digit.
  auto digit() const { return Field<Drawable, 100>(); }
};

struct Hud : GuestRecord<840> {
  static constexpr u32 kCounterC = 180;
  static constexpr u32 kItems = 3;
  auto counter_a() const { return Field<HudCounter, 0>(); }
  auto counter_c() const { return Field<HudCounter, kCounterC>(); }
  auto items() const { return Field<Drawable[kItems], 360>(); }
  auto timer_digit() const { return Field<Drawable, 600>(); }
  auto demo_label() const { return Field<Drawable, 680>(); }
  auto spare() const { return Field<Drawable, 760>(); }
};

// Gives the counter.
u32 HudCounterInit(Env& g, Guest<HudCounter> self);
// The HUD's start values.
void PrepareSharedWidgets(Env& g);
// Both counters shown and placed, the item row anchored, counter A's value set at once.
void OptionsSelectByMode(Env& g);
// Counter A placed at (x, y).
void DrawFrameScaled(Env& g, f32 x, f32 y);
// Counter C placed at (x, y).
void DrawFrameDefault(Env& g, f32 x, f32 y);
void HudUpdate(Env& g);
// The item in use is drawn enlarged only while the selection is an item (0 to 2).
void HudDraw(Env& g);

}  // namespace qv::game

/*
 * Runs a two-button prompt on a guest screen record. Enter stores the starting choice and lays out
 * the widgets, input reads the shell's pressed buttons once per call and changes the choice or
 * posts requests to the front end, and draw shows the widgets while the screen's state is not 0.
 * The choice in the record is all that links the calls, and input derives the highlight from it
 * each time.
 */
#include "game/options/prompt_screen.h"

#include "game/options/image_data.h"
#include "game/records/pad_slot.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

// Indexed by widget, in the order the button and label constants below count them.
constexpr s32 kSlots[PromptScreen::kWidgets] = {60, 61, 62, 39, 40};
constexpr u32 kFirstButton = 1;
constexpr u32 kSecondButton = 2;
constexpr u32 kFirstLabel = 3;
constexpr u32 kSecondLabel = 4;
constexpr s32 kFadeTime = 500;
constexpr u8 kHighlight = 6;

void Place(Drawable w, f32 x, f32 y, f32 width, f32 height) {
  w.x() = x;
  w.y() = y;
  w.x_scale() = width;
  w.y_scale() = height;
}

void Request(Env& g, u32 action, u32 to) {
  g.Call(sym::game::PostFrontEndRequest, kFrontEndController.address, 8u, action, to, 0u);
}

// Back and confirm: the screen fades and the front end is asked to go on.
void Leave(Env& g, Guest<PromptScreen> self) {
  g.Call(sym::game::ScreenStartFadeMode2, self.address, kFadeTime);
  Request(g, 2, 4);
}

}  // namespace

void PromptEnter(Env& g, Guest<PromptScreen> self, u8 initial) {
  const PromptScreen p = g[self];
  // The sign is kept and no range is applied: 0xFF is stored as -1.
  p.value() = static_cast<s8>(initial);
  g[Guest<FrontEndScreen>{self.address}].step() = 0;
  for (u32 i = 0; i < PromptScreen::kWidgets; ++i) {
    g.Call(sym::game::WidgetSetValue, p.widgets()[i].Address(), kSlots[i]);
  }
  const auto w = p.widgets();
  Place(w[kFirstButton], 0.15f, 0.5f, 0.3f, 0.1f);
  w[kFirstButton].rate() = 1.0f;
  Place(w[kSecondButton], 0.5f, 0.5f, 0.3f, 0.1f);
  w[kSecondButton].rate() = 1.0f;
  // The sum is made in f64, rounded to the guest's current precision and only then narrowed to
  // f32, so the second label lands on the same value as in the guest's own arithmetic.
  const f64 x = g[kPromptLabelX];
  Place(w[kFirstLabel], static_cast<f32>(x), 0.05f, 0.25f, 0.08f);
  const f64 second = cpu::ApplyPrecision(g.ctx, x + f64{g[kPromptLabelSpacing]});
  Place(w[kSecondLabel], static_cast<f32>(second), 0.05f, 0.25f, 0.08f);
}

// The buttons are tested one after another, not as alternatives, so one frame can run several
// branches. The order of the tests fixes the order of requests and cues.
void PromptInput(Env& g, Guest<PromptScreen> self) {
  const PromptScreen p = g[self];
  const u32 pressed = g[CurrentShell(g)].buttons();
  if ((pressed & kPadB) != 0) {
    Leave(g, self);
    g.Call(sym::game::PlaySoundCue2);
  }
  if ((pressed & kPadBack) != 0) {
    Request(g, 102, 0);
    g.Call(sym::game::PlaySoundCue1, 0u);
  }
  if ((pressed & kPadLeft) != 0) {
    // Subtracting as u32 wraps at the lowest value, where signed arithmetic would be undefined. At
    // 0 the result -1 is brought back to 0.
    const s32 v = static_cast<s32>(static_cast<u32>(s32{p.value()}) - 1);
    p.value() = v < 0 ? 0 : v;
    g.Call(sym::game::PlaySoundCue0, 0u);
  }
  if ((pressed & kPadRight) != 0) {
    const s32 v = static_cast<s32>(static_cast<u32>(s32{p.value()}) + 1);
    // Only the upper end is held here: 1 stays 1, while -3 becomes -2.
    p.value() = v > 1 ? 1 : v;
    g.Call(sym::game::PlaySoundCue0, 0u);
  }
  if ((pressed & kPadA) != 0) {
    Leave(g, self);
    g.Call(sym::game::PlaySoundCue1, 0u);
  }
  // Read after the moves, so the highlight already shows this frame's choice. Any value but 0
  // lights the second button.
  const bool first = p.value() == 0;
  p.widgets()[kFirstButton].mode() = first ? kHighlight : 0;
  p.widgets()[kSecondButton].mode() = first ? 0 : kHighlight;
}

void PromptDraw(Env& g, Guest<PromptScreen> self) {
  if (g[Guest<FrontEndScreen>{self.address}].state() == 0) return;
  for (u32 i = 0; i < PromptScreen::kWidgets; ++i) {
    g.Call(sym::game::WidgetDraw, g[self].widgets()[i].Address());
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::PromptEnter),     QV_SYMBOL_ROW(Thiscall, game::PromptInput),
    QV_SYMBOL_ROW(Thiscall, game::PromptDraw),      QV_SYMBOL_ROW(Forward, game::PromptGetState),
    QV_SYMBOL_ROW(Forward, game::PromptResetState),
};

}  // namespace
}  // namespace qv::game

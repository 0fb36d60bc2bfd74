#pragma once
// What the options screens share: the screen record after the front end's own fields (the
// help panel, the background and the widget array), the timed steps on the frame clock and
// the entering fade over a screen's widgets.

#include <initializer_list>
#include <optional>
#include <span>

#include "game/components/drawable.h"
#include "game/records/front_end_screen.h"
#include "game/records/pad_slot.h"
#include "game/shell/shell.h"
#include "runtime/cpu.h"
#include "runtime/guest.h"

namespace qv::game {

// The front end's screen record (FrontEndScreen: its `step` is the state, `elapsed` the
// timer, `ready` the input switch, `successor` the next screen, `state` the active word),
// then these.
struct MenuScreen : GuestRecord<1544> {
  static constexpr u32 kPanel = 656;
  static constexpr u32 kBackground = 1464;
  static constexpr u32 kWidgets = 1544;
  static constexpr u8 kIdle = 0;
  static constexpr u8 kEntering = 1;
  static constexpr u8 kLeaving = 6;
  static constexpr u8 kNext = 7;
  auto background() const { return Field<Drawable, kBackground>(); }
  // Widget i of the screen's array.
  Guest<Drawable> Widget(u32 i) const { return {Address() + kWidgets + Drawable::kSize * i}; }
};

// Adds the frame's time to the screen's timer; true, with the timer back at 0, when it now
// exceeds `length` ms.
bool MenuTimedStep(Env& g, Guest<FrontEndScreen> screen, u32 length);
// One step of the entering fade: the level + 10 as a byte, above 245 taken to 255, written
// into the widgets' alpha; at 255 the level is left at 160 for the next visit and the
// screen takes input in state 0.
void MenuEnterFade(Env& g, Guest<FrontEndScreen> screen, Guest<u8> level,
                   std::span<const u32> widgets);
inline void MenuEnterFade(Env& g, Guest<FrontEndScreen> screen, Guest<u8> level,
                          std::initializer_list<u32> widgets) {
  MenuEnterFade(g, screen, level, std::span<const u32>(widgets.begin(), widgets.size()));
}
// After up or down: on the first row the two arrows restart their effects 1 and 2, on any
// other they are hidden (effect 200).
void MenuShowArrows(Env& g, Guest<FrontEndScreen> screen, Guest<Drawable> left,
                    Guest<Drawable> right);
// The sprite at (x, y) with a texel rectangle of four bytes of the image, read unsigned or
// signed.
void MenuPlaceSprite(Env& g, u32 widget, f32 x, f32 y, u32 rect, bool signed_bytes = false);
// The same at a position of two f32 of the image.
void MenuPlaceSpriteAt(Env& g, u32 widget, u32 position, u32 rect);
// One step of the leaving screen's exit count on the frame clock (steps above 30 ms): after
// the sixth, the exit reason it had, with the count back at 0 and the reason at 255 (none).
std::optional<u8> MenuExitStep(Env& g, Guest<FrontEndScreen> screen, Guest<u8> count,
                               Guest<u8> reason);

// The saved game's settings bytes the screens show and store.
inline auto MenuSettings(const Env& g) {
  return g[CurrentShell(g)].state().settings();
}

// A value as the screens' float locals hold it: rounded at the precision in force.
inline f32 MenuFloat(const Env& g, f64 value) {
  return static_cast<f32>(cpu::ApplyPrecision(g.ctx, value));
}

}  // namespace qv::game

/*
 * Advances a screen's timer, fade or exit count by at most one step per call and keeps the
 * progress in guest memory, so a caller repeats the call until the end is reported or set. The
 * exit count runs on the same screen timer as any other timed step, so two such waits on one
 * screen would disturb each other.
 */
#include "game/options/menu_screen.h"

#include "game/common/frame_clock.h"
#include "game/shell/shell.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

constexpr u32 kFadeStep = 10;
constexpr u32 kFadeNearlyShown = 245;
constexpr u8 kShown = 255;
constexpr u8 kResting = 160;
constexpr u32 kAlpha = 3;
constexpr u32 kExitStepMs = 30;
constexpr u8 kExitSteps = 5;
constexpr u8 kNoReason = 255;
constexpr u8 kArrowsHidden = 200;

}  // namespace

bool MenuTimedStep(Env& g, Guest<FrontEndScreen> screen, u32 length) {
  const FrontEndScreen s = g[screen];
  s.elapsed() += ScreenFrameTime(g);
  if (s.elapsed() <= length) return false;
  // Time beyond the length is dropped, not carried over: with a length of 30, a timer at 30 still
  // waits and one at 45 goes back to 0.
  s.elapsed() = 0;
  return true;
}

void MenuEnterFade(Env& g, Guest<FrontEndScreen> screen, Guest<u8> level,
                   std::span<const u32> widgets) {
  const u8 next = static_cast<u8>(g[level] + kFadeStep);
  // From 160 the level reaches 240 in eight steps; the ninth gives 250, which is taken to 255.
  g[level] = next > kFadeNearlyShown ? kShown : next;
  for (const u32 w : widgets) g[Guest<Drawable>{w}].colour()[kAlpha] = u8{g[level]};
  if (g[level] != kShown) return;
  // The widgets' alpha was written above, so they stay at 255 while the level rests at 160.
  g[level] = kResting;
  const FrontEndScreen s = g[screen];
  s.ready() = 1;
  s.step() = MenuScreen::kIdle;
}

void MenuShowArrows(Env& g, Guest<FrontEndScreen> screen, Guest<Drawable> left,
                    Guest<Drawable> right) {
  const Drawable l = g[left];
  const Drawable r = g[right];
  if (g[screen].first() == 0) {
    l.restart() = 1;
    r.restart() = 1;
    l.mode() = 1;
    r.mode() = 2;
  } else {
    l.mode() = kArrowsHidden;
    r.mode() = kArrowsHidden;
  }
}

void MenuPlaceSprite(Env& g, u32 widget, f32 x, f32 y, u32 rect, bool signed_bytes) {
  auto byte = [&](u32 i) {
    const u8 b = g.Load<u8>(rect + i);
    // The byte 0xF8 reads as 248 unsigned and as -8 signed.
    return signed_bytes ? static_cast<f32>(static_cast<s8>(b)) : static_cast<f32>(b);
  };
  g.Call(sym::game::WidgetPlaceSprite, widget, x, y, byte(0), byte(1), byte(2), byte(3));
}

void MenuPlaceSpriteAt(Env& g, u32 widget, u32 position, u32 rect) {
  MenuPlaceSprite(g, widget, g.Load<f32>(position), g.Load<f32>(position + 4), rect);
}

std::optional<u8> MenuExitStep(Env& g, Guest<FrontEndScreen> screen, Guest<u8> count,
                               Guest<u8> reason) {
  if (!MenuTimedStep(g, screen, kExitStepMs)) return std::nullopt;
  g[count] = static_cast<u8>(g[count] + 1);
  if (g[count] <= kExitSteps) return std::nullopt;
  // Read before the reset below overwrites it.
  const u8 had = g[reason];
  g[count] = 0;
  g[reason] = kNoReason;
  return had;
}

}  // namespace qv::game

/*
 * Moves one shared fade record on by a call at a time. ScreenFade hides the overlay, then picks a
 * step by the record's mode; the step writes the corner alphas or the widgets' level and, in the
 * timed modes, adds the clock's step to the elapsed time. Once that passes the duration,
 * ScreenFadeReset puts the mode back to 0 and later calls only hide the overlay. The stepped mode
 * instead reads duration and interval as counts of steps and calls. DrawScreenFadeOverlay reads
 * the flag and alphas the update left, so it belongs after it.
 */
#include "game/options/screen_fade_controller.h"

#include <bit>

#include "engine/core/image_data.h"
#include "game/common/frame_clock.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/records/world_root.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

constexpr u32 kCorners = 4;
// The alpha is the last of a colour's four bytes in memory, which is the top byte of the
// little-endian word. The shifts by 24 below rely on the same layout.
constexpr u32 kAlphaByte = 3;
constexpr u8 kOpaque = 255;
constexpr u32 kFullLevel = 255;
// (0, 0, 0, 255) as a corner's colour word.
constexpr u32 kOpaqueBlack = 0xFF000000;
// The overlay is drawn only above this alpha.
constexpr u8 kFaintestDrawn = 15;
constexpr u32 kFrameObjectWord = 4;
constexpr u32 kPlacementBytes = 16;
// RunScreenFade's arguments are in hundredths of a second.
constexpr s32 kRunTimeScale = 10;

enum Mode : s32 {
  kToOpaque = 1,
  kToClear = 2,
  kHeldOpaque = 3,
  kSteppedToClear = 6,
  kWidgetsIn = 10,
  kWidgetsOut = 11,
};
// The status alone does not tell whether a fade runs: ScreenFadeReset leaves kRunning with mode 0.
// The mode is the field to ask.
enum Phase : u32 { kRunning = 1, kStepped = 2 };

// Full alpha is read from guest memory on each use, so the ramps follow that value and not
// kOpaque.
f64 Full(Env& g) {
  return g.Load<f32>(k2DColourOffsetStore);
}

// K x elapsed / duration, the product first.
f64 Fraction(Env& g, const ScreenFadeState& fade) {
  const f64 scaled = cpu::ApplyPrecision(g.ctx, Full(g) * static_cast<f64>(s32{fade.elapsed()}));
  return cpu::ApplyPrecision(g.ctx, scaled / static_cast<f64>(s32{fade.duration()}));
}

u8 AlphaByte(f64 value) {
  // The fraction is cut off, not rounded: 255 x 500 / 1000 = 127.5 becomes 127.
  return static_cast<u8>(Ftol(value));
}

void CopyFirstAlpha(const ScreenFadeState& fade) {
  const u32 first = fade.colours()[0];
  for (u32 c = 1; c < kCorners; ++c) {
    // Only the top byte is replaced, so each corner keeps its own colour.
    fade.colours()[c] = (u32{fade.colours()[c]} & 0x00FFFFFFu) | (first & 0xFF000000u);
  }
}

void SetAlphas(Env& g, const ScreenFadeState& fade, u8 alpha) {
  QuadSetAlpha(g, Guest<QuadColours>{fade.colours().Address()}, alpha);
}

// By the world's clock while a world exists, else by the frame clock.
void AdvanceElapsed(Env& g, const ScreenFadeState& fade) {
  const Guest<WorldRoot> world = CurrentWorldRoot(g);
  u32 step = 0;
  if (world.address != 0) {
    const WorldRoot w = g[world];
    // Unsigned subtraction stays right when the clock wraps: 0x10 - 0xFFFFFFF0 gives 0x20.
    step = u32{w.time()} - u32{w.previous_time()};
  } else {
    step = ScreenFrameTime(g);
  }
  fade.elapsed() = static_cast<s32>(static_cast<u32>(s32{fade.elapsed()}) + step);
}

void OverlayStep(Env& g, const ScreenFadeState& fade, bool to_clear) {
  // The compare is strict, so a call with elapsed equal to duration still draws the exact end
  // value, 255 or 0. The reset comes on a later call.
  if (s32{fade.elapsed()} > s32{fade.duration()}) {
    ScreenFadeReset(g, kScreenFade);
  } else {
    const f64 fraction = Fraction(g, fade);
    const f64 alpha = to_clear ? cpu::ApplyPrecision(g.ctx, Full(g) - fraction) : fraction;
    fade.colours()[0] = (u32{fade.colours()[0]} & 0x00FFFFFFu) | (u32{AlphaByte(alpha)} << 24);
    fade.shown() = 1;
    fade.status() = kStepped;
  }
  CopyFirstAlpha(fade);
  // The alpha above used the time before this step, so a fade's first call shows its starting
  // value. The step is also added after a reset, so elapsed need not be 0 when a fade has ended.
  AdvanceElapsed(g, fade);
}

void LevelStep(Env& g, const ScreenFadeState& fade, bool out) {
  if (s32{fade.elapsed()} > s32{fade.duration()}) {
    ScreenFadeReset(g, kScreenFade);
    if (out) {
      // The reset has just cleared the flag and restored the full level. Both must be set again
      // after it, or the widgets would reappear at the end of fading out.
      fade.second_level_flag() = 1;
      fade.second_level() = 0;
    } else {
      fade.second_level() = kFullLevel;
    }
    // The reset also turns the overlay on. Clearing its alphas keeps it from covering the screen
    // as a widget fade ends.
    SetAlphas(g, fade, 0);
  } else {
    const f64 fraction = Fraction(g, fade);
    const f64 level = out ? cpu::ApplyPrecision(g.ctx, Full(g) - fraction) : fraction;
    fade.second_level() = static_cast<u32>(Ftol(level));
    fade.shown() = 0;
    fade.second_level_flag() = 1;
  }
  AdvanceElapsed(g, fade);
}

// Counted in calls, not in time.
u32 SteppedStep(Env& g, const ScreenFadeState& fade) {
  const s32 steps = fade.duration();
  // Without steps the fade ends at once: stepping would divide by zero and never meet the
  // count again.
  if (steps != 0) {
    // A step is taken on every (interval + 1)th call, so the fade lasts steps x (interval + 1)
    // calls. With interval 1, the first call only counts and the second steps.
    if (s32{fade.frames_in_step()} == s32{fade.interval()}) {
      const f64 per_step = cpu::ApplyPrecision(g.ctx, Full(g) / static_cast<f64>(steps));
      fade.steps_done() = s32{fade.steps_done()} + 1;
      const f64 lowered =
          cpu::ApplyPrecision(g.ctx, per_step * static_cast<f64>(s32{fade.steps_done()}));
      // The alpha is worked out from the step count each time, so cut-off fractions do not add up.
      // Four steps of 63.75 give 191, 127, 63 and 0.
      SetAlphas(g, fade, AlphaByte(cpu::ApplyPrecision(g.ctx, Full(g) - lowered)));
      fade.frames_in_step() = 0;
    } else {
      fade.frames_in_step() = s32{fade.frames_in_step()} + 1;
    }
  }
  if (s32{fade.steps_done()} == 0) SetAlphas(g, fade, kOpaque);
  // This also catches a fade of no steps, where both sides are 0: it ends on its first call with
  // the overlay opaque.
  if (s32{fade.steps_done()} == steps) {
    fade.mode() = 0;
    fade.duration() = 0;
    fade.interval() = 0;
    fade.steps_done() = 0;
    fade.frames_in_step() = 0;
    fade.shown() = 1;
    fade.status() = kStepped;
    return 1;
  }
  fade.shown() = 1;
  fade.status() = kRunning;
  return 0;
}

}  // namespace

u32 ScreenFade(Env& g) {
  const ScreenFadeState fade = g[kScreenFade];
  // Cleared before the switch, so a mode that does not set it again, 0 included, leaves the
  // overlay hidden.
  fade.shown() = 0;
  switch (s32{fade.mode()}) {
    case kToOpaque:
      OverlayStep(g, fade, false);
      break;
    case kToClear:
      OverlayStep(g, fade, true);
      break;
    case kHeldOpaque:
      SetAlphas(g, fade, kOpaque);
      fade.shown() = 1;
      fade.status() = kRunning;
      break;
    case kSteppedToClear:
      return SteppedStep(g, fade);
    case kWidgetsIn:
      LevelStep(g, fade, false);
      break;
    case kWidgetsOut:
      LevelStep(g, fade, true);
      break;
    default:
      break;
  }
  return 0;
}

void ScreenFadeReset(Env& g, Guest<ScreenFadeState> self) {
  const ScreenFadeState fade = g[self];
  fade.shown() = 1;
  fade.second_level_flag() = 0;
  fade.mode() = 0;
  fade.status() = kRunning;
  fade.duration() = 0;
  fade.interval() = 0;
  fade.steps_done() = 0;
  fade.frames_in_step() = 0;
  fade.elapsed() = 0;
  fade.second_level() = kFullLevel;
}

u32 ScreenFadeConstruct(Env& g, Guest<ScreenFadeState> self) {
  const ScreenFadeState fade = g[self];
  g.Call(sym::game::QuadColoursSetWhite, fade.colours().Address());
  fade.shown() = 0;
  fade.second_level_flag() = 0;
  fade.status() = 0;
  fade.elapsed() = 0;
  // These corners are fully opaque, so it is the shown flag at 0 that keeps the new overlay off
  // the screen.
  for (u32 c = 0; c < kCorners; ++c) fade.colours()[c] = kOpaqueBlack;
  fade.second_level() = kFullLevel;
  return self.address;
}

void ScreenFadeClearTimers(Env& g) {
  const ScreenFadeState fade = g[kScreenFade];
  fade.mode() = 0;
  fade.status() = 0;
  fade.duration() = 0;
  fade.interval() = 0;
  fade.steps_done() = 0;
  fade.frames_in_step() = 0;
  fade.elapsed() = 0;
}

u32 QuadSetAlpha(Env& g, Guest<QuadColours> self, u8 alpha) {
  const QuadColours q = g[self];
  // Writes bytes 3, 7, 11 and 15 and leaves the colour bytes between them alone.
  for (u32 c = 0; c < kCorners; ++c) q.bytes()[4 * c + kAlphaByte] = alpha;
  return self.address;
}

void DrawScreenFadeOverlay(Env& g) {
  GuestFrame frame(g, 0, kPlacementBytes);
  const u32 placement = frame.Local(kFrameObjectWord + kPlacementBytes, kPlacementBytes);
  // The arguments travel as 32-bit words, so 1.0 is passed as its bit pattern.
  const u32 one = std::bit_cast<u32>(1.0f);
  g.Call(sym::game::SetMemberQuad, placement, 0u, 0u, one, one);
  const ScreenFadeState fade = g[kScreenFade];
  if (u32{fade.shown()} != 1) return;
  // Corner 0 stands for the whole quad, which holds because the fade steps keep the four alphas
  // equal.
  if ((u32{fade.colours()[0]} >> 24) <= kFaintestDrawn) return;
  g.Call(sym::game::DrawWidgetGraphics, placement, fade.colours().Address(), 0.0f);
}

u32 AudioFrameAndClock(Env& g) {
  g.Call(sym::game::UpdateAudioFrame);
  // The mode is read after the audio call returns, so the caller gets its value as of then.
  return static_cast<u32>(s32{g[kScreenFade].mode()});
}

void RunScreenFade(Env& g, s32 a, s32 b) {
  // For example, 3 and 4 become a duration of 30 and an interval of 40.
  g.Call(sym::game::ScreenFadeStartMode1, kRunTimeScale * a, kRunTimeScale * b);
}

namespace {

// Each row ties a function to its symbol under the calling convention its callers use. The
// Thiscall rows are the ones that take the record as self.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ScreenFade),
    QV_SYMBOL_ROW(Thiscall, game::ScreenFadeReset),
    QV_SYMBOL_ROW(Thiscall, game::ScreenFadeConstruct),
    QV_SYMBOL_ROW(Cdecl, game::ScreenFadeClearTimers),
    QV_SYMBOL_ROW(Thiscall, game::QuadSetAlpha),
    QV_SYMBOL_ROW(Cdecl, game::DrawScreenFadeOverlay),
    QV_SYMBOL_ROW(Cdecl, game::AudioFrameAndClock),
    QV_SYMBOL_ROW(Cdecl, game::RunScreenFade),
};

}  // namespace
}  // namespace qv::game

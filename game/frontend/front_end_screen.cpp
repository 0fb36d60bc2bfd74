/*
 * Builds the record that front-end screens begin with and drives it in guest memory. A virtual
 * operation is found by reading the record's table word and then the slot, so a table stored later
 * takes effect at the next call. ScreenStep lets the input slot run only when input is unblocked,
 * the state is set and the screen is entered. The fade and transition starters leave the screen
 * record alone and work on the shared fade state. The rows at the end tie these functions to their
 * guest symbols.
 */
#include "game/frontend/front_end_screen.h"

#include "game/common/screen_fade.h"
#include "game/common/shared_settings.h"
#include "game/frontend/image_data.h"
#include "game/frontend/prompt.h"
#include "game/shell/shell.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"

namespace qv::game {
namespace {

constexpr s32 kShortestFade = 300;
constexpr s32 kLongestFade = 2500;
constexpr s32 kShortestTransition = 10;
constexpr s32 kLongestTransition = 250;
constexpr u32 kClosed = 0xFF;

using StateFn = GuestFn<u32(u32), Convention::kThiscall>;
using MethodFn = GuestFn<void(u32), Convention::kThiscall>;

// The clamped duration also lands in the caller's argument word.
s32 ClampFade(Env& g, const kernel::Args& args, s32 duration) {
  // Both limits are inclusive: 2501 becomes 2500, while 299, 0 and -7 become 300.
  if (duration > kLongestFade) {
    duration = kLongestFade;
  } else if (duration < kShortestFade) {
    duration = kShortestFade;
  }
  // Word 0 is the duration, because a thiscall passes the screen in a register and not on the
  // stack.
  g.Store<s32>(args.Address(0), duration);
  return duration;
}

}  // namespace

u32 ScreenVirtual(Env& g, u32 screen, ScreenSlot slot) {
  // Slots are four bytes wide, so kReset (7) is read 28 bytes into the table.
  return g.Load<u32>(g.Load<u32>(screen) + 4 * static_cast<u32>(slot));
}
void CallScreenSlot(Env& g, u32 screen, ScreenSlot slot) {
  g.Call(MethodFn{ScreenVirtual(g, screen, slot)}, screen);
}

u32 OpenQuitMenu(Env& g, Guest<FrontEndScreen> self, u32 first, u32 second) {
  const FrontEndScreen s = g[self];
  // A derived screen's constructor stores its own table over this one afterwards.
  s.vtable() = kScreenBaseVtable;
  s.first() = static_cast<s32>(first);
  s.second() = static_cast<s32>(second);
  s.successor() = 0;
  s.state() = 0;
  s.elapsed() = 0;
  s.input_blocked() = 0;
  // The labels must be in place before the next call, which finds the record otherwise complete.
  SetMenuItemLabels(g, self, 0, 0, 0);
  g.Call(sym::game::BuildQuitMenuLabels, self.address, kClosed, 0u, 0u, 0u);
  return self.address;
}

u32 ScreenResetState(Env& g, Guest<FrontEndScreen> self) {
  // Cleared before the hook runs, so a state the hook stores itself is kept.
  g[self].state() = 0;
  return g.Call(StateFn{ScreenVirtual(g, self.address, ScreenSlot::kReset)}, self.address);
}

GuestFn<void(u32), Convention::kThiscall> ScreenCallSlot4(Env& g, u32 self) {
  return {ScreenVirtual(g, self, ScreenSlot::kStep)};
}
GuestFn<void(u32), Convention::kThiscall> ScreenCallSlot7(Env& g, u32 self) {
  return {ScreenVirtual(g, self, ScreenSlot::kReset)};
}

void ScreenStartFadeMode2(Env& g, const kernel::Args& args, Guest<FrontEndScreen>, s32 duration) {
  // The write-back happens while the arguments are evaluated, so the caller's word is already
  // clamped when the fade starts.
  g.Call(sym::game::ScreenFadeStartMode2, ClampFade(g, args, duration), s32{0});
}
void ScreenStartFadeMode1(Env& g, const kernel::Args& args, Guest<FrontEndScreen>, s32 duration) {
  g.Call(sym::game::ScreenFadeStartMode1, ClampFade(g, args, duration), s32{0});
}

s32 SetTransitionState(Env& g, s32 duration, s32 level) {
  ScreenFadeStart(g, 11, duration, level);
  // Stored after the start, so 255 stands whatever the start left in this field.
  g[kScreenFade].second_level() = 255;
  return level;
}

void ScreenStartTransition(Env& g, Guest<FrontEndScreen>, s32 duration) {
  if (duration > kLongestTransition) {
    duration = kLongestTransition;
  } else if (duration < kShortestTransition) {
    duration = kShortestTransition;
  }
  // A request made while the status is not 0 is dropped, not queued.
  if (g[kScreenFade].status() == 0) SetTransitionState(g, duration, 0);
}

void SetSharedFloatQuad(Env& g, f32 a, f32 b, f32 c, f32 d) {
  // The text rectangle, which the options drawing reads as four floats.
  const TextRect rect = g[kTextRect];
  rect.x() = a;
  rect.y() = b;
  rect.w() = c;
  rect.h() = d;
}

void ScreenStep(Env& g, Guest<FrontEndScreen> self) {
  // Tested before the state, so presses are discarded even on an inactive screen; the two returns
  // below leave them in place.
  if (g[self].input_blocked() != 0) {
    g[CurrentShell(g)].buttons() = 0;
    return;
  }
  if (g.Call(sym::game::ScreenGetState, self.address) == 0) return;
  if (g.Call(sym::game::GetMember2, self.address) == 0) return;
  CallScreenSlot(g, self.address, ScreenSlot::kInput);
}

void ScreenSetActive(Env& g, Guest<FrontEndScreen> self) {
  g[self].state() = 1;
}
void ScreenSetEntered(Env& g, Guest<FrontEndScreen> self) {
  // ScreenResetState itself clears only the state, so this flag outlasts a reset unless the hook
  // changes it.
  g[self].entered() = 1;
}

namespace {

// clang-format off
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::OpenQuitMenu),
    QV_SYMBOL_ROW(Thiscall, game::ScreenResetState),
    QV_SYMBOL_ROW(Forward, game::ScreenGetStateFwdA),
    QV_SYMBOL_ROW(Forward, game::ScreenGetStateFwdB),
    QV_SYMBOL_ROW(Forward, game::ScreenGetStateFwdC),
    QV_SYMBOL_ROW(Forward, game::ScreenGetStateFwdD),
    QV_SYMBOL_ROW(Forward, game::ScreenGetStateFwdE),
    QV_SYMBOL_ROW(Forward, game::ScreenGetStateFwdF),
    QV_SYMBOL_ROW(Forward, game::ScreenResetStateFwdA),
    QV_SYMBOL_ROW(Forward, game::ScreenResetStateFwdB),
    QV_SYMBOL_ROW(Forward, game::ScreenResetStateFwdC),
    QV_SYMBOL_ROW(Forward, game::ScreenResetStateFwdD),
    QV_SYMBOL_ROW(Forward, game::ScreenCallSlot4),
    QV_SYMBOL_ROW(Forward, game::ScreenCallSlot7),
    QV_SYMBOL_ROW(Thiscall, game::ScreenStartFadeMode2),
    QV_SYMBOL_ROW(Thiscall, game::ScreenStartFadeMode1),
    QV_SYMBOL_ROW(Cdecl, game::SetTransitionState),
    QV_SYMBOL_ROW(Thiscall, game::ScreenStartTransition),
    QV_SYMBOL_ROW(Cdecl, game::SetSharedFloatQuad),
    QV_SYMBOL_ROW(Thiscall, game::ScreenStep),
    QV_SYMBOL_ROW(Thiscall, game::ScreenSetActive),
    QV_SYMBOL_ROW(Thiscall, game::ScreenSetEntered),
};
// clang-format on

}  // namespace
}  // namespace qv::game

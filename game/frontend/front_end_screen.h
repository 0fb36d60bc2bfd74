#pragma once
// The methods of the record every front-end screen begins with (game/records/front_end_screen.h):
// construction, the activity state and its forwarders, the per-frame step, and the fade and
// transition starters the screens call.

#include "game/common/forward_to.h"
#include "game/records/front_end_screen.h"
#include "runtime/guest.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"

namespace qv::game {

// The screens' virtual operations the front end calls, by slot.
enum class ScreenSlot : u32 {
  kOpenWith = 0,
  kOpen = 1,
  kPreStep = 2,
  kInput = 3,
  kStep = 4,
  kCurrentCall = 5,
  kRelease = 6,
  kReset = 7,
  kActivate = 8,
};
// Slot `slot` of the screen's virtual table, read at each call.
u32 ScreenVirtual(Env& g, u32 screen, ScreenSlot slot);
void CallScreenSlot(Env& g, u32 screen, ScreenSlot slot);

// (this, first, second): gives this. Every caller reaches it through its table entry.
u32 OpenQuitMenu(Env& g, Guest<FrontEndScreen> self, u32 first, u32 second);
// Gives what the class's reset hook (slot 7) gives; the state is 0 before it runs.
u32 ScreenResetState(Env& g, Guest<FrontEndScreen> self);
// Each class's forwarders: they go on at the state's getter and reset.
inline constexpr auto& ScreenGetStateFwdA = ForwardTo<sym::game::ScreenGetState>;
inline constexpr auto& ScreenGetStateFwdB = ForwardTo<sym::game::ScreenGetState>;
inline constexpr auto& ScreenGetStateFwdC = ForwardTo<sym::game::ScreenGetState>;
inline constexpr auto& ScreenGetStateFwdD = ForwardTo<sym::game::ScreenGetState>;
inline constexpr auto& ScreenGetStateFwdE = ForwardTo<sym::game::ScreenGetState>;
inline constexpr auto& ScreenGetStateFwdF = ForwardTo<sym::game::ScreenGetState>;
inline constexpr auto& ScreenResetStateFwdA = ForwardTo<sym::game::ScreenResetState>;
inline constexpr auto& ScreenResetStateFwdB = ForwardTo<sym::game::ScreenResetState>;
inline constexpr auto& ScreenResetStateFwdC = ForwardTo<sym::game::ScreenResetState>;
inline constexpr auto& ScreenResetStateFwdD = ForwardTo<sym::game::ScreenResetState>;
// Slots 4 and 7 of the screen, on its own frame.
GuestFn<void(u32), Convention::kThiscall> ScreenCallSlot4(Env& g, u32 self);
GuestFn<void(u32), Convention::kThiscall> ScreenCallSlot7(Env& g, u32 self);

// The fades from and to black over 300 to 2500 ms; the clamped duration is written back
// into the argument's stack word.
void ScreenStartFadeMode2(Env& g, const kernel::Args& args, Guest<FrontEndScreen> self,
                          s32 duration);
void ScreenStartFadeMode1(Env& g, const kernel::Args& args, Guest<FrontEndScreen> self,
                          s32 duration);
// The falling transition (mode 11) over `duration` ms; gives the level as passed.
s32 SetTransitionState(Env& g, s32 duration, s32 level);
// The falling transition over 10 to 250 ms, only while the fade's overlay state is 0.
void ScreenStartTransition(Env& g, Guest<FrontEndScreen> self, s32 duration);
// The shared placement of four floats the options drawing reads.
void SetSharedFloatQuad(Env& g, f32 a, f32 b, f32 c, f32 d);

// The current screen's input: nothing while its input is blocked (the edges are swallowed),
// inactive or not yet entered.
void ScreenStep(Env& g, Guest<FrontEndScreen> self);
void ScreenSetActive(Env& g, Guest<FrontEndScreen> self);
void ScreenSetEntered(Env& g, Guest<FrontEndScreen> self);

}  // namespace qv::game

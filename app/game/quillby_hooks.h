#pragma once
// The patch hooks that the translated game code calls at the few places where the
// PC version behaves differently from the console: skipping the opening movie,
// frame-rate independent simulation steps, the runtime's entry on the Screen
// Adjustment screen, quitting to the desktop from both quit prompts and going on
// without an Xbox drive. Each is a game hook (runtime/calling.h): it reads the calling
// routine's frame through its HookFrame and gives whether it did the work (true at a
// replacing site skips the routine's own instructions; hooks at inserting sites always
// give false). ScaledStepA and ScaledStepB give the routine's product instead, which
// Hook<ScaledStepA> stores in eax.

#include <cstdint>

#include "game/bodies/sim_body.h"
#include "game/frontend/front_end_screen.h"
#include "game/frontend/image_data.h"
#include "game/options/options_menu.h"
#include "runtime/guest.h"
#include "symbols/game/audio.h"
#include "symbols/game/options.h"

namespace qv::quillby {

// The simulated body and its elements are the game's (game/bodies/sim_body.h): the
// hooks damp an element's scales by the body's growth rates over its frame time.
using game::SimBody;
using game::SimBodyElement;

// The screen the Screen Adjustment hooks sit in is the options menu: the front end's screen
// record (its `first` the selected entry, `step` the state, `ready` the input switch) and
// the menu's rows.
using game::FrontEndScreen;
using game::OptionsMenuScreen;

struct QuitMenu : GuestRecord<640> {
  auto choice_count() const { return Field<u8, 28>(); }
  auto title() const { return Field<char[455], 81>(); }
  auto third_choice() const { return Field<char[16], 536>(); }
  auto chosen() const { return Field<u8, 636>(); }
};

// Guest entries and data the hooks use: the widget draw of the fifth entry.
inline constexpr auto& kDrawEntryWidget = sym::game::WidgetDraw;
// A sound cue routine: ecx = 0 and nothing on the stack.
using CueFn = GuestFn<void(u32), Convention::kThiscall>;
constexpr CueFn kPlayCue0 = sym::game::PlaySoundCue0;
constexpr CueFn kPlayCue1 = sym::game::PlaySoundCue1;
using game::kQuitPromptTitle;
constexpr char kQuitToDesktop[] = "QUIT TO DESKTOP";

// One step of the per-element time table for a channel (0 to 2): the sum of the
// whole steps of 1/60 s that the carried time holds after adding dt.
s32 ObjectTimeTable(uint8_t* mem, Guest<SimBodyElement> element, u32 channel, f32 dt);

bool SkipIntroMovie(Env& g, HookFrame frame);
bool ScaleFrameTime(Env& g, HookFrame frame);
s16 ScaledStepA(Env& g, HookFrame frame);
s16 ScaledStepB(Env& g, HookFrame frame);
bool ScaledStepC(Env& g, HookFrame frame);
bool NoDriveContinue(Env& g, HookFrame frame);
bool ScreenAdjustNavigate(Env& g, HookFrame frame);
bool OpenRecompMenu(Env& g, HookFrame frame);
bool ForceTrue(Env& g, HookFrame frame);
bool CallGuestMember(Env& g, HookFrame frame);
// The options menu's names of its up-and-down and confirm hooks.
inline constexpr auto& OptionsMenuMoveRow = ScreenAdjustNavigate;
inline constexpr auto& OptionsMenuConfirm = OpenRecompMenu;
bool QuitLabel(Env& g, HookFrame frame);
bool QuitFromMainMenu(Env& g, HookFrame frame);
bool QuitFromPause(Env& g, HookFrame frame);

}  // namespace qv::quillby

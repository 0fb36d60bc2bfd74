#pragma once
// The storage check screen (screen 17) before a new game: it checks every storage device,
// passes on to the name entry screen as soon as one can hold a saved game, and otherwise
// prompts about the failing device while it follows insertions and removals.
// Its Dashboard choice is refused by the runtime.

#include "game/frontend/front_end_screen.h"
#include "game/frontend/storage_devices.h"
#include "runtime/guest.h"

namespace qv::game {

// Gives this.
u32 StorageCheckEnter(Env& g, Guest<StorageCheckScreen> self);
// Nothing at all while a fade runs; then the polling, the state rules, the state's
// handler, the message clock and the fade-in.
void StorageCheckUpdate(Env& g, Guest<StorageCheckScreen> self);
void StorageCheckDraw(Env& g, Guest<StorageCheckScreen> self);
// Reads the screen's state (unused), then gives the prompt's step.
u8 StorageCheckRunPrompt(Env& g, Guest<StorageCheckScreen> self);
inline constexpr auto& ScreenResetStateFwdG = ForwardTo<sym::game::ScreenResetState>;
u32 StorageCheckReleaseSlot8(Env& g, Guest<StorageCheckScreen> self);
// The devices neither unused (0) nor absent, and the usable ones.
u8 CheckScreenCountPresent(Env& g, Guest<StorageCheckScreen> self);
u8 CheckScreenCountUsable(Env& g, Guest<StorageCheckScreen> self);
void EmptyRoutine124F0(Env& g);

}  // namespace qv::game

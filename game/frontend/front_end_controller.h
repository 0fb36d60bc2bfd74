#pragma once
// The front end's controller (game/records/front_end_controller.h): one record that owns a slot
// per screen kind, knows the current screen and serves the four-byte navigation requests the
// screens and the level code post, once a frame, through a fixed table of handlers; two of them
// play a movie first.

#include "game/common/exception_frame.h"
#include "game/frontend/front_end_screen.h"
#include "game/frontend/image_data.h"
#include "game/records/front_end_controller.h"
#include "game/records/game_state.h"
#include "game/shell/movie_player.h"
#include "runtime/guest.h"

namespace qv::game {

// The slot's word, for a slot offset of the record.
Ref<u32> ControllerSlot(Env& g, Guest<FrontEndController> self, u32 slot);

// Releases the screen in the slot (its slot 6, then freed): 1, or 0 for an empty slot.
u32 FrontEndDeleteScreen(Env& g, u32 slot_address);
// Makes the screen current (active, a 500 ms fade when asked, slot 8, entered): 1, or 0
// for no screen.
u32 FrontEndSetCurrentScreen(Env& g, Guest<FrontEndController> self, u32 screen, u32 with_fade);
void FrontEndCallCurrentScreen(Env& g, Guest<FrontEndController> self);
void FrontEndCallMainMenu(Env& g, Guest<FrontEndController> self);
// Clears three words of the shared display record and shows the points of the level
// being played (or of the progress record outside play).
void FrontEndSyncMode(Env& g);

// The successor hand-over, the current screen's slot 2 and the pause request: gives 1.
u32 FrontEndPreUpdate(Env& g, Guest<FrontEndController> self);
// 1 while a fade runs; else one request pass, the current screen's input and step, and the
// world-active word.
u32 FrontEndUpdate(Env& g, Guest<FrontEndController> self);
void FrontEndShowSplash(Env& g, Guest<FrontEndController> self);
// The rising transition (mode 10) over `duration` ms; gives the level as passed.
s32 ScreenFadeStartMode10(Env& g, s32 duration, s32 level);

// The handlers of the frames around a screen's and a movie player's construction, which
// free the block.
inline constexpr auto& FrontEndEnsureUnwind = ExceptionFrameHandler<FreeBlock>;
inline constexpr auto& MoviePlayerCreateUnwind = ExceptionFrameHandler<FreeBlock>;

// The movie steps of the end-of-story and level movie requests.

u32 MoviePlayerConstruct(Env& g, Guest<MoviePlayer> self);
// A flag of 0 locks the pad out, so it cannot end the movie.
void MoviePlayerSetSkippable(Env& g, Guest<MoviePlayer> self, u32 flag);
// Movie n (1 to 9) from the image's name table, the pad locked out when asked.
void PlayFrontEndMovie(Env& g, u32 movie, bool pad_locked);
// The end-of-story request: movie 9 with the pad locked out, the level ended, the clock
// pair reset and the main menu's return posted. Only while play came from Story Mode.
void PlayEndOfStory(Env& g, Guest<FrontEndController> self);
// The movie of the level last finished in Story Mode, if it has one; false when the case
// byte's jump left the routine.
bool PlayLevelMovie(Env& g);

}  // namespace qv::game

#pragma once
// The front end's controller: one record that owns a slot per screen kind, knows the current
// screen and serves the four-byte navigation requests the screens and the level code post,
// once a frame, through a fixed table of handlers; two of them play a movie first.

#include "game/common/exception_frame.h"
#include "game/frontend/front_end_screen.h"
#include "game/frontend/image_data.h"
#include "game/shell/movie_player.h"
#include "runtime/guest.h"

namespace qv::game {

struct FrontEndController : GuestRecord<84> {
  // The screen slots by their offsets, the handlers' names for them.
  static constexpr u32 kNameEntry = 0;
  static constexpr u32 kOptions = 4;
  static constexpr u32 kOptionsPage5 = 8;
  static constexpr u32 kOptionsPage6 = 12;
  static constexpr u32 kOptionsPage7 = 16;
  static constexpr u32 kSplash = 24;
  static constexpr u32 kShop = 28;
  static constexpr u32 kStorageCheck = 32;
  static constexpr u32 kWorldSelect = 36;
  static constexpr u32 kFourItemMenu = 40;
  static constexpr u32 kLevelResults = 44;
  static constexpr u32 kTimedPrompt = 48;
  static constexpr u32 kLevelLaunch = 52;
  static constexpr u32 kPause = 56;
  static constexpr u32 kDevice = 60;
  static constexpr u32 kMainMenu = 80;
  // The words at +0 to +60: a slot's word is slots()[offset / 4].
  auto slots() const { return Field<u32[16], 0>(); }
  // The request: from screen, action, to screen, parameter, compared signed.
  auto request_from() const { return Field<s8, 64>(); }
  auto request_action() const { return Field<s8, 65>(); }
  auto request_to() const { return Field<s8, 66>(); }
  auto request_parameter() const { return Field<s8, 67>(); }
  auto request_pending() const { return Field<u32, 68>(); }
  auto current() const { return Field<u32, 76>(); }
  auto main_menu() const { return Field<u32, 80>(); }
};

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

// The record of the game's state built at start-up.
// It is the attract controller (game/options/attract.h).
struct GameStateRecord : GuestRecord<380> {
  static constexpr u32 kDemoNameBytes = 40;
  static constexpr u32 kDemoNames = 9;
  // The demo files' names, by (players - 2) x 3 + variant.
  u32 demo_name(u32 index) const { return Address() + 12 + kDemoNameBytes * index; }
  // Cleared on the return to the main menu: the attract controller's idle time (ms).
  auto menu_return() const { return Field<u32, 372>(); }
  // The pause request needs 501 or 502; the attract controller's state.
  auto state_code() const { return Field<u32, 376>(); }
};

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

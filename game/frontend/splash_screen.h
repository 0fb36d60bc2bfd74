#pragma once
// The splash screen: one screen object that shows the start-up pictures one variant at a
// time, four seconds each, and then asks the controller for the next, until the last hands
// over to the main menu.

#include "game/components/drawable.h"
#include "game/frontend/front_end_screen.h"
#include "runtime/guest.h"
#include "symbols/game/common.h"

namespace qv::game {

// The base's +16 is the time the current picture has been shown, its +644 the variant
// (0 to 3).
struct SplashScreen : GuestRecord<900> {
  static constexpr u32 kPictures = 3;
  auto base() const { return Field<FrontEndScreen, 0>(); }
  // The pictures of variants 1, 2 and 3.
  auto pictures() const { return Field<Drawable[kPictures], 656>(); }
};

// Each gives this.
u32 ConstructSplashScreen(Env& g, Guest<SplashScreen> self);
u32 ConstructDrawableTriple(Env& g, u32 self);

// The start method (slot 0) with the request's parameter byte.
void StartSplashScreen(Env& g, Guest<SplashScreen> self, u8 variant);
void UpdateSplashScreen(Env& g, Guest<SplashScreen> self);
void DrawSplashScreen(Env& g, Guest<SplashScreen> self);
// The three pictures' texture slots; the screen itself is not read.
void ReleaseSplashImages(Env& g, Guest<SplashScreen> self);

inline constexpr auto& ScreenResetStateFwdE = ForwardTo<sym::game::ScreenResetState>;

}  // namespace qv::game

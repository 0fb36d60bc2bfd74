/*
 * Shows the start-up pictures by variant, with one screen object serving them in turn. The start
 * method stores the variant in the base's first(), and the update and drawing methods both switch
 * on it. Each update adds the frame's time to elapsed(); at 4000 ms Leave starts a fade out and
 * posts a request to the controller, which starts the screen again with the next variant. The
 * chain runs 0, 1, 2, 3 and then the main menu. Variant 1 also uses its time on screen to load the
 * texture groups.
 */
#include "game/frontend/splash_screen.h"

#include "game/common/frame_clock.h"
#include "game/common/guest_frame.h"
#include "game/frontend/image_data.h"
#include "game/frontend/widgets.h"
#include "game/shell/shell.h"
#include "symbols/game/components.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

constexpr s32 kShowTime = 4000;
constexpr s32 kPrepareTime = 1000;
constexpr s32 kFirstFadeIn = 1000;
constexpr s32 kFirstFadeOut = 600;
constexpr s32 kFade = 500;
constexpr s32 kFirstPictureSlot = 16;
constexpr u8 kAllPictures = 0xFF;
constexpr u8 kFirstGroup = 0;
constexpr u8 kFrontEndGroup = 31;
constexpr u32 kSplash = 9;
constexpr u32 kOpen = 1;
constexpr u32 kMainMenu = 1;
constexpr u32 kNoParameter = 0xFFFFFFFF;

// The draw's locals: the full-screen rectangle and the black and white corner colours.
constexpr u32 kDrawLocalBytes = 48;
constexpr u32 kRecordBytes = 16;

// The stored variant is signed, so a start with 0xFF gives -1 here, wraps to 0xFFFFFFFF and falls
// to the default cases: no picture and no request.
u32 Variant(const SplashScreen& s) {
  return static_cast<u32>(s32{s.base().first()});
}

void Place(Env& g, const Drawable& picture, f32 x, f32 y, f32 u, f32 v, f32 width, f32 height) {
  g.Call(sym::game::WidgetPlaceSprite, picture.Address(), x, y, u, v, width, height);
}
void Draw(Env& g, const Drawable& picture) {
  g.Call(sym::game::WidgetDraw, picture.Address());
}

// Once the picture has been shown its time: the fade out, the clock back to 0 and the
// request for what comes next.
void Leave(Env& g, const SplashScreen& s, s32 fade, u32 to, u32 parameter) {
  if (static_cast<s32>(u32{s.base().elapsed()}) < kShowTime) return;
  g.Call(sym::game::ScreenStartFadeMode1, s.Address(), fade);
  // Besides timing the next picture from 0, this keeps the following frames below kShowTime, so
  // the request isn't posted again on each of them.
  s.base().elapsed() = 0;
  g.Call(sym::game::PostFrontEndRequest, kFrontEndController.address, kSplash, kOpen, to,
         parameter);
}

}  // namespace

u32 ConstructDrawableTriple(Env& g, u32 self) {
  for (u32 i = 0; i < SplashScreen::kPictures; ++i) {
    g.Call(sym::game::InitSpriteDefaults, self + Drawable::kSize * i);
  }
  return self;
}

u32 ConstructSplashScreen(Env& g, Guest<SplashScreen> self) {
  // The base is built first, and the splash vtable is written after it so that this value is the
  // one that stays.
  g.Call(sym::game::OpenQuitMenu, self.address, 0u, 0u);
  const SplashScreen s = g[self];
  s.base().vtable() = kSplashScreenVtable;
  ConstructDrawableTriple(g, s.pictures().Address());
  return self.address;
}

void StartSplashScreen(Env& g, Guest<SplashScreen> self, u8 variant) {
  const SplashScreen s = g[self];
  const s32 v = static_cast<s8>(variant);
  s.base().first() = v;
  // Variant v uses picture v - 1 and slot 16 + v - 1, so variant 3 puts slot 18 in the third
  // picture. Other values have no picture and just fade in.
  if (v >= 1 && v <= 3) {
    g.Call(sym::game::WidgetSetValue, s.pictures()[v - 1].Address(), kFirstPictureSlot + v - 1);
  }
  if (v == 3) Place(g, s.pictures()[2], 0.1f, 0.38f, 0.0f, 0.0f, 32.0f, 8.0f);
  g.Call(sym::game::ScreenStartFadeMode2, self.address, v == 1 ? kFirstFadeIn : kFade);
}

void UpdateSplashScreen(Env& g, Guest<SplashScreen> self) {
  const SplashScreen s = g[self];
  // Time is added before the early return below, so frames spent there still count towards the
  // 4000 ms.
  s.base().elapsed() += ScreenFrameTime(g);
  if (g.Call(sym::game::AudioFrameAndClock) != 0) return;
  switch (Variant(s)) {
    case 0:
      g.Call(sym::game::LoadFonts, kAllPictures);
      Leave(g, s, kFade, kSplash, 1);
      break;
    case 3:
      Leave(g, s, kFade, kMainMenu, kNoParameter);
      break;
    case 2:
      Leave(g, s, kFade, kSplash, 3);
      break;
    case 1:
      g.Call(sym::game::LoadFonts, kAllPictures);
      // The flag lives outside the screen object, so the groups load once even if variant 1 is
      // shown again. Waiting for 1000 ms, the length of its fade in, lets the picture appear
      // before the loading.
      if (static_cast<s32>(u32{s.base().elapsed()}) >= kPrepareTime &&
          g[kSplashGroupsPrepared] == 0) {
        g.Call(sym::game::TexGroupLoad, kFirstGroup, 0u);
        g.Call(sym::game::PrepareSharedWidgets);
        g.Call(sym::game::TexGroupLoad, kFrontEndGroup, 0u);
        g[kSplashGroupsPrepared] = 1;
      }
      Leave(g, s, kFirstFadeOut, kSplash, 2);
      break;
    default:
      break;
  }
}

void DrawSplashScreen(Env& g, Guest<SplashScreen> self) {
  GuestFrame frame(g, self.address, kDrawLocalBytes);
  const u32 screen = frame.Local(20, kRecordBytes);
  const Guest<CornerColours> black{frame.Local(36, kRecordBytes)};
  const Guest<CornerColours> white{frame.Local(52, kRecordBytes)};
  g.Call(sym::game::WidgetResetScale, screen);
  g.Call(sym::game::WidgetSetCornerColours, black.address, u8{0}, u8{0}, u8{0}, u8{255});
  g.Call(sym::game::WidgetSetCornerColours, white.address, u8{255}, u8{255}, u8{255}, u8{255});
  if (g.Call(sym::game::ScreenGetState, self.address) == 0) return;
  const SplashScreen s = g[self];
  switch (Variant(s)) {
    case 1:
      g.Call(sym::game::DrawWidgetGraphics, screen, white.address, 0.0f);
      Draw(g, s.pictures()[0]);
      break;
    case 2:
      // The picture's left and right halves.
      Place(g, s.pictures()[1], 0.075f, 0.433f, 0.0f, 0.0f, 21.0f, 6.0f);
      Draw(g, s.pictures()[1]);
      Place(g, s.pictures()[1], 0.6f, 0.433f, 0.0f, 6.0f, 14.0f, 6.0f);
      Draw(g, s.pictures()[1]);
      break;
    case 3:
      g.Call(sym::game::DrawWidgetGraphics, screen, black.address, 0.0f);
      Draw(g, s.pictures()[2]);
      break;
    default:
      break;
  }
}

// Releases slots 16, 17 and 18 whichever variants were shown.
void ReleaseSplashImages(Env& g, Guest<SplashScreen>) {
  for (s32 i = 0; i < static_cast<s32>(SplashScreen::kPictures); ++i) {
    g.Call(sym::game::TexSlotRelease, kFirstPictureSlot + i);
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ConstructSplashScreen),
    QV_SYMBOL_ROW(Thiscall, game::ConstructDrawableTriple),
    QV_SYMBOL_ROW(Forward, game::ScreenResetStateFwdE),
    QV_SYMBOL_ROW(Thiscall, game::StartSplashScreen),
    QV_SYMBOL_ROW(Thiscall, game::UpdateSplashScreen),
    QV_SYMBOL_ROW(Thiscall, game::DrawSplashScreen),
    QV_SYMBOL_ROW(Thiscall, game::ReleaseSplashImages),
};

}  // namespace
}  // namespace qv::game

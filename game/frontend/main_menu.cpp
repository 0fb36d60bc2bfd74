/*
 * Lays out the menu's widgets once, then moves and draws them frame by frame. MainMenuBuild gives
 * the widgets their pictures, places and look bytes and leaves the screen's ready flag at 0, so
 * MainMenuInput ignores the menu's choices until the state machine raises it. After that
 * MainMenuAnimateBackground moves the logo letters and updates the game state code, while
 * DrawMainMenuScreen advances the drifters itself and then draws in a fixed order. The functions
 * share the widget records in MainMenu; the wave clock lives outside them in guest memory.
 */
#include "game/frontend/main_menu.h"

#include <bit>

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "game/common/frame_clock.h"
#include "game/common/guest_frame.h"
#include "game/frontend/front_end_controller.h"
#include "game/frontend/image_data.h"
#include "game/frontend/widgets.h"
#include "game/options/image_data.h"
#include "game/shell/shell.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

constexpr u32 kTitle = 0;
constexpr u32 kPressStart = 1;
constexpr u32 kFirstPiece = 3;
constexpr u32 kPieces = 6;
constexpr u32 kFirstDrifter = 16;
constexpr u32 kDrifters = 4;
constexpr u32 kFirstLogo = 20;
constexpr u32 kLogoFront = 7;  // drawn before the others
constexpr u32 kLogoDrawn = 7;  // elements 0 to 6; element 8 is not drawn
constexpr u32 kLast = 29;
constexpr u32 kTitlePiece = 9;
constexpr u32 kFirstSecondary = 10;
constexpr u32 kSecondaryLooks = 6;  // w10 to w15
constexpr u32 kLetters = 7;
constexpr u32 kLogoBackdrop = 27;
constexpr u8 kHidden = 200;
constexpr u32 kWaiting = 502;
constexpr u32 kIdle = 501;

// The letters' wave: period in ms, phase and divisor of its height.
struct Wave {
  // The sine's argument grows by 1 in each period, so a full swing lasts 2 pi periods: about 12566
  // ms for 2000.
  f64 period;
  f64 phase;
  // Divides the sine, so 80 keeps a letter within 0.0125 of its base height.
  f64 divisor;
};
constexpr Wave kWaves[kLetters] = {{2000, 0, 80},    {2200, 0.68, 70}, {2300, 1.25, 76},
                                   {1900, 3.58, 82}, {2050, 5.12, 74}, {2100, 6, 80},
                                   {2000, 2, 66}};
// The logo's picture rectangles (u, v, width, height): the seven letters, then the backdrop.
constexpr f32 kLogoRects[kLetters + 1][4] = {{0, 0, 6, 6},  {6, 0, 7, 6},  {13, 0, 6, 6},
                                             {19, 0, 7, 6}, {26, 0, 6, 6}, {0, 6, 7, 7},
                                             {7, 6, 7, 6},  {0, 0, 27, 24}};
constexpr u32 kHeights = 100;

// The backdrop's locals: a corner-colour record and a rectangle.
constexpr u32 kLocalBytes = 32;
constexpr u32 kRecordBytes = 16;

f32 Float(const Env& g, u32 at) {
  return g.Load<f32>(at);
}
// Sign-extends the byte before the conversion, so 0xFE gives -2 and not 254.
f32 SignedByte(const Env& g, u32 at) {
  return static_cast<f32>(static_cast<s8>(g.Load<u8>(at)));
}

void Value(Env& g, const Drawable& d, s32 value) {
  g.Call(sym::game::WidgetSetValue, d.Address(), value);
}
void Frame(Env& g, const Drawable& d, f32 x, f32 y, f32 u, f32 v, f32 width, f32 height) {
  g.Call(sym::game::WidgetPlaceSprite, d.Address(), x, y, u, v, width, height);
}
// At (x, y) with the picture rectangle of four signed bytes at `rect`.
void FrameFromTable(Env& g, const Drawable& d, f32 x, f32 y, u32 rect) {
  Frame(g, d, x, y, SignedByte(g, rect), SignedByte(g, rect + 1), SignedByte(g, rect + 2),
        SignedByte(g, rect + 3));
}

void Draw(Env& g, const Drawable& d) {
  g.Call(sym::game::WidgetDraw, d.Address());
}

// Moved on by its step until past the limit, then back at its restart x at a random height.
void Drift(Env& g, const Drawable& d, u32 i) {
  // The limit is tested before the step, so a drifter that has just crossed it is drawn there once
  // and restarts on the next call. The step is added per call and takes no account of frame time.
  const Real x = Load(g, d.x());
  if (!(x.value() > Load(g, g[kFloatOne]).value())) {
    d.x() = (x + Load(g, g.Load<f32>(kMenuDriftSteps + 4 * i))).Single();
    return;
  }
  d.x() = std::bit_cast<f32>(g.Load<u32>(kMenuDriftRestartX + 4 * i));
  // The remainder is 0 to 99, so 37 gives a y of 37 divided by the percent scale.
  const s32 height = static_cast<s32>(g.Call(sym::game::Random) % kHeights);
  d.y() = (Real(g.ctx, height) / Load(g, g[kPvsPercentScale])).Single();
}

}  // namespace

void MainMenuBuild(Env& g, Guest<MainMenu> self) {
  const MainMenu m = g[self];
  const auto w = [&](u32 k) { return Drawable(m.widgets()[k]); };
  m.byte3864() = 14;
  m.word3868() = 140;
  m.item_done() = 0;
  // Set before the panel is placed below, as the panel's height is this lift plus a base value.
  m.panel_lift() = 0.05f;

  for (const u32 k : {kPressStart, kLast, kTitle}) Value(g, w(k), 2);
  for (u32 k = kFirstDrifter; k < kFirstDrifter + kDrifters; ++k) Value(g, w(k), 1);
  for (u32 k = kFirstPiece; k <= kTitlePiece; ++k) Value(g, w(k), 1);
  // w10 to w14; w15 gets its look byte below but no value here.
  for (u32 k = kFirstSecondary; k < kFirstSecondary + 5; ++k) Value(g, w(k), 1);
  for (u32 k = kFirstLogo; k < kFirstLogo + kLetters; ++k) Value(g, w(k), 1);
  Value(g, w(kLogoBackdrop), 2);

  // The press-START line, centred by its width of 13 sheet units.
  const Real width = Load(g, g[kAtlasScale]) * 13.0 / Load(g, g[kScreenWidthDivisor]);
  // What the line leaves free of the full width is divided to give the left margin. The 13 above
  // has to match the width passed to both calls below.
  const Real x = (Load(g, g[kFloatOne]) - width) / Load(g, g[kGridPitchMargin]);
  g.Call(sym::game::FrontEndComputeLayoutScaled, w(kPressStart).Address(), x.Single(),
         Float(g, kMenuItemPositions + 4), 13.0f, 2.0f);
  g.Call(sym::game::BuildFrameGeometryScaled, w(kPressStart).Address(), 27.0f, 0.0f, 2.0f, 13.0f,
         s32{1});
  w(kPressStart).mode() = kHidden;

  g.Call(sym::game::FrontEndComputeLayoutScaled, w(kLast).Address(), 0.1f, 0.05f, 32.0f, 3.0f);
  g.Call(sym::game::BuildFrameGeometryScaled, w(kLast).Address(), 29.0f, 0.0f, 3.0f, 32.0f, s32{1});
  w(kLast).mode() = kHidden;

  const Drawable panel = w(kTitle);
  const f32 lift = (Load(g, m.panel_lift()) + Load(g, g[kMenuPanelLift])).Single();
  g.Call(sym::game::WidgetPlaceSpriteInset, panel.Address(), 0.08f, lift, 0.0f, 24.0f, 29.0f, 7.0f);
  panel.x_scale() = (Load(g, panel.x_scale()) * Load(g, g[kBodyColourFade])).Single();
  panel.y_scale() = (Load(g, panel.y_scale()) * Load(g, g[kBodyColourFade])).Single();
  panel.mode() = kHidden;

  // The y of -1 is a parking place: the slides in main_menu_states.cpp put w3 to w8 at their real
  // heights, using the same position table.
  for (u32 j = 0; j < kPieces; ++j) {
    FrameFromTable(g, w(kFirstPiece + j), Float(g, kMenuItemPositions + 8 * j), -1.0f,
                   kMenuItemRects + 4 * j);
    w(kFirstPiece + j).mode() = kHidden;
  }
  Frame(g, w(kTitlePiece), 0.4125f, -1.0f, 18.0f, 9.0f, 7.0f, 3.0f);
  w(kTitlePiece).mode() = kHidden;
  for (u32 k = kFirstSecondary; k < kFirstSecondary + kSecondaryLooks; ++k) {
    w(k).mode() = kHidden;
  }
  for (u32 j = 0; j < kDrifters; ++j) {
    const u32 at = kMenuDecorationPositions + 8 * j;
    FrameFromTable(g, w(kFirstDrifter + j), Float(g, at), Float(g, at + 4),
                   kMenuDecorationRects + 4 * j);
  }
  // The bound is inclusive: the eighth pass lays out the backdrop, w27, from the last row of
  // kLogoRects.
  for (u32 b = 0; b <= kLetters; ++b) {
    const u32 at = kMenuLogoPositions + 8 * b;
    const f32* r = kLogoRects[b];
    Frame(g, w(kFirstLogo + b), Float(g, at), Float(g, at + 4), r[0], r[1], r[2], r[3]);
  }

  m.base().ready() = 0;
  g.Call(sym::game::DisableAudio);
}

void MainMenuAnimateBackground(Env& g, Guest<MainMenu> self) {
  // Advanced before the screen check, so the wave has moved on when the screen becomes current
  // again.
  const u32 clock = g[kMenuWaveClock] + ScreenFrameTime(g);
  g[kMenuWaveClock] = clock;
  const MainMenu m = g[self];
  if (g.Call(sym::game::ScreenGetState, self.address) != 0) {
    for (u32 b = 0; b < kLetters; ++b) {
      const Wave& wave = kWaves[b];
      const Real time(g.ctx, static_cast<f64>(clock));
      // Letter 1 at clock 1100: 1100 / 2200 + 0.68 = 1.18, whose sine 0.925 over 70 adds 0.0132 to
      // the base y.
      const Real a = time / time.Constant(wave.period) + wave.phase;
      const Real height = Sin(a) / a.Constant(wave.divisor);
      // The base is read from the layout table and not from the widget, so the offsets of
      // successive frames do not add up.
      const f32 base = Float(g, kMenuLogoPositions + 8 * b + 4);
      m.widgets()[kFirstLogo + b].y() = (height + Load(g, base)).Single();
    }
  }
  const GameStateRecord state = g[CurrentGameState(g)];
  // The cursor is -1 at the press-START title. Anywhere else 502 is written on every call; at the
  // title only a 502 is turned into 501, and other codes stay as they are.
  if (s32{m.base().first()} != -1) {
    state.state_code() = kWaiting;
  } else if (state.state_code() == kWaiting) {
    state.state_code() = kIdle;
  }
}

void DrawMainMenuScreen(Env& g, Guest<MainMenu> self) {
  if (g.Call(sym::game::ScreenGetState, self.address) == 0) return;
  {
    // The two 16-byte locals lie next to each other, at 20 and 36. The inner block ends their
    // frame before the widgets are drawn.
    GuestFrame frame(g, self.address, kLocalBytes);
    const Guest<CornerColours> colours{frame.Local(20, kRecordBytes)};
    const u32 screen = frame.Local(36, kRecordBytes);
    DrawScreenGradient(g, screen, colours);
  }
  const MainMenu m = g[self];
  for (u32 i = 0; i < kDrifters; ++i) {
    const Drawable d = m.widgets()[kFirstDrifter + i];
    // Moving them here and not in MainMenuAnimateBackground makes the drifters stand still while
    // the screen is not current.
    Drift(g, d, i);
    Draw(g, d);
  }
  // The backdrop goes first so that the letters lie over it. w2, w9 to w15 and w28 have no draw
  // call here.
  Draw(g, m.widgets()[kFirstLogo + kLogoFront]);
  for (u32 i = 0; i < kLogoDrawn; ++i) Draw(g, m.widgets()[kFirstLogo + i]);
  Draw(g, m.widgets()[kTitle]);
  for (u32 i = 0; i < kPieces; ++i) Draw(g, m.widgets()[kFirstPiece + i]);
  Draw(g, m.widgets()[kPressStart]);
  Draw(g, m.widgets()[kLast]);
  g.Call(sym::game::DrawPrompt, self.address);
  g.Call(sym::game::FrontEndDrawPanels, m.panels().Address());
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::MainMenuBuild),
    QV_SYMBOL_ROW(Thiscall, game::MainMenuAnimateBackground),
    QV_SYMBOL_ROW(Thiscall, game::DrawMainMenuScreen),
};

}  // namespace
}  // namespace qv::game

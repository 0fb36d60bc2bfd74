/*
 * Runs a menu of four items in which input records a choice and a later update carries it out.
 * Starting the menu places the items and sets a step; the next update then raises the ready flag
 * that lets input through. Input moves the cursor or sets a new step and lowers the flag, and the
 * update turns that step into a front-end request and goes back to idle. Quitting first opens a
 * prompt, whose answer is handled while the flag is down.
 */
#include "game/frontend/four_item_menu.h"

#include "engine/transforms/engine_float.h"
#include "game/common/image_data.h"
#include "game/frontend/backdrop.h"
#include "game/frontend/front_end_controller.h"
#include "game/frontend/image_data.h"
#include "game/frontend/prompt.h"
#include "game/levels/image_data.h"
#include "game/options/menu_screen.h"
#include "game/records/world_root.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

// Input, start and return set a step; UpdateFourItemMenu uses it up and sets kIdle again. kChosen
// acts on the current item, while kClose ignores it.
enum Step : u8 {
  kIdle = 0,
  kStarted = 1,
  kChosen = 10,
  kClose = 20,
};

// kBack is no widget: it is stored when the menu closes, so that nothing stays highlit. kStepBack
// is the fourth item and leads to the same closing step.
enum Item : s32 {
  kBack = -1,
  kDevices = 0,
  kShop = 1,
  kQuit = 2,
  kStepBack = 3,
};

constexpr s32 kItemValue = 27;
constexpr s32 kRowValue = 6;
constexpr u8 kPlain = 0;
constexpr u8 kHighlit = 16;
constexpr u8 kBackdropAlpha = 100;
constexpr s32 kQuitFade = 500;
constexpr u32 kPromptMode = 2;
constexpr u32 kPromptClosed = 0xFF;
// The rows' heights before the image's offset: the first four are raised by it, the others
// lowered.
constexpr f32 kRowHeights[FourItemMenu::kRowCount] = {0.21f, 0.28f, 0.35f, 0.45f,
                                                      0.52f, 0.59f, 0.66f, 0.73f};
constexpr u32 kRaisedRows = 4;
// Counted in bytes: each row has four floats of 4 bytes, read at 0, 4, 8 and 12.
constexpr u32 kRowFloats = 16;

// The requests: from the four-item menu (18) to the device screen (14) or the shop (16),
// closing it (102), and from play to the main menu (1) with parameter 2.
constexpr u32 kFourItemMenu = 18;
constexpr u32 kGoTo = 1;
constexpr u32 kDeviceScreen = 14;
constexpr u32 kShopScreen = 16;
constexpr u32 kCloseScreen = 102;
constexpr u32 kFromPlay = 100;
constexpr u32 kMainMenu = 1;
constexpr u32 kMainMenuParameter = 2;

// This and the next two return references into the guest record, so assigning to the result
// changes the menu itself.
Ref<s32> ItemOf(const FourItemMenu& m) {
  return m.base().second();
}
Ref<u8> StepOf(const FourItemMenu& m) {
  return m.base().step();
}
Ref<u32> ReadyOf(const FourItemMenu& m) {
  return m.base().ready();
}
void Post(Env& g, u32 from, u32 action, u32 to, u32 parameter) {
  g.Call(sym::game::PostFrontEndRequest, kFrontEndController.address, from, action, to, parameter);
}
void Cue1(Env& g) {
  g.Call(sym::game::PlaySoundCue1, 0u);
}
// The cursor is one of the four items only from 0 to 3; outside them nothing is highlit,
// so that no write lands past the item widgets.
void Highlight(const FourItemMenu& m) {
  // All four are cleared first, so after a move the previous item doesn't stay highlit.
  for (u32 k = 0; k < FourItemMenu::kItems; ++k) m.Item(k).mode() = kPlain;
  const s32 item = ItemOf(m);
  if (item >= 0 && item < static_cast<s32>(FourItemMenu::kItems)) {
    m.Item(static_cast<u32>(item)).mode() = kHighlit;
  }
}

}  // namespace

void StartFourItemMenu(Env& g, Guest<FourItemMenu> self, u8 item) {
  const FourItemMenu m = g[self];
  // The cast makes a byte of 0xFF into -1, which is kBack and highlights nothing; without it the
  // cursor would be 255.
  ItemOf(m) = static_cast<s8>(item);
  m.word3064() = 0;
  for (u32 k = 0; k < FourItemMenu::kItems; ++k) {
    g.Call(sym::game::WidgetSetValue, m.Item(k).Address(), kItemValue);
  }
  for (u32 k = 0; k < FourItemMenu::kItems; ++k) {
    // Positions are 8 bytes apart and rectangles 4, one of each per item.
    MenuPlaceSpriteAt(g, m.Item(k).Address(), kFourItemPositions + 8 * k, kFourItemRects + 4 * k);
    m.Item(k).mode() = kPlain;
  }
  Highlight(m);
  StepOf(m) = kStarted;
  // Input stays shut until the first update has seen kStarted.
  ReadyOf(m) = 0;
}

void HandleFourItemMenuInput(Env& g, Guest<FourItemMenu> self) {
  // Runs before the ready test because an open prompt needs stepping while the flag is 0.
  g.Call(sym::game::StepPrompt, self.address);
  const FourItemMenu m = g[self];
  const auto pressed = [&](u32 bits) { return (g[CurrentShell(g)].buttons() & bits) != 0; };
  if (ReadyOf(m) != 0) {
    if (pressed(kPadConfirm) && (ItemOf(m) == kDevices || ItemOf(m) == kShop)) {
      StepOf(m) = kChosen;
      ReadyOf(m) = 0;
      Cue1(g);
    }
    if (pressed(kPadConfirm) && ItemOf(m) == kQuit) {
      g[kFourItemPromptOpen] = 1;
      g.Call(sym::game::BuildQuitMenuLabels, self.address, kPromptMode, kQuitPromptTitle, 0u, 0u);
      g.Call(sym::game::FrontEndPlaceItems, m.panels().Address(), 0u, 0u);
      // With the flag down, the cursor stays on kQuit while the prompt is open, and the update
      // needs that item to pick its quit branch.
      ReadyOf(m) = 0;
      Cue1(g);
    }
    if (pressed(kPadConfirm) && ItemOf(m) == kStepBack) {
      StepOf(m) = kClose;
      ReadyOf(m) = 0;
      ItemOf(m) = kBack;
      Cue1(g);
    }
    if (pressed(kPadB)) {
      ReadyOf(m) = 0;
      StepOf(m) = kClose;
      ItemOf(m) = kBack;
      g.Call(sym::game::PlaySoundCue2);
    }
    // The cursor wraps round: up from 0 gives -1 and becomes 3, and down from 3 gives 4 and
    // becomes 0.
    if (pressed(kPadUp)) {
      ItemOf(m) = ItemOf(m) - 1;
      if (ItemOf(m) < 0) ItemOf(m) = kStepBack;
      g.Call(sym::game::PlaySoundCue0, 0u);
    }
    if (pressed(kPadDown)) {
      ItemOf(m) = ItemOf(m) + 1;
      if (ItemOf(m) == static_cast<s32>(FourItemMenu::kItems)) ItemOf(m) = kDevices;
      g.Call(sym::game::PlaySoundCue0, 0u);
    }
    Highlight(m);
  }
  // Stands outside the ready test, since opening the prompt cleared the flag. It is handed
  // kChosen, the step under which the update carries out the quit.
  AnswerQuitPrompt(g, Guest<FrontEndScreen>{self.address}, kFourItemPromptOpen,
                   m.panels().Address(), kChosen);
}

void ReturnToFourItemMenu(Env& g, Guest<FourItemMenu> self) {
  const FourItemMenu m = g[self];
  // The level number is read and stored before the level is unloaded, and the texture release
  // below needs it too.
  const u32 level = g[CurrentShell(g)].level_index();
  g.Store<u32>(kContinueLevel.address, level);
  g.Call(sym::game::TexGroupRelease, static_cast<u8>(level));
  g.Call(sym::game::UnloadLevel, CurrentShell(g).address);
  g.Call(sym::game::SelectViewCamera, 0u);
  g.Call(sym::game::ResetAudio);
  g.Call(sym::game::FrontEndSyncMode);
  g.Call(sym::game::BuildQuitMenuLabels, self.address, kPromptClosed, 0u, 0u, 0u);
  const Real offset = Load(g, g[kPanelRowDrawableY]);
  for (u32 i = 0; i < FourItemMenu::kRowCount; ++i) {
    const Drawable row = m.rows()[i];
    const Real height = Load(g, kRowHeights[i]);
    // With an offset of 0.015, row 0 goes from 0.21 to 0.195 and row 4 from 0.52 to 0.535, so the
    // gap between the two groups widens by twice the offset. Rounding to single comes last.
    const f32 y = (i < kRaisedRows ? height - offset : height + offset).Single();
    const u32 r = kFourItemRows + kRowFloats * i;
    g.Call(sym::game::WidgetSetValue, row.Address(), kRowValue);
    g.Call(sym::game::WidgetPlaceSprite, row.Address(), y, 2.0f, g.Load<f32>(r), g.Load<f32>(r + 4),
           g.Load<f32>(r + 8), g.Load<f32>(r + 12));
  }
  g.Call(sym::game::WidgetSetValue, m.banner().Address(), kRowValue);
  g.Call(sym::game::WidgetPlaceSprite, m.banner().Address(), 0.28f, 0.12f, 0.0f, 15.0f, 18.0f,
         14.0f);
  // The next update then posts the closing request.
  StepOf(m) = kClose;
  g.Call(sym::game::ResetAudioToFrontEnd);
}

void UpdateFourItemMenu(Env& g, Guest<FourItemMenu> self) {
  const FourItemMenu m = g[self];
  if (StepOf(m) == kIdle) return;
  // The step is read afresh by each test below, so once it is set to kIdle here none of them
  // matches.
  if (StepOf(m) == kStarted) {
    ReadyOf(m) = 1;
    StepOf(m) = kIdle;
  }
  if (StepOf(m) == kChosen) {
    switch (s32{ItemOf(m)}) {
      case kDevices:
        Post(g, kFourItemMenu, kGoTo, kDeviceScreen, 0);
        break;
      case kShop:
        Post(g, kFourItemMenu, kGoTo, kShopScreen, 0);
        break;
      case kQuit: {
        const u32 world = CurrentEngineWorldUnchecked(g).address;
        g.Call(sym::game::ForEachSlotOfTen, world);
        g.Call(sym::game::ScreenStartFadeMode1, self.address, kQuitFade);
        g.Call(sym::game::PlaySoundCueFlaggedB);
        // Unlike the other requests, this one is posted as coming from play, after the fade has
        // been started.
        Post(g, kFromPlay, kGoTo, kMainMenu, kMainMenuParameter);
        break;
      }
      // Other items post nothing, but the step still returns to kIdle below.
      default:
        break;
    }
    StepOf(m) = kIdle;
  }
  if (StepOf(m) == kClose) {
    Post(g, kFourItemMenu, kCloseScreen, 0, 0);
    StepOf(m) = kIdle;
  }
}

void DrawFourItemMenu(Env& g, Guest<FourItemMenu> self) {
  if (g.Call(sym::game::ScreenGetState, self.address) == 0) return;
  const FourItemMenu m = g[self];
  // The backdrop goes first so that it darkens what is behind the menu and not the items; the
  // prompt and its panels come last and lie on top.
  DrawBlackBackdrop(g, self.address, kBackdropAlpha);
  for (u32 k = 0; k < FourItemMenu::kItems; ++k) {
    g.Call(sym::game::WidgetDraw, m.Item(k).Address());
  }
  g.Call(sym::game::DrawPrompt, self.address);
  g.Call(sym::game::FrontEndDrawPanels, m.panels().Address());
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::StartFourItemMenu),
    QV_SYMBOL_ROW(Thiscall, game::HandleFourItemMenuInput),
    QV_SYMBOL_ROW(Thiscall, game::ReturnToFourItemMenu),
    QV_SYMBOL_ROW(Thiscall, game::UpdateFourItemMenu),
    QV_SYMBOL_ROW(Thiscall, game::DrawFourItemMenu),
};

}  // namespace
}  // namespace qv::game

/*
 * Runs a page that edits two picture offsets held in its own fields, apart from the settings bytes
 * they come from. Entering copies the bytes into the page and starts a fade, and input is ignored
 * until that fade has set ready. A button only records an exit reason and moves the page to its
 * leaving step; the step function acts on the reason once the exit animation is done. Confirm is
 * the one path that writes the settings bytes.
 */
#include "game/options/screen_offset.h"

#include "game/options/image_data.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr s32 kPictureSlot = 20;
constexpr u8 kRestingAlpha = 160;
constexpr u32 kAlpha = 3;
constexpr u32 kEnterStepMs = 20;
constexpr u8 kConfirmed = 0;
constexpr u8 kBackedOut = 1;
constexpr u8 kDefaults = 2;
constexpr u32 kSettingsRecordSize = 16;
constexpr u32 kOffsetX = 6;  // in the settings bytes (+174 of the saved game)
constexpr u32 kOffsetY = 7;
constexpr u32 kOptionsMenuSize = 2424;
constexpr u32 kScreenAdjustmentRow = 3;

// The page shares its address with its base record, so this is a second view of the same guest
// memory, and writes through it change the page.
FrontEndScreen Base(const Env& g, Guest<ScreenOffsetScreen> self) {
  return g[Guest<FrontEndScreen>{self.address}];
}

MenuScreen Menu(const Env& g, Guest<ScreenOffsetScreen> self) {
  return g[Guest<MenuScreen>{self.address}];
}

// Clearing ready makes later input calls return at once, but the call in progress goes on testing
// its remaining buttons, so a later one can replace the reason.
void Leave(Env& g, Guest<ScreenOffsetScreen> self, u8 reason) {
  const FrontEndScreen s = Base(g, self);
  s.ready() = 0;
  s.step() = MenuScreen::kLeaving;
  g[kScreenOffsetExitReason] = reason;
}

// Reads the defaults from a freshly initialised scratch record into the page alone. The settings
// bytes keep their old values until a confirm.
void RestoreDefaults(Env& g, Guest<ScreenOffsetScreen> self) {
  const ScreenOffsetScreen p = g[self];
  const u32 record = g.Call(sym::game::CrtOperatorNew, kSettingsRecordSize);
  // Without the record the offsets stay as they are.
  if (record == 0) return;
  g.Call(sym::game::InitByteSettings, record);
  // The byte passes through s8 so that its sign survives widening: 0xFD becomes -3, not 253.
  p.offset_x() = static_cast<s8>(g.Load<u8>(record + kOffsetX));
  p.offset_y() = static_cast<s8>(g.Load<u8>(record + kOffsetY));
  g.Call(sym::game::CrtOperatorDelete, record);
}

}  // namespace

void ScreenOffsetEnter(Env& g, Guest<ScreenOffsetScreen> self) {
  const ScreenOffsetScreen p = g[self];
  p.offset_x() = static_cast<s8>(u8{MenuSettings(g)[kOffsetX]});
  p.offset_y() = static_cast<s8>(u8{MenuSettings(g)[kOffsetY]});
  const FrontEndScreen s = Base(g, self);
  s.step() = MenuScreen::kEntering;
  s.ready() = 0;
  g.Call(sym::game::WidgetSetDefaultFrame, self.address + MenuScreen::kBackground);
  g.Call(sym::game::WidgetSetValue, p.title().Address(), kPictureSlot);
  for (u32 i = 0; i < ScreenOffsetScreen::kPictures; ++i) {
    g.Call(sym::game::WidgetSetValue, p.pictures()[i].Address(), kPictureSlot);
  }
  MenuPlaceSpriteAt(g, p.title().Address(), kScreenOffsetTitlePosition, kScreenOffsetTitleRect);
  for (u32 i = 0; i < ScreenOffsetScreen::kPictures; ++i) {
    const Drawable picture = p.pictures()[i];
    // A position is a pair of floats (8 bytes) and a rect is 4 bytes, so picture 2 reads positions
    // at +16 and its rect at +8.
    MenuPlaceSpriteAt(g, picture.Address(), kScreenOffsetPicturePositions + 8 * i,
                      kScreenOffsetPictureRects + 4 * i);
    picture.restart() = 1;
    picture.mode() = static_cast<u8>(i + 1);
  }
  const u32 panel = self.address + MenuScreen::kPanel;
  for (const u32 item : {0u, 1u, 2u}) g.Call(sym::game::FrontEndPlaceItems, panel, item, item);
  for (u32 i = 0; i < ScreenOffsetScreen::kPictures; ++i) {
    p.pictures()[i].colour()[kAlpha] = kRestingAlpha;
  }
}

void ScreenOffsetInput(Env& g, Guest<ScreenOffsetScreen> self) {
  if (Base(g, self).ready() != 1) return;
  const u32 pressed = g[CurrentShell(g)].buttons();
  // The three tests are separate, not an else chain. B and Y together play both cues and leave
  // reason 2; confirm comes last, so it wins over both.
  if ((pressed & kPadB) != 0) {
    Leave(g, self, kBackedOut);
    g.Call(sym::game::PlaySoundCue2);
  }
  if ((pressed & kPadY) != 0) {
    Leave(g, self, kDefaults);
    g.Call(sym::game::PlaySoundCue1, 0u);
  }
  if ((pressed & kPadConfirm) != 0) {
    const ScreenOffsetScreen p = g[self];
    // Only the low byte is kept: -3 is stored as 0xFD, which the next enter reads back as -3.
    MenuSettings(g)[kOffsetX] = static_cast<u8>(s32{p.offset_x()});
    MenuSettings(g)[kOffsetY] = static_cast<u8>(s32{p.offset_y()});
    Leave(g, self, kConfirmed);
    g.Call(sym::game::PlaySoundCue1, 0u);
  }
}

void ScreenOffsetStep(Env& g, Guest<ScreenOffsetScreen> self) {
  const Guest<FrontEndScreen> screen{self.address};
  const FrontEndScreen s = g[screen];
  switch (u8{s.step()}) {
    case MenuScreen::kEntering:
      if (MenuTimedStep(g, screen, kEnterStepMs)) {
        const ScreenOffsetScreen p = g[self];
        MenuEnterFade(g, screen, kScreenOffsetFadeLevel,
                      {p.pictures()[0].Address(), p.pictures()[1].Address(),
                       p.pictures()[2].Address(), p.pictures()[3].Address()});
      }
      break;
    case MenuScreen::kLeaving: {
      // The result is empty until the last exit step. An empty optional equals none of the
      // reasons, so the page just stays in its leaving step until then.
      const std::optional<u8> reason =
          MenuExitStep(g, screen, kScreenOffsetExitStep, kScreenOffsetExitReason);
      if (reason == kConfirmed || reason == kBackedOut) {
        s.step() = MenuScreen::kNext;
      } else if (reason == kDefaults) {
        // Defaults keep the page open: input is enabled again and the step goes idle, so no
        // successor is made.
        s.ready() = 1;
        RestoreDefaults(g, self);
        s.step() = MenuScreen::kIdle;
      }
      break;
    }
    case MenuScreen::kNext:
      CreateInFrame(g, kOptionsMenuSize, sym::game::ScreenOffsetNextUnwind.address,
                    Guest<u32>{s.successor().Address()}, [&](u32 block) {
                      return g.Call(sym::game::ConstructOptionsScreen, block, kScreenAdjustmentRow);
                    });
      // Going idle makes this a one-time step; otherwise the next call would create another menu.
      s.step() = MenuScreen::kIdle;
      break;
    default:
      break;
  }
}

void ScreenOffsetDraw(Env& g, Guest<ScreenOffsetScreen> self) {
  if (Base(g, self).state() == 0) return;
  g.Call(sym::game::FrontEndDrawScreen, self.address + MenuScreen::kBackground);
  const ScreenOffsetScreen p = g[self];
  g.Call(sym::game::WidgetDraw, Menu(g, self).Widget(0).address);
  g.Call(sym::game::WidgetDraw, p.title().Address());
  for (u32 i = 0; i < ScreenOffsetScreen::kPictures; ++i) {
    g.Call(sym::game::WidgetDraw, p.pictures()[i].Address());
  }
  g.Call(sym::game::FrontEndDrawPanels, self.address + MenuScreen::kPanel);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ScreenOffsetEnter),
    QV_SYMBOL_ROW(Thiscall, game::ScreenOffsetInput),
    QV_SYMBOL_ROW(Thiscall, game::ScreenOffsetStep),
    QV_SYMBOL_ROW(Thiscall, game::ScreenOffsetDraw),
    QV_SYMBOL_ROW(Forward, game::ScreenOffsetGetState),
    QV_SYMBOL_ROW(Forward, game::ScreenOffsetResetState),
    QV_SYMBOL_ROW(Cdecl, game::ScreenOffsetNextUnwind),
};

}  // namespace
}  // namespace qv::game

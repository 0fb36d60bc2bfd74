/*
 * Runs the settings page for controller layout and vibration. Enter copies the two saved values
 * into the page, Input changes them or starts a transition, Step carries the transition out over
 * several frames, and Draw shows the result. Input hands work to Step through the step byte, the
 * exit reason and the layout delta, and it clears ready so that no button acts until Step sets it
 * again. The layout reaches the saved settings only on confirm, the vibration value on both ways
 * out.
 */
#include "game/options/controller_settings.h"

#include <algorithm>
#include <bit>

#include "game/common/guest_frame.h"
#include "game/machines/image_data.h"
#include "game/options/image_data.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr s32 kPictureSlot = 20;
constexpr u32 kWidgetCount = 13;
// Index of the alpha byte within a widget's colour.
constexpr u32 kAlpha = 3;
// kResting, kDimmed and kShown are alpha values, while kSelectedMode, kHidden and kBlink go into a
// widget's mode byte. The two sets are not interchangeable, although all are u8.
constexpr u8 kResting = 160;
constexpr u8 kDimmed = 100;
constexpr u8 kShown = 255;
constexpr u8 kSelectedMode = 15;
constexpr u8 kHidden = 200;
constexpr u8 kBlink = 40;
constexpr f32 kCalloutWidth = 0.23f;
constexpr u32 kEnterStepMs = 20;
constexpr u32 kBlinkStepMs = 40;
constexpr u8 kBlinkSteps = 3;
constexpr u8 kConfirmed = 0;
constexpr u8 kBackedOut = 1;
constexpr u8 kDefaults = 2;
constexpr u8 kNoReason = 255;
// These steps share the step byte with MenuScreen's own values and are handled in the same switch,
// so they must stay distinct from those.
constexpr u8 kChangingLayout = 10;
constexpr u8 kLayoutChanged = 11;
constexpr u8 kTakingDefaults = 13;
// Layouts run from 0 to 2. The tables are indexed by this value, so a new layout needs entries in
// each of them as well as a larger limit here.
constexpr s8 kLastLayout = 2;
constexpr u32 kCallouts = 7;
constexpr u32 kOptionsMenuSize = 2424;
constexpr u32 kControllerRow = 1;
constexpr u32 kSettingsRecordSize = 16;
constexpr u32 kLayoutSetting = 1;  // in the settings bytes (+169 of the saved game)
constexpr u32 kVibrationSetting = 2;

FrontEndScreen Base(const Env& g, Guest<ControllerSettingsScreen> self) {
  return g[Guest<FrontEndScreen>{self.address}];
}

// Gives the raw 32-bit pattern for a call that takes words: 1.0f becomes 0x3F800000, not 1.
u32 Bits(f32 value) {
  return std::bit_cast<u32>(value);
}

// The byte is taken as signed before it is widened, so 0xFF gives -1.0 and not 255.0.
f32 SignedByte(Env& g, u32 at) {
  return static_cast<f32>(static_cast<s8>(g.Load<u8>(at)));
}

u32 Widget(Guest<ControllerSettingsScreen> self, u32 i) {
  return self.address + MenuScreen::kWidgets + Drawable::kSize * i;
}

// Sign-extends before going unsigned, so a negative layout would turn into a huge table index.
// Enter and Change keep the value within 0 to 2.
u32 Layout(Env& g, Guest<ControllerSettingsScreen> self) {
  return static_cast<u32>(s32{g[self].layout()});
}

// Clearing ready shuts out input from the next call on. The rest of the current
// ControllerSettingsInput call still runs, because ready is tested only once there.
void Leave(Env& g, Guest<ControllerSettingsScreen> self, u8 reason, u8 step) {
  const FrontEndScreen s = Base(g, self);
  s.ready() = 0;
  s.step() = step;
  g[kControllerExitReason] = reason;
}

// Writes the value to the running option and to the saved settings together, so the two do not
// drift apart.
void StoreVibration(Env& g, Guest<ControllerSettingsScreen> self) {
  const s8 off = g[self].vibration_off();
  g[kRumbleOption] = off;
  MenuSettings(g)[kVibrationSetting] = static_cast<u8>(off);
}

// Left (-1) or right (+1): vibration clamped on its row, a layout change on the layout row
// where the layout allows one.
void Change(Env& g, Guest<ControllerSettingsScreen> self, s8 delta) {
  const ControllerSettingsScreen p = g[self];
  const FrontEndScreen s = Base(g, self);
  if (s.first() == 1) {
    // The sum is computed as int, so the clamp sees the true result: 0 with delta -1 stays 0, and
    // 1 with delta +1 stays 1.
    p.vibration_off() = static_cast<s8>(std::clamp(p.vibration_off() + delta, 0, 1));
  } else if (s.first() == 0 && p.layout() != (delta < 0 ? 0 : kLastLayout)) {
    // The layout itself does not change yet. The delta waits in a global until Blink applies it,
    // and the bounds test above is the only one it goes through. At layout 2, moving right starts
    // nothing, but the sound below still plays.
    g[kControllerLayoutDelta] = delta;
    s.step() = kChangingLayout;
    s.ready() = 0;
  }
  g.Call(sym::game::PlaySoundCue0, 0u);
}

// Derives the look of the page from the row, the layout and the vibration value. It resets both
// widgets of a pair before marking one, so no mark is left from the frame before.
void DisplayUpdate(Env& g, Guest<ControllerSettingsScreen> self) {
  const ControllerSettingsScreen p = g[self];
  for (u32 i = 0; i < 2; ++i) p.labels()[i].mode() = 0;
  const s32 row = Base(g, self).first();
  // The row can be something other than 0 or 1, for example when none is chosen. Then no label is
  // marked, and the test also keeps the index in range.
  if (row == 0 || row == 1) p.labels()[static_cast<u32>(row)].mode() = kSelectedMode;
  for (u32 i = 0; i < 2; ++i) p.vibration_values()[i].mode() = 0;
  const u32 layout = Layout(g, self);
  p.arrows()[0].colour()[kAlpha] = 0;
  p.arrows()[1].colour()[kAlpha] = 0;
  // An arrow shows only where a step is possible: right alone at layout 0, both at 1, left alone
  // at 2.
  if (layout > 0) p.arrows()[0].colour()[kAlpha] = kShown;
  if (layout < static_cast<u32>(kLastLayout)) p.arrows()[1].colour()[kAlpha] = kShown;
  // Four signed bytes for each layout, so layout 2 starts at offset 8.
  const u32 rect = kControllerLayoutRects + 4 * layout;
  g.Call(sym::game::BuildFrameGeometryScaled, p.controller().Address(), SignedByte(g, rect),
         SignedByte(g, rect + 1), SignedByte(g, rect + 2), SignedByte(g, rect + 3), 1);
  for (u32 i = 0; i < 2; ++i) p.vibration_values()[i].colour()[kAlpha] = kDimmed;
  const s32 off = p.vibration_off();
  if (off == 0 || off == 1) p.vibration_values()[static_cast<u32>(off)].colour()[kAlpha] = kShown;
}

void SetBlinkModes(Env& g, Guest<ControllerSettingsScreen> self, u8 mode) {
  const ControllerSettingsScreen p = g[self];
  p.callout_label().mode() = mode;
  p.callout_icons()[0].mode() = mode;
}

// The defaults are written to a temporary record in guest memory, and just two bytes are taken
// from it. The other settings stay as they are, and the saved ones do not change until the player
// leaves the page.
void TakeDefaults(Env& g, Guest<ControllerSettingsScreen> self) {
  const ControllerSettingsScreen p = g[self];
  GuestFrame frame(g, self.address, kSettingsRecordSize);
  const u32 record = frame.Local(4 + kSettingsRecordSize, kSettingsRecordSize);
  g.Call(sym::game::InitByteSettings, record);
  p.layout() = static_cast<s8>(g.Load<u8>(record + kLayoutSetting));
  p.vibration_off() = static_cast<s8>(g.Load<u8>(record + kVibrationSetting));
}

// The callouts' blink, on steps above 40 ms: dark at steps 0 and 3, the change made at
// step 1; true once the fourth step has passed, the callouts shown again.
bool Blink(Env& g, Guest<ControllerSettingsScreen> self, Guest<u8> counter, bool defaults) {
  const ControllerSettingsScreen p = g[self];
  // Set on every call, including those where the time step has not yet passed, so the second icon
  // stays hidden for the whole blink.
  p.callout_icons()[1].mode() = kHidden;
  if (!MenuTimedStep(g, Guest<FrontEndScreen>{self.address}, kBlinkStepMs)) return false;
  const u8 step = g[counter];
  if (step == 0 || step == kBlinkSteps) SetBlinkModes(g, self, kBlink);
  if (step == 1) {
    if (defaults) {
      TakeDefaults(g, self);
    } else {
      // Needs no bounds test because Change refuses a delta that would leave the range: layout 1
      // with delta 1 gives 2.
      p.layout() = static_cast<s8>(p.layout() + s8{g[kControllerLayoutDelta]});
    }
    SetBlinkModes(g, self, kHidden);
  }
  // The counter lives in guest memory and so survives between frames. It goes 1, 2, 3, 4, and at 4
  // it returns to 0, ready for the next blink.
  g[counter] = static_cast<u8>(step + 1);
  if (g[counter] <= kBlinkSteps) return false;
  g[counter] = 0;
  SetBlinkModes(g, self, 0);
  p.callout_icons()[1].mode() = 0;
  return true;
}

// Two lookups: the table's byte picks a rectangle, and each rectangle takes 4 bytes, so a byte of
// 5 means offset 20. The icon is drawn at once because the caller moves the same widget again for
// the next callout.
void PlaceIcon(Env& g, u32 icon, f32 x, f32 y, u32 index_table, u32 entry) {
  MenuPlaceSprite(g, icon, x, y, kCalloutIconRects + 4 * g.Load<u8>(index_table + entry), true);
  g.Call(sym::game::WidgetDraw, icon);
}

}  // namespace

void ControllerSettingsEnter(Env& g, Guest<ControllerSettingsScreen> self) {
  const ControllerSettingsScreen p = g[self];
  const s8 layout = static_cast<s8>(u8{MenuSettings(g)[kLayoutSetting]});
  const s8 off = static_cast<s8>(u8{MenuSettings(g)[kVibrationSetting]});
  // Both index the page's tables and widgets: values from a save outside them are not
  // trusted.
  p.layout() = layout >= 0 && layout <= kLastLayout ? layout : 0;
  p.vibration_off() = off == 0 || off == 1 ? off : 0;
  const FrontEndScreen s = Base(g, self);
  s.step() = MenuScreen::kEntering;
  s.ready() = 0;
  g.Call(sym::game::WidgetSetDefaultFrame, self.address + MenuScreen::kBackground);
  for (u32 i = 0; i < kWidgetCount; ++i) {
    // The widgets lie one after another in the screen. Each takes an 8-byte position and a 4-byte
    // rectangle from the tables, so widget 2 reads at offsets 16 and 8.
    g.Call(sym::game::WidgetSetValue, Widget(self, i), kPictureSlot);
    MenuPlaceSpriteAt(g, Widget(self, i), kControllerPositions + 8 * i, kControllerRects + 4 * i);
  }
  for (u32 arrow = 0; arrow < 2; ++arrow) {
    const Drawable a = p.arrows()[arrow];
    a.mode() = static_cast<u8>(arrow + 1);
    a.restart() = 1;
    a.colour()[kAlpha] = 0;
  }
  p.callout_label().x_scale() = kCalloutWidth;
  const u32 panel = self.address + MenuScreen::kPanel;
  for (const u32 item : {0u, 1u, 2u}) g.Call(sym::game::FrontEndPlaceItems, panel, item, item);
  for (const Drawable w :
       {Drawable{p.labels()[0]}, Drawable{p.labels()[1]}, Drawable{p.arrows()[0]},
        Drawable{p.arrows()[1]}, Drawable{p.pictures()[0]}, Drawable{p.pictures()[1]},
        Drawable{p.controller()}, Drawable{p.vibration_values()[0]},
        Drawable{p.vibration_values()[1]}}) {
    w.colour()[kAlpha] = kResting;
  }
}

// Reacts to the buttons newly pressed this frame and then refreshes the look. The tests are not
// exclusive, so several buttons in one frame all act in the order written: B together with confirm
// ends as confirmed, because the later Leave overwrites the reason.
void ControllerSettingsInput(Env& g, Guest<ControllerSettingsScreen> self) {
  const u32 pressed = g[CurrentShell(g)].buttons();
  const FrontEndScreen s = Base(g, self);
  const ControllerSettingsScreen p = g[self];
  if (s.ready() == 1) {
    if ((pressed & kPadB) != 0) {
      // The layout chosen on the page is dropped; the vibration value is kept.
      StoreVibration(g, self);
      Leave(g, self, kBackedOut, MenuScreen::kLeaving);
      g.Call(sym::game::PlaySoundCue2);
    }
    if ((pressed & kPadY) != 0) {
      Leave(g, self, kDefaults, kTakingDefaults);
      g.Call(sym::game::PlaySoundCue1, 0u);
    }
    if ((pressed & kPadLeft) != 0) Change(g, self, -1);
    if ((pressed & kPadRight) != 0) Change(g, self, 1);
    if ((pressed & (kPadUp | kPadDown)) != 0) {
      // The row wraps between 0 and 1. From a row of -1, up leads to 1 and down to 0, so either
      // direction lands on a valid row.
      if ((pressed & kPadUp) != 0) s.first() = s.first() <= 0 ? 1 : s.first() - 1;
      if ((pressed & kPadDown) != 0) s.first() = s.first() >= 1 ? 0 : s.first() + 1;
      MenuShowArrows(g, Guest<FrontEndScreen>{self.address},
                     Guest<Drawable>{p.arrows()[0].Address()},
                     Guest<Drawable>{p.arrows()[1].Address()});
      g.Call(sym::game::PlaySoundCue0, 0u);
    }
    if ((pressed & kPadConfirm) != 0) {
      StoreVibration(g, self);
      // The only place where the chosen layout reaches the saved settings.
      MenuSettings(g)[kLayoutSetting] = static_cast<u8>(s32{p.layout()});
      Leave(g, self, kConfirmed, MenuScreen::kLeaving);
      g.Call(sym::game::PlaySoundCue1, 0u);
    }
  }
  // Runs even while ready is 0, so a layout or default that Step changes during a blink still
  // shows up.
  DisplayUpdate(g, self);
}

// Advances the page by at most one step per call. Leaving goes through kLeaving and kNext to idle.
// A layout change goes through its blink and kLayoutChanged, defaults straight from their blink to
// idle, and both then give input back by setting ready.
void ControllerSettingsStep(Env& g, Guest<ControllerSettingsScreen> self) {
  const Guest<FrontEndScreen> screen{self.address};
  const FrontEndScreen s = g[screen];
  const ControllerSettingsScreen p = g[self];
  switch (u8{s.step()}) {
    case MenuScreen::kEntering: {
      if (!MenuTimedStep(g, screen, kEnterStepMs)) break;
      const u32 layout = Layout(g, self);
      // Seven widgets always fade in, and the arrows join where the layout allows: 8 entries at
      // layout 0 or 2, all 9 at layout 1. Only the first count entries are passed on.
      u32 widgets[9] = {p.labels()[0].Address(),          p.labels()[1].Address(),
                        p.pictures()[0].Address(),        p.pictures()[1].Address(),
                        p.controller().Address(),         p.vibration_values()[0].Address(),
                        p.vibration_values()[1].Address()};
      u32 count = 7;
      if (layout > 0) widgets[count++] = p.arrows()[0].Address();
      if (layout < static_cast<u32>(kLastLayout)) widgets[count++] = p.arrows()[1].Address();
      MenuEnterFade(g, screen, kControllerFadeLevel, std::span<const u32>(widgets, count));
      const s32 off = p.vibration_off();
      const Drawable other = p.vibration_values()[off == 0 ? 1 : 0];
      // The fade raises all listed widgets alike. This caps the vibration value that is not chosen
      // at 100, so it stays dimmer than the chosen one.
      other.colour()[kAlpha] = std::min<u8>(other.colour()[kAlpha], kDimmed);
      break;
    }
    case MenuScreen::kLeaving:
      // Only a confirm or a back moves on to the next screen. The reason is then reset so that it
      // cannot act a second time.
      if (g[kControllerExitReason] == kConfirmed || g[kControllerExitReason] == kBackedOut) {
        s.step() = MenuScreen::kNext;
      }
      g[kControllerExitReason] = kNoReason;
      break;
    case MenuScreen::kNext:
      CreateInFrame(g, kOptionsMenuSize, sym::game::ControllerSettingsNextUnwind.address,
                    Guest<u32>{s.successor().Address()}, [&](u32 block) {
                      return g.Call(sym::game::ConstructOptionsScreen, block, kControllerRow);
                    });
      // Without going idle, the next call would build another options screen.
      s.step() = MenuScreen::kIdle;
      break;
    case kChangingLayout:
      // The blink ends in a step of its own, so input returns one call later than the last blink
      // step.
      if (Blink(g, self, kControllerLayoutStep, false)) s.step() = kLayoutChanged;
      break;
    case kLayoutChanged:
      s.ready() = 1;
      s.step() = MenuScreen::kIdle;
      break;
    case kTakingDefaults:
      if (Blink(g, self, kControllerDefaultsStep, true)) {
        s.ready() = 1;
        s.step() = MenuScreen::kIdle;
      }
      break;
    default:
      break;
  }
}

void ControllerSettingsDraw(Env& g, Guest<ControllerSettingsScreen> self) {
  if (Base(g, self).state() == 0) return;
  const ControllerSettingsScreen p = g[self];
  g.Call(sym::game::FrontEndDrawScreen, self.address + MenuScreen::kBackground);
  const u32 order[] = {p.title().Address(),
                       p.labels()[1].Address(),
                       p.vibration_values()[0].Address(),
                       p.vibration_values()[1].Address(),
                       p.arrows()[0].Address(),
                       p.arrows()[1].Address(),
                       p.pictures()[1].Address(),
                       p.controller().Address(),
                       p.pictures()[0].Address()};
  for (const u32 w : order) g.Call(sym::game::WidgetDraw, w);
  const u32 layout = Layout(g, self);
  const f64 zero = g[kFloatZero];
  for (u32 i = 0; i < kCallouts; ++i) {
    // The tables are laid out by layout and then by callout: callout 3 of layout 2 is entry 2 * 7
    // + 3 = 17. The byte found there selects a button, whose x and y are two floats, 8 bytes in
    // all.
    const u32 entry = layout * kCallouts + i;
    const u32 button = kCalloutButtonPositions + 8 * g.Load<u8>(kCalloutButtonIndex + entry);
    const f64 x = g.Load<f32>(button);
    const f64 y = g.Load<f32>(button + 4);
    // One label and two icons serve all seven callouts. Each has to be moved and drawn before the
    // next pass, or only the last position would appear.
    g.Call(sym::game::ForwardSetValues, p.callout_label().Address(), Bits(static_cast<f32>(x)),
           Bits(static_cast<f32>(y)));
    g.Call(sym::game::WidgetDraw, p.callout_label().Address());
    // Four floats: 0 and 1 are the x and y offset of the first icon, 2 and 3 those of the second.
    const auto offset = [&](u32 k) { return f64{g.Load<f32>(kCalloutIconOffsets + 4 * k)}; };
    PlaceIcon(g, p.callout_icons()[0].Address(),
              MenuFloat(g, MenuFloat(g, x + offset(0)) + MenuFloat(g, 2 * zero)),
              MenuFloat(g, y + offset(1)), kCalloutIconAIndex, entry);
    PlaceIcon(g, p.callout_icons()[1].Address(),
              MenuFloat(g, MenuFloat(g, x + offset(2)) + MenuFloat(g, 3 * zero)),
              MenuFloat(g, y + offset(3)), kCalloutIconBIndex, entry);
  }
  g.Call(sym::game::FrontEndDrawPanels, self.address + MenuScreen::kPanel);
}

namespace {

// The four page functions take the screen as `this`, hence Thiscall. ControllerSettingsNextUnwind
// is the symbol whose address Step hands to CreateInFrame.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ControllerSettingsEnter),
    QV_SYMBOL_ROW(Thiscall, game::ControllerSettingsInput),
    QV_SYMBOL_ROW(Thiscall, game::ControllerSettingsStep),
    QV_SYMBOL_ROW(Thiscall, game::ControllerSettingsDraw),
    QV_SYMBOL_ROW(Forward, game::ControllerSettingsGetState),
    QV_SYMBOL_ROW(Forward, game::ControllerSettingsResetState),
    QV_SYMBOL_ROW(Cdecl, game::ControllerSettingsNextUnwind),
};

}  // namespace
}  // namespace qv::game

/*
 * Runs a page for the speaker mode and the music and effects volumes, edited in the page's own
 * fields. A left or right press changes the selected field and posts it to the audio side at once,
 * while the settings bytes change only on confirm; backing out therefore posts the stored bytes
 * again. Buttons that end the page record an exit reason, which the step function acts on after
 * the exit animation. The speaker mode also indexes the position and rect tables, so it has to
 * stay within 0 to 2.
 */
#include "game/options/sound_settings.h"

#include <bit>

#include "game/common/guest_frame.h"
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
constexpr u32 kAlpha = 3;
constexpr u8 kResting = 160;
constexpr u8 kShown = 255;
constexpr u8 kSelectedMode = 15;
constexpr u32 kEnterStepMs = 20;
constexpr u8 kConfirmed = 0;
constexpr u8 kBackedOut = 1;
constexpr u8 kDefaults = 2;
constexpr u32 kVolumeCommand = 9;
constexpr s8 kLastMode = 2;
constexpr s8 kDefaultMode = 1;  // as game::InitByteSettings writes it
constexpr s8 kLoudest = 8;
// Matches the loudest volume, so one segment stands for one volume step and a volume of 8 fills
// the bar.
constexpr u32 kSegments = 8;
constexpr s32 kLastRow = 2;
constexpr u32 kOptionsMenuSize = 2424;
constexpr u32 kSoundRow = 2;
constexpr u32 kSettingsRecordSize = 16;
constexpr u32 kModeSetting = 3;  // in the settings bytes (+171 of the saved game)
constexpr u32 kMusicSetting = 4;
constexpr u32 kEffectsSetting = 5;

FrontEndScreen Base(const Env& g, Guest<SoundSettingsScreen> self) {
  return g[Guest<FrontEndScreen>{self.address}];
}

// Guest calls here take 32-bit integer arguments, so a float travels as its bit pattern: 0.5 goes
// as 0x3F000000. A plain conversion would cut it to 0.
u32 Bits(f32 value) {
  return std::bit_cast<u32>(value);
}

// The result serves as a table index. A negative mode would turn into a huge unsigned number, so
// the field must be kept in range wherever it is written.
u32 Mode(Env& g, Guest<SoundSettingsScreen> self) {
  return static_cast<u32>(s32{g[self].speaker_mode()});
}
// Each arrow has a row of three floats, one for each mode: arrow 1 in mode 2 reads at 12 + 8 =
// +20.
f32 ArrowX(Env& g, u32 arrow, u32 mode) {
  return g.Load<f32>(kSoundArrowX + 12 * arrow + 4 * mode);
}

// Posts all three values together, for the moments when the audio side must match a whole set: the
// stored one after backing out, or the defaults. Effects go out with the preview flag set, music
// without it.
void SendAudio(Env& g, s32 mode, s32 music, s32 effects) {
  g.Call(sym::game::PostAudioCommand7, static_cast<u32>(mode));
  g.Call(sym::game::PostVolumeCommand, static_cast<u32>(music), 1u, 0u);
  g.Call(sym::game::PostVolumeCommand, static_cast<u32>(effects), 0u, 1u);
}

// Ready is cleared so that the next input call handles no buttons. The current call still runs its
// later tests, and a further exit there replaces the reason.
void Leave(Env& g, Guest<SoundSettingsScreen> self, u8 reason) {
  const FrontEndScreen s = Base(g, self);
  s.ready() = 0;
  s.step() = MenuScreen::kLeaving;
  g[kSoundExitReason] = reason;
}

// One step of a value by `delta`, clamped, and sent even when it did not change.
void Change(Env& g, Guest<SoundSettingsScreen> self, s32 delta) {
  const SoundSettingsScreen p = g[self];
  // The sum is made in s32, so it can pass a limit before it is clamped: 8 + 1 gives 9 and is
  // stored as 8, and 0 - 1 is stored as 0. The argument is an accessor, so assigning to it writes
  // the page's field.
  auto step = [&](auto field, s32 last) {
    const s32 v = s32{field} + delta;
    field = static_cast<s8>(v < 0 ? 0 : v > last ? last : v);
    return static_cast<u32>(s32{field});
  };
  // The selected row decides the field: 0 is the speaker mode, 1 the music volume and 2 the
  // effects volume.
  switch (s32{Base(g, self).first()}) {
    case 2:
      g.Call(sym::game::PostVolumeCommand, step(p.effects_volume(), kLoudest), 0u, 1u);
      break;
    case 1:
      g.Call(sym::game::PostVolumeCommand, step(p.music_volume(), kLoudest), 1u, 0u);
      break;
    case 0:
      g.Call(sym::game::PostAudioCommand7, step(p.speaker_mode(), kLastMode));
      break;
    default:
      break;
  }
}

// Rebuilds the look of the rows, mode picture and arrows from the current fields each time, so
// nothing has to track what changed.
void DisplayUpdate(Env& g, Guest<SoundSettingsScreen> self) {
  const SoundSettingsScreen p = g[self];
  for (u32 i = 0; i < SoundSettingsScreen::kRowCount; ++i) p.labels()[i].mode() = 0;
  const s32 row = Base(g, self).first();
  // The row is checked because it indexes the labels; outside 0 to 2 no label is marked.
  if (row >= 0 && row <= kLastRow) p.labels()[static_cast<u32>(row)].mode() = kSelectedMode;
  const u32 mode = Mode(g, self);
  p.mode_picture().mode() = 0;
  MenuPlaceSprite(g, p.mode_picture().Address(), g.Load<f32>(kSoundModeX + 4 * mode),
                  g[kSoundModeY], kSoundModeRects + 4 * mode);
  // Both arrows are hidden first, and then only those with somewhere to go are shown: the second
  // alone in mode 0, both in mode 1, the first alone in mode 2.
  p.arrows()[0].colour()[kAlpha] = 0;
  p.arrows()[1].colour()[kAlpha] = 0;
  if (mode > 0) p.arrows()[0].colour()[kAlpha] = kShown;
  if (mode < static_cast<u32>(kLastMode)) p.arrows()[1].colour()[kAlpha] = kShown;
  for (u32 arrow = 0; arrow < 2; ++arrow) {
    g.Call(sym::game::ForwardSetValues, p.arrows()[arrow].Address(), Bits(ArrowX(g, arrow, mode)),
           Bits(g[kSoundArrowY]));
  }
}

void TakeDefaults(Env& g, Guest<SoundSettingsScreen> self) {
  const SoundSettingsScreen p = g[self];
  // The defaults are built in a local of a guest frame, so there is no heap allocation here that
  // could be refused.
  GuestFrame frame(g, self.address, kSettingsRecordSize);
  const u32 record = frame.Local(4 + kSettingsRecordSize, kSettingsRecordSize);
  g.Call(sym::game::InitByteSettings, record);
  p.speaker_mode() = static_cast<s8>(g.Load<u8>(record + kModeSetting));
  p.music_volume() = static_cast<s8>(g.Load<u8>(record + kMusicSetting));
  p.effects_volume() = static_cast<s8>(g.Load<u8>(record + kEffectsSetting));
}

// One filled and one empty widget serve for all eight places. Each is moved and drawn at once,
// because the next pass may move the same widget again. A volume of 5 gives five filled segments
// and then three empty ones.
void DrawBar(Env& g, Guest<SoundSettingsScreen> self, s32 volume, u32 bar) {
  const SoundSettingsScreen p = g[self];
  // The offsets table holds an x and y pair for each bar, so bar 1 reads its x at +8 and its y at
  // +12.
  const f64 start = MenuFloat(g, f64{g[kSoundBarX]} + g.Load<f32>(kSoundBarOffsets + 8 * bar));
  const f32 y = g.Load<f32>(kSoundBarOffsets + 8 * bar + 4);
  for (u32 i = 0; i < kSegments; ++i) {
    const u32 segment =
        static_cast<s32>(i) < volume ? p.filled_segment().Address() : p.empty_segment().Address();
    const f32 x = MenuFloat(g, start + MenuFloat(g, f64{g[kSoundSegmentStep]} * i));
    g.Call(sym::game::SetMemberPair, segment, Bits(x), Bits(y));
    g.Call(sym::game::WidgetDraw, segment);
  }
}

}  // namespace

void SoundSettingsEnter(Env& g, Guest<SoundSettingsScreen> self) {
  const SoundSettingsScreen p = g[self];
  // Read as signed, so a byte of 200 becomes -56, fails the lower test below and is replaced by
  // the default mode 1.
  const s8 stored = static_cast<s8>(u8{MenuSettings(g)[kModeSetting]});
  // The mode picks the page's per-mode tables: one from a save outside 0..2 is not trusted.
  p.speaker_mode() = stored >= 0 && stored <= kLastMode ? stored : kDefaultMode;
  p.music_volume() = static_cast<s8>(u8{MenuSettings(g)[kMusicSetting]});
  p.effects_volume() = static_cast<s8>(u8{MenuSettings(g)[kEffectsSetting]});
  const FrontEndScreen s = Base(g, self);
  s.step() = MenuScreen::kEntering;
  s.ready() = 0;
  const u32 pictures[] = {
      p.title().Address(),          p.labels()[0].Address(),    p.labels()[1].Address(),
      p.labels()[2].Address(),      p.mode_picture().Address(), p.empty_segment().Address(),
      p.filled_segment().Address(), p.arrows()[0].Address(),    p.arrows()[1].Address()};
  for (const u32 w : pictures) g.Call(sym::game::WidgetSetValue, w, kPictureSlot);
  g.Call(sym::game::WidgetSetDefaultFrame, self.address + MenuScreen::kBackground);
  MenuPlaceSpriteAt(g, p.title().Address(), kSoundTitlePosition, kSoundTitleRect);
  for (u32 i = 0; i < SoundSettingsScreen::kRowCount; ++i) {
    MenuPlaceSpriteAt(g, p.labels()[i].Address(), kSoundLabelPositions + 8 * i,
                      kSoundLabelRects + 4 * i);
  }
  // Placed with the first table entries whatever the mode is; the display update moves it to the
  // entries of the current mode.
  MenuPlaceSprite(g, p.mode_picture().Address(), g.Load<f32>(kSoundModeX), g[kSoundModeY],
                  kSoundModeRects);
  // The position here is only a placeholder, since drawing a bar sets the real one before each
  // draw. What counts is the rect: the empty look comes first and the filled one 4 bytes on.
  MenuPlaceSprite(g, p.empty_segment().Address(), -1.0f, -1.0f, kSoundSegmentRects);
  MenuPlaceSprite(g, p.filled_segment().Address(), -1.0f, -1.0f, kSoundSegmentRects + 4);
  const u32 mode = Mode(g, self);
  for (u32 arrow = 0; arrow < 2; ++arrow) {
    const Drawable a = p.arrows()[arrow];
    MenuPlaceSprite(g, a.Address(), ArrowX(g, arrow, mode), g[kSoundArrowY],
                    kSoundArrowRects + 4 * arrow, true);
    a.restart() = 1;
    a.mode() = static_cast<u8>(arrow + 1);
    // Starts hidden; the end of this function raises only the arrows that the current mode can
    // use.
    a.colour()[kAlpha] = 0;
  }
  const u32 panel = self.address + MenuScreen::kPanel;
  for (const u32 item : {0u, 1u, 2u}) g.Call(sym::game::FrontEndPlaceItems, panel, item, item);
  for (u32 i = 0; i < SoundSettingsScreen::kRowCount; ++i)
    p.labels()[i].colour()[kAlpha] = kResting;
  p.mode_picture().colour()[kAlpha] = kResting;
  p.empty_segment().colour()[kAlpha] = kResting;
  p.filled_segment().colour()[kAlpha] = kResting;
  if (mode > 0) p.arrows()[0].colour()[kAlpha] = kResting;
  if (mode < static_cast<u32>(kLastMode)) p.arrows()[1].colour()[kAlpha] = kResting;
}

void SoundSettingsInput(Env& g, Guest<SoundSettingsScreen> self) {
  const u32 pressed = g[CurrentShell(g)].buttons();
  const FrontEndScreen s = Base(g, self);
  const SoundSettingsScreen p = g[self];
  if (s.ready() == 1) {
    if ((pressed & kPadB) != 0) {
      // Volume and mode changes were already posted as they were made, so backing out has to post
      // the stored values to undo them.
      SendAudio(g, static_cast<s8>(u8{MenuSettings(g)[kModeSetting]}),
                static_cast<s8>(u8{MenuSettings(g)[kMusicSetting]}),
                static_cast<s8>(u8{MenuSettings(g)[kEffectsSetting]}));
      Leave(g, self, kBackedOut);
      g.Call(sym::game::PlaySoundCue2);
    }
    // Nothing is posted at this point: the defaults are read and sent by the step function after
    // the exit steps.
    if ((pressed & kPadY) != 0) Leave(g, self, kDefaults);
    if ((pressed & (kPadUp | kPadDown)) != 0) {
      // The row wraps at both ends: up from 0 goes to 2, and down from 2 goes to 0. Up and down
      // pressed together cancel out, since down works on the row that up has just set.
      if ((pressed & kPadUp) != 0) s.first() = s.first() <= 0 ? kLastRow : s.first() - 1;
      if ((pressed & kPadDown) != 0) s.first() = s.first() >= kLastRow ? 0 : s.first() + 1;
      MenuShowArrows(g, Guest<FrontEndScreen>{self.address},
                     Guest<Drawable>{p.arrows()[0].Address()},
                     Guest<Drawable>{p.arrows()[1].Address()});
      g.Call(sym::game::PlaySoundCue0, 0u);
    }
    if ((pressed & kPadLeft) != 0) Change(g, self, -1);
    if ((pressed & kPadRight) != 0) Change(g, self, 1);
    // Tested last, so it stores a value changed by left or right in the same call, and its reason
    // replaces one set by B or Y.
    if ((pressed & kPadConfirm) != 0) {
      MenuSettings(g)[kModeSetting] = static_cast<u8>(s32{p.speaker_mode()});
      MenuSettings(g)[kMusicSetting] = static_cast<u8>(s32{p.music_volume()});
      MenuSettings(g)[kEffectsSetting] = static_cast<u8>(s32{p.effects_volume()});
      Leave(g, self, kConfirmed);
      g.Call(sym::game::PlaySoundCue1, 0u);
    }
  }
  // Runs even while input is off, so the page's look follows its fields on every call.
  DisplayUpdate(g, self);
}

void SoundSettingsStep(Env& g, Guest<SoundSettingsScreen> self) {
  const Guest<FrontEndScreen> screen{self.address};
  const FrontEndScreen s = g[screen];
  const SoundSettingsScreen p = g[self];
  switch (u8{s.step()}) {
    case MenuScreen::kEntering: {
      if (!MenuTimedStep(g, screen, kEnterStepMs)) break;
      const u32 mode = Mode(g, self);
      u32 widgets[7] = {p.labels()[0].Address(),     p.labels()[1].Address(),
                        p.labels()[2].Address(),     p.mode_picture().Address(),
                        p.empty_segment().Address(), p.filled_segment().Address()};
      u32 count = 6;
      if (mode > 0) widgets[count++] = p.arrows()[0].Address();
      if (mode < static_cast<u32>(kLastMode)) widgets[count++] = p.arrows()[1].Address();
      MenuEnterFade(g, screen, kSoundFadeLevel, std::span<const u32>(widgets, count));
      break;
    }
    case MenuScreen::kLeaving: {
      const std::optional<u8> reason = MenuExitStep(g, screen, kSoundExitStep, kSoundExitReason);
      if (reason == kDefaults) {
        s.ready() = 1;
        // The fields have to be filled before they are sent below. The settings bytes are left
        // alone, so a later back still returns to the stored sound.
        TakeDefaults(g, self);
        s.step() = MenuScreen::kIdle;
        SendAudio(g, p.speaker_mode(), p.music_volume(), p.effects_volume());
      } else if (reason == kConfirmed || reason == kBackedOut) {
        s.step() = MenuScreen::kNext;
      }
      break;
    }
    case MenuScreen::kNext:
      CreateInFrame(g, kOptionsMenuSize, sym::game::SoundSettingsNextUnwind.address,
                    Guest<u32>{s.successor().Address()}, [&](u32 block) {
                      return g.Call(sym::game::ConstructOptionsScreen, block, kSoundRow);
                    });
      // Without this the next call would make another menu. The new menu opens on the row of this
      // page.
      s.step() = MenuScreen::kIdle;
      break;
    default:
      break;
  }
}

void SoundSettingsDraw(Env& g, Guest<SoundSettingsScreen> self) {
  if (Base(g, self).state() == 0) return;
  const SoundSettingsScreen p = g[self];
  g.Call(sym::game::FrontEndDrawScreen, self.address + MenuScreen::kBackground);
  // Later widgets cover earlier ones, so the mode picture and the arrows lie over the labels. The
  // two segment widgets are missing here because the bars draw them.
  const u32 order[] = {self.address + MenuScreen::kWidgets,
                       p.title().Address(),
                       p.labels()[1].Address(),
                       p.labels()[2].Address(),
                       p.labels()[0].Address(),
                       p.mode_picture().Address(),
                       p.arrows()[0].Address(),
                       p.arrows()[1].Address()};
  for (const u32 w : order) g.Call(sym::game::WidgetDraw, w);
  g.Call(sym::game::FrontEndDrawPanels, self.address + MenuScreen::kPanel);
  DrawBar(g, self, p.music_volume(), 0);
  DrawBar(g, self, p.effects_volume(), 1);
}

// The music flag picks the target, and the preview flag counts only for effects. Level 5 is posted
// as 9, 1, 5, 0 for music and as 9, 0, 5, 1 for effects with preview.
void PostVolumeCommand(Env& g, u32 level, u32 music, u32 preview) {
  if (music != 0) {
    g.Call(sym::game::PostAudioCommand, kVolumeCommand, 1u, level, 0u);
  } else {
    g.Call(sym::game::PostAudioCommand, kVolumeCommand, 0u, level, preview);
  }
}

namespace {

// The volume function is registered beside the page's own because the code above calls it through
// its symbol, not directly.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::SoundSettingsEnter),
    QV_SYMBOL_ROW(Thiscall, game::SoundSettingsInput),
    QV_SYMBOL_ROW(Thiscall, game::SoundSettingsStep),
    QV_SYMBOL_ROW(Thiscall, game::SoundSettingsDraw),
    QV_SYMBOL_ROW(Forward, game::SoundSettingsGetState),
    QV_SYMBOL_ROW(Forward, game::SoundSettingsResetState),
    QV_SYMBOL_ROW(Cdecl, game::SoundSettingsNextUnwind),
    QV_SYMBOL_ROW(Cdecl, game::PostVolumeCommand),
};

}  // namespace
}  // namespace qv::game

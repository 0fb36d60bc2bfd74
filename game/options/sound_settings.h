#pragma once
// The sound page: the speaker mode and the music and effects volumes, each change sent to
// the audio layer at once; back sends the stored settings again, confirm stores the page's.

#include "game/common/exception_frame.h"
#include "game/common/forward_to.h"
#include "game/options/menu_screen.h"
#include "runtime/guest.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"

namespace qv::game {

// The page's fields after the screen's first widget (MenuScreen).
struct SoundSettingsScreen : GuestRecord<2828> {
  static constexpr u32 kRowCount = 3;
  auto title() const { return Field<Drawable, 1624>(); }
  auto labels() const { return Field<Drawable[kRowCount], 1704>(); }
  // Left and right of the mode row, effect modes 1 and 2.
  auto arrows() const { return Field<Drawable[2], 1944>(); }
  auto mode_picture() const { return Field<Drawable, 2104>(); }
  auto empty_segment() const { return Field<Drawable, 2184>(); }
  auto filled_segment() const { return Field<Drawable, 2264>(); }
  auto speaker_mode() const { return Field<s8, 2824>(); }
  auto music_volume() const { return Field<s8, 2825>(); }
  auto effects_volume() const { return Field<s8, 2826>(); }
};

// A stored speaker mode outside 0..2 is taken as 1.
void SoundSettingsEnter(Env& g, Guest<SoundSettingsScreen> self);
void SoundSettingsInput(Env& g, Guest<SoundSettingsScreen> self);
void SoundSettingsStep(Env& g, Guest<SoundSettingsScreen> self);
void SoundSettingsDraw(Env& g, Guest<SoundSettingsScreen> self);
inline constexpr auto& SoundSettingsGetState = ForwardTo<sym::game::ScreenGetState>;
inline constexpr auto& SoundSettingsResetState = ForwardTo<sym::game::ScreenResetState>;
inline constexpr auto& SoundSettingsNextUnwind = ExceptionFrameHandler<FreeBlock>;
// The music volume when `music` is non-zero, else the effects volume with a preview sound
// when `preview` is.
void PostVolumeCommand(Env& g, u32 level, u32 music, u32 preview);

}  // namespace qv::game

#pragma once
// The constructors of the front end's screen classes and of the drawable blocks they embed,
// the one-drawable constructor, the movie player's deleting destructor and two classes'
// forwarders.

#include "game/frontend/backdrop.h"
#include "game/frontend/device_icons.h"
#include "game/frontend/front_end_screen.h"
#include "game/shell/movie_player.h"
#include "runtime/guest.h"
#include "symbols/game/common.h"

namespace qv::game {

// What every screen but the level results and the level launch has after the base: the
// panel stack, then the class's drawable block (for the options family one drawable, then
// the block).
struct PanelScreen : GuestRecord<1464> {
  static constexpr u32 kBlock = 1464;
  static constexpr u32 kOptionsBlock = 1544;
  auto base() const { return Field<FrontEndScreen, 0>(); }
  auto panels() const { return Field<PanelStrip, 656>(); }
};

// The base's `first` is the world cursor (0 to 7), its `second` the row cursor (-1 the
// world row, 0 to 2 the buttons).
struct WorldSelectScreen : GuestRecord<3088> {
  static constexpr u32 kButtons = 4;
  static constexpr u32 kWorlds = 8;
  auto base() const { return Field<FrontEndScreen, 0>(); }
  auto panels() const { return Field<PanelStrip, 656>(); }
  auto buttons() const { return Field<Drawable[kButtons], 1544>(); }
  auto frames() const { return Field<Drawable[kWorlds], 2024>(); }
  auto left_arrow() const { return Field<Drawable, 2664>(); }
  auto right_arrow() const { return Field<Drawable, 2744>(); }
  auto decoration_a() const { return Field<Drawable, 2824>(); }
  // Coloured by the chosen world.
  auto colour_frame() const { return Field<Drawable, 2904>(); }
  auto decoration_b() const { return Field<Drawable, 2984>(); }
  auto byte3064() const { return Field<u8, 3064>(); }
  auto word3068() const { return Field<u32, 3068>(); }
  // 1 whenever an animation has ended.
  auto settled() const { return Field<u32, 3072>(); }
  // The ms the chosen frame has been chosen, for its blink.
  auto blink_time() const { return Field<u32, 3076>(); }
  // Ticks within an animation; 1 when none runs.
  auto animation_step() const { return Field<u32, 3084>(); }
};

// Its drawables begin right after the base: it has no panel stack.
struct LevelResultsScreen : GuestRecord<2188> {
  static constexpr u32 kBlock = 656;
  auto base() const { return Field<FrontEndScreen, 0>(); }
  // The start argument: 1 shows no results.
  auto mode() const { return Field<s32, 648>(); }
  auto backdrop() const { return Field<Drawable, 1376>(); }
  auto title() const { return Field<Drawable, 1696>(); }
  // The labels moving against and with the slide.
  auto against_label() const { return Field<Drawable, 1776>(); }
  auto with_label() const { return Field<Drawable, 1856>(); }
  // Placed and drawn once per digit.
  auto time_digit() const { return Field<Drawable, 2016>(); }
  auto counter_digit() const { return Field<Drawable, 2096>(); }
  // The finished level's value, also its row of the best times.
  auto level_value() const { return Field<u8, 2176>(); }
  auto byte2177() const { return Field<u8, 2177>(); }
  auto slide() const { return Field<f32, 2180>(); }
  // The time in ms the input method counts; input is taken from 2000 on.
  auto input_time() const { return Field<u32, 2184>(); }
};

struct TimedPromptScreen : GuestRecord<2988> {
  static constexpr u32 kWidgets = 9;
  auto base() const { return Field<FrontEndScreen, 0>(); }
  auto panels() const { return Field<PanelStrip, 656>(); }
  auto widgets() const { return Field<Drawable[kWidgets], 1464>(); }
  // The time in ms since the screen started or last acted.
  auto idle_time() const { return Field<u32, 2984>(); }
};

// Each gives this.
u32 ConstructStorageCheckScreen(Env& g, Guest<PanelScreen> self);
u32 ConstructNameEntryScreen(Env& g, Guest<PanelScreen> self);
u32 ConstructMainMenu(Env& g, Guest<PanelScreen> self);
u32 ConstructFourItemMenu(Env& g, Guest<PanelScreen> self);
u32 ConstructDeviceScreen(Env& g, Guest<DeviceScreen> self);
u32 ConstructShopScreen(Env& g, Guest<PanelScreen> self);
u32 ConstructPauseScreen(Env& g, Guest<PanelScreen> self);
u32 ConstructLevelLaunchScreen(Env& g, Guest<FrontEndScreen> self);
u32 ConstructWorldSelect(Env& g, Guest<WorldSelectScreen> self);
u32 ConstructLevelResults(Env& g, Guest<LevelResultsScreen> self);
u32 ConstructTimedPrompt(Env& g, Guest<TimedPromptScreen> self);
// The options screen and its pages: `value` is the base's first argument.
u32 ConstructOptionsScreen(Env& g, Guest<PanelScreen> self, u32 value);
u32 ConstructOptionsPage5(Env& g, Guest<PanelScreen> self, u32 value);
u32 ConstructOptionsPage6(Env& g, Guest<PanelScreen> self, u32 value);
u32 ConstructOptionsPage7(Env& g, Guest<PanelScreen> self, u32 value);

// On a block of drawables; each gives the block.
u32 InitNameEntryWidgets(Env& g, u32 self);
u32 InitDeviceScreenWidgets(Env& g, u32 self);
u32 InitShopScreenWidgets(Env& g, u32 self);
u32 InitPauseScreenWidgets(Env& g, u32 self);
u32 InitWorldSelectWidgets(Env& g, u32 self);
u32 InitLevelResultsWidgets(Env& g, u32 self);
u32 InitOptionsWidgets(Env& g, u32 self);
u32 InitOptionsPage5Widgets(Env& g, u32 self);
u32 InitOptionsPage6Widgets(Env& g, u32 self);
u32 InitOptionsPage7Widgets(Env& g, u32 self);
// The main menu's thirty drawables.
u32 ConstructMainMenuSprites(Env& g, u32 self);

// One drawable's set-up, as its own constructor.
u32 ConstructPlainSprite(Env& g, Guest<Drawable> self);
// The movie player's shutdown, then operator delete when bit 0 of `flags` is set; gives this.
u32 DeleteMoviePlayer(Env& g, Guest<MoviePlayer> self, u32 flags);

// The four-item menu's and the level launch screen's forwarders.
inline constexpr auto& ScreenGetStateFwdG = ForwardTo<sym::game::ScreenGetState>;
inline constexpr auto& ScreenResetStateFwdF = ForwardTo<sym::game::ScreenResetState>;

}  // namespace qv::game

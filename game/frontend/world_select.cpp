/*
 * Runs the world select screen as a small state machine kept in the guest record. Starting it
 * places the widgets, turns input off and begins the build-up. While the ready word is set, the
 * input handler turns pad presses into a new step and usually clears ready, which hands control to
 * the animation. The animation advances in ticks until it either gives input back or posts a
 * request to the front end controller. Drawing depends on the modes and colours the other phases
 * leave in the widgets.
 */
#include "game/frontend/world_select.h"

#include <bit>
#include <initializer_list>
#include <utility>

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "game/common/frame_clock.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/shared_settings.h"
#include "game/frontend/backdrop.h"
#include "game/frontend/front_end_controller.h"
#include "game/frontend/image_data.h"
#include "game/frontend/prompt.h"
#include "game/levels/hub_level.h"
#include "game/levels/image_data.h"
#include "game/options/menu_screen.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

// Three chains run through these: 1, 2, 0 for the build-up, 10, 11, 0 for leaving, and 20, 21, 22,
// 0 for backing out. Steps 3 to 6 return straight to kIdle.
enum Step : u8 {
  kIdle = 0,
  kBuildUp = 1,
  kBuiltUp = 2,
  kSlideLeft = 3,
  kSlideRight = 4,
  kUpFromButtons = 5,
  kDownToButtons = 6,
  kLeave = 10,
  kLeft = 11,
  kBackOut = 20,
  kBackOutSlide = 21,
  kBackedOut = 22,
};

// The row cursor is -1 on the worlds and 0 to 2 on the buttons, where it doubles as the index into
// buttons().
constexpr s32 kWorldRow = -1;
constexpr s32 kFirstButton = 0;
constexpr s32 kQuitButton = 1;
constexpr s32 kBackButton = 2;
constexpr s32 kLastWorld = 7;

constexpr s32 kWidgetValue = 27;
// From here to kUndrawn the values go into a widget's mode, apart from kHighlit's neighbours in
// meaning: kPlain on the colour frame is also what lets DrawWorldSelect print the name.
constexpr u8 kPlain = 0;
constexpr u8 kLeftArrowKind = 1;
constexpr u8 kRightArrowKind = 2;
constexpr u8 kBlinking = 7;
constexpr u8 kHighlit = 16;
constexpr u8 kGrowing = 23;
constexpr u8 kUndrawn = 200;
// This and kHidden go into the fourth colour byte, so a widget can be hidden without losing its
// mode.
constexpr u8 kShown = 255;
constexpr u8 kHidden = 0;
constexpr f32 kFrameRate = 0.25f;
constexpr u32 kBlinkAfter = 1001;
constexpr u32 kTickMs = 20;
// Animations count from 1, so the last tick has n = 4 and ends because n + 1 = 5 exceeds this.
constexpr s32 kSlideTicks = 4;
// Build-up ticks 1 to 4 size everything together, 5 to 8 grow only the chosen frame, and reaching
// 9 ends it.
constexpr s32 kBuildUpGrowFrom = 5;
constexpr s32 kBuildUpEnd = 9;
constexpr s32 kLeaveFade = 500;
constexpr u8 kBackdropAlpha = 100;

// The requests: from the world select screen (15) back to play, to the device screen
// (14), and from play to the main menu (1) with parameter 3.
constexpr u32 kWorldSelectScreen = 15;
constexpr u32 kToPlay = 102;
constexpr u32 kGoTo = 1;
constexpr u32 kDeviceScreen = 14;
constexpr u32 kFromPlay = 100;
constexpr u32 kMainMenu = 1;
constexpr u32 kMainMenuParameter = 3;

constexpr u32 kPromptMode = 2;

// A slot has to hold the terminator too, so a name may have at most 19 characters.
constexpr u32 kNameSlotBytes = 20;
constexpr u32 kNameLocalBytes = kNameSlotBytes * WorldSelectScreen::kWorlds;
constexpr u8 kNameFont = 4;
constexpr u32 kWorldNames[WorldSelectScreen::kWorlds] = {
    kWorldName0, kWorldName1, kWorldName2, kWorldName3,
    kWorldName4, kWorldName5, kWorldName6, kWorldName7,
};

// Returns a reference into the guest record, so assigning to the result changes the screen's
// cursor.
Ref<s32> CursorOf(const WorldSelectScreen& w) {
  return w.base().first();
}
Ref<s32> RowOf(const WorldSelectScreen& w) {
  return w.base().second();
}
Ref<u8> StepOf(const WorldSelectScreen& w) {
  return w.base().step();
}
Ref<u32> ReadyOf(const WorldSelectScreen& w) {
  return w.base().ready();
}
// Looks the cursor up on every call, so the frame it names changes as soon as the cursor does. The
// cursor has to be within 0 to 7.
Drawable Chosen(const WorldSelectScreen& w) {
  return w.frames()[static_cast<u32>(s32{CursorOf(w)})];
}
Real Image(Env& g, Guest<f32> value) {
  return Load(g, g[value]);
}
// Tables hold four bytes per entry: entry 3, byte 2 is read at table + 14.
u32 Byte(Env& g, u32 table, u32 entry, u32 i) {
  return g.Load<u8>(table + 4 * entry + i);
}
f32 ByteFloat(Env& g, u32 table, u32 entry, u32 i) {
  return static_cast<f32>(Byte(g, table, entry, i));
}

void Post(Env& g, u32 from, u32 action, u32 to, u32 parameter) {
  g.Call(sym::game::PostFrontEndRequest, kFrontEndController.address, from, action, to, parameter);
}
void Frame(Env& g, const Drawable& d, f32 x, f32 y, f32 u, f32 v, f32 width, f32 height) {
  g.Call(sym::game::WidgetPlaceSprite, d.Address(), x, y, u, v, width, height);
}
void Value(Env& g, const Drawable& d) {
  g.Call(sym::game::WidgetSetValue, d.Address(), kWidgetValue);
}
void Cue0(Env& g) {
  g.Call(sym::game::PlaySoundCue0, 0u);
}
void Cue1(Env& g) {
  g.Call(sym::game::PlaySoundCue1, 0u);
}

// The colour frame's picture rectangle is world c's entry of its table.
void ColourGeometry(Env& g, const WorldSelectScreen& w) {
  const u32 c = static_cast<u32>(s32{CursorOf(w)});
  g.Call(sym::game::BuildFrameGeometryScaled, w.colour_frame().Address(),
         ByteFloat(g, kWorldColourRects, c, 0), ByteFloat(g, kWorldColourRects, c, 1),
         ByteFloat(g, kWorldColourRects, c, 2), ByteFloat(g, kWorldColourRects, c, 3), 1);
}

// Resets the widgets to their look for the button rows. ShowWorldRow has to come after it, because
// it turns back on what is hidden here.
void Highlight(const WorldSelectScreen& w) {
  for (u32 k = 0; k < WorldSelectScreen::kButtons; ++k) w.buttons()[k].mode() = kPlain;
  const s32 row = RowOf(w);
  // The world row is -1, which would become a huge index after the cast.
  if (row >= 0) w.buttons()[static_cast<u32>(row)].mode() = kHighlit;
  // Hidden by alpha alone, so the kind that RestartArrows put into the mode is kept.
  w.left_arrow().colour()[3] = kHidden;
  w.right_arrow().colour()[3] = kHidden;
  w.decoration_a().mode() = kUndrawn;
  w.decoration_b().mode() = kUndrawn;
  w.colour_frame().mode() = kUndrawn;
  for (u32 i = 0; i < WorldSelectScreen::kWorlds; ++i) {
    w.frames()[i].mode() = kPlain;
    w.frames()[i].colour()[3] = kShown;
  }
}

void ShowWorldRow(Env& g, const WorldSelectScreen& w) {
  if (RowOf(w) >= 0) return;
  // Counts only frames spent on the world row with input on; Settle puts it back to 0, so a newly
  // reached world grows before it blinks.
  w.blink_time() = w.blink_time() + ScreenFrameTime(g);
  const Drawable chosen = Chosen(w);
  // A total of 1000 ms still grows; 1001 ms blinks.
  chosen.mode() = w.blink_time() < kBlinkAfter ? kGrowing : kBlinking;
  chosen.colour()[3] = kShown;
  w.colour_frame().mode() = kPlain;
  ColourGeometry(g, w);
  // Highlight has just hidden both arrows, so world 0 keeps only the right one and world 7 only
  // the left one.
  if (CursorOf(w) > 0) w.left_arrow().colour()[3] = kShown;
  if (CursorOf(w) <= kLastWorld - 1) w.right_arrow().colour()[3] = kShown;
  w.decoration_a().mode() = kPlain;
  w.decoration_b().mode() = kPlain;
}

// Adds the frame's time; true, with the timer back at 0, once it exceeds 20 ms.
bool Tick(Env& g, const WorldSelectScreen& w) {
  w.base().elapsed() = w.base().elapsed() + ScreenFrameTime(g);
  if (w.base().elapsed() <= kTickMs) return false;
  // The excess is dropped, not carried over: a 100 ms frame makes one tick, and 16 ms frames make
  // a tick every second frame.
  w.base().elapsed() = 0;
  return true;
}

// Starts from the base size at x = 0. With a base of 1 and a fraction of 0.25, x = 3 gives 1.75.
Real Grown(Env& g, s32 x) {
  return Image(g, kFloatOne) + Image(g, kOverlayWidthFraction) * static_cast<f64>(x);
}
// Starts from nothing at x = 0, unlike Grown. With a factor of 0.5, x = 4 gives 2.
Real Stepped(Env& g, s32 x) {
  return Image(g, kRenderStatesMode8Second) * static_cast<f64>(x);
}
// Replaces whatever mode the widget had, so the first tick of an animation also brings a kUndrawn
// widget back.
void Set(const Drawable& d, Real value) {
  d.rate() = value.Single();
  d.mode() = kGrowing;
}

// Multiplies the rate in place, so the result depends on what the ticks before it left. After the
// build-up's Stepped(4) = 2, a scale of 3 gives 6.
void RestartArrows(Env& g, const WorldSelectScreen& w) {
  const Real scale = Image(g, kBodyCueTimerLimit);
  for (const auto& [arrow, kind] :
       {std::pair{w.left_arrow(), kLeftArrowKind}, std::pair{w.right_arrow(), kRightArrowKind}}) {
    arrow.restart() = 1;
    arrow.rate() = (Load(g, arrow.rate()) * scale).Single();
    arrow.mode() = kind;
  }
}

// Ends an animation that finishes on the world row. The tick count goes back to 1 because the next
// animation takes its first n from it.
void Settle(const WorldSelectScreen& w) {
  w.animation_step() = 1;
  w.blink_time() = 0;
  ReadyOf(w) = 1;
  StepOf(w) = kIdle;
}

// All eight frames shrink, the chosen one by its own step.
void Shrink(Env& g, const WorldSelectScreen& w, s32 n) {
  for (u32 i = 0; i < WorldSelectScreen::kWorlds; ++i) Set(w.frames()[i], Stepped(g, 4 - n));
  // Has to follow the loop, which gives the chosen frame the common rate as well. Over n = 1 to 4
  // the factor falls 3, 2, 1, 0, so every frame ends at zero.
  Chosen(w).rate() = (Image(g, kPathMarkerHalfSize) * static_cast<f64>(4 - n)).Single();
}

void BuildUp(Env& g, const WorldSelectScreen& w) {
  const s32 n = static_cast<s32>(u32{w.animation_step()});
  if (n >= kBuildUpGrowFrom) {
    Set(Chosen(w), Grown(g, n - 4));
    // The plain mode makes the chosen world's name appear from the fifth tick on.
    w.colour_frame().mode() = kPlain;
  } else {
    const Real value = Stepped(g, n);
    for (u32 i = 0; i < WorldSelectScreen::kWorlds; ++i) Set(w.frames()[i], value);
    for (const Drawable d :
         {w.left_arrow(), w.right_arrow(), w.decoration_a(), w.decoration_b(), w.colour_frame()}) {
      Set(d, value);
    }
  }
  w.animation_step() = static_cast<u32>(n + 1);
  // The tick with n = 8 is the last one; the earlier ticks return here.
  if (n + 1 != kBuildUpEnd) return;
  w.animation_step() = 1;
  Chosen(w).mode() = kBlinking;
  Chosen(w).restart() = 1;
  RestartArrows(g, w);
  // AnimateWorldSelect tests for this step right after the call, so input comes on in the same
  // frame.
  StepOf(w) = kBuiltUp;
}

// Shrinks the chosen frame while its neighbour grows: n = 1 gives Grown(3) and Grown(1), n = 4
// gives Grown(0) and Grown(4). Here towards is -1 or 1, and the input tests keep c + towards
// within 0 to 7.
void Slide(Env& g, const WorldSelectScreen& w, s32 towards) {
  const s32 n = static_cast<s32>(u32{w.animation_step()});
  const s32 c = CursorOf(w);
  Set(Chosen(w), Grown(g, 4 - n));
  Set(w.frames()[static_cast<u32>(c + towards)], Grown(g, n));
  w.animation_step() = static_cast<u32>(n + 1);
  if (n + 1 <= kSlideTicks) return;
  // The cursor moves only on the last tick. Until then Chosen is the frame being left; from the
  // next line on it is the new one.
  CursorOf(w) = c + towards;
  Chosen(w).restart() = 1;
  Settle(w);
}

// Up from the buttons grows the world row back (k = n), down shrinks it (k = 4 - n).
void MoveRow(Env& g, const WorldSelectScreen& w, bool up) {
  const s32 n = static_cast<s32>(u32{w.animation_step()});
  const s32 k = up ? n : 4 - n;
  const s32 c = CursorOf(w);
  Set(Chosen(w), Grown(g, k));
  const Real value = Stepped(g, k);
  // At world 0 there is no way left, so that arrow is not brought back; world 7 does the same for
  // the right arrow below.
  if (c > 0) Set(w.left_arrow(), value);
  Set(w.decoration_a(), value);
  Set(w.colour_frame(), value);
  if (c <= kLastWorld - 1) Set(w.right_arrow(), value);
  Set(w.decoration_b(), value);
  w.animation_step() = static_cast<u32>(n + 1);
  if (n + 1 <= kSlideTicks) return;
  if (up) {
    // The row changes only when the animation is over, here from 0 to -1.
    RowOf(w) = RowOf(w) - 1;
    RestartArrows(g, w);
    Chosen(w).restart() = 1;
    Settle(w);
  } else {
    // Goes from -1 to 0. Settle is not used because the blink time is left as it is and the chosen
    // frame is not restarted.
    RowOf(w) = RowOf(w) + 1;
    w.animation_step() = 1;
    ReadyOf(w) = 1;
    StepOf(w) = kIdle;
  }
}

// Acts on the row the input left behind. Row 2 has no branch: a confirm there becomes a back-out,
// which puts the row at -1 and never comes through here.
void Leave(Env& g, Guest<WorldSelectScreen> self) {
  const WorldSelectScreen w = g[self];
  // Cleared before acting, so the request is posted once and not on every following frame.
  StepOf(w) = kIdle;
  w.settled() = 1;
  const s32 row = RowOf(w);
  if (row == kQuitButton) {
    const u32 world = CurrentEngineWorldUnchecked(g).address;
    g.Call(sym::game::ForEachSlotOfTen, world);
    g.Call(sym::game::PlaySoundCueFlaggedB);
    g.Call(sym::game::ScreenStartFadeMode1, self.address, kLeaveFade);
    Post(g, kFromPlay, kGoTo, kMainMenu, kMainMenuParameter);
  } else if (row == kFirstButton) {
    Post(g, kWorldSelectScreen, kGoTo, kDeviceScreen, 0);
  } else if (row == kWorldRow) {
    // World 5 uses the sixth anchor pair. The player is placed and the selection stored before the
    // request to go back to play is posted.
    const u32 c = static_cast<u32>(s32{CursorOf(w)});
    const HubLocationPair anchor =
        g[Guest<HubLocationPair>{kWorldAnchors + HubLocationPair::kSize * c}];
    g.Call(sym::game::PlaceActorAtChildPoint, CurrentActor(g).address, u32{anchor.first()},
           u32{anchor.second()});
    g[kSelectedWorld] = static_cast<u8>(c);
    Post(g, kWorldSelectScreen, kToPlay, 0, 0);
  }
}

}  // namespace

// Only the sizes and the picture rectangle are multiplied by the atlas scale; x and y pass through
// unchanged. With a scale of 2, a width of 7 is laid out as 14.
void PlaceWorldSelectFrame(Env& g, Guest<Drawable> self, f32 x, f32 y, f32 u, f32 v, f32 width,
                           f32 height, s32 flag) {
  const Real s = Image(g, kAtlasScale);
  const auto scaled = [&](f32 value) { return (Load(g, value) * s).Single(); };
  g.Call(sym::game::FrontEndComputeLayout, self.address, x, y, scaled(width), scaled(height));
  g.Call(sym::game::BuildFrameGeometry, self.address, scaled(u), scaled(v), scaled(width),
         scaled(height), flag);
}

void StartWorldSelect(Env& g, Guest<WorldSelectScreen> self, u8) {
  const WorldSelectScreen w = g[self];
  RowOf(w) = kWorldRow;
  g[kWorldSelectPromptOpen] = 0;
  w.byte3064() = 14;
  w.word3068() = 140;
  w.settled() = 0;
  w.blink_time() = 0;
  CursorOf(w) = static_cast<s8>(u8{g[kSelectedWorld]});
  for (u32 i = 0; i < WorldSelectScreen::kWorlds; ++i) {
    const Drawable d = w.frames()[i];
    Value(g, d);
    // Positions take 8 bytes per frame, rectangles 4.
    MenuPlaceSpriteAt(g, d.Address(), kWorldFramePositions + 8 * i, kWorldFrameRects + 4 * i);
    d.rate() = kFrameRate;
    d.mode() = kGrowing;
  }
  Value(g, w.left_arrow());
  Frame(g, w.left_arrow(), 0.2625f, 0.37f, 0, 13, 2, 4);
  // The alpha is only ever lowered here; ShowWorldRow raises it once input is on.
  if (CursorOf(w) == 0) w.left_arrow().colour()[3] = kHidden;
  Value(g, w.right_arrow());
  Frame(g, w.right_arrow(), 0.6875f, 0.37f, 17, 13, 2, 4);
  if (CursorOf(w) == kLastWorld) w.right_arrow().colour()[3] = kHidden;
  Value(g, w.decoration_b());
  Frame(g, w.decoration_b(), 0.3125f, 0.37f, 2, 13, 15, 4);
  const Drawable a = w.decoration_a();
  Value(g, a);
  const Real scale = Image(g, kRenderStatesColourScale);
  // Scaled in place before the frame is placed; with a factor of 1.5 a scale of 2 becomes 3.
  a.x_scale() = (Load(g, a.x_scale()) * scale).Single();
  a.y_scale() = (Load(g, a.y_scale()) * scale).Single();
  Frame(g, a, 0.3f, 0.51f, 0, 17, 16, 3);
  Value(g, w.colour_frame());
  const u32 c = static_cast<u32>(s32{CursorOf(w)});
  PlaceWorldSelectFrame(
      g, Guest<Drawable>{w.colour_frame().Address()}, 0.3125f, 0.355f,
      ByteFloat(g, kWorldColourRects, c, 0), ByteFloat(g, kWorldColourRects, c, 1),
      ByteFloat(g, kWorldColourRects, c, 2), ByteFloat(g, kWorldColourRects, c, 3), 1);
  for (const Drawable d : {w.left_arrow(), w.right_arrow(), w.decoration_b(), a}) {
    d.mode() = kUndrawn;
  }
  // Three buttons get a value and a place, matching rows 0 to 2. The plain mode below goes to all
  // of buttons().
  for (u32 k = 0; k < 3; ++k) {
    const Drawable b = w.buttons()[k];
    Value(g, b);
    MenuPlaceSpriteAt(g, b.Address(), kWorldButtonPositions + 8 * k, kWorldButtonRects + 4 * k);
  }
  for (u32 k = 0; k < WorldSelectScreen::kButtons; ++k) w.buttons()[k].mode() = kPlain;
  // The tick count is not set here: the build-up starts from the value it finds, which each
  // finished animation leaves at 1.
  StepOf(w) = kBuildUp;
  ReadyOf(w) = 0;
}

void HandleWorldSelectInput(Env& g, Guest<WorldSelectScreen> self) {
  g.Call(sym::game::StepPrompt, self.address);
  const WorldSelectScreen w = g[self];
  const auto pressed = [&](u32 bits) { return (g[CurrentShell(g)].buttons() & bits) != 0; };
  // Ready is tested once for the whole block. A branch that clears it does not stop the tests
  // below, which see the changed row and may overwrite the step.
  if (ReadyOf(w) != 0) {
    const s32 current = static_cast<s8>(u8{g[kSelectedWorld]});
    // The row is not tested, so a confirm on a button enters here too and sets kLeave; the
    // button's own test then repeats or replaces that step.
    if (pressed(kPadConfirm) && CursorOf(w) >= 0 && CursorOf(w) <= kLastWorld) {
      // Confirming the world the player is already in backs out, so the player is not moved.
      if (CursorOf(w) == current && RowOf(w) == kWorldRow) {
        StepOf(w) = kBackOut;
        RowOf(w) = kWorldRow;
      } else {
        StepOf(w) = kLeave;
      }
      ReadyOf(w) = 0;
      Cue1(g);
    }
    if (pressed(kPadConfirm) && RowOf(w) == kFirstButton) {
      StepOf(w) = kLeave;
      ReadyOf(w) = 0;
      Cue1(g);
    }
    if (pressed(kPadConfirm) && RowOf(w) == kQuitButton) {
      g[kWorldSelectPromptOpen] = 1;
      g.Call(sym::game::BuildQuitMenuLabels, self.address, kPromptMode, kQuitPromptTitle, 0u, 0u);
      g.Call(sym::game::FrontEndPlaceItems, w.panels().Address(), 0u, 0u);
      ReadyOf(w) = 0;
      // Undoes the kLeave set by the first confirm test, so the screen waits for the prompt's
      // answer.
      StepOf(w) = kIdle;
      Cue1(g);
    }
    if (pressed(kPadConfirm) && RowOf(w) == kBackButton) {
      StepOf(w) = kBackOut;
      ReadyOf(w) = 0;
      // Backing out always ends on the world row, whichever button it came from.
      RowOf(w) = kWorldRow;
      Cue1(g);
    }
    if (pressed(kPadB)) {
      StepOf(w) = kBackOut;
      ReadyOf(w) = 0;
      RowOf(w) = kWorldRow;
      g.Call(sym::game::PlaySoundCue2);
    }
    if (pressed(kPadLeft) && CursorOf(w) >= 1 && CursorOf(w) <= kLastWorld &&
        RowOf(w) == kWorldRow) {
      ReadyOf(w) = 0;
      StepOf(w) = kSlideLeft;
      Cue0(g);
    }
    if (pressed(kPadRight) && CursorOf(w) >= 0 && CursorOf(w) <= kLastWorld - 1 &&
        RowOf(w) == kWorldRow) {
      ReadyOf(w) = 0;
      StepOf(w) = kSlideRight;
      Cue0(g);
    }
    if (pressed(kPadUp) && RowOf(w) >= kFirstButton && RowOf(w) <= kBackButton) {
      // Only crossing between the buttons and the worlds is animated; among the buttons the row
      // changes at once and input stays on.
      if (RowOf(w) == kFirstButton) {
        ReadyOf(w) = 0;
        StepOf(w) = kUpFromButtons;
      } else {
        RowOf(w) = RowOf(w) - 1;
      }
      Cue0(g);
    }
    // Reads the row that the up test may just have changed: both pressed on button 1 go to 0 and
    // back to 1, with two cues. Down on button 2 plays the cue without moving.
    if (pressed(kPadDown) && RowOf(w) >= kWorldRow && RowOf(w) <= kBackButton) {
      if (RowOf(w) == kWorldRow) {
        ReadyOf(w) = 0;
        StepOf(w) = kDownToButtons;
      } else if (RowOf(w) < kBackButton) {
        RowOf(w) = RowOf(w) + 1;
      }
      Cue0(g);
    }
    // Still runs in the frame that started an animation, since it stands under the ready test made
    // at the top.
    Highlight(w);
    ShowWorldRow(g, w);
  }
  // Outside the ready block because opening the prompt cleared ready. The row is still on the quit
  // button, so kLeave ends in that branch of Leave.
  AnswerQuitPrompt(g, Guest<FrontEndScreen>{self.address}, kWorldSelectPromptOpen,
                   w.panels().Address(), kLeave);
}

void AnimateWorldSelect(Env& g, Guest<WorldSelectScreen> self) {
  const WorldSelectScreen w = g[self];
  // Tick stands second, so time adds up only while its step is active.
  if (StepOf(w) == kBuildUp && Tick(g, w)) BuildUp(g, w);
  if (StepOf(w) == kBuiltUp) {
    StepOf(w) = kIdle;
    w.settled() = 1;
    ReadyOf(w) = 1;
  }
  if (StepOf(w) == kSlideLeft && Tick(g, w)) Slide(g, w, -1);
  if (StepOf(w) == kSlideRight && Tick(g, w)) Slide(g, w, 1);
  if (StepOf(w) == kUpFromButtons && Tick(g, w)) MoveRow(g, w, true);
  if (StepOf(w) == kDownToButtons && Tick(g, w)) MoveRow(g, w, false);
  if (StepOf(w) == kLeave) {
    // Done on every frame of the step, not just on ticks, so the buttons vanish before the first
    // shrink.
    ReadyOf(w) = 0;
    for (u32 k = 0; k < WorldSelectScreen::kButtons; ++k) w.buttons()[k].mode() = kUndrawn;
    if (Tick(g, w)) {
      const s32 n = static_cast<s32>(u32{w.animation_step()});
      Shrink(g, w, n);
      w.animation_step() = static_cast<u32>(n + 1);
      if (n + 1 > kSlideTicks) {
        w.animation_step() = 1;
        StepOf(w) = kLeft;
      }
    }
  }
  // Reached in the same call as the last shrink tick.
  if (StepOf(w) == kLeft) Leave(g, self);
  // Passes on in one frame; the slide below may take its first tick in the same call.
  if (StepOf(w) == kBackOut) {
    for (const Drawable d :
         {w.decoration_a(), w.decoration_b(), w.colour_frame(), w.left_arrow(), w.right_arrow()}) {
      d.mode() = kUndrawn;
    }
    for (u32 k = 0; k < WorldSelectScreen::kButtons; ++k) w.buttons()[k].mode() = kUndrawn;
    StepOf(w) = kBackOutSlide;
  }
  if (StepOf(w) == kBackOutSlide && Tick(g, w)) {
    const s32 n = static_cast<s32>(u32{w.animation_step()});
    Shrink(g, w, n);
    w.animation_step() = static_cast<u32>(n + 1);
    if (n + 1 > kSlideTicks) {
      w.animation_step() = 1;
      StepOf(w) = kBackedOut;
    }
  }
  if (StepOf(w) == kBackedOut) {
    // Same request as choosing a world, but without placing the actor or storing a selection.
    Post(g, kWorldSelectScreen, kToPlay, 0, 0);
    StepOf(w) = kIdle;
  }
}

void DrawWorldSelect(Env& g, Guest<WorldSelectScreen> self) {
  if (g.Call(sym::game::ScreenGetState, self.address) == 0) return;
  const WorldSelectScreen w = g[self];
  DrawBlackBackdrop(g, self.address, kBackdropAlpha);
  {
    // The names live in a guest stack frame because TextPrint takes a guest address; the frame
    // ends with this block.
    GuestFrame frame(g, self.address, kNameLocalBytes);
    const u32 names = frame.Local(kNameLocalBytes + 4, kNameLocalBytes);
    for (u32 i = 0; i < WorldSelectScreen::kWorlds; ++i) {
      GuestStrcpy(g, names + kNameSlotBytes * i, kWorldNames[i]);
    }
    for (const Drawable d : {w.left_arrow(), w.right_arrow(), w.decoration_a(), w.decoration_b()}) {
      g.Call(sym::game::WidgetDraw, d.Address());
    }
    for (u32 i = 0; i < WorldSelectScreen::kWorlds; ++i) {
      g.Call(sym::game::WidgetDraw, w.frames()[i].Address());
    }
    // Drawn a second time so that it lies over its neighbours.
    g.Call(sym::game::WidgetDraw, Chosen(w).Address());
    if (w.colour_frame().mode() == kPlain) {
      const u32 name = names + kNameSlotBytes * static_cast<u32>(s32{CursorOf(w)});
      // A lambda, so the height is looked up again after each font selection instead of being
      // taken once beforehand.
      const auto height = [&] { return g.Load<f32>(kFontHeights + 4 * u32{g[kSelectedFont]}); };
      g.Call(sym::game::SetSharedInt, 1);
      g.Call(sym::game::SelectSlotIfPresent, kNameFont);
      g.Call(sym::game::SetSharedFloatQuad, 0.0f, 0.415f, 1.0f, height());
      // A dark, half-transparent copy goes first; the white one follows, offset by 0.005 both
      // ways, and covers most of it.
      g.Call(sym::game::SetDrawColour, 55u, 55u, 55u, 128u);
      g.Call(sym::game::TextPrint, name);
      g.Call(sym::game::SelectSlotIfPresent, kNameFont);
      g.Call(sym::game::SetSharedFloatQuad, 0.005f, 0.42f, 1.0f, height());
      g.Call(sym::game::SetDrawColour, 255u, 255u, 255u, 255u);
      g.Call(sym::game::TextPrint, name);
      g.Call(sym::game::SetSharedInt, 0);
    }
  }
  for (u32 k = 0; k < WorldSelectScreen::kButtons; ++k) {
    g.Call(sym::game::WidgetDraw, w.buttons()[k].Address());
  }
  g.Call(sym::game::DrawPrompt, self.address);
  g.Call(sym::game::FrontEndDrawPanels, w.panels().Address());
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::StartWorldSelect),
    QV_SYMBOL_ROW(Thiscall, game::HandleWorldSelectInput),
    QV_SYMBOL_ROW(Thiscall, game::AnimateWorldSelect),
    QV_SYMBOL_ROW(Thiscall, game::DrawWorldSelect),
    QV_SYMBOL_ROW(Thiscall, game::PlaceWorldSelectFrame),
};

}  // namespace
}  // namespace qv::game

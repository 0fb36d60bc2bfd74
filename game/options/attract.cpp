/*
 * Runs a small state machine that counts idle time on the main menu, picks a demo, asks the front
 * end for its level, starts the playback and returns when it is over. The states go from idle
 * through choose, request, wait, playing and end, then back to idle. The update tests them in the
 * reverse of that order, so a state set in one call is acted on in the next, and the machine moves
 * one step per call. Player count, variant, level and clock live in guest globals, while the
 * state, the idle time and the demo names belong to the record.
 */
#include "game/options/attract.h"

#include "engine/core/image_data.h"
#include "game/common/frame_clock.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/options/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/front_end_controller.h"
#include "game/records/front_end_screen.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// Compared with a strict greater-than, so the demo is due once the idle time reaches 90000 ms.
constexpr u32 kIdleLimitMs = 89999;
constexpr s32 kFadeMs = 500;
constexpr u32 kPanelHide = 1003;
constexpr u32 kPanelClose = 1000;
constexpr u32 kPanelMode = 1;
// The request to the front end: leave for a level, and come back from the demo.
constexpr u32 kRequestKind = 100;
constexpr u32 kRequestAction = 1;
constexpr u32 kRequestLevel = 22;
constexpr u32 kRequestBack = 1;
constexpr u32 kRequestNoLevel = 255;
// The player's remaining value at which the demo ends.
constexpr u16 kPlayerEndValue = 4;
constexpr u8 kFirstPlayers = 2;
constexpr u8 kLastPlayers = 4;
constexpr u8 kVariants = 3;
// Three variants of the same player count start from one default name: entries 0 to 2 use the
// first, 3 to 5 the second, and so on.
constexpr u32 kNamesPerDefault = 3;

Guest<PadManager> Input(Env& g) {
  return g[CurrentShell(g)].pad_manager();
}

u32 Panel(Env& g) {
  return g.Load<u32>(kRequestRecord);
}

// The demo's game mode by its player count; other counts keep the last one.
void SetDemoLevel(Env& g, u8 players) {
  switch (players) {
    case 2:
      g[kDemoLevel] = 15;
      break;
    case 3:
      g[kDemoLevel] = 18;
      break;
    case 4:
      g[kDemoLevel] = 24;
      break;
    default:
      break;
  }
}

// The close request is sent only at level index 1 and with a panel present; otherwise this does
// nothing.
void ClosePanelInPanelMode(Env& g) {
  if (g[CurrentShell(g)].level_index() == kPanelMode && Panel(g) != 0) {
    g.Call(sym::game::SetPendingRequest, Panel(g), kPanelClose);
  }
}

void ChooseDemo(Env& g) {
  const u8 old = g[kDemoPlayers];
  u8 players = static_cast<u8>(old + 1);
  // The count cycles 2, 3, 4 and back to 2. The old value is tested for 0xFF because adding 1
  // wraps it to 0 in a byte, which the upper limit would not catch.
  if (players > kLastPlayers || old == 0 || old == 0xFF) players = kFirstPlayers;
  g[kDemoPlayers] = players;
  const u32 r = g.Call(sym::game::CrtRand);
  // The quotient is rounded to the precision the guest's floating-point unit is set to, so the
  // comparisons below see the value the guest would.
  const f64 o =
      cpu::ApplyPrecision(g.ctx, static_cast<f64>(r) / static_cast<f64>(g[kDemoVariantDivisor]));
  const f64 zero = g[kFloatZero];
  const f64 w1 = g[kDemoVariantBound1];
  const f64 w2 = g[kDemoVariantBound2];
  const f64 end = g[kDemoVariantEnd];
  // The last variant is the starting value, and it stays when the number falls in none of the
  // ranges below.
  u8 variant = g[kDemoVariant];
  if (zero <= o && o < w1) {
    variant = 0;
  } else if (w1 < o && o <= w2) {
    variant = 1;
  } else if (w2 < o && o < end) {
    variant = 2;
  }
  // The kept value may come from before the first choice, so it is forced into 0 to 2 before it is
  // used in a name index.
  if (variant >= kVariants) variant = 0;
  g[kDemoVariant] = variant;
}

}  // namespace

// Gives the record's own address. The idle time starts at zero, and the demo names are copied into
// the record, so the update reads them from there.
u32 AttractInit(Env& g, Guest<GameStateRecord> self) {
  const GameStateRecord a = g[self];
  a.state_code() = kAttractIdle;
  a.menu_return() = 0;
  for (u32 i = 0; i < GameStateRecord::kDemoNames; ++i) {
    const u32 name = kDemoDefaultNames + (i / kNamesPerDefault) * GameStateRecord::kDemoNameBytes;
    GuestStrcpy(g, a.demo_name(i), name);
  }
  return self.address;
}

void AttractUpdate(Env& g, Guest<GameStateRecord> self) {
  const GameStateRecord a = g[self];
  // Without an input source there are no presses to see and no demo to play.
  if (a.state_code() == kAttractOff || !Input(g)) return;
  const u32 dt = ScreenFrameTime(g);
  const FrontEndController fe = g[kFrontEndController];
  const Guest<FrontEndScreen> active = fe.current();
  const Guest<MainMenu> menu = fe.main_menu();
  // Idle time grows only while the main menu is the current screen at level index 0. The null test
  // matters because a missing screen and a missing menu would otherwise compare equal.
  if (active && active.address == menu.address && g[CurrentShell(g)].level_index() == 0 &&
      a.state_code() == kAttractIdle) {
    const s32 row = g[active].first();
    // On other rows the time stands still but is not lost; a press or the end of a demo is what
    // sets it back to zero.
    if (row == 0 || row == -1) a.menu_return() = a.menu_return() + dt;
  }
  // Reached one update after the demo was stopped. The idle time is cleared along with the state,
  // so the limit check further down cannot start a new demo in the same call.
  if (a.state_code() == kAttractEnd) {
    g[kDemoClock] = g[kDemoClock] + dt;
    if (Panel(g) != 0) g.Call(sym::game::SetPendingRequest, Panel(g), kPanelHide);
    g.Call(sym::game::PostFrontEndRequest, kFrontEndController.address, kRequestKind,
           kRequestAction, kRequestBack, kRequestNoLevel);
    g.Call(sym::game::ResetAudio);
    a.state_code() = kAttractIdle;
    a.menu_return() = 0;
    g.Call(sym::game::ScreenFadeStartMode1, kFadeMs, 0);
  }
  if (a.state_code() == kAttractPlaying) {
    const Guest<ActorRecord> player = CurrentActor(g);
    if (g[player].no_shadow() == 0) {
      const Guest<PadManager> input = Input(g);
      // One of three things ends the demo: the input is in live mode, something was pressed, or
      // the player's value has dropped to 4 or less.
      const bool ended = g[input].mode() == PadManager::kLive ||
                         g.Call(sym::game::InputAnyPressed, input.address) != 0 ||
                         g[player].word326() <= kPlayerEndValue;
      if (ended) {
        ClosePanelInPanelMode(g);
        a.state_code() = kAttractEnd;
        g[kDemoClock] = 0;
        g.Call(sym::game::InputStopPlayback, input.address);
      }
    }
  }
  // The level request takes effect later, so this state waits until the shell reports the
  // requested level before loading the recording.
  if (a.state_code() == kAttractWaitForLevel &&
      static_cast<s32>(u32{g[CurrentShell(g)].level_index()}) == g[kDemoLevel]) {
    g[kDemoClock] = g[kDemoClock] + dt;
    if (g.Call(sym::game::InputAnyPressed, Input(g).address) != 0) {
      ClosePanelInPanelMode(g);
      a.state_code() = kAttractEnd;
      g[kDemoClock] = 0;
    }
    g[CurrentShell(g)].buttons() = 0;
    // Names are grouped by player count, three variants each: 3 players with variant 1 gives (3 -
    // 2) * 3 + 1 = 4, and 4 players with variant 2 gives 8.
    const u32 index = (static_cast<u32>(g[kDemoPlayers]) - kFirstPlayers) * kVariants +
                      static_cast<u32>(g[kDemoVariant]);
    g.Call(sym::game::InputLoadDemo, Input(g).address, a.demo_name(index));
    a.state_code() = kAttractPlaying;
    g[kDemoClock] = 0;
    g.Call(sym::game::FrontEndSyncMode);
  }
  if (a.state_code() == kAttractRequestLevel) {
    // The level must be set before the request, which passes it on, and the waiting state later
    // compares the shell's level with the same global.
    SetDemoLevel(g, g[kDemoPlayers]);
    g.Call(sym::game::PostFrontEndRequest, kFrontEndController.address, kRequestKind,
           kRequestAction, kRequestLevel, static_cast<u32>(g[kDemoLevel]));
    a.state_code() = kAttractWaitForLevel;
  }
  if (a.state_code() == kAttractChoose) {
    ChooseDemo(g);
    a.state_code() = kAttractRequestLevel;
  }
  if (a.menu_return() > kIdleLimitMs && a.state_code() == kAttractIdle) {
    g.Call(sym::game::ScreenFadeStartMode1, kFadeMs, 0);
    a.state_code() = kAttractChoose;
  }
  // Runs last, so a press also wipes the time added earlier in this same call.
  if (g.Call(sym::game::InputAnyPressed, Input(g).address) != 0) a.menu_return() = 0;
}

namespace {

// clang-format off
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::AttractInit),
    QV_SYMBOL_ROW(Thiscall, game::AttractUpdate),
};
// clang-format on

}  // namespace
}  // namespace qv::game

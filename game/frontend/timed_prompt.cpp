/*
 * Runs one frame of the timed prompt screen and draws it. UpdateTimedPrompt adds up the idle time,
 * waits out a running fade and then acts by hub mode: it either leaves by itself or opens a
 * prompt, steps it and passes the outcome to Answer. Leaving starts a fade and posts a request to
 * the controller. The open flag lives outside the screen, so both answers have to clear it.
 */
#include "game/frontend/timed_prompt.h"

#include "game/common/frame_clock.h"
#include "game/common/image_data.h"
#include "game/frontend/backdrop.h"
#include "game/frontend/front_end_controller.h"
#include "game/frontend/image_data.h"
#include "game/machines/image_data.h"
#include "game/records/pad_slot.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

enum HubMode : s8 {
  kStoryMode = 1,
  kWorldSelect = 2,
};

// Time must exceed this: at 9999 the screen still waits, at 10000 it leaves.
constexpr u32 kWaitLimit = 9999;
constexpr u32 kPromptDelay = 3000;
constexpr s32 kFade = 500;
constexpr u8 kPlayOn = 0;
constexpr u8 kLeave = 1;
constexpr u8 kLargestSetting = 2;

// The requests: from this screen (21) to the level launch screen (22), or from play to the
// main menu at item 2.
constexpr u32 kTimedPrompt = 21;
constexpr u32 kOpen = 1;
constexpr u32 kLevelLaunch = 22;
constexpr u32 kLaunchParameter = 33;
constexpr u32 kFromPlay = 100;
constexpr u32 kMainMenu = 1;
constexpr u32 kMainMenuItem = 2;

constexpr u8 kOpaque = 255;

void Request(Env& g, u32 from, u32 to, u32 parameter) {
  g.Call(sym::game::PostFrontEndRequest, kFrontEndController.address, from, kOpen, to, parameter);
}
void ClosePrompt(Env& g, Guest<TimedPromptScreen> self) {
  g.Call(sym::game::BuildQuitMenuLabels, self.address, 0xFFu, 0u, 0u, 0u);
}
// Setting the idle time back to 0 keeps the next frames from passing the limits again while the
// fade runs.
void Leave(Env& g, Guest<TimedPromptScreen> self) {
  g.Call(sym::game::ScreenStartFadeMode1, self.address, kFade);
  g[self].idle_time() = 0;
}

// Acts on the two item numbers only; other values, such as 0xFF for no choice yet, do nothing.
void Answer(Env& g, Guest<TimedPromptScreen> self) {
  const TimedPromptScreen t = g[self];
  const u8 answer = t.base().prompt_result();
  if (answer == kPlayOn) {
    g.Call(sym::game::StopMusicNow);
    ClosePrompt(g, self);
    g.Call(sym::game::ClearFlagBit, t.panels().Address(), 0u);
    Request(g, kTimedPrompt, kLevelLaunch, g[kContinueLevel]);
    Leave(g, self);
    const ShellState p = g[CurrentShell(g)].state();
    const u8 setting = p.settings()[ShellState::kRestartSettingIndex];
    // Settings 0, 1 and 2 give 3, 5 and 7; a larger setting leaves the old count.
    if (setting <= kLargestSetting) p.restarts() = 2u * setting + 3u;
    g.Call(sym::game::FrontEndSyncMode);
    ClosePrompt(g, self);
    g[kTimedPromptOpen] = 0;
  } else if (answer == kLeave) {
    g.Call(sym::game::StopMusicNow);
    ClosePrompt(g, self);
    Leave(g, self);
    ClosePrompt(g, self);
    g[kTimedPromptOpen] = 0;
    Request(g, kFromPlay, kMainMenu, kMainMenuItem);
  }
}

}  // namespace

void UpdateTimedPrompt(Env& g, Guest<TimedPromptScreen> self) {
  const TimedPromptScreen t = g[self];
  // Added before the fade check, so time spent under a fade counts too.
  t.idle_time() = t.idle_time() + ScreenFrameTime(g);
  if (g.Call(sym::game::AudioFrameAndClock) != 0) return;
  const s8 hub = static_cast<s8>(g[kHubEntryMode]);
  if (hub == kWorldSelect) {
    if (t.idle_time() <= kWaitLimit && (g[CurrentShell(g)].buttons() & kPadConfirm) == 0) return;
    g.Call(sym::game::StopMusicNow);
    Leave(g, self);
    Request(g, kTimedPrompt, kLevelLaunch, kLaunchParameter);
    g.Call(sym::game::FrontEndSyncMode);
  } else if (hub == kStoryMode) {
    // The flag makes the opening happen once, though the time stays past the delay on later
    // frames.
    if (t.idle_time() >= kPromptDelay && g[kTimedPromptOpen] == 0) {
      g.Call(sym::game::BuildQuitMenuLabels, self.address, 2u, kTimedPromptTitle, 0u, 0u);
      g[CurrentShell(g)].state().points() = 0;
      g.Call(sym::game::FrontEndPlaceItems, t.panels().Address(), 0u, 0u);
      g[kTimedPromptOpen] = 1;
    }
    // The step comes first because Answer reads the prompt result from the screen, not the step's
    // return value.
    g.Call(sym::game::StepPrompt, self.address);
    Answer(g, self);
  }
}

void DrawTimedPrompt(Env& g, Guest<TimedPromptScreen> self) {
  if (g.Call(sym::game::ScreenGetState, self.address) == 0) return;
  const TimedPromptScreen t = g[self];
  // The backdrop is opaque and must be drawn first, or it would cover the widgets, prompt and
  // panels.
  DrawBlackBackdrop(g, self.address, kOpaque);
  for (u32 k = 0; k < TimedPromptScreen::kWidgets; ++k) {
    g.Call(sym::game::WidgetDraw, t.widgets()[k].Address());
  }
  g.Call(sym::game::DrawPrompt, self.address);
  g.Call(sym::game::FrontEndDrawPanels, t.panels().Address());
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::UpdateTimedPrompt),
    QV_SYMBOL_ROW(Thiscall, game::DrawTimedPrompt),
};

}  // namespace
}  // namespace qv::game

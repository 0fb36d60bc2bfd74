/*
 * Moves the game from the running level to the one held in the screen's second() field, in two
 * stages. The start stores the number and clears away what is running; the per-frame update later
 * loads the level when the running number still differs from the stored one. The load must change
 * the running number, since that comparison alone keeps later frames from loading again. After
 * that a frame only picks its mode routine.
 */
#include "game/frontend/level_launch.h"

#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/common/patch_hooks.h"
#include "game/frontend/front_end_controller.h"
#include "game/frontend/image_data.h"
#include "game/records/shell.h"
#include "game/records/world_root.h"
#include "symbols/game/audio.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

constexpr s32 kStoryFirstLevel = 1;
constexpr u32 kOpeningStoryMovie = 0;
constexpr u8 kFrontEndGroup = 31;
constexpr s32 kFrontEndNumber = 31;
constexpr s32 kSilentNumber = 33;
constexpr u32 kLaunchScreen = 22;
constexpr u32 kCloseLaunch = 103;
constexpr u32 kMainMenu = 1;
constexpr u32 kSyncAgainState = 505;

void Post(Env& g, u32 action, u32 to) {
  g.Call(sym::game::PostFrontEndRequest, kFrontEndController.address, kLaunchScreen, action, to,
         0u);
}

}  // namespace

void StartLevelLaunch(Env& g, Guest<FrontEndScreen> self, s32 level) {
  const FrontEndScreen s = g[self];
  s.second() = level;
  g.Call(sym::game::FrontEndSyncMode);
  g.Call(sym::game::PlaySoundCueFlaggedB);
  const u32 running = g.Load<u32>(kCurrentLevelNumber);
  // The field, the sync and the cue are already done here; what is skipped is the release, the
  // unload, the movie and the camera.
  if (running == static_cast<u32>(s32{s.second()})) return;
  if (running != 0) {
    g.Call(sym::game::TexGroupRelease, static_cast<u8>(running));
    g.Call(sym::game::UnloadLevel, CurrentShell(g).address);
  } else {
    g.Call(sym::game::TexGroupRelease, kFrontEndGroup);
  }
  if (s.second() == kStoryFirstLevel) {
    // The hook runs on this routine's frame; it skips the movie when it gives true.
    const GuestFrame frame(g, self.address, 0);
    if (!RunReplacingHook(g, PatchSite::kSkipIntroMovie)) {
      PlayFrontEndMovie(g, kOpeningStoryMovie, false);
    }
  }
  g.Call(sym::game::SelectViewCamera, 0u);
}

void UpdateLevelLaunch(Env& g, Guest<FrontEndScreen> self) {
  // A nonzero result ends the whole frame, so neither the load nor the mode calls below run until
  // it gives 0.
  if (g.Call(sym::game::AudioFrameAndClock) != 0) return;
  const s32 level = g[self].second();
  if (g.Load<u32>(kCurrentLevelNumber) != static_cast<u32>(level)) {
    g.Call(sym::game::PlaySoundCueFlaggedB);
    if (level == kSilentNumber) {
      g.Call(sym::game::AudioLoadLevelSounds, u32{kFrontEndGroup});
    } else {
      g.Call(sym::game::AudioStopAndPost);
      g.Call(sym::game::AudioLoadLevelSounds, static_cast<u32>(level));
    }
    g.Call(sym::game::LoadLevel, CurrentShell(g).address, static_cast<u32>(level));
    g.Call(sym::game::SelectViewCamera, 0u);
    g.Call(sym::game::TexGroupLoad, static_cast<u8>(level), 0u);
    const Guest<WorldRoot> run = CurrentWorldRoot(g);
    // Taken after the load so that the clock comes from the new level's record; without a record
    // it is 0.
    g[kLevelStartClock] = run.address != 0 ? u32{g[run].time()} : 0;
    Post(g, kCloseLaunch, kMainMenu);
    // A later post replaces the pending one: the front end's number goes to the main menu.
    if (level == kFrontEndNumber) Post(g, kMainMenu, kMainMenu);
    if (level == kSilentNumber) {
      g.Call(sym::game::DisableAudio);
    } else {
      g.Call(sym::game::StartLevelMusic);
    }
  }
  // Read again because the load may have changed it. Numbers 31 to 33 go to the sync, others such
  // as 2 to the options routine.
  const u32 running = g.Load<u32>(kCurrentLevelNumber);
  if (running >= static_cast<u32>(kFrontEndNumber) && running <= static_cast<u32>(kSilentNumber)) {
    g.Call(sym::game::FrontEndSyncMode);
  } else {
    g.Call(sym::game::OptionsSelectByMode);
  }
  // Checked on the loading frame too. With a running number of 31 to 33 and this state, the sync
  // runs twice in one frame.
  if (g[CurrentGameState(g)].state_code() == kSyncAgainState) {
    g.Call(sym::game::FrontEndSyncMode);
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::StartLevelLaunch),
    QV_SYMBOL_ROW(Thiscall, game::UpdateLevelLaunch),
};

}  // namespace
}  // namespace qv::game

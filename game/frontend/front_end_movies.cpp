/*
 * Plays a movie from start to finish within one call: the path is put together in the shell's path
 * buffer, and a player is created, set up, run and deleted. Two request steps build on this and
 * act only while the hub entry mode is 1. The end-of-story step plays movie 9, ends the level and
 * posts the return to the main menu; the level step picks its movie by a case byte.
 */
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/library_entries.h"
#include "game/frontend/front_end_controller.h"
#include "game/frontend/image_data.h"
#include "game/frontend/widgets.h"
#include "game/shell/shell.h"
#include "symbols/engine/pipelines.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kMovieNameSize = 40;
constexpr u32 kEndOfStoryMovie = 9;
constexpr u32 kEndOfStoryTextureGroup = 32;
constexpr u8 kStoryMode = 1;
constexpr u32 kLastLevel = 30;
// The level-to-movie cases in the order the routine lists them: movies 1 to 9, then none.
constexpr u32 kNoMovieCase = 9;

}  // namespace

u32 MoviePlayerConstruct(Env& g, Guest<MoviePlayer> self) {
  const MoviePlayer p = g[self];
  // Only these five words are set. The rest of the block, the device word among it, keeps what the
  // memory held, so the player must go through MoviePlayerInit before it plays.
  p.decoder() = 0;
  p.sound() = 0;
  p.stream() = 0;
  p.packet_buffer() = 0;
  p.skip_lock() = 0;
  return self.address;
}

void MoviePlayerSetSkippable(Env& g, Guest<MoviePlayer> self, u32 flag) {
  g[self].skip_lock() = flag == 0 ? 1u : 0u;
}

void PlayFrontEndMovie(Env& g, u32 movie, bool pad_locked) {
  const u32 path = g[CurrentShell(g)].path_buffer().Address();
  GuestStrcpy(g, path, kMovieFolderPrefix);
  // Entries are 40 bytes apart and movie numbers start at 1, so movie 1 is read at offset 40 and
  // movie 9 at 360.
  GuestStrcat(g, path, kMovieNameTable + kMovieNameSize * movie);
  GuestStrcat(g, path, kMovieSuffix);
  // The player's word is a local of the routine.
  GuestFrame frame(g, 0, 4);
  const u32 local = frame.Local(8, 4);
  const u32 player = CreateInFrame(
      g, MoviePlayer::kSize, sym::game::MoviePlayerCreateUnwind.address, Guest<u32>{local},
      [&](u32 block) { return MoviePlayerConstruct(g, Guest<MoviePlayer>{block}); });
  // The game's operator new does not refuse; a refused block plays nothing.
  if (player == 0) return;
  g.Call(sym::game::MoviePlayerInit, player, g.Call(sym::game::DeviceGet));
  if (pad_locked) MoviePlayerSetSkippable(g, Guest<MoviePlayer>{player}, 0);
  g.Call(sym::game::PlayMovie, player, path);
  g.Call(sym::game::DeleteMoviePlayer, player, 1u);
}

void PlayEndOfStory(Env& g, Guest<FrontEndController> self) {
  if (g[kHubEntryMode] != kStoryMode) return;
  PlayFrontEndMovie(g, kEndOfStoryMovie, true);
  g.Call(sym::game::TexGroupRelease, kEndOfStoryTextureGroup);
  g.Call(sym::game::UnloadLevel, CurrentShell(g).address);
  g.Call(sym::game::SelectViewCamera, 0u);
  // The next front-end frame measures no time spent in the movie.
  const u32 now = g.Call(sym::game::GetTimeMs);
  const Shell shell = g[CurrentShell(g)];
  shell.frame_time() = now;
  shell.previous_frame_time() = now;
  PostFrontEndRequest(g, self, 100, 1, 1, 0xFFFFFFFF);
}

bool PlayLevelMovie(Env& g) {
  if (g[kHubEntryMode] != kStoryMode) return true;
  const u32 level = g[CurrentShell(g)].state().last_stage_code();
  // Keeps the index level - 1 within 0 to 29; level 0 would wrap to a huge unsigned offset.
  if (level < 1 || level > kLastLevel) return true;
  const u32 kind = g.Load<u8>(kLevelMovieCases + level - 1);
  if (kind < kNoMovieCase) {
    // Case byte 0 plays movie 1 and 8 plays movie 9; 9 falls through both branches and plays none.
    PlayFrontEndMovie(g, kind + 1, false);
  } else if (kind > kNoMovieCase) {
    JumpAway(g, g.Load<u32>(kLevelMovieTargets + 4 * kind));
    return false;
  }
  return true;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::MoviePlayerConstruct),
    QV_SYMBOL_ROW(Thiscall, game::MoviePlayerSetSkippable),
    QV_SYMBOL_ROW(Cdecl, game::MoviePlayerCreateUnwind),
};

}  // namespace
}  // namespace qv::game

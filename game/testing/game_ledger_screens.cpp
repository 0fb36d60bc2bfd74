// The image values of the front end's screens in the game ledger: the main menu's slides and
// prompt titles, the name entry's layout, the default and the all-stages names, the storage
// devices' root template, and the constants those screens share with the level's routines.
// Most are ours: each chosen so that every routine reading it keeps its layout on screen and
// its numbers finite, the bounds said beside it.

#include <string_view>
#include <vector>

#include "game/common/image_data.h"
#include "game/frontend/image_data.h"
#include "game/levels/image_data.h"
#include "game/testing/game_ledger_parts.h"

namespace qv::testing {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr LedgerSource kOurs = LedgerSource::kOurs;

}  // namespace

void AddScreenEntries(std::vector<LedgerEntry>& l) {
  // The main menu's title piece sits this far below the second title choice: one row of the
  // main list's pitch (0.07). Level mode 8 scales its fog value by it, and the actor's action
  // 38, applied again, restarts its clip at this share of its span: positive and below 1 keeps
  // both inside their ranges.
  l.push_back({"kRenderStatesMode8First", game::kRenderStatesMode8First.address, "f32",
               Float(0.07f), kOurs});
  // 1 keeps the level file's colour bytes as they are (a byte times it stays a byte, which
  // any factor up to 1 does), the world select's decoration at its own size, and the stand's
  // follow-up unforced, as an animation's share of its span never exceeds it.
  l.push_back({"kRenderStatesColourScale", game::kRenderStatesColourScale.address, "f32",
               Float(1.0f), kOurs});
  // 1 keeps the level file's render values and the world select's arrows at their own size;
  // an emitting body cues its sound for the first second of each burst (the timer counts
  // seconds from 0), the cue's own cooldown spacing the sounds; the hub's panel slides one
  // screen height over its five steps; a positive offset across the ribbon's strip.
  l.push_back({"kBodyCueTimerLimit", game::kBodyCueTimerLimit.address, "f32", Float(1.0f), kOurs});
  // The level results' slide rises to this and is then set to 0.4: 0.4 ends it without a
  // jump. The pause screen's items end at this x and the world select's chosen frame shrinks
  // from three times it, both on screen (below a third of it); the debug path marker's half
  // size is positive.
  l.push_back(
      {"kPathMarkerHalfSize", game::kPathMarkerHalfSize.address, "f32", Float(0.4f), kOurs});
  // The name entry's 11 key columns of 0.075 start at (1 - 0.075 x this) / 4, the grid margin:
  // from 4 to 13.3 keeps the keyboard (0.825 wide) on screen, and 9 centres it within a
  // hundredth. Above 4 (the floor of the second effect's height band) the band has a height;
  // the finale's glides end this far below their targets.
  l.push_back(
      {"kFinaleTargetLowering", game::kFinaleTargetLowering.address, "f32", Float(9.0f), kOurs});
  // The prompt titles: the quit prompt's (the pause screen, the world select and the four-item
  // menu open it; it gets the third item to quit to the desktop) and the main menu's Exit. The
  // two differ, so the quit hook, which compares the open prompt's title with the first, acts
  // on the quit prompt only; each fits its field (44 and 76 bytes).
  l.push_back({"kQuitPromptTitle", game::kQuitPromptTitle, "text", Text("QUIT?"), kOurs});
  l.push_back({"kExitPromptTitle", game::kExitPromptTitle, "text", Text("EXIT GAME?"), kOurs});
  // The main list's items (their bases at most 0.42 up) slide down this far, out of the
  // screen; the level results' counter label stands at this minus the slide (-0.5 to 0.4):
  // from 0.5 on it starts past the right edge, and it ends at 0.2, on screen.
  l.push_back(
      {"kMenuSlideOutDistance", game::kMenuSlideOutDistance.address, "f32", Float(0.6f), kOurs});
  // The name that opens every stage: one the name entry's keys can type, in at most the ten
  // characters it takes, and not the default name, so that a new game opens only the first.
  l.push_back({"kAllStagesName", game::kAllStagesName, "text[16]", Text("ALLSTAGES"), kOurs});
  // The staggered slides' turning point below their end (kOverlayWidthFraction, 0.25). The
  // main menu's first slide starts from its state's zeros, position and velocity 0: only a
  // point at or below 0 gives it the velocity that moves it on, so 0 is the one bound that
  // lets the title's choices arrive. The prompt's text then takes its box's width (0.6 to
  // 0.8), and the level results' time digits stand from 0.46 to 0.62 across, on screen.
  l.push_back({"kWaveRiseEnd", game::kWaveRiseEnd.address, "f32", Float(0.0f), kOurs});
  // The name a new game's progress record holds: the one the name entry offers, in the
  // record's 11 bytes.
  l.push_back({"kDefaultPlayerName", game::kDefaultPlayerName, "text[8]", Text("QUILLBY"), kOurs});
  // A device's root path is these four bytes with the first replaced by the drive letter: the
  // drive's root directory, so a colon, the separator and the terminating zero follow it.
  l.push_back({"kDriveTemplate", game::kDriveTemplate.address, "text[4]", Text("X:\\"),
               LedgerSource::kInferred});
  // The name's ten positions (0 to 9) of 0.075-wide cells at this step from this start: the
  // row spans 0.1 to 0.895 inside its shade (0.08 to 0.92), centred, no cell over another.
  l.push_back({"kNameFirstX", game::kNameFirstX.address, "f32", Float(0.1f), kOurs});
  l.push_back({"kNameStepX", game::kNameStepX.address, "f32", Float(0.08f), kOurs});
  // The glyph atlas's cell in texture units: its ten columns fill the texture's width, and
  // the 44 keys' five rows its upper half.
  l.push_back({"kGlyphCellSize", game::kGlyphCellSize.address, "f32", Float(0.1f), kOurs});
  // The key cursor stands at its key's own height: an offset below half the row step (0.045)
  // keeps it on its row.
  l.push_back({"kKeyCursorOffsetY", game::kKeyCursorOffsetY.address, "f32", Float(0.0f), kOurs});
}

}  // namespace qv::testing

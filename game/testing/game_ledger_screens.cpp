// The image values of the front end's screens in the game ledger: the main menu's slides and
// prompt titles, the name entry's layout, the default and the all-stages names, the storage
// devices' root template, and the constants those screens share with the level's routines.
// Most are ours: each chosen so that every routine reading it keeps its layout on screen and
// its numbers finite, the bounds said beside it.

#include <cstddef>
#include <cstdint>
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

// The main menu's slide record at rest: each group's velocities and positions, the main list's
// slide-out index between the list's and the secondary list's.
Bytes MenuSlidesAtRest() {
  constexpr float kVelocity = 0.07f;
  constexpr float kPositions[] = {-0.55f, -0.83f, -1.11f, -1.39f, -1.67f, -1.95f};
  constexpr uint8_t kOutIndex = 5;
  Bytes b;
  const auto group = [&](size_t count) {
    const std::vector<float> velocities(count, kVelocity);
    const Bytes v = Floats(velocities);
    const Bytes p = Floats(std::vector<float>(kPositions, kPositions + count));
    b.insert(b.end(), v.begin(), v.end());
    b.insert(b.end(), p.begin(), p.end());
  };
  group(3);
  group(4);
  b.insert(b.end(), {kOutIndex, 0, 0, 0});
  group(6);
  return b;
}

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
  // The staggered slides' turning point below their end (kOverlayWidthFraction, 0.25): half of
  // it makes an item's rise above its base (its position, below the turn) and its fall back
  // (the end less its position, past it) meet at the turn, so that no slide jumps there (the
  // code maps' wave turns at it too, below the same end). The prompt's text stands this much
  // narrower than its box (0.6 to 0.8 wide), and the level results' time digits from 0.585 to
  // 0.745 across, both on screen.
  l.push_back({"kWaveRiseEnd", game::kWaveRiseEnd.address, "f32", Float(0.125f), kOurs});
  // The main menu's slides at rest, as each slide leaves them when it ends: every velocity
  // 0.07 and the positions -0.55, -0.83, -1.11, ... by item, for the title's three pieces, the
  // main list's four items and the secondary list's six; between them the main list's
  // slide-out index, 5 at rest, as its slide-out sets it back (the three bytes after it no
  // routine reads, 0).
  l.push_back({"kMenuSlideWords", game::kMenuSlideWords,
               "f32[3] f32[3] f32[4] f32[4] u8 u8[3] f32[6] f32[6]", MenuSlidesAtRest(),
               LedgerSource::kInferred});
  // The title's one-shot wait: the main menu's entry on its title clears it and holds the title
  // 5 s before its press-START line, and no routine sets it, so the image holds it set (any
  // value but 0; the wait and the clear are the same for every one).
  l.push_back({"kMenuTitleDelay", game::kMenuTitleDelay.address, "u32", Words({1}),
               LedgerSource::kInferred});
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

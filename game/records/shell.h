#pragma once
// The game's one shell object (kShellObject), reached through CurrentShell(g), and the
// progress record it carries: the one view of them that every folder reads. Its steps are in
// game/shell/shell.h.

#include "game/records/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// The records the shell links to, declared here so that this record includes none of them.
struct ActorRecord;
struct PadManager;
struct Stream;
struct TexDictTable;
struct WorldRoot;

// One record of the state block's table.
// A best time: the low bytes of the player's values +326 and +324 at the level's end, the
// time, and the player's name.
struct ShellStateEntry : GuestRecord<16> {
  auto word326() const { return Field<u8, 0>(); }
  auto collected() const { return Field<u8, 1>(); }
  auto hours() const { return Field<u8, 2>(); }
  auto minutes() const { return Field<u8, 3>(); }
  auto seconds() const { return Field<u8, 4>(); }
  auto text() const { return Field<u8[11], 5>(); }
};

// The state block the front end, the options screens and the level logic share: the
// progress record at +564 of the shell, and each save slot's record. Its restart count and
// points are words; the start of play (the actor's 16-bit counts) and the front end's
// points display read their low halves at 16 bits.
struct ShellState : GuestRecord<1628> {
  static constexpr u32 kStages = 32;
  // The setting that gives the restart count at the start of play: the settings' first byte.
  static constexpr u32 kRestartSettingIndex = 0;
  // A save slot's state (a copy of this record): 1 holds a save, 0 empty, 0xFF unreadable.
  auto slot_state() const { return Field<u8, 0>(); }
  // The player's name.
  auto text() const { return Field<u8[11], 1>(); }
  // Set to 0 at construction and by the progress reset; no routine gives it a role.
  auto byte12() const { return Field<u8, 12>(); }
  // The level last finished in Story Mode, 1 to 30.
  auto last_stage_code() const { return Field<u8, 13>(); }
  auto restarts() const { return Field<u32, 16>(); }
  auto restarts_low() const { return Field<u16, 16>(); }
  auto points() const { return Field<u32, 20>(); }
  auto points_low() const { return Field<u16, 20>(); }
  // The counts of the three shop goods (the HUD's item counts).
  auto good_counts() const { return Field<u8[3], 24>(); }
  // The progress reset clears these two bytes with the goods' counts, and the two words after
  // them; no routine gives them a role.
  auto bytes27() const { return Field<u8[2], 27>(); }
  auto word32() const { return Field<u32, 32>(); }
  auto word36() const { return Field<u32, 36>(); }
  // One word a stage, set while the stage is open.
  auto stage_flags() const { return Field<u32[kStages], 40>(); }
  auto settings() const { return Field<u8[8], 168>(); }
  // The eight bytes after the settings, which only the progress reset writes.
  auto settings_tail() const { return Field<u8[8], 176>(); }
  // Raised by one on every save.
  auto save_count() const { return Field<u32, 184>(); }
  auto entries() const { return Field<ShellStateEntry[90], 188>(); }
};

// The shell: its virtual table, the current game record (the actor's), this frame's new
// presses and the held buttons, the game mode word, the level file's stream while a level
// loads, the current level's number, the pad manager, the texture-dictionary table, the
// loaded level's scene (its world root), the base folder and the path built from it, the
// frame clock of this and of the previous frame in milliseconds (the clock restarts at the
// next update while clock_reset is set), and the progress record. Every folder reads it
// through CurrentShell(g); four of its words are also guest words of their own, read where
// the shell is not named (kActorPointer and kWorldRootPointer through CurrentActor(g) and
// CurrentWorldRoot(g), kSharedOpenStream, kCurrentLevelNumber), held to their fields below.
struct Shell : GuestRecord<2192> {
  static constexpr u32 kGameRecord = 4;
  static constexpr u32 kLevelStream = 20;
  static constexpr u32 kLevelIndex = 24;
  static constexpr u32 kScene = 36;
  auto vtable() const { return Field<u32, 0>(); }
  auto game_record() const { return Field<Guest<ActorRecord>, kGameRecord>(); }
  auto buttons() const { return Field<u32, 8>(); }
  auto held_buttons() const { return Field<u32, 12>(); }
  // The game mode: at 2 play leaves the focus alone (contact reactions, landings, walks,
  // hits), at 1 a restart keeps the restart count.
  auto mode() const { return Field<u32, 16>(); }
  auto level_stream() const { return Field<Guest<Stream>, kLevelStream>(); }
  auto level_index() const { return Field<u32, kLevelIndex>(); }
  auto pad_manager() const { return Field<Guest<PadManager>, 28>(); }
  auto tex_dicts() const { return Field<Guest<TexDictTable>, 32>(); }
  auto scene() const { return Field<Guest<WorldRoot>, kScene>(); }
  auto base_folder() const { return Field<u8[256], 40>(); }
  auto path_buffer() const { return Field<u8[256], 296>(); }
  auto frame_time() const { return Field<u32, 552>(); }
  auto previous_frame_time() const { return Field<u32, 556>(); }
  auto clock_reset() const { return Field<u32, 560>(); }
  auto state() const { return Field<ShellState, 564>(); }
};

static_assert(kActorPointer.address == kShellObject.address + Shell::kGameRecord);
static_assert(kSharedOpenStream == kShellObject.address + Shell::kLevelStream);
static_assert(kCurrentLevelNumber == kShellObject.address + Shell::kLevelIndex);
static_assert(kWorldRootPointer.address == kShellObject.address + Shell::kScene);

// The shell object.
inline Guest<Shell> CurrentShell(const Env&) {
  return kShellObject;
}

}  // namespace qv::game

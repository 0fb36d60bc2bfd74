/*
 * Takes the shell record in guest memory through its life, reaching its fields through g[...] and
 * the routines around it through g.Call. LoadLevel and UnloadLevel fill and empty the scene and
 * game-record fields, and ShellUpdate and ShellRender choose their work by whether those are 0.
 * ShellConstruct has to run before ShellInit, which makes the table and pad manager. ShellShutdown
 * releases the table, while the pad manager lasts until ShellDestruct. ShellUpdate turns the two
 * frame times over, and LoadLevel sets them equal so that loading does not count as a long frame.
 */
#include "game/shell/shell.h"

#include "engine/core/streams.h"
#include "engine/worlds/memory_functions.h"
#include "game/common/frame_clock.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/records/world_root.h"
#include "game/shell/tex_dict_table.h"
#include "symbols/engine/core.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

using Routine = GuestFn<u32()>;

// These sizes go to CrtOperatorNew, so each has to cover the whole record its constructor fills.
constexpr u32 kTexDictTableSize = 164;
constexpr u32 kPadManagerSize = 64;
constexpr u32 kSceneSize = 68;
constexpr u32 kGameRecordSize = 1664;
// The bound for GuestStrncpy: a text of 11 or more characters fills the field and leaves no ending
// zero in it.
constexpr u32 kStateTextLength = 11;
constexpr u8 kStartingGoodCount = 3;
// Stride of the file suffix table, so level 2 starts 80 bytes in.
constexpr u32 kLevelNameSize = 40;
constexpr u32 kProgressStart = 3;
constexpr u32 kProgressDictionaries = 20;
constexpr u32 kProgressRecords = 95;
constexpr u32 kProgressDone = 100;

u32 Now(Env& g) {
  return g.Call(sym::game::GetTimeMs);
}

// The object's deleting destructor, its virtual slot 0, with flag 1.
void DeleteObject(Env& g, u32 object) {
  // The inner load gives the vtable and the outer one its first entry, so the object must be
  // nonzero and constructed; the callers here check for 0 first.
  const GuestFn<u32(u32, u32), Convention::kThiscall> destroy{g.Load<u32>(g.Load<u32>(object))};
  g.Call(destroy, object, 1u);
}

// Polls before reading, so both button words come from the same poll. Without a pad manager they
// keep their old values.
void RefreshButtons(Env& g, Shell s) {
  const Guest<PadManager> pad = s.pad_manager();
  if (!pad) return;
  g.Call(sym::game::PadManagerPoll, pad.address);
  s.buttons() = g.Call(sym::game::PadManagerButtons, pad.address);
  s.held_buttons() = g.Call(sym::game::PadManagerHeldButtons, pad.address);
}

// The shared resources go while the record still exists, and clearing the field makes a second
// call do nothing.
void ReleaseGameRecord(Env& g, Shell s) {
  const Guest<ActorRecord> record = s.game_record();
  if (!record) return;
  g.Call(sym::game::ReleaseSharedResources, record.address);
  DeleteObject(g, record.address);
  s.game_record() = Guest<ActorRecord>{};
}

void ReleaseScene(Env& g, Shell s) {
  const Guest<WorldRoot> scene = s.scene();
  if (!scene) return;
  g.Call(sym::game::LevelReleaseAll, scene.address);
  DeleteObject(g, scene.address);
  s.scene() = Guest<WorldRoot>{};
}

}  // namespace

// Serves both the state inside the shell and a separate save record. It writes only the fields
// named here; the gaps between them keep what memory held.
u32 InitSaveRecord(Env& g, Guest<ShellState> self) {
  const ShellState s = g[self];
  s.slot_state() = 0;
  GuestStrncpy(g, s.text().Address(), kEmptyPathText, kStateTextLength);
  // This byte directly follows the 11-byte text, so even a text that fills its field is followed
  // by a zero.
  s.byte12() = 0;
  s.last_stage_code() = 0;
  s.restarts() = 0;
  s.points() = 0;
  for (u32 i = 0; i < 3; ++i) s.good_counts()[i] = kStartingGoodCount;
  for (u32 i = 0; i < ShellState::kStages; ++i) s.stage_flags()[i] = 0;
  g.Call(sym::game::InitByteSettings, s.settings().Address());
  s.save_count() = 0;
  // The 90 entries of 16 bytes close the record: 188 + 90 x 16 = 1628 bytes. In each, 5 cleared
  // bytes come before 11 of text.
  for (u32 i = 0; i < 90; ++i) {
    const ShellStateEntry e = s.entries()[i];
    GuestMemset(g, e.Address(), 0, 5);
    GuestStrncpy(g, e.text().Address(), kEmptyPathText, kStateTextLength);
  }
  return self.address;
}

u32 ShellConstruct(Env& g, Guest<Shell> self) {
  const Shell s = g[self];
  s.vtable() = kShellVtable;
  InitSaveRecord(g, Guest<ShellState>{s.state().Address()});
  g.Call(sym::game::ShellCopyBaseFolder, self.address);
  s.previous_frame_time() = 0;
  s.frame_time() = 0;
  // Makes the first ShellUpdate set both times alike, so the first frame lasts 0.
  s.clock_reset() = 1;
  s.game_record() = Guest<ActorRecord>{};
  s.scene() = Guest<WorldRoot>{};
  s.mode() = 0;
  s.level_stream() = Guest<Stream>{};
  return self.address;
}

void ShellDestruct(Env& g, Guest<Shell> self) {
  const Shell s = g[self];
  s.vtable() = kShellVtable;
  if (!s.pad_manager().Get()) return;
  g.Call(sym::game::PadManagerRelease, s.pad_manager().Get().address);
  // The field is read again after the release call, and only a pad manager still there is deleted.
  if (s.pad_manager().Get()) DeleteObject(g, s.pad_manager().Get().address);
  s.pad_manager() = Guest<PadManager>{};
}

// Bit 0 of flags asks for the memory to be freed as well. The address returned is then only a
// value and must not be followed.
u32 ShellDelete(Env& g, Guest<Shell> self, u32 flags) {
  ShellDestruct(g, self);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}
u32 ShellDeleteCopy(Env& g, Guest<Shell> self, u32 flags) {
  return ShellDelete(g, self, flags);
}

// Returns 1 even when an allocation gave 0; the matching field is then 0 and later steps test for
// it.
u32 ShellInit(Env& g, Guest<Shell> self) {
  const Shell s = g[self];
  Guest<TexDictTable> table{g.Call(sym::game::CrtOperatorNew, kTexDictTableSize)};
  if (table) table = {TexDictTableConstruct(g, table)};
  s.tex_dicts() = table;
  // A table that could not be made stays 0 and is not set up.
  if (table) TexDictTableSetUp(g, table);
  g.Call(sym::game::FrontEndSetUp);
  g.Call(sym::game::AudioSetUp);
  Guest<PadManager> pad{g.Call(sym::game::CrtOperatorNew, kPadManagerSize)};
  if (pad) pad = {PadManagerConstruct(g, pad)};
  s.pad_manager() = pad;
  g.Call(sym::game::FrontEndAfterInit);
  return 1;
}

// Sets every field itself, since memory from operator new does not come cleared.
u32 PadManagerConstruct(Env& g, Guest<PadManager> self) {
  const PadManager p = g[self];
  p.vtable() = kPadManagerVtable;
  p.port() = PadManager::kAnyPort;
  p.mode() = PadManager::kLive;
  p.last_time() = 0;
  for (u32 i = 0; i < 4; ++i) {
    p.held()[i] = 0;
    p.pressed()[i] = 0;
  }
  p.hold() = 0;
  p.position() = 0;
  p.count() = 0;
  p.first() = 0;
  return self.address;
}

// The buttons are refreshed before the front end steps, and its answer decides whether the scene
// and record step. The clock turns over before the scene advances, so the scene gets this frame's
// length: 1040 after 1000 gives 40.
u32 ShellUpdate(Env& g, Guest<Shell> self) {
  const Shell s = g[self];
  u32 t = Now(g);
  RefreshButtons(g, s);
  const u32 run = g.Call(sym::game::FrontEndStep);
  if (s.scene().Get()) g.Call(sym::game::UpdateAudioFrame);
  g.Store<u32>(kUpdateTimeInput, Now(g) - t);
  if (s.clock_reset() != 0) {
    s.frame_time() = Now(g);
    s.clock_reset() = 0;
    s.previous_frame_time() = u32{s.frame_time()};
  } else {
    // The old time must be saved before the new one is written; the other way round every frame
    // would last 0.
    s.previous_frame_time() = u32{s.frame_time()};
    s.frame_time() = Now(g);
  }
  if (run != 0) {
    t = Now(g);
    // The switch holds back only the scene; the game record below still steps.
    if (s.scene().Get() && g.Load<u32>(kSceneUpdateSwitch) != 0) {
      g.Call(sym::game::SceneAdvanceClock, s.scene().Get().address, ScreenFrameTime(g));
      g.Call(sym::game::SceneStep, s.scene().Get().address);
    }
    g.Store<u32>(kUpdateTimeScene, Now(g) - t);
    t = Now(g);
    if (s.game_record().Get()) g.Call(sym::game::GameRecordStep, s.game_record().Get().address);
    g.Store<u32>(kUpdateTimeGameRecord, Now(g) - t);
  } else if (s.scene().Get()) {
    // Advancing by 0 brings the scene's previous time up to its time, so no elapsed time is left
    // over while nothing runs.
    g.Call(sym::game::SceneAdvanceClock, s.scene().Get().address, 0u);
  }
  return 1;
}

u32 ShellRender(Env& g, Guest<Shell> self) {
  const Guest<WorldRoot> scene = g[self].scene();
  if (scene) {
    g.Call(sym::game::SceneRender, scene.address);
  } else {
    g.Call(sym::game::FrontEndRender);
  }
  return 1;
}

u32 ShellShutdown(Env& g, Guest<Shell> self) {
  const Shell s = g[self];
  ReleaseGameRecord(g, s);
  ReleaseScene(g, s);
  if (const Guest<TexDictTable> table = s.tex_dicts(); table) {
    TexDictTableRelease(g, table);
    DeleteObject(g, table.address);
    s.tex_dicts() = Guest<TexDictTable>{};
  }
  g.Call(sym::game::FrontEndShutdown);
  // Comes after the record, scene and table are deleted, so their destructors run before the arena
  // and pools are emptied.
  g.Call(sym::game::ResourceArenaFreeAll);
  g.Call(sym::game::FixedPoolPurgeAll);
  return 1;
}

// The scene field alone tells whether a level is loaded; without one nothing is touched.
u32 UnloadLevel(Env& g, Guest<Shell> self) {
  const Shell s = g[self];
  if (!s.scene().Get()) return 0;
  ReleaseGameRecord(g, s);
  ReleaseScene(g, s);
  s.level_index() = 0;
  s.scene() = Guest<WorldRoot>{};
  if (s.tex_dicts().Get()) TexDictTableUnloadLocation(g, s.tex_dicts(), 0);
  return 1;
}

// The old level goes first, so a file that does not open leaves no scene, with level_index already
// at the new level.
u32 LoadLevel(Env& g, Guest<Shell> self, u32 level) {
  const Shell s = g[self];
  UnloadLevel(g, self);
  // Also covers the case where UnloadLevel returned early for want of a scene.
  if (s.tex_dicts().Get()) TexDictTableUnloadLocation(g, s.tex_dicts(), 0);
  g.Call(sym::game::ResourceArenaFreeAll);
  g.Call(sym::game::FixedPoolPurgeAll);
  g.Call(sym::game::UpdatePlayerPanel, kProgressStart);
  // Has to follow UnloadLevel, which sets the index to 0.
  s.level_index() = level;

  const u32 path = g.Call(sym::game::PathJoinLevelFile, self.address);
  // Adds the suffix in place to the path buffer that the join returned.
  GuestStrcat(g, path, kLevelFileSuffixes + kLevelNameSize * level);
  const u32 full = g.Call(sym::game::NormalizePath, path);
  s.level_stream() =
      Guest<Stream>{g.Call(sym::game::StreamOpen, kStreamFileName, kStreamRead, full)};
  // The normalised path is needed only for opening, so it is released before the result is tested
  // and the failing return does not keep it.
  g.Call(sym::game::ReleaseIfSet, full);
  if (!s.level_stream().Get()) return 0;

  const u32 dictionaries = g.Load<u32>(kLevelTexDicts + 4 * level);
  // Both passes load and select the same number. In the level test only the first reads a
  // dictionary; the second just selects it again.
  for (int pass = 0; pass < 2; ++pass) {
    if (const Guest<TexDictTable> table = s.tex_dicts(); table) {
      TexDictTableLoad(g, table, dictionaries);
      TexDictTableSelect(g, table, dictionaries);
    }
    if (pass == 0) g.Call(sym::game::UpdatePlayerPanel, kProgressDictionaries);
  }

  // A scene or game record that could not be made stays 0 and its calls are skipped.
  Guest<WorldRoot> scene{g.Call(sym::game::CrtOperatorNew, kSceneSize)};
  if (scene) scene = {g.Call(sym::game::SceneConstruct, scene.address)};
  s.scene() = scene;
  if (scene) g.Call(sym::game::SceneLoad, scene.address, kSceneLoadText);
  Guest<ActorRecord> record{g.Call(sym::game::CrtOperatorNew, kGameRecordSize)};
  if (record) record = {g.Call(sym::game::GameRecordConstruct, record.address)};
  s.game_record() = record;
  if (record) g.Call(sym::game::GameRecordSetUp, record.address, 1u);
  g.Call(sym::game::UpdatePlayerPanel, kProgressRecords);

  if (scene) {
    const u32 world = EngineWorldOf(g, scene).address;
    g.Call(sym::game::SimBodyLibraryLoadStream, s.level_stream().Get().address, world);
  }
  g.Call(sym::game::UpdatePlayerPanel, kProgressDone);
  // Hands over the times from before loading; the advance by 0 further down then makes them equal,
  // so 700 and 650 end as 700 and 700.
  if (scene) SceneSetClock(g, scene, s.frame_time(), s.previous_frame_time());
  if (const Guest<Stream> stream = s.level_stream(); stream) {
    g.Call(sym::game::StreamClose, stream.address, 0u);
    // Clearing the field after closing means the stream is set only while LoadLevel runs.
    s.level_stream() = Guest<Stream>{};
  }
  s.frame_time() = Now(g);
  s.previous_frame_time() = u32{s.frame_time()};
  if (scene) g.Call(sym::game::SceneAdvanceClock, scene.address, 0u);
  RefreshButtons(g, s);
  return 1;
}

u32 PassSceneName(Env& g, Guest<Shell> self) {
  const Guest<WorldRoot> scene = g[self].scene();
  if (!scene) return 0;
  const u32 name = g[scene].name();
  // Counts the ending zero, so "castle" takes 7 bytes. The copy lives only for the call and is
  // freed straight after.
  const u32 length = GuestStrlen(g, name) + 1;
  const u32 copy = g.Call(EngineMemory(g).allocate(), length);
  GuestMemcpy(g, copy, name, length);
  g.Call(sym::game::SceneWriteNamed, scene.address, copy);
  g.Call(EngineMemory(g).free(), copy);
  return 1;
}

u32 SceneSetClock(Env& g, Guest<WorldRoot> scene, u32 now, u32 previous) {
  const WorldRoot s = g[scene];
  s.time() = now;
  s.previous_time() = previous;
  return scene.address;
}

namespace {

// Under thiscall the first argument, self or scene, arrives in a register and the others on the
// stack, so it must stay first after the environment.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::InitSaveRecord),
    QV_SYMBOL_ROW(Thiscall, game::ShellConstruct),
    QV_SYMBOL_ROW(Thiscall, game::ShellDestruct),
    QV_SYMBOL_ROW(Thiscall, game::ShellDelete),
    QV_SYMBOL_ROW(Thiscall, game::ShellDeleteCopy),
    QV_SYMBOL_ROW(Thiscall, game::ShellInit),
    QV_SYMBOL_ROW(Thiscall, game::PadManagerConstruct),
    QV_SYMBOL_ROW(Thiscall, game::ShellUpdate),
    QV_SYMBOL_ROW(Thiscall, game::ShellRender),
    QV_SYMBOL_ROW(Thiscall, game::ShellShutdown),
    QV_SYMBOL_ROW(Thiscall, game::LoadLevel),
    QV_SYMBOL_ROW(Thiscall, game::UnloadLevel),
    QV_SYMBOL_ROW(Thiscall, game::PassSceneName),
    QV_SYMBOL_ROW(Thiscall, game::SceneSetClock),
};

}  // namespace
}  // namespace qv::game

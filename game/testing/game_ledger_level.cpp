// The level's image values in the game ledger: level 1's row of the four level tables (its
// file's name and suffix, its folder, its texture-dictionary selection), the name the level
// run keeps, and the scene-update switch. No text gives any of them: all are ours, and the
// synthetic disc carries level 1's file under the path they build.

#include <cstring>
#include <initializer_list>
#include <string_view>

#include "game/commands/image_data.h"
#include "game/common/image_data.h"
#include "game/levels/image_data.h"
#include "game/machines/image_data.h"
#include "game/testing/game_ledger_parts.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"

namespace qv::testing {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr LedgerSource kOurs = LedgerSource::kOurs;
constexpr LedgerSource kInferred = LedgerSource::kInferred;
constexpr uint32_t kLevelNameSize = 40;  // each row of the three text tables
constexpr uint32_t kLevel = 1;           // the level Story Mode asks for first

Bytes Field(std::string_view text, size_t size) {
  Bytes b(size, 0);
  std::memcpy(b.data(), text.data(), std::min(text.size(), size - 1));
  return b;
}

Bytes Word(uint32_t v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

}  // namespace

void AddLevelEntries(std::vector<LedgerEntry>& l) {
  const uint32_t row = kLevelNameSize * kLevel;
  l.push_back({"kLevelFileNames[1]", game::kLevelFileNames + row, "text[40]",
               Field("quill01", kLevelNameSize), kOurs});
  l.push_back({"kLevelFolderNames[1]", game::kLevelFolderNames + row, "text[40]",
               Field("quill01", kLevelNameSize), kOurs});
  l.push_back({"kLevelFileSuffixes[1]", game::kLevelFileSuffixes + row, "text[40]",
               Field(".lvl", kLevelNameSize), kOurs});
  // A selection no row of the image's dictionary table holds (the ledger gives that table no
  // rows): the level brings in no texture dictionary, and the level stream stays at its
  // start for the level run's load.
  l.push_back({"kLevelTexDicts[1]", game::kLevelTexDicts + 4 * kLevel, "u32", Word(0xFFFF), kOurs});
  // The name the level run keeps for its record (12 bytes before the level-data prefix).
  l.push_back({"kSceneLoadText", game::kSceneLoadText, "text[12]", Field("quill.lvl", 12), kOurs});
  l.push_back({"kSceneUpdateSwitch", game::kSceneUpdateSwitch, "u32", Word(1), kOurs});

  // Slot 0 of the level run record's table and of each of its members' tables is its
  // deleting destructor, which the record's teardown and the shell's unload call; where two
  // identical routines are given, the first.
  struct Destructor {
    std::string_view roles;
    uint32_t table;
    uint32_t entry;
  };
  const Destructor destructors[] = {
      {"kWorldRecordVtable[0] WorldRecordDeletingDtor", game::kWorldRecordVtable.address,
       sym::game::WorldRecordDeletingDtor.address},
      {"kWorldHolderVtable[0] WorldHolderDelete", game::kWorldHolderVtable,
       sym::game::WorldHolderDelete.address},
      {"kCameraControllerVtable[0] CameraControllerDelete", game::kCameraControllerVtable.address,
       sym::game::CameraControllerDelete.address},
      {"kLightListVtable[0] LightListDelete", game::kLightListVtable.address,
       sym::game::LightListDelete.address},
      {"kObjectTableVtable[0] ObjectTableDelete", game::kObjectTableVtable.address,
       sym::game::ObjectTableDelete.address},
      {"kLevelObjectManagerVtable[0] LevelObjectManagerDelete",
       game::kLevelObjectManagerVtable.address, sym::game::LevelObjectManagerDelete.address},
      {"kEntryListVtable[0] EntryListDelete", game::kEntryListVtable.address,
       sym::game::EntryListDelete.address},
      {"kTextureEffectTableVtable[0] TextureEffectTableDelete", game::kTextureEffectTableVtable,
       sym::game::TextureEffectTableDelete.address},
      {"kActionRunnerVtable[0] ActionRunnerDelete", game::kActionRunnerVtable,
       sym::game::ActionRunnerDelete.address},
      {"kChildListOwnerVtable[0] ChildListOwnerDelete", game::kChildListOwnerVtable,
       sym::game::ChildListOwnerDelete.address},
      {"kRibbonVtable[0] RibbonDelete", game::kRibbonVtable.address,
       sym::game::RibbonDelete.address},
      {"kShadowCasterVtable[0] ShadowCasterDelete", game::kShadowCasterVtable.address,
       sym::game::ShadowCasterDelete.address},
  };
  for (const Destructor& d : destructors)
    l.push_back({d.roles, d.table, "code", Word(d.entry), kInferred});

  // The move direction's handlers by selector, which the actor's placement at the level's
  // start asks for: selector i the i-th handler the routine lists (forward, left, back,
  // right, the actor's own).
  Bytes handlers;
  for (const uint32_t label : {0xFD7D9u, 0xFD7F1u, 0xFD80Du, 0xFD826u, 0xFD83Bu}) {
    const Bytes w = Word(label);
    handlers.insert(handlers.end(), w.begin(), w.end());
  }
  l.push_back({"kMoveDirectionTable", game::kMoveDirectionTable, "code[5]", handlers, kInferred});

  // The child list's reader and writer pick an element's and an item's case by its kind: kind
  // k the k-th case each routine lists.
  struct CaseTable {
    std::string_view roles;
    uint32_t table;
    std::initializer_list<uint32_t> labels;
  };
  const CaseTable case_tables[] = {
      {"kChildReadElements",
       game::kChildReadElements,
       {0x58A2A, 0x58A87, 0x58B20, 0x58B8E, 0x58BD7}},
      {"kChildReadItems",
       game::kChildReadItems,
       {0x58D02, 0x58D7A, 0x58E47, 0x58EBF, 0x58F8B, 0x59025, 0x5909D, 0x590B5, 0x5913E, 0x591A5}},
      {"kChildWriteElements",
       game::kChildWriteElements,
       {0x5A51F, 0x5A546, 0x5A56A, 0x5A58E, 0x5A5B2}},
      {"kChildWriteItems",
       game::kChildWriteItems,
       {0x5A649, 0x5A67C, 0x5A6AF, 0x5A6F6, 0x5A729, 0x5A75C, 0x5A78F, 0x5A79E, 0x5A7CF, 0x5A802}},
  };
  for (const CaseTable& t : case_tables) {
    Bytes words;
    for (const uint32_t label : t.labels) {
      const Bytes w = Word(label);
      words.insert(words.end(), w.begin(), w.end());
    }
    l.push_back(
        {t.roles, t.table, t.labels.size() == 5 ? "code[5]" : "code[10]", words, kInferred});
  }
}

}  // namespace qv::testing

// The level's image values in the game ledger: level 1's row of the four level tables (its
// file's name and suffix, its folder, its texture-dictionary selection), the name the level
// run keeps, the scene-update switch, the level objects' ids and chunk types, and the values
// its objects, bodies, children and ribbon read as they are made and posed (the clip table,
// the bounds, the box and strip triangles, the default sound name). No text gives any of them:
// all are ours or inferred, and the synthetic disc carries level 1's file under the path they
// build.

#include <cstring>
#include <string_view>
#include <vector>

#include "game/bodies/image_data.h"
#include "game/commands/image_data.h"
#include "game/common/box_corners.h"
#include "game/common/image_data.h"
#include "game/levels/image_data.h"
#include "game/machines/image_data.h"
#include "game/shell/tex_dict_table.h"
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
  // The image's dictionary table: level 1's texture dictionary in row 0, number 1, named
  // after the level's file (the name only makes its path, which a load from the open level
  // stream does not use), in the level's folder (location 0); every other row without a
  // dictionary, its name the empty text, which the table's routines take for an unused row
  // (they compare each row's name with it, a row of a null name included). Table D's row 1
  // selects level 1's.
  Bytes dictionary_rows;
  for (uint32_t i = 0; i < game::kTexDictRowCount; ++i) {
    const uint32_t words[3] = {i == 0 ? 1u : 0u,
                               i == 0 ? game::kLevelFileNames + row : game::kEmptyPathText, 0};
    for (const uint32_t word : words) {
      const Bytes w = Word(word);
      dictionary_rows.insert(dictionary_rows.end(), w.begin(), w.end());
    }
  }
  l.push_back({"kTexDictRows", game::kTexDictRows, "row[39]", dictionary_rows, kOurs});
  l.push_back({"kLevelTexDicts[1]", game::kLevelTexDicts + 4 * kLevel, "u32", Word(1), kOurs});
  // The name the level run keeps for its record (12 bytes before the level-data prefix).
  l.push_back({"kSceneLoadText", game::kSceneLoadText, "text[12]", Field("quill.lvl", 12), kOurs});
  l.push_back({"kSceneUpdateSwitch", game::kSceneUpdateSwitch, "u32", Word(1), kOurs});
  // The serial ids of the level's simulated bodies, inside the level objects' range of bodies
  // with models.
  l.push_back({"kBodySerialFirst", game::kBodySerialFirst.address, "u32", Word(0x7200000), kOurs});
  l.push_back({"kBodySerialLast", game::kBodySerialLast.address, "u32", Word(0x72FFFFF), kOurs});
  // The ids the bodies' owners give them: the range holding the game's own fixed ids
  // 0x7100017 to 0x710001F, at the start of list B and below the serial range, so that no
  // body counts in both; its last id below 0xFFFFFFFF, so that the search for a free id ends.
  l.push_back({"kBodyFixedFirst", game::kBodyFixedFirst.address, "u32", Word(0x7100000), kOurs});
  l.push_back({"kBodyFixedLast", game::kBodyFixedLast.address, "u32", Word(0x71FFFFF), kOurs});
  // The first id of the billboards' range: the billboards are list A, ids 0x7000000 to
  // 0x70FFFFF, which the level objects' lookup by id searches; a base of 0 gives ids the
  // lookup never finds.
  l.push_back(
      {"kBillboardIdBase", game::kBillboardIdBase.address, "u32", Word(0x7000000), kInferred});
  // The types of the billboards' and the bodies' level-data chunks: any value the writer and
  // the reader share, but two distinct ones, above every chunk type and plugin id of the
  // engine's, so that neither reader stops at the other's chunk or at an engine chunk of the
  // level stream (the unit tests' values).
  l.push_back(
      {"kBillboardChunkType", game::kBillboardChunkType.address, "u32", Word(0x0BB0C4A1), kOurs});
  l.push_back({"kBodyChunkType", game::kBodyChunkType.address, "u32", Word(0x026AA61B), kOurs});
  // The body library's chunk: a third type, distinct from the two above and above the
  // engine's, which no file of the synthetic disc carries (its level has no library), so that
  // the library's reader finds none and reads no other chunk as one (the unit tests' value).
  l.push_back({"kLibraryChunkType", game::kLibraryChunkType, "u32", Word(0x026AA630), kOurs});

  // The lower bound of a clip's times: a seek below it does nothing, a clip's end at or below
  // it poses nothing and a model's advance by a step below it is skipped. No text gives it:
  // times start at 0, so any bound at or below 0 lets every clip of positive length pose and
  // advance; 0, the start of a clip's time.
  l.push_back({"kClipPoseLimit", game::kClipPoseLimit.address, "f32", Float(0.0f), kOurs});
  // The clip numbers by position: channel n (0 to 2) plays from slot n, and the number an
  // object gives for its current slot is the word at that slot's position, so both agree only
  // when the word n places after the first 0 is n, with the 0 first (inferred).
  l.push_back({"kValueTableA", game::kValueTableA, "s32[3]", Words({0, 1, 2}), kInferred});
  // Its fourth word, which no channel plays from and no text gives: ours, -1, no clip, which
  // ends a sequence past the third channel (a fourth number would be a slot past the three,
  // over the object's model word).
  l.push_back({"kValueTableA[3]", game::kValueTableA + 12, "s32", Word(0xFFFFFFFF), kOurs});
  // The extent s of the empty box a model's bounds start from (maximum corner -s, minimum +s,
  // so that the first part's box merged in becomes the bounds): above every coordinate of a
  // model, and small enough that an empty box's size and its square stay finite in single
  // precision (below 1e19).
  l.push_back({"kModelBoundsExtent", game::kModelBoundsExtent.address, "f32", Float(1e10f), kOurs});
  // The sound name of a child without one: the empty text, which no level's rule takes (every
  // key test compares at least one character, the test of characters 3 and 4 holds for no
  // name of fewer than two), so that such a child gets the reset set, no sound.
  l.push_back({"kChildDefaultSoundName", game::kChildDefaultSoundName, "text[1]", Bytes{0}, kOurs});
  // The box probe's twelve triangles: the six faces of the box, two triangles each, over the
  // corners as the probe builds them (bit 0 of a corner's number x from the maximum, bit 1 y,
  // bit 2 z); the probe casts through both windings, so the order within a row is free.
  Bytes probe_rows;
  for (const auto& triangle : game::kBoxTriangles) {
    for (const uint8_t corner : triangle) {
      probe_rows.push_back(corner);
      probe_rows.push_back(0);
    }
  }
  l.push_back({"kProbeTriangles", game::kProbeTriangles, "u16[12][3]", probe_rows, kInferred});
  // A ribbon segment's six triangles: the strip is four vertices across (0 to 3 on ring t, 4
  // to 7 on ring t + 1), so the segment's three quads between neighbouring vertices, two
  // triangles each; the winding ours (both sides are built, the back one reversed).
  l.push_back({"kRibbonSegmentTriangles", game::kRibbonSegmentTriangles, "u32[6][3]",
               Words({0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6}), kInferred});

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

  // The jump tables the level's load and its first steps go through, each holding the cases
  // of its routine: a selector or kind k picks the k-th case the routine lists. The move
  // direction's handlers (forward, left, back, right, the actor's own), which the actor's
  // placement asks for; the camera's modes, which its first update runs; the child list
  // reader's and writer's element and item cases.
  struct CaseTable {
    std::string_view roles;
    uint32_t table;
    std::vector<uint32_t> labels;
  };
  const CaseTable case_tables[] = {
      {"kMoveDirectionTable",
       game::kMoveDirectionTable,
       {0xFD7D9, 0xFD7F1, 0xFD80D, 0xFD826, 0xFD83B}},
      {"kCameraModeTable",
       game::kCameraModeTable,
       {0x63524, 0x6352B, 0x63532, 0x63539, 0x63540, 0x63547}},
      // Selections 0 to 5: the yaw snap's pitch step, inside the quarter-turn block, runs
      // "when the selection word is 3", so 1 and 3 reach that block; 0 (no wrap after it) the
      // empty one; 2, 4 and 5 the three yaw blocks in their order.
      {"kCameraSelectionTable",
       game::kCameraSelectionTable,
       {0x5F698, 0x5F6A4, 0x5FAC6, 0x5F6A4, 0x5FADE, 0x5FAF6}},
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
  for (const CaseTable& t : case_tables)
    l.push_back({t.roles, t.table, "code[]", Words(t.labels), kInferred});

  // The level dispatchers' tables: by level, a byte picking the case of the routine's table
  // (as above); level 1's byte picks the last case, which runs nothing, as no text gives level
  // 1 a create, start, update, draw or end step of its own.
  struct Dispatcher {
    std::string_view roles;
    uint32_t bytes;
    uint32_t table;
    std::vector<uint32_t> labels;
  };
  const Dispatcher dispatchers[] = {
      {"kLevelCreateBytes[0] kLevelCreateTable",
       game::kLevelCreateBytes,
       game::kLevelCreateTable,
       {0xACFC5, 0xACFD6, 0xACFE7, 0xACFF8, 0xACFFF, 0xAD00D, 0xAD01B, 0xAD029, 0xAD037, 0xAD045,
        0xAD053, 0xAD061, 0xAD06F, 0xAD07B}},
      {"kLevelStartBytes[0] kLevelStartTable",
       game::kLevelStartBytes,
       game::kLevelStartTable,
       {0xAD165, 0xAD176, 0xAD187, 0xAD198, 0xAD1A2, 0xAD1AC, 0xAD1B6, 0xAD1C4, 0xAD1D2, 0xAD1E0,
        0xAD1EE, 0xAD1FC, 0xAD20A, 0xAD218, 0xAD226, 0xAD234, 0xAD240}},
      {"kLevelUpdateBytes[0] kLevelUpdateTable",
       game::kLevelUpdateBytes,
       game::kLevelUpdateTable,
       {0xAD358, 0xAD369, 0xAD37A, 0xAD38B, 0xAD395, 0xAD39F, 0xAD3A9, 0xAD42D, 0xAD43B, 0xAD449,
        0xAD457, 0xAD465, 0xAD473, 0xAD481, 0xAD48F, 0xAD49D, 0xAD4AB, 0xAD4B7}},
      {"kLevelDrawBytes[0] kLevelDrawTable",
       game::kLevelDrawBytes,
       game::kLevelDrawTable,
       {0xAD5E5, 0xAD5F6, 0xAD607, 0xAD618, 0xAD622, 0xAD629, 0xAD637, 0xAD645, 0xAD653, 0xAD661,
        0xAD66F, 0xAD67D, 0xAD68B, 0xAD699, 0xAD6A5}},
      {"kLevelEndBytes[0] kLevelEndTable",
       game::kLevelEndBytes,
       game::kLevelEndTable,
       {0xAD7C5, 0xAD7D6, 0xAD7E7, 0xAD7F8, 0xAD802, 0xAD809, 0xAD817, 0xAD825, 0xAD833, 0xAD841,
        0xAD84F, 0xAD85D, 0xAD86B, 0xAD879, 0xAD885}},
  };
  for (const Dispatcher& d : dispatchers) {
    l.push_back({d.roles, d.table, "code[]", Words(d.labels), kInferred});
    l.push_back({d.roles, d.bytes, "u8", Bytes{static_cast<uint8_t>(d.labels.size() - 1)}, kOurs});
  }
}

}  // namespace qv::testing

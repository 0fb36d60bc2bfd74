// The image values of the level's play in the game ledger: the main action list the actor's
// load walks, the object names of the actions that have a model of their own, the slots of the
// object class's table the load's objects are stored through, and the simulated body's values
// its first frames read. No text gives the list or the names: they are ours, and level 1's
// file on the synthetic disc carries the models in the order the load reads them.

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "game/common/image_data.h"
#include "game/machines/image_data.h"
#include "game/testing/game_ledger_parts.h"
#include "symbols/game/objects.h"

namespace qv::testing {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kNameSize = 40;
constexpr uint32_t kMainActions = 29;

Bytes Name(std::string_view text) {
  Bytes b(kNameSize, 0);
  std::memcpy(b.data(), text.data(), std::min<size_t>(text.size(), kNameSize - 1));
  return b;
}

}  // namespace

void AddPlayerEntries(std::vector<LedgerEntry>& l) {
  // The main list: actions 0 to 28, each once. The actor starts shown by action 10, and an
  // action of class 0 (every action, as the ledger gives no class table) falls back to action
  // 0's object, so those two have objects of their own; the others have none.
  Bytes list(4 * kMainActions);
  for (uint32_t i = 0; i < kMainActions; ++i) std::memcpy(list.data() + 4 * i, &i, 4);
  l.push_back({"kActionListMain", game::kActionListMain, "u32[29]", list, LedgerSource::kOurs});
  l.push_back({"kActionObjectNames[0]", game::kActionObjectNames, "text[40]", Name("quill_rest"),
               LedgerSource::kOurs});
  l.push_back({"kActionObjectNames[10]", game::kActionObjectNames + kNameSize * 10, "text[40]",
               Name("quill_stand"), LedgerSource::kOurs});
  // The object class's table, which the object table's list calls as it stores a new
  // object: slot 0 "is the deleting destructor", slot 1 "makes a copy of the object" (the
  // routine that builds a new object from it), slot 2 "answers whether the object matches"
  // (the class's equality method).
  const uint32_t table = game::kObjectVtable.address;
  l.push_back(Slot("kObjectVtable[0] ObjectDelete", table, 0, sym::game::ObjectDelete.address,
                   LedgerSource::kInferred));
  l.push_back(Slot("kObjectVtable[1] ObjectClone1290A", table, 1,
                   sym::game::ObjectClone1290A.address, LedgerSource::kInferred));
  l.push_back(Slot("kObjectVtable[2] ObjectSameAs", table, 2, sym::game::ObjectSameAs.address,
                   LedgerSource::kInferred));

  // The level objects' simulated body, whose sparks the first frame starts: the jump table of
  // its four direction variants, patterns 0 to 3 picking them in the order the text lists
  // them, and "half the full turn", pi, as the steps take the angles in radians.
  const uint32_t variants[] = {0x4A9DA, 0x4AA5B, 0x4AAE4, 0x4AB44};
  Bytes cases(sizeof variants);
  std::memcpy(cases.data(), variants, sizeof variants);
  l.push_back({"kBodyDirectionTable", game::kBodyDirectionTable, "code[4]", cases,
               LedgerSource::kInferred});
  // The actor's contacts with the level's children: the handlers of an active child's kinds
  // 0 to 4 and of a switch's styles 0 to 3, in the order their texts list them.
  const uint32_t kinds[] = {0x1062EC, 0x1064C0, 0x106AD7, 0x106D21, 0x10734E};
  Bytes kind_cases(sizeof kinds);
  std::memcpy(kind_cases.data(), kinds, sizeof kinds);
  l.push_back({"kContactKindTable", game::kContactKindTable, "code[5]", kind_cases,
               LedgerSource::kInferred});
  const uint32_t styles[] = {0x106C0C, 0x106C1F, 0x106C54, 0x106C76};
  Bytes style_cases(sizeof styles);
  std::memcpy(style_cases.data(), styles, sizeof styles);
  l.push_back({"kSwitchStyleTable", game::kSwitchStyleTable, "code[4]", style_cases,
               LedgerSource::kInferred});
  // The set of actions 3 to 46 the actor's motion tests: the two labels in the order their
  // text lists them (in the set, not in it), and no action marked, as nothing says which are:
  // a landing then takes the action its box gives rather than the settle.
  const uint32_t set_labels[] = {0xF614A, 0xF614E};
  Bytes set_cases(sizeof set_labels);
  std::memcpy(set_cases.data(), set_labels, sizeof set_labels);
  l.push_back(
      {"kActionSetTable", game::kActionSetTable, "code[2]", set_cases, LedgerSource::kInferred});
  l.push_back(
      {"kActionSetBytes", game::kActionSetBytes, "u8[44]", Bytes(44, 1), LedgerSource::kOurs});
  const float half_turn = 3.14159265f;
  Bytes half(4);
  std::memcpy(half.data(), &half_turn, 4);
  l.push_back({"kBodyHalfTurn", game::kBodyHalfTurn.address, "f32", half, LedgerSource::kInferred});
}

}  // namespace qv::testing

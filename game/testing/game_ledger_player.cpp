// The image values of the level's play in the game ledger: the main action list the actor's
// load walks, the object and entry names of the actions that have a model of their own, the
// actions' clip speeds, the span of a morph key, the clip files' kind texts, the motion's
// frame-time divisor, the slots of the object class's table the load's objects are stored
// through, the simulated body's values its first frames read, and the respawn's facing
// switch, and the values the traced frames of the actor's walk read: the actions' class words,
// the step's rise limits and lead, the quad search's window, the drop that makes a fall, the
// clip speeds' floor and the visibility cells' level base. No text gives the list, the names,
// the speeds, the span, the texts, the switch's tables, the classes or the walk's distances:
// they are ours, and level 1's file on the synthetic disc carries the models and clips in the
// order the load reads them; the level base is the one the cells' halving implies.

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/image_data.h"
#include "game/common/image_data.h"
#include "game/machines/image_data.h"
#include "game/records/actor_record.h"
#include "game/testing/game_ledger_parts.h"
#include "symbols/game/objects.h"

namespace qv::testing {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kNameSize = 40;
constexpr uint32_t kMainActions = 29;
constexpr uint32_t kKindTextSize = 8;

Bytes Name(std::string_view text) {
  Bytes b(kNameSize, 0);
  std::memcpy(b.data(), text.data(), std::min<size_t>(text.size(), kNameSize - 1));
  return b;
}

}  // namespace

void AddPlayerEntries(std::vector<LedgerEntry>& l) {
  // The main list: actions 0 to 28, each once. The actor starts shown by action 10, and an
  // action of class 0 (every action, as the class table below gives) falls back to action 0's
  // object, so those two have objects of their own; the others have none.
  Bytes list(4 * kMainActions);
  for (uint32_t i = 0; i < kMainActions; ++i) std::memcpy(list.data() + 4 * i, &i, 4);
  l.push_back({"kActionListMain", game::kActionListMain, "u32[29]", list, LedgerSource::kOurs});
  l.push_back({"kActionObjectNames[0]", game::kActionObjectNames, "text[40]", Name("quill_rest"),
               LedgerSource::kOurs});
  l.push_back({"kActionObjectNames[10]", game::kActionObjectNames + kNameSize * 10, "text[40]",
               Name("quill_stand"), LedgerSource::kOurs});
  // The animation entries of those two actions, loaded as clips by name: an action with no
  // entry is refused, so the actor takes only these two (the others, of class 0, show action
  // 0's object but have no entry of their own). Each name carries the hierarchy clips' text
  // below, so that its clip is read from the open level stream, where the disc's level file
  // has it after the action's model.
  l.push_back({"kActionEntryNames[0]", game::kActionEntryNames, "text[40]", Name("quill_rest.anm"),
               LedgerSource::kOurs});
  l.push_back({"kActionEntryNames[10]", game::kActionEntryNames + kNameSize * 10, "text[40]",
               Name("quill_stand.anm"), LedgerSource::kOurs});
  // The float each action hands its object, its clip's speed: the objects' clips play at the
  // pace they were made at (0 would freeze them, and the actor's moves with them).
  l.push_back({"kActionFloats", game::kActionFloats, "f32[53]",
               Floats(std::vector<float>(game::ActorRecord::kActions, 1.0f)), LedgerSource::kOurs});
  // The span of one morph key of a single-clip model, in seconds of the clip's time: a model
  // of n morph targets plays for k x (n - 1), the disc's actor models (two targets) for half
  // a second, the length of one move of the actor from point to point.
  l.push_back({"kSpanStep", game::kSpanStep.address, "f32", Floats({0.5f}), LedgerSource::kOurs});
  // The texts a clip's file name is classed by, in address order as the array holds them: the
  // key tables' two (kind 16), then the hierarchy clips' two (kind 2), which the search tries
  // first.
  const std::pair<uint32_t, const char*> kind_texts[] = {{game::kKind16TextB, ".KEY"},
                                                         {game::kKind16TextA, ".key"},
                                                         {game::kKind2TextB, ".ANM"},
                                                         {game::kKind2TextA, ".anm"}};
  const char* const kind_roles[] = {"kKind16TextB", "kKind16TextA", "kKind2TextB", "kKind2TextA"};
  for (size_t i = 0; i < std::size(kind_texts); ++i) {
    Bytes text(kKindTextSize, 0);
    std::memcpy(text.data(), kind_texts[i].second, std::strlen(kind_texts[i].second));
    l.push_back({kind_roles[i], kind_texts[i].first, "text[8]", text, LedgerSource::kOurs});
  }
  // The motion's divisor of a frame time in milliseconds (5 to 40 ms a frame): 1000, the
  // milliseconds of a second, as the frame clock's own divisor.
  l.push_back({"kRoamTimeScale", game::kRoamTimeScale.address, "f64", Doubles({1000.0}),
               LedgerSource::kInferred});
  // The object class's table and the clip class's, which share one layout. The texts disagree
  // on slot 0: the object's and the resource record's give it as the deleting destructor, the
  // small class routines' as a type query (2 a game object, 1 a clip resource) with slot 3,
  // called with 1, the delete. Every routine that calls a slot takes the second: the checked
  // casts call slot 0 as the query (the object's cast wants 2, the clip's 1; each class's
  // equality casts the other object through it), the list's insert with its copy flag and the
  // object's clone call slot 1 for the copy, the list's search calls slot 2 with its key, and
  // the list node's destructor calls slot 3 with 1 as the element's deleting destructor, and no
  // routine calls slot 0 to delete. So slot 0 holds the type query, which no text gives a
  // routine for (a stand-in answering the class's type), slot 1 the copy ("slot 1 makes a
  // copy", the object's clone and the clip's named), slot 2 the class's equality (the search's
  // match) and slot 3 the class's deleting destructor (inferred: one of the two entries the
  // texts give for one body).
  const uint32_t table = game::kObjectVtable.address;
  l.push_back(Slot("kObjectVtable[0] TypeQuery", table, 0, sym::game::ObjectTypeQuery.address,
                   LedgerSource::kStandIn));
  l.push_back(Slot("kObjectVtable[1] ObjectClone1290A", table, 1,
                   sym::game::ObjectClone1290A.address, LedgerSource::kGiven));
  l.push_back(Slot("kObjectVtable[2] ObjectSameAs", table, 2, sym::game::ObjectSameAs.address,
                   LedgerSource::kInferred));
  l.push_back(Slot("kObjectVtable[3] ObjectDelete", table, 3, sym::game::ObjectDelete.address,
                   LedgerSource::kInferred));
  const uint32_t clips = game::kResourceVtable.address;
  l.push_back(Slot("kResourceVtable[0] TypeQuery", clips, 0, sym::game::ClipTypeQuery.address,
                   LedgerSource::kStandIn));
  l.push_back(Slot("kResourceVtable[1] ClipResourceClone", clips, 1,
                   sym::game::ClipResourceClone.address, LedgerSource::kGiven));
  l.push_back(Slot("kResourceVtable[2] ClipResourceEquals", clips, 2,
                   sym::game::ClipResourceEquals.address, LedgerSource::kInferred));
  l.push_back(Slot("kResourceVtable[3] ResourceDelete", clips, 3, sym::game::ResourceDelete.address,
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
  // The respawn's facing switch, as the tests plant it: level 2 + i takes the i-th handler in
  // the order the text lists them, levels 28 to 30, past the handlers, the one that always
  // gives 0 (as a level outside the switch does); word i of an inner table the i-th label of
  // its list; every index byte 0, its table's first label, as nothing says which point faces
  // which way. The byte runs lie between the inner tables, at the offsets the routine adds.
  const uint32_t handlers[] = {0x109414, 0x1094A6, 0x109588, 0x10967C, 0x1096B7, 0x1096DB,
                               0x1096FF, 0x109726, 0x10984C, 0x109937, 0x109AA6, 0x109B75,
                               0x109C1F, 0x109C84, 0x109CE6, 0x109D48, 0x109DF2, 0x109E57,
                               0x109F7F, 0x109FA6, 0x10A0FD, 0x10A1E8, 0x10A2BA, 0x10A31F,
                               0x10A381, 0x10A477, 0x10A477, 0x10A477, 0x10A477};
  l.push_back({"kFacingTable", game::kFacingTable, "code[29]",
               Words({std::begin(handlers), std::end(handlers)}), LedgerSource::kOurs});
  struct Inner {
    std::string_view roles;
    uint32_t table;
    std::string_view type;
    std::vector<uint32_t> labels;
  };
  const Inner inner[] = {
      {"kFacingInner4", game::kFacingInner4, "code[3]", {0x1096B7, 0x1096DB, 0x1096FF}},
      {"kFacingInner9", game::kFacingInner9, "code[4]", {0x1099EC, 0x109A13, 0x109A37, 0x109A7F}},
      {"kFacingInner10", game::kFacingInner10, "code[4]", {0x109AE2, 0x109B06, 0x109B2A, 0x109B4E}},
      {"kFacingInner11", game::kFacingInner11, "code[3]", {0x109BB0, 0x109BD4, 0x109BF8}},
      {"kFacingInner15", game::kFacingInner15, "code[3]", {0x109D83, 0x109DA7, 0x109DCB}},
      {"kFacingInner21", game::kFacingInner21, "code[4]", {0x10A227, 0x10A24B, 0x10A26F, 0x10A293}},
      {"kFacingInner25",
       game::kFacingInner25,
       "code[5]",
       {0x10A3C0, 0x10A3E7, 0x10A40B, 0x10A42F, 0x10A453}},
  };
  for (const Inner& t : inner) {
    l.push_back({t.roles, t.table, t.type, Words(t.labels), LedgerSource::kOurs});
  }
  struct Run {
    std::string_view roles;
    uint32_t address;
    std::string_view type;
    size_t bytes;
  };
  const Run runs[] = {
      {"kFacingBytesA", game::kFacingBytesA, "u8[179]", 179},
      {"kFacingBytesA+195", game::kFacingBytesA + 195, "u8[140]", 140},
      {"kFacingBytesA+351", game::kFacingBytesA + 351, "u8[102]", 102},
      {"kFacingBytesA+465", game::kFacingBytesA + 465, "u8[163]", 163},
      {"kFacingBytesB", game::kFacingBytesB, "u8[145]", 145},
      {"kFacingBytesB+161", game::kFacingBytesB + 161, "u8[149]", 149},
      {"kFacingBytesB+330", game::kFacingBytesB + 330, "u8[133]", 133},
  };
  for (const Run& r : runs) {
    l.push_back({r.roles, r.address, r.type, Bytes(r.bytes, 0), LedgerSource::kOurs});
  }
  // The actions' class words. Classes 1 to 7 take an action that has no object of its own to
  // its fallback through the code's jump tables, which the image here does not carry (a call
  // through one traps), and only actions 0 and 10 have objects; class 4 would stop the actor's
  // moves and contacts, and a control class of all three bits would block the pad. So every
  // word is 0: class 0, whose fallback is action 0, the control class open and the timed bit
  // clear, the clips played in their forward mode.
  l.push_back({"kActionClassTable", game::kActionClassTable, "u32[53]",
               Words(std::vector<uint32_t>(game::ActorRecord::kActions, 0)), LedgerSource::kOurs});
  // The highest rise a walk (action 0) takes as a step rather than a climb, and a landed stage
  // piece's wait in seconds less its cycle count: at least 0, so that a walk on the level is a
  // step, and a rise of a unit, as the arc lifts the box by; as a wait, a second, positive and
  // ended once the piece's cycles pass it.
  l.push_back({"kStageLandedWait", game::kStageLandedWait.address, "f32", Floats({1.0f}),
               LedgerSource::kOurs});
  // The highest rise of a landing and of a step in action 1: the same unit as the walk's, so
  // that the two steps climb alike and a landing on the level stands.
  l.push_back(
      {"kPathStepRise", game::kPathStepRise.address, "f32", Floats({1.0f}), LedgerSource::kOurs});
  // The lead past the new point a step places the actor at, the distance beside the actor its
  // action's model is shown at (the model stands beside the actor, its place the actor's moved by
  // the heading turned a quarter turn, scaled by this), the height the rising set stops at and what
  // the carrier's slot search gives past its last slot (kNegatingFactor, -1, before its first): 1,
  // a unit, the sign past the last slot and a step's lead within a quad, so that the model stands a
  // unit to the actor's side and the rise ends a unit above the floor. At 0 the model would stand
  // on the actor and a step would take no lead, which no text allows; the pictures' check that
  // failed at 1 looked for the model at the actor's place rather than beside it.
  l.push_back(
      {"kAboveLastSlot", game::kAboveLastSlot.address, "f32", Floats({1.0f}), LedgerSource::kOurs});
  // The window of the quad search around a quad's point in x and z, also an upper bound of the
  // entry boxes, a divisor of the machines' speeds and the ribbon's clamp: positive, and at
  // least the reach of a quad's outline from its point, so that no quad under a point is passed
  // over (the level's floor strips reach 15 from theirs); 20, the room's width.
  l.push_back(
      {"kEntryHighY", game::kEntryHighY.address, "f64", Doubles({20.0}), LedgerSource::kOurs});
  // The drop below which placing the actor at a target is a step down rather than a fall, and
  // the camera's pitch base in degrees against the subject's elevation: above the steps' rise
  // (1) so that a step is no fall, and a small pitch, 5 degrees, that keeps the view level.
  l.push_back({"kCameraElevationBase", game::kCameraElevationBase.address, "f32", Floats({5.0f}),
               LedgerSource::kOurs});
  // The floor under which a clip's speed is not stored: 0, so that every speed the game hands
  // (the actions' 1 and its double, the carriers' counts times a step over the level base) is
  // stored and a negative one refused.
  l.push_back({"kLinkedValueFloor", game::kLinkedValueFloor.address, "f32", Floats({0.0f}),
               LedgerSource::kOurs});
  // The visibility cells' level base: the sampler lays 2^(level + shift - 1) cells along an
  // axis, so a shift of one level halves an axis's cells, and the shift counts the factors of
  // the base by which an axis is shorter than the longest: 2. A step the machines clamp at it
  // becomes 2.0, the same value.
  l.push_back(
      {"kPvsLevelBase", game::kPvsLevelBase, "f64", Doubles({2.0}), LedgerSource::kInferred});
  const float half_turn = 3.14159265f;
  Bytes half(4);
  std::memcpy(half.data(), &half_turn, 4);
  l.push_back({"kBodyHalfTurn", game::kBodyHalfTurn.address, "f32", half, LedgerSource::kInferred});
}

}  // namespace qv::testing

// The recording fakes of every function the global manager calls: one table of those that
// only answer, then those that act, every one a fake of words.

#include <cstdint>

#include "game/machines/testing/manager_fixture.h"

namespace qv::game::manager_testing {
namespace {

using qv::testing::Gives;
using qv::testing::Word;
using qv::testing::WordsAnswer;
using Answering = qv::testing::AnsweringFake;
using WordList = std::vector<u32>;

constexpr Gives kNothing = Gives::kNothing;
constexpr Gives kWord = Gives::kWord;
constexpr Gives kDouble = Gives::kDouble;

// These fakes do nothing but answer, so a test sees them only through the log. Answers for kDouble
// rows sit in the second member, after a zero word.
constexpr Answering kAnswering[] = {
    {"ComponentShakeClear", kThis, 1, kNothing, {}},
    {"ComponentShakeUpdate", kThis, 1, kNothing, {}},
    {"ManagerLauncherAStep", kThis, 1, kNothing, {}},
    {"ManagerLauncherAFire", kThis, 1, kNothing, {}},
    {"ManagerLauncherBStep", kThis, 1, kNothing, {}},
    {"ManagerLauncherBFire", kThis, 1, kNothing, {}},
    {"GlobalManagerPatrol", kThis, 1, kNothing, {}},
    {"GlobalManagerFollow", kThis, 1, kNothing, {}},
    {"ComponentRefClearElements", kThis, 1, kNothing, {}},
    {"ComponentRefRelease", kThis, 1, kNothing, {}},
    {"FrontEndDrawPanels", kThis, 1, kNothing, {}},
    {"SetMember4", kThis, 2, kWord, {0}},
    {"ComponentRefCreate", kThis, 3, kNothing, {}},
    {"ComponentRefSetPositionXyz", kThis, 5, kNothing, {}},
    {"ComponentRefMoveTo", kThis, 5, kNothing, {}},
    {"HandleSetFlag4", kThis, 3, kNothing, {}},
    {"HandleSetLinkedValue", kThis, 4, kNothing, {}},
    {"HandleSetTimedMode", kThis, 5, kWord, {0}},
    {"HandleGetFloatValue", kThis, 3, kDouble, {0, 1.0}},
    {"HandleAddChildToWorld", kThis, 2, kNothing, {}},
    {"AudioLoadRequest", kPlain, 2, kNothing, {}},
    {"StopSoundHandle", kPlain, 2, kWord, {kNoHandle}},
    {"UpdateAudioState", kPlain, 1, kNothing, {}},
    {"ComputeMotionVectorsE", kPlain, 2, kDouble, {0, 1.0}},
    {"ComputeMotionVectorsC", kPlain, 4, kWord, {0}},
    {"ComputeMotionVectorsA", kThis, 4, kWord, {0}},
    {"ComputeMotionVectorsB", kThis, 3, kWord, {0}},
    {"ViewRecordB", kThis, 1, kWord, {1}},
    {"CameraSetMode1", kThis, 1, kWord, {0}},
    {"CameraControllerUpdate", kThis, 1, kNothing, {}},
    {"CopyTransformState", kThis, 2, kWord, {0}},
    {"OpenQuitMenu", kThis, 3, kWord, {0}},
    {"BuildQuitMenuLabels", kThis, 5, kNothing, {}},
    {"FrontEndPlaceItems", kThis, 3, kNothing, {}},
    {"ClearFlagBit", kThis, 2, kNothing, {}},
    {"OptionsApplyValues", kPlain, 0, kNothing, {}},
    {"OptionsSetDefaults", kPlain, 0, kNothing, {}},
    {"ReleaseOptionsObject", kPlain, 0, kWord, {7}},
};

// The fakes that keep the point at one of their words: (name, convention, words, which).
struct Placing {
  const char* name;
  Convention convention;
  uint32_t words;
  // Index into the call's words, where a kThis routine's object counts as word 0. For
  // HandleSetModelPosition the 2 means the third word, after the object and the handle;
  // PostSoundPosition has no object, so its 1 is the second argument.
  uint32_t point;
};
constexpr Placing kPlacing[] = {
    {"HandleSetModelPosition", kThis, 3, 2},  {"ComponentRefCreateAt", kThis, 3, 1},
    {"ComponentRefSetPosition", kThis, 3, 1}, {"ComponentRefBodyToPoint", kThis, 2, 1},
    {"PostSoundPosition", kPlain, 3, 1},
};

}  // namespace

// Registers everything through Words except the allocator at the end. Bodies that add to
// log.back() rely on their own call being the newest entry when they run, so they must not log
// anything else first.
void ManagerFixture::InstallFakes() {
  // Each hands back the object it was given, as callers of a constructor expect, and leaves the
  // object's memory as it was.
  for (const char* name : {"ComponentRefBaseCtor", "ComponentRefBaseDtor", "ComponentShakeCtor",
                           "ComponentShakeDtor", "InitSpriteDefaults"}) {
    Words(name, kThis, 1, kWord, [](Env&, const WordList& w) { return Word(w[0]); });
  }
  for (const Answering& row : kAnswering) {
    Words(row.name, row.convention, row.words, row.gives,
          [answer = row.answer](Env&, const WordList&) { return answer; });
  }
  // The log would otherwise hold only the point's address. Reading the coordinates during the call
  // keeps them even if the caller reuses that memory for its next point.
  for (const Placing& row : kPlacing) {
    Words(row.name, row.convention, row.words, kNothing,
          [this, point = row.point](Env& g, const WordList& w) {
            AppendPoint(g, w[point]);
            return WordsAnswer{};
          });
  }
  // The pairs hold pointers to members, not values, so each call reads the field afresh and a test
  // can move clock_word between frames. The capture word = word makes a copy, since a structured
  // binding cannot be captured by plain name before C++20.
  for (const auto& [name, word] :
       {std::pair{"AudioFrameAndClock", &ManagerFixture::clock_word},
        std::pair{"FocusIndexInRange", &ManagerFixture::index_in_range},
        std::pair{"FocusMarkerCleared", &ManagerFixture::marker_cleared}}) {
    Words(name, kPlain, 0, kWord,
          [this, word = word](Env&, const WordList&) { return Word(this->*word); });
  }
  Words("CameraViewRecordList", kThis, 1, kWord,
        [this](Env&, const WordList&) { return Word(view_list); });
  // Answers from the children map, not from the scene's list, and gives 0 for an unknown id.
  // Putting an id in missing hides that child without taking it out of the map.
  Words("ChildListFindById", kThis, 2, kWord, [this](Env&, const WordList& w) {
    const auto found = children.find(w[1]);
    return Word(found == children.end() || missing.count(w[1]) != 0 ? 0u : found->second);
  });
  Words("HandleIsFlagSet", kThis, 2, kWord,
        [this](Env&, const WordList& w) { return Word(ended.count(w[1]) != 0 ? 1u : 0u); });
  // The sense is opposite to the fake above: a handle in gone gives 0, and one not listed gives 1.
  Words("HandleRefreshInWorld", kThis, 3, kWord,
        [this](Env&, const WordList& w) { return Word(gone.count(w[1]) != 0 ? 0u : 1u); });
  // (this, id, box, part)
  Words("ChildGetBox", kThis, 4, kWord, [this](Env& g, const WordList& w) {
    // The key packs id and part into one word, so parts must stay within 0 to 7: part 2 of child
    // 0x4000134 is 0x200009A2, while a part 8 would read as part 0 of the next id. An unlisted
    // pair gives 0 and leaves the buffer unwritten.
    const auto found = boxes.find(w[1] * 8 + w[3]);
    if (found == boxes.end()) return Word(0);
    for (u32 k = 0; k < 6; ++k) g.Store<f32>(w[2] + 4 * k, found->second[k]);
    // A refused child's box is written but not given.
    return Word(refused.count(w[1]) != 0 ? 0u : 1u);
  });
  // A handle with no entry in parts gives 1, not 0, so a test must list it to get any other
  // answer.
  Words("HandleFindChildAction", kThis, 2, kWord, [this](Env&, const WordList& w) {
    const auto found = parts.find(w[1]);
    return Word(found == parts.end() ? 1u : found->second);
  });
  // (box, colour index, colour)
  Words("DrawBoxOutline", kPlain, 3, kWord, [this](Env& g, const WordList& w) {
    AppendPoint(g, w[0]);
    // A null colour pointer is logged as 0, so the entry has the same length with or without a
    // colour.
    log.back().words.push_back(w[2] != 0 ? g.Load<u32>(w[2]) : 0u);
    return Word(1);
  });
  // The description's duration and word +60, then the shot's point.
  Words("AddCameraZone", kThis, 2, kWord, [this](Env& g, const WordList& w) {
    log.back().words.push_back(g.Load<u32>(w[1] + 52));
    log.back().words.push_back(g.Load<u32>(w[1] + 60));
    // Two steps are needed: the word at +76 is the shot's address, and its point starts 4 bytes
    // into the shot. The shot must therefore be valid guest memory when the call is made.
    AppendPoint(g, g.Load<u32>(w[1] + 76) + 4);
    return Word(1);
  });
  // Fills nine floats, 36 bytes, at the caller's buffer and returns that buffer's address.
  Words("CameraGetFrame", kThis, 2, kWord, [](Env& g, const WordList& w) {
    for (u32 i = 0; i < 9; ++i) g.Store<f32>(w[1] + 4 * i, 0.5f);
    return Word(w[1]);
  });
  // The entry is pushed by hand, because this fake does not go through Words. It is logged before
  // refuse_shot is looked at, so a refused request shows up too, with the size asked for.
  shots = std::make_shared<Fake<u32(u32)>>([this](Env&, u32 bytes) {
    log.push_back({"Shot", {bytes}});
    return refuse_shot ? 0u : Allocate(bytes);
  });
  // Allocations made through this guest word reach the fake, whose lifetime the shots member
  // holds.
  env().Store<u32>(0x352B70, shots->address());
}

}  // namespace qv::game::manager_testing

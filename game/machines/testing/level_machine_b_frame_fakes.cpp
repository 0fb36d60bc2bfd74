// The recording fakes of every function level machine B's per-frame machines call: one table
// of those that only answer, then those that act, every one a fake of words.

#include <cstdint>

#include "game/machines/testing/level_machine_b_frame_fixture.h"

namespace qv::game::level_b_testing {
namespace {

using qv::testing::Gives;
using qv::testing::Word;
using qv::testing::WordsAnswer;
using Answering = qv::testing::AnsweringFake;
using WordList = std::vector<u32>;

constexpr Gives kNothing = Gives::kNothing;
constexpr Gives kWord = Gives::kWord;
constexpr Gives kDouble = Gives::kDouble;

// Each row gives the name, convention, number of words, kind of answer and the answer itself; a
// last false keeps the calls out of the log. A double is the second member of the answer, after a
// zero word.
constexpr Answering kAnswering[] = {
    {"ComponentRefRelease", kThis, 1, kNothing, {}},
    {"ComponentRefSetPosition", kThis, 3, kNothing, {}},
    {"ComponentRefMoveTo", kThis, 5, kNothing, {}},
    {"ComponentRefCreateAt", kThis, 3, kNothing, {}},
    {"ComponentRefBodyToPoint", kThis, 2, kNothing, {}},
    {"HandleSetLinkedValue", kThis, 4, kNothing, {}},
    {"HandleSetTimedMode", kThis, 5, kWord, {1}},
    {"HandleSetFlag4", kThis, 3, kNothing, {}},
    {"HandleSetModelPosition", kThis, 3, kNothing, {}},
    {"HandleParkAnimation", kThis, 2, kNothing, {}},
    {"HandleGetFloatValue", kThis, 3, kDouble, {0, 1.0}, false},
    {"EntryOperationB", kThis, 4, kWord, {0}},
    {"UpdateAudioState", kPlain, 1, kNothing, {}},
    {"ViewRecordB", kThis, 1, kWord, {0}},
    {"UpdateViewVectors", kThis, 2, kNothing, {}},
    {"NoopB", kThis, 1, kNothing, {}},
    {"NoopC", kThis, 2, kNothing, {}},
    {"PostSoundPosition", kPlain, 3, kNothing, {}},
    {"ChildPointMarker", kPlain, 2, kNothing, {}},
    {"CameraControllerUpdate", kThis, 1, kNothing, {}},
    {"CopyTransformState", kThis, 2, kWord, {1}},
    {"ComputeMotionVectorsB", kThis, 3, kWord, {0}},
    {"ComputeMotionVectorsA", kThis, 4, kWord, {0}},
    {"ComputeMotionVectorsC", kPlain, 4, kWord, {0}},
};

}  // namespace

// Registers the table's rows first, then the fakes that read or change state. For kThis routines
// the word list starts with the object, so w[0] is the object and w[1] the first argument. Bodies
// that capture the fixture read its fields at call time.
void LevelMachineBFrameFixture::InstallFakes() {
  for (const Answering& row : kAnswering) {
    AddWords(row.name, row.convention, row.words, row.gives, row.recorded,
             [answer = row.answer](Env&, const WordList&) { return answer; });
  }
  // Counts the word at +4 down and stops at zero, where another subtraction would wrap to
  // 0xFFFFFFFF. A component set to 3 through SetMember1 reads 2, 1, 0 and then stays at 0.
  AddWords("ComponentShakeUpdate", kThis, 1, kNothing, true, [](Env& e, const WordList& w) {
    if (e.Load<u32>(w[0] + 4) != 0) e.Store<u32>(w[0] + 4, e.Load<u32>(w[0] + 4) - 1);
    return WordsAnswer{};
  });
  // Stores into the same word at +4 that ComponentShakeUpdate counts down and GetMember1B reads,
  // so these three fakes together behave like one timer. The result is the object's own address.
  AddWords("SetMember1", kThis, 2, kWord, true, [](Env& e, const WordList& w) {
    e.Store<u32>(w[0] + 4, w[1]);
    return Word(w[0]);
  });
  AddWords("GetMember1B", kThis, 1, kWord, false,
           [](Env& e, const WordList& w) { return Word(e.Load<u32>(w[0] + 4)); });
  AddWords("MatrixMarkChanged", kPlain, 1, kWord, false,
           [](Env&, const WordList& w) { return Word(w[0]); });
  AddWords("HandleIsFlagSet", kThis, 2, kWord, false,
           [this](Env&, const WordList& w) { return Word(flagged.count(w[1]) ? 1u : 0u); });
  AddWords("HandleCompareValue", kThis, 3, kWord, true,
           [this](Env&, const WordList&) { return Word(compare_answer); });
  AddWords("FocusIndexInRangeOrCleared", kPlain, 0, kWord, false,
           [this](Env&, const WordList&) { return Word(focus_busy); });
  // (this, id, box, part)
  AddWords("ChildGetBox", kThis, 4, kWord, true, [this](Env& e, const WordList& w) {
    // A child in boxless gets 0 with its buffer left as it was; any other child gets six floats of
    // 1, whichever part is asked for.
    if (boxless.count(w[1]) != 0) return Word(0);
    for (u32 k = 0; k < 6; ++k) e.Store<f32>(w[2] + 4 * k, 1.0f);
    return Word(1);
  });
  AddWords("CollisionProbe", kThis, 7, kWord, true,
           [this](Env&, const WordList&) { return Word(probe_answer); });
  AddWords("EntryGetFloats", kThis, 2, kDouble, false, [this](Env&, const WordList&) {
    return WordsAnswer{0, limit};
  });
  AddWords("FindActiveEntryById", kThis, 2, kWord, false,
           [](Env&, const WordList& w) { return Word(w[1] + 1); });
  // Follows the description to its word at +76 during the call and keeps that value in requests,
  // because the argument words alone hold only the description's address.
  AddWords("AddCameraZone", kThis, 2, kWord, true, [this](Env& e, const WordList& w) {
    requests.push_back(e.Load<u32>(w[1] + 76));
    return Word(0);
  });
  AddWords("CameraViewRecordList", kThis, 1, kWord, false,
           [this](Env&, const WordList&) { return Word(view_records); });
  // Takes its memory from the scene's own allocator, so a granted shot is real guest memory that
  // can be written. With refuse_shot set it gives 0, which lets a test run the caller's path for a
  // failed allocation.
  shots = std::make_shared<Fake<u32(u32)>>(
      [this](Env&, u32 bytes) { return refuse_shot ? 0u : Allocate(bytes); });
  // Code that allocates through this guest word now reaches the fake. The word holds only an
  // address, so the fake is kept in the shots member to outlive this function.
  env().Store<u32>(0x352B70, shots->address());
}

}  // namespace qv::game::level_b_testing

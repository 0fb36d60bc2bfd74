/*
 * Registers one fake per engine query, each named for the routine it answers for. Bodies that
 * capture the fixture read its fields when the call arrives, so a test may change an answer at any
 * time after SetUp; the others give a fixed result or hand back one of their arguments.
 */
#include "game/machines/testing/level_machine_a_stages_fixture.h"

namespace qv::game::level_a_testing {

// The handle, matrix, box, probe and entry queries, answered from the fixture's fields.
void LevelMachineAStagesFixture::FakeQueries() {
  Logged<kThis, void, u32, u32, u32, f32>("HandleSetLinkedValue", [](Env&, u32, u32, u32, f32) {});
  Logged<kThis, u32, u32, u32, u32, u32, u32>("HandleSetTimedMode",
                                              [](Env&, u32, u32, u32, u32, u32) { return 1u; });
  Logged<kThis, void, u32, u32, u32>("HandleSetFlag4", [](Env&, u32, u32, u32) {});
  Logged<kPlain, u32, u32>("MatrixMarkChanged", [](Env&, u32 matrix) { return matrix; });
  Logged<kThis, u32, u32, u32>("HandleIsFlagSet",
                               [this](Env&, u32, u32 h) { return flagged.count(h) ? 1u : 0u; });
  Logged<kThis, u32, u32, u32, f32>("HandleCompareValue",
                                    [this](Env&, u32, u32, f32) { return compare_answer; });
  Logged<kThis, f64, u32, u32, u32>("HandleGetFloatValue",
                                    [this](Env&, u32, u32, u32) { return clip_length; });
  Logged<kPlain, u32>("FocusIndexInRange", [this](Env&) { return focus_in_range; });
  // A child listed in boxless gets 0 and its buffer stays unwritten. Otherwise all six floats hold
  // the id's low byte, so slot child 0x4000382 yields 130 and a test can tell whose box was used.
  Logged<kThis, u32, u32, u32, u32, u32>("ChildGetBox", [this](Env& e, u32, u32 id, u32 box, u32) {
    if (boxless.count(id) != 0) return 0u;
    for (u32 k = 0; k < 6; ++k) e.Store<f32>(box + 4 * k, static_cast<f32>(id & 0xFF));
    return 1u;
  });
  Logged<kThis, u32, u32, u32, u32, u32, u32, u32, f32>(
      "CollisionProbe", [this](Env&, u32, u32, u32, u32, u32, u32, f32) { return probe_answer; });
  Logged<kThis, f64, u32, u32>("EntryGetFloats", [this](Env&, u32, u32) { return limit; });
  // The answer differs from the id, so a test can tell an entry from its id: 0x5002 gives 0x5003.
  Logged<kThis, u32, u32, u32>("FindActiveEntryById", [](Env&, u32, u32 id) { return id + 1; });
}

}  // namespace qv::game::level_a_testing

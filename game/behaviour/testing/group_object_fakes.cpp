/*
 * Fakes the calls made on handles, models, component references and level objects, so that a test
 * can read them back from the log. Most give a fixed or echoed answer. Those handed a point also
 * add its three words to their log entry, since the pointer may not outlive the call.
 */
#include "game/behaviour/testing/group_fixture.h"

namespace qv::game::group_testing {

// The objects' handles, models and components, and the level objects.
void GroupFixture::InstallObjectFakes() {
  Logged<kThis, u32, u32>("ComponentRefBaseCtor", [](Env&, u32 s) { return s; });
  Logged<kThis, u32, u32>("ComponentRefBaseDtor", [](Env&, u32 s) { return s; });
  Logged<kThis, u32, u32, u32>("SetMember4", [](Env&, u32, u32) { return 0u; });
  Logged<kThis, void, u32>("ComponentRefDetach", [](Env&, u32) {});
  Logged<kThis, u32, u32, u32>("HandleIsFlagSet",
                               [this](Env&, u32, u32 h) { return ended.count(h) != 0 ? 1u : 0u; });
  // The point is logged before the early return, so the request shows even for a handle in
  // `missing`. Otherwise the words go to the matrix's position row, where PositionOf looks.
  Logged<kThis, void, u32, u32, u32>("HandleSetModelPosition", [this](Env& g, u32, u32 h, u32 p) {
    AppendPoint(g, p);
    if (missing.count(h) != 0 || FrameOf(h) == 0) return;
    const u32 to = FrameOf(h) + 16 + 48;
    for (u32 k = 0; k < 3; ++k) g.Store<u32>(to + 4 * k, g.Load<u32>(p + 4 * k));
  });
  Logged<kThis, void, u32, u32, u32>("HandleSetScale",
                                     [this](Env& g, u32, u32, u32 p) { AppendPoint(g, p); });
  Logged<kThis, void, u32, u32, f32>("HandleRotateAboutUp", [](Env&, u32, u32, f32) {});
  Logged<kThis, void, u32, u32, u32, u32>("HandleSetChannelBit2", [](Env&, u32, u32, u32, u32) {});
  Logged<kThis, void, u32, u32, u32, f32>("HandleSetLinkedValue", [](Env&, u32, u32, u32, f32) {});
  // The handle serves as its own model, so a later ModelTreeForAllParts entry shows which object
  // it was for.
  Logged<kThis, u32, u32, u32>("HandleGetModel", [this](Env&, u32, u32 h) { return h; });
  Logged<kThis, u32, u32, u32, u32>("ModelTreeForAllParts", [](Env&, u32, u32, u32) { return 1u; });
  Logged<kThis, void, u32, u32>("ObjectAddToWorldWithParts", [](Env&, u32, u32) {});
  Logged<kThis, void, u32, u32, u32>("LevelObjectSetTransform",
                                     [this](Env& g, u32, u32, u32 p) { AppendPoint(g, p); });
}

}  // namespace qv::game::group_testing

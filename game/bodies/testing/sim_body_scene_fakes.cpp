/*
 * Replaces the scene routines with fakes that log calls or answer from the fixture's own state.
 * The walks really call the guest callback they are given, and the list append really links its
 * node, so the code under test sees their effects.
 */
#include "game/bodies/testing/sim_body_control_fixture.h"

namespace qv::game::sim_body_testing {

// The translucency list, the world, textures and materials, the level's object list, the
// texture chunk and the body's update.
void SimBodyControl::InstallSceneFakes() {
  Add<void(u32, u32, u32)>("game::TranslucentPartRegister", [this](u32 p, u32 s, u32 d) {
    Log("Register", {p, s, d});
  });
  Add<u32(u32)>("game::PartUseDeferredRender", [this](u32 p) {
    Log("Deferred", {p});
    return p;
  });
  Add<void(u32)>("game::TranslucentPartForget", [this](u32 p) { Log("Forget", {p}); });
  Add<u32(u32)>("game::ModelPartGetWorld", [this](u32) { return in_world ? 0x4000u : 0u; });
  Add<u32(u32, u32)>("game::WorldRemoveModelPart", [this](u32 w, u32 p) {
    Log("WorldRemove", {w, p});
    return p;
  });
  Add<u32(u32)>("game::TextureRelease", [this](u32 t) {
    Log("TextureRelease", {t});
    return 1u;
  });
  Add<u32(u32, u32)>("game::MaterialSetTexture", [this](u32 m, u32 t) {
    Log("SetTexture", {m, t});
    return m;
  });
  Add<u32(u32, u32, u32)>("game::ModelForAllParts", [this](Env& e, u32 m, u32 cb, u32 data) {
    // Walks a copy, so a callback that changes the model's part list does not disturb the loop. A
    // result of 0 ends the walk early.
    const std::vector<u32> list = parts[m];
    for (u32 p : list) {
      if (e.Call(GuestFn<u32(u32, u32)>{cb}, p, data) == 0) break;
    }
    return m;
  });
  Add<u32(u32, u32, u32)>("game::GeometryForAllMaterials", [](Env& e, u32 geo, u32 cb, u32 data) {
    for (s32 i = 0; i < e.Load<s32>(geo + 36); ++i) {
      const u32 mat = e.Load<u32>(e.Load<u32>(geo + 32) + 4 * i);
      if (e.Call(GuestFn<u32(u32, u32)>{cb}, mat, data) == 0) break;
    }
    return geo;
  });
  Add<void(u32, u32)>("game::LevelObjectListAppend", [this](Env& e, u32 head, u32 node) {
    Log("Append", {head, node});
    // The head is treated as a node too, so in an empty list it becomes the tail and the new
    // node's back link.
    u32 tail = head;
    while (e.Load<u32>(tail + 8) != 0) tail = e.Load<u32>(tail + 8);
    e.Store<u32>(tail + 8, node);
    e.Store<u32>(node + 12, tail);
    e.Store<u32>(node + 8, 0);
  });
  Add<u32(u32)>("game::TextureChunkRead", [this](Env& e, u32 stream) {
    const u32 word = kBody + 0x0E0000;
    const u32 n = e.Call(sym::game::StreamRead, stream, word, 4u);
    // A read shorter than four bytes gives texture 0, as at the end of a stream.
    const u32 texture = n == 4 ? e.Load<u32>(word) : 0;
    Log("TextureChunkRead", {texture});
    return texture;
  });
  Add<void(Guest<SimBody>)>("game::SimBodyUpdate",
                            [this](Guest<SimBody> b) { Log("Update", {b.address}); });
}

}  // namespace qv::game::sim_body_testing

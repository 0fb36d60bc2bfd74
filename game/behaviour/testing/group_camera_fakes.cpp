/*
 * Fakes the camera and drawing routines for the group tests, which check what was submitted
 * instead of what was drawn. View descriptors, vertices and line indices are copied into fixture
 * vectors during each call, and those vectors grow across calls. The point transform does real
 * arithmetic, because its output feeds later steps.
 */
#include "game/behaviour/testing/group_fixture.h"

namespace qv::game::group_testing {

// The camera, its view records, the transforms and the immediate 3D draws.
void GroupFixture::InstallCameraFakes() {
  Logged<kThis, u32, u32, f32, f32, f32, f32>("ApplyFlagGroupA",
                                              [](Env&, u32, f32, f32, f32, f32) { return 0u; });
  Logged<kThis, u32, u32, u32>("CameraGetFrame", [](Env& g, u32, u32 out) {
    for (u32 i = 0; i < 9; ++i) g.Store<f32>(out + 4 * i, static_cast<f32>(i));
    return out;
  });
  Logged<kThis, u32, u32>("CameraSetMode1", [](Env&, u32) { return 0u; });
  Logged<kThis, void, u32>("CameraControllerUpdate", [](Env&, u32) {});
  Logged<kThis, u32, u32>("ViewRecordB", [](Env&, u32) { return 1u; });
  Logged<kThis, u32, u32, u32>("AddCameraZone", [this](Env& g, u32, u32 desc) {
    std::vector<u32> words;
    // An entry holds 45 descriptor words followed by 10 shot words, so shot word k is at index 45
    // + k. The shot's address is descriptor word 19, at byte 76.
    for (u32 i = 0; i < 45; ++i) words.push_back(g.Load<u32>(desc + 4 * i));
    const u32 shot = g.Load<u32>(desc + 76);
    for (u32 i = 0; i < 10; ++i) words.push_back(g.Load<u32>(shot + 4 * i));
    views.push_back(words);
    return 1u;
  });
  Logged<kThis, u32, u32, u32>("CopyTransformState", [](Env&, u32, u32) { return 1u; });
  Logged<kPlain, u32, u32>("MatrixMarkChanged", [](Env&, u32 m) { return m; });
  // Treats the point as a row vector, with the translation in the matrix's fourth row at byte 48.
  // An identity matrix moved by (10, 0, 0) takes (1, 2, 3) to (11, 2, 3). It handles one point,
  // and in must not overlap out, since in is read again after each component is written.
  Logged<kPlain, u32, u32, u32, u32, u32>(
      "Vec3TransformPoints", [](Env& g, u32 out, u32 in, u32, u32 m) {
        for (u32 k = 0; k < 3; ++k) {
          f32 v = g.Load<f32>(m + 48 + 4 * k);
          for (u32 r = 0; r < 3; ++r)
            v += g.Load<f32>(in + 4 * r) * g.Load<f32>(m + 16 * r + 4 * k);
          g.Store<f32>(out + 4 * k, v);
        }
        return out;
      });
  Logged<kPlain, u32, u32, u32, u32, u32>("Immediate3DTransform",
                                          [this](Env& g, u32 v, u32, u32, u32) {
                                            // Each call appends 72 words, so a second draw starts
                                            // at index 72.
                                            for (u32 i = 0; i < 8 * 9; ++i)
                                              vertex_words.push_back(g.Load<u32>(v + 4 * i));
                                            return 1u;
                                          });
  Logged<kPlain, u32, u32, u32, u32>("Immediate3DDrawIndexed", [this](Env& g, u32, u32 at, u32) {
    for (u32 k = 0; k < 24; ++k) lines.push_back(g.Load<u16>(at + 2 * k));
    return 1u;
  });
  Logged<kPlain, u32>("Immediate3DEnd", [](Env&) { return 1u; });
}

}  // namespace qv::game::group_testing

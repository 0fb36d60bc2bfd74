/*
 * Gives camera code a guest world to run in: a root record with a world holder and a controller,
 * and fakes standing at the guest addresses of the engine routines it calls. The creating fakes
 * hand out records and remember their addresses as live, and the destroying fakes strike them off
 * and fail the test for an address that is not live. The setters log what they were given, so a
 * test runs a routine and then reads the logs and the live sets. The refusal switches are read at
 * call time, so a test may change them between calls.
 */
#include "game/camera/testing/camera_life_fixture.h"

#include <gtest/gtest.h>

#include "engine/transforms/cameras.h"
#include "game/camera/camera_state.h"
#include "game/commands/child_list_owner.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "game/testing/fake.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"

namespace qv::game::testing {

void CameraLifeFixture::SetUp() {
  CameraFixture::SetUp();
  PlantF32At(0x2BAF2C, 1.0f);
  Env g = env();
  const u32 root = Allocate(WorldRoot::kSize);
  const u32 holder = Allocate(16);
  g.Store<u32>(kWorldRootPointer.address, root);
  // The holder's address in this word is what the GetMember1 fake compares with. A call on another
  // object gets world 0, so a wrong lookup shows up as a missing world instead of passing
  // unnoticed.
  g.Store<u32>(root + 20, holder);
  controller = Allocate(CameraController::kSize);
  g[Guest<WorldRoot>{root}].camera_holder() = Guest<CameraController>{controller};

  // The fakes go into the dispatcher together, once.
  FakeBatch batch(*this);
  using C = Convention;
  using F1 = Fake<u32(u32)>;
  using F2 = Fake<u32(u32, u32)>;
  using FClip = Fake<u32(u32, f32)>;
  Keep(new Fake<u32(u32), C::kThiscall>(
      sym::game::GetMember1.address, [holder](u32 self) { return self == holder ? kWorld : 0u; }));
  // A refusal returns before anything is allocated or recorded, so the live set stays as it was.
  Keep(new Fake<u32()>(sym::game::CameraCreate.address, [this](Env& e) {
    if (refuse_camera) return 0u;
    const u32 c = Allocate(Camera::kSize);
    // The zeroes make the camera's frame word, at offset 4, read as null until ObjectSetFrame
    // stores one.
    for (u32 i = 0; i < Camera::kSize; i += 4) e.Store<u32>(c + i, 0);
    const Camera cam = e[Guest<Camera>{c}];
    // The clips are written after the clearing loop, which would wipe them, and straight into the
    // record, so the clip logs stay empty until a setter is called.
    cam.near_clip() = 0.05f;
    cam.far_clip() = 10.0f;
    cameras.insert(c);
    return c;
  }));
  Keep(new F1(sym::game::CameraDestroy.address, [this](u32 c) {
    // The erase gives 0 for a second destroy or an unknown address, which fails the test here.
    EXPECT_EQ(cameras.erase(c), 1u);
    return 1u;
  }));
  Keep(new Fake<u32()>(sym::game::FrameCreate.address, [this](Env& e) {
    if (refuse_frame) return 0u;
    const u32 f = Allocate(164);
    for (u32 i = 0; i < 164; i += 4) e.Store<u32>(f + i, 0);
    frames.insert(f);
    return f;
  }));
  Keep(new F1(sym::game::FrameDestroy.address, [this](u32 f) {
    EXPECT_EQ(frames.erase(f), 1u);
    return 1u;
  }));
  Keep(new F2(sym::game::ObjectSetFrame.address, [](Env& e, u32 o, u32 f) {
    e.Store<u32>(o + 4, f);
    return o;
  }));
  Keep(new Fake<u32(u32, u32, u32, u32)>(sym::game::RasterCreate.address,
                                         [this](u32 w, u32 h, u32 depth, u32 flags) {
                                           // This counts down to one refusal. With 2, the first
                                           // call leaves 1 and makes a raster, the second reaches
                                           // 0 and is refused, and later calls succeed again.
                                           // Testing for 0 first keeps the unsigned count from
                                           // wrapping.
                                           if (refuse_raster != 0 && --refuse_raster == 0) {
                                             return 0u;
                                           }
                                           const u32 r = Allocate(52);
                                           // The arguments are kept in the map by address; the
                                           // 52-byte record itself is not filled in.
                                           rasters[r] = {w, h, depth, flags};
                                           return r;
                                         }));
  Keep(new F1(sym::game::RasterDestroy.address, [this](u32 r) {
    EXPECT_EQ(rasters.erase(r), 1u);
    return 1u;
  }));
  Keep(new FClip(sym::game::CameraSetNearClip.address, [this](Env& e, u32 c, f32 d) {
    near_clips.push_back(d);
    e[Guest<Camera>{c}].near_clip() = d;
    return c;
  }));
  Keep(new FClip(sym::game::CameraSetFarClip.address, [this](Env& e, u32 c, f32 d) {
    far_clips.push_back(d);
    e[Guest<Camera>{c}].far_clip() = d;
    return c;
  }));
  Keep(new F2(sym::game::CameraSetProjection.address, [this](u32, u32 kind) {
    projections.push_back(kind);
    return 0u;
  }));
  Keep(new F2(sym::game::CameraSetViewWindow.address, [this](Env& e, u32, u32 pair) {
    // The pair is a guest address, so its two floats are copied during the call, before the caller
    // can reuse the memory.
    windows.push_back({e.Load<f32>(pair), e.Load<f32>(pair + 4)});
    return 0u;
  }));
  Keep(new F1(sym::game::CameraBeginUpdate.address, [this](u32) { return update_answer; }));
  Keep(new F1(sym::game::CameraEndUpdate.address, [this](u32) { return update_answer; }));
  Keep(new Fake<u32(u32, u32, u32)>(sym::game::CameraClear.address,
                                    [this](Env& e, u32 c, u32 colour, u32 mode) {
                                      // The clear is logged before the answer is chosen, so one
                                      // made to fail with an update_answer of 0 still appears in
                                      // the log.
                                      clears.push_back({e.Load<u32>(colour), mode});
                                      return update_answer != 0 ? c : 0u;
                                    }));
  Keep(new F2(sym::game::CameraSetWorldParameter.address, [this](u32 w, u32 c) {
    world_parameters.push_back({w, c});
    return 1u;
  }));
  Keep(new F2(sym::game::CameraFreeVisibleSectors.address, [this](u32 w, u32 c) {
    freed_sectors.push_back({w, c});
    return 1u;
  }));
  Keep(new F2(sym::game::CameraLookAt.address, [this](Env& e, u32 point, u32 up) {
    EXPECT_EQ(up, 0u);
    // The orbit is not an argument of the look-at, so it is read from the state's current frame as
    // it stands at the moment of the call.
    const CameraFrame f = e[CameraStateRecord(e).frame()];
    look_ats.push_back({{e.Load<f32>(point), e.Load<f32>(point + 4), e.Load<f32>(point + 8)},
                        f.yaw(),
                        f.pitch(),
                        f.distance()});
    return 1u;
  }));
}

void CameraLifeFixture::TearDown() {
  // The fakes are destroyed while the base fixture is still up. Left to the member's own
  // destructor, they would outlast its TearDown.
  fakes_.clear();
  CameraFixture::TearDown();
}

}  // namespace qv::game::testing

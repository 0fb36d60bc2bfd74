// The camera's life over fakes of the engine's camera, frame and raster routines: creation
// and its failing steps, configuration from defaults and from settings, the end, the lens
// setters, the raster size and its view window, the clears and the scene set-up.

#include "game/camera/camera_life.h"

#include <bit>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/transforms/cameras.h"
#include "game/bodies/level_render_states.h"
#include "game/camera/camera_state.h"
#include "game/camera/testing/camera_life_fixture.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "symbols/game/camera.h"
#include "symbols/image.h"

namespace qv::game::camera_life_test {
namespace {

using testing::Bits;
using testing::CameraLifeFixture;

// Every routine is called at its guest address with its own calling convention, so these tests
// also cover how the arguments reach it. The engine side is faked by the base fixture, which
// records what it was asked to do.
class CameraLife : public CameraLifeFixture {
 protected:
  // A settings address of 0 means no record, which makes the creation configure the state from
  // defaults.
  u32 Create(u32 world, u32 settings = 0) {
    return CallCdecl(sym::game::CameraCreateForWorld.address, world, settings);
  }
  // Builds a settings record in guest memory. The frame and projection values are fixed, so a case
  // varies only the mode and the two clips.
  u32 Settings(s32 mode, f32 near_clip, f32 far_clip) {
    const u32 at = Allocate(CameraSettings::kSize);
    // The whole record is zeroed first, so a field not set below reads as 0 and not as whatever
    // the allocation held.
    for (u32 i = 0; i < CameraSettings::kSize; i += 4) env().Store<u32>(at + i, 0);
    const CameraSettings s = env()[Guest<CameraSettings>{at}];
    s.mode() = mode;
    // 7 is neither 0 nor 1 on purpose: the state must end up with 1, which shows that the flag is
    // normalised and not copied.
    s.orbit() = 7;
    const CameraLens lens = env()[s.lens()];
    lens.near_clip() = near_clip;
    lens.far_clip() = far_clip;
    lens.projection() = 2;
    const CameraFrame f = env()[s.frame()];
    f.look_x() = 1.0f;
    f.look_y() = 2.0f;
    f.look_z() = 3.0f;
    f.yaw() = 45.0f;
    f.pitch() = -10.0f;
    f.distance() = 80.0f;
    return at;
  }
  void Destroy() { CallCdecl<void>(sym::game::CameraStateDestroy.address); }
  // The three containers hold engine objects that were made and not yet ended, so all of them
  // being empty means that nothing leaked.
  bool NothingLives() const { return cameras.empty() && frames.empty() && rasters.empty(); }
};

TEST_F(CameraLife, CameraCreateForWorldMakesTheCameraWithItsFrameAndRasters) {
  EXPECT_EQ(Create(0), 0u);
  EXPECT_TRUE(NothingLives());
  const u32 camera = Create(kWorld);
  ASSERT_NE(camera, 0u);
  EXPECT_EQ(u32{State().camera()}, camera);
  EXPECT_EQ(u32{State().world()}, kWorld);
  const Camera c = env()[Guest<Camera>{camera}];
  EXPECT_EQ(frames.count(Guest<game::Frame>(c.frame()).address), 1u);
  // The lookup with at() throws if the camera's word is not a raster the fake made, so it also
  // checks that both rasters were attached.
  const RasterMade colour = rasters.at(c.raster());
  const RasterMade depth = rasters.at(c.second_raster());
  // Both rasters have the same size and a depth of 0; only the flags tell them apart, 2 for the
  // colour raster and 1 for the depth raster.
  EXPECT_EQ((std::array<u32, 4>{colour.width, colour.height, colour.depth, colour.flags}),
            (std::array<u32, 4>{640, 480, 0, 2}));
  EXPECT_EQ((std::array<u32, 4>{depth.width, depth.height, depth.depth, depth.flags}),
            (std::array<u32, 4>{640, 480, 0, 1}));
  EXPECT_EQ(s32{State().configured()}, 1);
  ASSERT_EQ(world_parameters.size(), 1u);
  // The record holds the world first and the camera second, and there must be just one such call
  // for each creation.
  EXPECT_EQ(world_parameters[0], (std::array<u32, 2>{kWorld, camera}));
  Destroy();
  EXPECT_TRUE(NothingLives());
  EXPECT_EQ(u32{State().camera()}, 0u);
  // Only the camera word is cleared by the end. The world word has to survive it, because a later
  // destroy acts only when that word is set.
  EXPECT_EQ(u32{State().world()}, kWorld);
  EXPECT_EQ(freed_sectors.size(), 1u);
}

TEST_F(CameraLife, CameraCreateForWorldTakesApartWhatAFailingStepLeft) {
  struct Case {
    const char* what;
    bool camera, frame;
    // Which raster creation is refused, counted in the order they are made: 1 is the colour
    // raster, 2 the depth raster, 0 neither.
    u32 raster;
  };
  for (const Case c :
       {Case{"camera", true, false, 0}, Case{"frame", false, true, 0},
        Case{"colour raster", false, false, 1}, Case{"depth raster", false, false, 2}}) {
    SCOPED_TRACE(c.what);
    // All three switches are written in each round, so the refusal of the round before is lifted
    // and just one step fails.
    refuse_camera = c.camera;
    refuse_frame = c.frame;
    refuse_raster = c.raster;
    // Cleared so that the check below proves something: the creation itself writes the world word,
    // and it stays written even when a later step fails.
    State().world() = 0;
    EXPECT_EQ(Create(kWorld), 0u);
    EXPECT_TRUE(NothingLives());
    EXPECT_EQ(u32{State().camera()}, 0u);
    EXPECT_EQ(u32{State().world()}, kWorld);
    // The world must not hear of the camera until each step has passed, or it would be left with a
    // camera that was taken apart.
    EXPECT_TRUE(world_parameters.empty());
  }
}

TEST_F(CameraLife, CameraConfigureWithoutSettings) {
  ASSERT_NE(Create(kWorld), 0u);
  const CameraState s = State();
  // Defaults over a state left by an earlier camera; the path matrix keeps its pad words.
  const u32 m = s.path_matrix().address;
  // These offsets are the fourth word of each matrix row. Each gets its own value, such as 0x10C
  // at 12 and 0x11C at 28, so an overwritten or swapped pad shows.
  for (const u32 pad : {12u, 28u, 44u, 60u}) env().Store<u32>(m + pad, 0x100 + pad);
  env().Store<f32>(s.goal().address + 8, 5.0f);
  env()[s.lens()].near_clip() = 3.0f;
  // The look point is the part of the old state that the defaults keep: x = 4 must turn up again
  // in the look-at below, while yaw, pitch and distance are replaced by 270, 0 and 200.
  env()[s.frame()].look_x() = 4.0f;
  s.selection() = 9;
  // Creation has already configured the state once, so its look-at is dropped to count only the
  // one made by the call below.
  look_ats.clear();
  CallCdecl<void>(sym::game::CameraConfigure.address, 0u);
  EXPECT_EQ(s32{s.mode()}, 0);
  EXPECT_EQ(s32{s.orbit()}, 0);
  EXPECT_EQ(s32{s.projection()}, 1);
  EXPECT_EQ(u32{s.selection()}, 0u);
  EXPECT_EQ(s32{s.hold()}, 1);
  EXPECT_EQ(s32{s.configured()}, 1);
  EXPECT_EQ(env().Load<f32>(s.goal().address + 8), 0.0f);
  // The last entry is 0 although an identity has 1 there: index 15 is a pad word, and the loop
  // never compares pads with this table.
  const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  for (u32 i = 0; i < 16; ++i) {
    if (i % 4 == 3) {
      const u32 pad = env().Load<u32>(m + 4 * i);
      // The first row's pad is the exception: it gains the matrix type bits on top of its old
      // 0x10C. The pads at 28, 44 and 60 must come back unchanged.
      EXPECT_EQ(pad, i == 3 ? ((0x100 + 4 * i) | kMatrixTypeBits) : 0x100 + 4 * i) << i;
    } else {
      EXPECT_EQ(env().Load<f32>(m + 4 * i), identity[i]) << i;
    }
  }
  ASSERT_EQ(look_ats.size(), 1u);
  EXPECT_EQ(look_ats[0].point, (std::array<f32, 3>{4.0f, 0.0f, 0.0f}));
  EXPECT_EQ(look_ats[0].yaw, 270.0f);
  EXPECT_EQ(look_ats[0].pitch, 0.0f);
  EXPECT_EQ(look_ats[0].distance, 200.0f);
  // The engine keeps its own clips; the state reports zeros.
  EXPECT_TRUE(near_clips.empty());
  // Neither clip list is cleared in this test, so their being empty covers the creation as well as
  // the second configuration.
  EXPECT_TRUE(far_clips.empty());
  const u32 lens = Allocate(CameraLens::kSize);
  CallCdecl(sym::game::CameraStateGetLens.address, lens);
  // The 3.0 written to the near clip earlier must be gone, so this zero comes from the defaults.
  EXPECT_EQ(env().Load<f32>(lens), 0.0f);
  EXPECT_EQ(env().Load<f32>(lens + 4), 0.0f);
  Destroy();
}

// The engine takes the near clip only when it lies above 0 and below the far clip; otherwise it
// gets 10. The state still records the value exactly as the settings gave it.
TEST_F(CameraLife, CameraConfigureWithSettings) {
  ASSERT_NE(Create(kWorld), 0u);
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  struct Case {
    s32 mode;
    f32 near_clip, far_clip;
    f32 engine_near;
    s32 mode_after;
  };
  // With a far clip of 100, a near clip of 50 passes, while 0, 100, 150, NaN and -5 all become 10
  // for the engine. Mode -1 turns into 1; modes 0 to 3 are kept.
  for (const Case c : {Case{-1, 50.0f, 100.0f, 50.0f, 1}, Case{3, 0.0f, 100.0f, 10.0f, 3},
                       Case{0, 100.0f, 100.0f, 10.0f, 0}, Case{1, 150.0f, 100.0f, 10.0f, 1},
                       Case{-1, nan, 100.0f, 10.0f, 1}, Case{2, -5.0f, 100.0f, 10.0f, 2}}) {
    SCOPED_TRACE(c.near_clip);
    near_clips.clear();
    far_clips.clear();
    look_ats.clear();
    // Set to a non-zero value in each round so that the reset to 0 can be seen.
    State().pending_yaw() = 3.0f;
    const u32 settings = Settings(c.mode, c.near_clip, c.far_clip);
    CallCdecl<void>(sym::game::CameraConfigure.address, settings);
    ASSERT_EQ(far_clips.size(), 1u);
    EXPECT_EQ(far_clips[0], c.far_clip);
    ASSERT_EQ(near_clips.size(), 1u);
    EXPECT_EQ(near_clips[0], c.engine_near);
    const CameraState s = State();
    // Compared by bits because the NaN case would never compare equal as a number.
    EXPECT_EQ(Bits(env()[s.lens()].near_clip()), Bits(c.near_clip));
    EXPECT_EQ(s32{s.mode()}, c.mode_after);
    EXPECT_EQ(s32{s.orbit()}, 1);
    EXPECT_EQ(s32{s.projection()}, 2);
    EXPECT_EQ(f32{s.pending_yaw()}, 0.0f);
    ASSERT_EQ(look_ats.size(), 1u);
    EXPECT_EQ(look_ats[0].point, (std::array<f32, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(look_ats[0].yaw, 45.0f);
    EXPECT_EQ(look_ats[0].distance, 80.0f);
  }
  Destroy();
}

TEST_F(CameraLife, DestroyNeedsTheWorldAndTheControllerDestroysTheStatesCamera) {
  const u32 camera = Create(kWorld);
  // With the world word at 0 the destroy does nothing, even though a camera exists.
  State().world() = 0;
  Destroy();
  EXPECT_EQ(u32{State().camera()}, camera);
  EXPECT_FALSE(NothingLives());
  // Put back because the deletion further down ends the camera through the same state and needs
  // both words.
  State().world() = kWorld;

  Env g = env();
  const u32 owner = g.Call(sym::game::CrtOperatorNew, u32{CameraController::kSize});
  const CameraController c = g[Guest<CameraController>{owner}];
  c.camera() = 0;
  // Flags 0 must leave the block itself allocated: the lines below still read it and delete the
  // controller a second time.
  EXPECT_EQ(CallThiscall(sym::game::CameraControllerDeleteCopy.address, owner, 0u), owner);
  // The test never writes this word, so the value found here was stored by the deletion.
  EXPECT_EQ(u32{c.vtable()}, kCameraControllerVtable.address);
  EXPECT_EQ(u32{State().camera()}, camera);  // its own word was 0
  // Any non-zero word lets the deletion go ahead, and what it ends is the state's camera, not the
  // object named here.
  c.camera() = 0x1234;                       // not the state's camera
  EXPECT_EQ(CallThiscall(sym::game::CameraControllerDelete.address, owner, 1u), owner);
  EXPECT_EQ(u32{State().camera()}, 0u);
  EXPECT_TRUE(NothingLives());
}

TEST_F(CameraLife, LensSettersNeedTheCameraAndRecordTheValue) {
  const u32 pair = Allocate(8);
  env().Store<f32>(pair, 2.0f);
  env().Store<f32>(pair + 4, 1.5f);
  // Without a camera each setter gives 0 and must neither reach the engine nor change the state,
  // hence the empty lists and the window width still at 0.
  EXPECT_EQ(CallCdecl(sym::game::CameraStateSetNearClip.address, 1.0f), 0u);
  EXPECT_EQ(CallCdecl(sym::game::CameraStateSetFarClip.address, 9.0f), 0u);
  EXPECT_EQ(CallCdecl(sym::game::CameraStateSetProjection.address, 2u), 0u);
  EXPECT_EQ(CallCdecl(sym::game::CameraStateSetViewWindow.address, pair), 0u);
  EXPECT_TRUE(near_clips.empty() && far_clips.empty() && projections.empty() && windows.empty());
  EXPECT_EQ(f32{State().window_width()}, 0.0f);

  ASSERT_NE(Create(kWorld), 0u);
  near_clips.clear();
  far_clips.clear();
  const u32 self = controller;
  EXPECT_EQ(CallThiscall(sym::game::CameraControllerSetNearClip.address, self, 1.0f), 1u);
  EXPECT_EQ(CallThiscall(sym::game::CameraControllerSetFarClip.address, self, 900.0f), 1u);
  EXPECT_EQ(CallThiscall(sym::game::CameraControllerSetProjection.address, self, 2u), 1u);
  // A null pair is refused even with a camera present. The single window record expected below
  // shows that this call never reached the engine.
  EXPECT_EQ(CallCdecl(sym::game::CameraStateSetViewWindow.address, 0u), 0u);
  // The controller's wrapper takes two numbers where the state's setter takes the address of a
  // pair; both values must arrive in the order width, height.
  EXPECT_EQ(CallThiscall(sym::game::CameraControllerSetViewWindow.address, self, 2.0f, 1.5f), 1u);
  const CameraState s = State();
  EXPECT_EQ(f32{env()[s.lens()].near_clip()}, 1.0f);
  EXPECT_EQ(f32{env()[s.lens()].far_clip()}, 900.0f);
  EXPECT_EQ(s32{s.projection()}, 2);  // the engine's refusal is not looked at
  EXPECT_EQ(f32{s.window_width()}, 2.0f);
  EXPECT_EQ(f32{s.window_height()}, 1.5f);
  EXPECT_EQ(near_clips, std::vector<f32>{1.0f});
  EXPECT_EQ(far_clips, std::vector<f32>{900.0f});
  EXPECT_EQ(projections, std::vector<u32>{2});
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0], (std::array<f32, 2>{2.0f, 1.5f}));
  Destroy();
}

TEST_F(CameraLife, CameraSetRasterSizeKeepsTheLongerSideAt075) {
  const u32 self = controller;
  // The controller has no camera yet, so the call is refused before a raster is touched.
  EXPECT_EQ(CallThiscall(sym::game::CameraSetRasterSize.address, self, 640u, 480u), 0u);
  const u32 camera = Create(kWorld);
  // Creation stores the camera in the shared state only; the controller's own word, which the
  // raster call reads, has to be set by hand.
  env()[Guest<CameraController>{self}].camera() = camera;
  const f32 k = 0.9f;
  // The factor for the shorter side is read from this image word. Planting 0.9 separates it from
  // the 0.75 of the longer side: 640 by 480 gives 0.75 and 0.9 * 480 / 640 = 0.675.
  PlantF32At(0x2BAF2C, k);
  struct Case {
    u32 width, height;
  };
  ForEachPrecision([&] {
    // 100 by 100 takes the second branch and gives 0.9 by 0.75, 200 by 0 gives a height of 0, and
    // 0 by 0 must skip the division. The two huge values would be negative if signed, so they
    // prove the comparison and conversion unsigned.
    for (const Case c : {Case{100, 100}, Case{200, 0}, Case{0, 0}, Case{640, 480}, Case{480, 640},
                         Case{0x80000000u, 3}, Case{3, 0xFFFFFFFFu}}) {
      SCOPED_TRACE(c.width);
      SCOPED_TRACE(c.height);
      windows.clear();
      ASSERT_EQ(CallThiscall(sym::game::CameraSetRasterSize.address, self, c.width, c.height), 1u);
      const Camera cam = env()[Guest<Camera>{camera}];
      for (const u32 r : {u32{cam.raster()}, u32{cam.second_raster()}}) {
        EXPECT_EQ(env().Load<u32>(r + 12), c.width);
        EXPECT_EQ(env().Load<u32>(r + 16), c.height);
      }
      // A double holds each 32-bit unsigned value exactly, so rounding starts only with the
      // multiplication. The order is multiply, divide, then narrow once to single, since another
      // order could change the last bit.
      const double w = c.width;
      const double h = c.height;
      f32 x = 0.75f;
      f32 y = 0.75f;
      if (c.width > c.height) {
        y = static_cast<f32>(P(P(k * h) / w));
      } else if (c.width != 0 || c.height != 0) {
        x = static_cast<f32>(P(P(k * w) / h));
      }
      ASSERT_EQ(windows.size(), 1u);
      EXPECT_EQ(Bits(windows[0][0]), Bits(x));
      EXPECT_EQ(Bits(windows[0][1]), Bits(y));
      EXPECT_EQ(Bits(State().window_height()), Bits(y));
    }
  });
  const u32 depth = env()[Guest<Camera>{camera}].second_raster();
  env()[Guest<Camera>{camera}].second_raster() = 0;
  // A camera without its second raster is refused. The word is restored afterwards so that the
  // destroy can find that raster and end it.
  EXPECT_EQ(CallThiscall(sym::game::CameraSetRasterSize.address, self, 1u, 1u), 0u);
  env()[Guest<Camera>{camera}].second_raster() = depth;
  Destroy();
}

TEST_F(CameraLife, ClearsUpdatesAndTheirColours) {
  const u32 self = controller;
  const u32 camera = Create(kWorld);
  env()[Guest<CameraController>{self}].camera() = camera;
  env().Store<u32>(kLevelRenderStates.address, 0x11223344);
  EXPECT_EQ(CallThiscall(sym::game::CameraClearMode1.address, self), 1u);
  // The first clear, made before this word is set, uses colour 0; the second uses the word planted
  // at the start of the render states.
  env().Store<u32>(kRenderColourApplied, 1);
  EXPECT_EQ(CallThiscall(sym::game::CameraClearMode2.address, self), 1u);
  ASSERT_EQ(clears.size(), 2u);
  EXPECT_EQ(clears[0].colour, 0u);
  EXPECT_EQ(clears[0].mode, 1u);
  EXPECT_EQ(clears[1].colour, 0x11223344u);
  EXPECT_EQ(clears[1].mode, 2u);
  EXPECT_EQ(CallThiscall(sym::game::CameraControllerBeginUpdate.address, self), 1u);
  EXPECT_EQ(CallThiscall(sym::game::CameraControllerEndUpdate.address, self), 1u);
  // The fake's one answer drives the begin, the end and the clear alike, so each wrapper has to
  // hand the engine's result back.
  update_answer = 0;
  EXPECT_EQ(CallThiscall(sym::game::CameraControllerBeginUpdate.address, self), 0u);
  EXPECT_EQ(CallThiscall(sym::game::CameraControllerEndUpdate.address, self), 0u);
  EXPECT_EQ(CallThiscall(sym::game::CameraClearMode1.address, self), 0u);
  Destroy();
}

TEST_F(CameraLife, CameraSceneSetupMakesTheCameraInModeOne) {
  const CameraController c = env()[Guest<CameraController>{controller}];
  // Stale zone values, planted so that the set-up has something to forget.
  c.zone_count() = 4;
  c.first_zone() = 0x4444;
  const u32 camera = CallThiscall(sym::game::CameraSceneSetup.address, controller);
  ASSERT_NE(camera, 0u);
  EXPECT_EQ(u32{c.camera()}, camera);
  EXPECT_EQ(u32{State().camera()}, camera);
  // One camera, one frame and two rasters: the set-up makes a single complete camera and leaves no
  // spare objects.
  EXPECT_EQ(cameras.size(), 1u);
  EXPECT_EQ(frames.size(), 1u);
  EXPECT_EQ(rasters.size(), 2u);
  for (const auto& [r, made] : rasters) {
    EXPECT_EQ(made.width, 640u);
    EXPECT_EQ(made.height, 480u);
  }
  ASSERT_EQ(world_parameters.size(), 1u);
  // The set-up takes no world argument, so this shows that it used the current one.
  EXPECT_EQ(world_parameters[0][0], kWorld);
  EXPECT_EQ(u32{c.zone_count()}, 0u);
  EXPECT_EQ(u32{c.first_zone()}, 0u);
  EXPECT_EQ(s32{State().mode()}, 1);
  EXPECT_EQ(u32{State().subject()}, c.subject());
  CallThiscall<void>(sym::game::CameraControllerDestroy.address, controller);
  EXPECT_TRUE(NothingLives());
}

}  // namespace
}  // namespace qv::game::camera_life_test

// The shadow caster: initialisation with and without a game record and a world, its
// failures at the camera and at the target raster with release freeing what was made,
// release twice, the update's lights around the model render, the white clear and the
// blended quad (also for model 0), and the camera helpers' arithmetic.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/testing/draw_fakes.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/common.h"

namespace qv::game::shadow_caster_test {
namespace {

using testing::DrawFakes;
using testing::Fake;
using testing::GameFixture;
using Lines = std::vector<std::string>;

// Guest addresses of globals: the pointer to the current world root, the pointer to the current
// actor, and the counter that each update sets to 0.
constexpr u32 kScene = 0x32FE3C;
constexpr u32 kRecord = 0x32FE1C;
constexpr u32 kCountB = 0x3464B8;

// Numbers are logged in decimal, so the guest values planted in hexadecimal below look different
// in the expected lines: 0x7701 appears as 30465.
std::string S(u32 v) {
  return std::to_string(v);
}

// Runs the caster's routines against fakes of the library entries. Most fakes append a line to
// log, so comparing the whole log checks the calls, their arguments and their order at once.
class Caster : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // Chosen for exact results with the extent of 20: far clip 20 * 10 = 200, near clip 20 * 0.5 =
    // 10, and a camera distance of 200 * 0.25 = 50.
    PlantF32At(0x2BA028, 10.0f);  // far clip factor
    PlantF32At(0x2B9B24, 0.5f);   // near clip factor
    PlantF32At(0x2BAE64, 0.25f);  // distance factor
    // The numerator of the quad's reciprocal depth.
    PlantF32At(0x2B9BD4, 1.0f);
    scene = Allocate(68);
    E().Store<u32>(kScene, scene);
    E().Store<u32>(scene + 20, 0x7700);  // world holder
    E().Store<u32>(scene + 12, 0x7600);  // object table
    record = Allocate(1664);
    // The record's position, (1, 2, 3), from which the camera is placed.
    E().Store<f32>(record + 192, 1.0f);
    E().Store<f32>(record + 196, 2.0f);
    E().Store<f32>(record + 200, 3.0f);
    E().Store<u32>(kRecord, record);
    texture = Allocate(88);
    // The first word of the texture, which init must copy to the caster's blob_raster.
    E().Store<u32>(texture, 0xBEEF);
    caster = Allocate(20);
    target = Allocate(40);
    // Width and height, read back when the quad's corners are computed.
    E().Store<s32>(target + 12, 128);
    E().Store<s32>(target + 16, 128);
    z_raster = Allocate(40);
    draw = std::make_unique<DrawFakes>();
    Install();
  }
  Env E() { return Env{ctx, mem}; }
  void Log(std::string s) { log.push_back(std::move(s)); }
  // Puts a fake in place of the named entry and keeps it in fakes, so that it lives as long as the
  // fixture. Sig and C must agree with how the code under test calls the entry.
  template <class Sig, Convention C = Convention::kCdecl, class F>
  void On(const char* name, F body) {
    fakes.push_back(std::make_shared<Fake<Sig, C>>(testing::SymbolNamed(name), body));
  }
  // Calls a routine by its symbol name with the caster as this.
  u32 Method(const char* name) { return CallThiscall(testing::SymbolNamed(name), caster); }

  void Install() {
    // Every call allocates a new camera, so the member camera names the latest one.
    On<u32()>("game::CameraCreate", [this] {
      if (fail_camera) return 0u;
      camera = Allocate(140);
      return camera;
    });
    On<u32()>("game::FrameCreate", [this] {
      frame = Allocate(160);
      return frame;
    });
    // Stores the frame at camera + 4, because CreateShadowCamera and the later helpers read it
    // back from there. A null frame is logged as 0.
    On<u32(u32, u32)>("game::ObjectSetFrame", [this](Env& g, u32 c, u32 f) {
      g.Store<u32>(c + 4, f);
      Log("set frame " + S(f != 0));
      return c;
    });
    // Kind 5 is answered with the target raster and other kinds with the depth raster. The kind
    // equal to fail_kind fails, after its line has been logged.
    On<u32(u32, u32, u32, u32)>("game::RasterCreate", [this](u32 w, u32, u32, u32 kind) {
      Log("raster " + S(w) + " " + S(kind));
      if (kind == fail_kind) return 0u;
      return kind == 5 ? target : z_raster;
    });
    On<u32(u32)>("game::RasterDestroy", [this](u32 r) {
      Log("raster destroy " + S(r));
      return 1u;
    });
    On<u32(u32)>("game::FrameDestroy", [this](u32) {
      Log("frame destroy");
      return 1u;
    });
    On<u32(u32)>("game::CameraDestroy", [this](u32) {
      Log("camera destroy");
      return 1u;
    });
    On<u32(u32, u32)>("game::CameraSetProjection", [this](u32 c, u32 p) {
      Log("projection " + S(p));
      return c;
    });
    On<u32(u32, u32)>("game::CameraSetOverlayEnabled", [this](u32, u32 v) {
      Log("plugin word " + S(v));
      return 0u;
    });
    // The far clip has to be stored in the camera, since PlaceShadowCamera multiplies by it. The
    // near clip below is stored for the quad's reciprocal depth.
    On<u32(u32, f32)>("game::CameraSetFarClip", [this](Env& g, u32 c, f32 d) {
      g.Store<f32>(c + 132, d);
      Log("far " + std::to_string(d));
      return c;
    });
    On<u32(u32, f32)>("game::CameraSetNearClip", [this](Env& g, u32 c, f32 d) {
      g.Store<f32>(c + 128, d);
      Log("near " + std::to_string(d));
      return c;
    });
    On<u32(u32, u32)>("game::CameraSetViewWindow", [this](Env& g, u32 c, u32 at) {
      Log("window " + std::to_string(g.Load<f32>(at)) + " " + std::to_string(g.Load<f32>(at + 4)));
      return c;
    });
    // Does no rotation. It logs the axis, the angle, the combine mode and the matrix flags, then
    // writes the angle into the matrix. The second call overwrites the first mark, so 80 is what
    // remains.
    On<u32(u32, u32, f32, u32)>(
        "game::MatrixRotate", [this](Env& g, u32 m, u32 axis, f32 a, u32 mode) {
          Log("rotate " + std::to_string(g.Load<f32>(axis)) + "," +
              std::to_string(g.Load<f32>(axis + 4)) + "," + std::to_string(g.Load<f32>(axis + 8)) +
              " " + std::to_string(a) + " " + S(mode) + " bits " + S(g.Load<u32>(m + 12)));
          g.Store<f32>(m + 4, a);  // a mark of the rotation in the right row's y
          return m;
        });
    On<u32(u32)>("game::MatrixMarkChanged", [this](u32 m) {
      Log("changed");
      return m;
    });
    On<u32(u32)>("game::FrameMarkDirty", [this](u32 f) {
      Log("dirty");
      return f;
    });
    // Adding 1 tells the world from its holder: 0x7700 becomes 0x7701, logged as 30465.
    On<u32(u32), Convention::kThiscall>("game::GetMember1", [](u32 holder) { return holder + 1; });
    On<u32(u32, u32)>("game::CameraSetWorldParameter", [this](u32 w, u32) {
      Log("in world " + S(w));
      return 1u;
    });
    On<u32(u32, u32)>("game::CameraFreeVisibleSectors", [this](u32 w, u32) {
      Log("out of world " + S(w));
      return 1u;
    });
    // The fixed results 0x6100 and 0x6200 (24832 and 25088 in the log) show that each path is
    // handed on to the right next call.
    On<u32(u32), Convention::kThiscall>("game::PathJoinChoice", [this](u32 shell) {
      Log("folder of " + S(shell));
      return 0x6100u;
    });
    On<u32(u32)>("game::NormalizePath", [this](u32 p) {
      Log("normalise " + S(p));
      return 0x6200u;
    });
    On<u32(u32, u32), Convention::kThiscall>("game::SceneSetImagePath", [this](u32 s, u32 p) {
      Log("image path " + S(s == scene) + " " + S(p));
      return 1u;
    });
    On<void(u32)>("game::ReleaseIfSet", [this](u32 p) { Log("release " + S(p)); });
    On<u32(u32, u32)>("game::TextureRead", [this](u32 name, u32 mask) {
      Log("texture read " + S(name) + " " + S(mask));
      return blob_found ? texture : 0u;
    });
    On<u32(u32)>("game::TextureRelease", [this](u32) {
      Log("texture release");
      return 1u;
    });
    On<u32(u32, u32), Convention::kThiscall>("game::LightListSetAllInWorld", [this](u32, u32 v) {
      Log("lights " + S(v));
      return 1u;
    });
    On<u32(u32), Convention::kThiscall>("game::GetTableEntryWithFallback",
                                        [](u32) { return 0x2000004u; });
    On<u32(u32, u32), Convention::kThiscall>("game::HandleGetModel", [this](u32 table, u32 h) {
      Log("model of " + S(table) + " " + S(h));
      return model;
    });
    // Reads the colour byte by byte through its guest address, so the log shows the order in
    // memory: 255,255,255,0 for 0x00FFFFFF.
    On<u32(u32, u32, u32)>("game::CameraClear", [this](Env& g, u32, u32 colour, u32 mode) {
      Log("clear " + S(g.Load<u8>(colour)) + "," + S(g.Load<u8>(colour + 1)) + "," +
          S(g.Load<u8>(colour + 2)) + "," + S(g.Load<u8>(colour + 3)) + " " + S(mode));
      return 1u;
    });
    On<u32(u32)>("game::CameraBeginUpdate", [this](u32) {
      Log("begin");
      return 1u;
    });
    On<u32(u32)>("game::CameraEndUpdate", [this](u32) {
      Log("finish");
      return 1u;
    });
    On<u32(u32)>("game::ModelRender", [this](u32 m) {
      Log("model render " + S(m));
      return m;
    });
    // Logs 1 only if the pointer being freed is the caster itself.
    On<void(u32)>("game::CrtOperatorDelete", [this](u32 p) { Log("delete " + S(p == caster)); });
  }

  u32 scene = 0, record = 0, texture = 0, caster = 0, target = 0, z_raster = 0, camera = 0,
      frame = 0, model = 0x5500;
  bool fail_camera = false, blob_found = true;
  // 99 matches neither raster kind, so both succeed unless a test sets 1 or 5.
  u32 fail_kind = 99;
  Lines log;
  // The shared_ptr<void> holds fakes of different signatures in one vector and still destroys each
  // as its own type.
  std::vector<std::shared_ptr<void>> fakes;
  // Has a log of its own, so the render states and the quad are compared apart from the library
  // calls.
  std::unique_ptr<DrawFakes> draw;
};

// The first changed and dirty pair comes from orienting the camera, the second from placing it.
// The clip distances must be logged between the two.
TEST_F(Caster, ShadowCasterInitBuildsTheCameraTargetAndBlobTexture) {
  EXPECT_EQ(Method("game::ShadowCasterInit"), 1u);
  EXPECT_EQ(log, (Lines{"set frame 1",
                        "raster 128 1",
                        "projection 2",
                        "plugin word 0",
                        "rotate 0.000000,1.000000,1.000000 -10.000000 0 bits 131075",
                        "rotate 1.000000,0.000000,0.000000 80.000000 2 bits 131075",
                        "changed",
                        "dirty",
                        "far 200.000000",
                        "near 10.000000",
                        "window 20.000000 20.000000",
                        "changed",
                        "dirty",
                        "in world 30465",
                        "raster 128 5",
                        "folder of 3341848",
                        "normalise 24832",
                        "image path 1 25088",
                        "release 25088",
                        "texture read 2886780 0"}));
  EXPECT_EQ(E().Load<u32>(caster + 4), camera);
  EXPECT_EQ(E().Load<u32>(caster + 8), target);
  // The camera gets the same target raster that the caster owns, next to the depth raster that
  // belongs to the camera.
  EXPECT_EQ(E().Load<u32>(camera + 96), target);
  EXPECT_EQ(E().Load<u32>(camera + 100), z_raster);
  EXPECT_EQ(E().Load<u32>(caster + 16), texture);
  EXPECT_EQ(E().Load<u32>(caster + 12), 0xBEEFu);
  // The rotated identity's axes reached the frame (the fake marks the right row's y); the
  // camera stands at the record plus a quarter of the far clip along its at row.
  EXPECT_EQ(E().Load<f32>(frame + 16 + 4), 80.0f);
  // The at row is still (0, 0, 1), as the fake marks only the right row. So x and y are the
  // record's own, and z is 3 + 50 = 53.
  EXPECT_EQ(E().Load<f32>(frame + 16 + 48), 1.0f);
  EXPECT_EQ(E().Load<f32>(frame + 16 + 52), 2.0f);
  EXPECT_EQ(E().Load<f32>(frame + 16 + 56), 3.0f + 0.25f * 200.0f * E().Load<f32>(frame + 16 + 40));
}

// None of the three absences makes init fail. They only skip the placement, the entry into the
// world and the blob members.
TEST_F(Caster, ShadowCasterInitWithoutRecordWorldOrBlobTexture) {
  E().Store<u32>(kRecord, 0);
  E().Store<u32>(scene + 20, 0);
  blob_found = false;
  EXPECT_EQ(Method("game::ShadowCasterInit"), 1u);
  for (const std::string& line : log) {
    // rfind with position 0 matches only at the start of the line, so this rejects every line that
    // begins with "in world".
    EXPECT_NE(line.rfind("in world", 0), 0u) << line;
  }
  // One placement fewer: the frame's position is as the frame was made.
  EXPECT_EQ(std::count(log.begin(), log.end(), "changed"), 1);
  EXPECT_EQ(E().Load<f32>(frame + 16 + 56), 0.0f);
  EXPECT_EQ(E().Load<u32>(caster + 16), 0u);
  EXPECT_EQ(E().Load<u32>(caster + 12), 0u);
}

// Covers both ways init can return 0: first with nothing made, then with a complete camera but no
// target raster.
TEST_F(Caster, ShadowCasterInitFailuresAndReleaseTwice) {
  fail_camera = true;
  EXPECT_EQ(Method("game::ShadowCasterInit"), 0u);
  EXPECT_EQ(E().Load<u32>(caster + 4), 0u);
  log.clear();
  // Release reports 1 even with nothing to free, and makes no logged call.
  EXPECT_EQ(Method("game::ShadowCasterRelease"), 1u);
  EXPECT_TRUE(log.empty());

  fail_camera = false;
  fail_kind = 5;
  EXPECT_EQ(Method("game::ShadowCasterInit"), 0u);
  EXPECT_EQ(E().Load<u32>(caster + 4), camera);
  EXPECT_EQ(E().Load<u32>(caster + 8), 0u);
  E().Store<u32>(camera + 96, 0xCC);  // a frame-buffer raster the camera does not own
  log.clear();
  EXPECT_EQ(Method("game::ShadowCasterRelease"), 1u);
  // The planted 0xCC must not show up as a destroyed raster: the camera only drops that pointer,
  // while its depth raster is destroyed.
  EXPECT_EQ(log, (Lines{"out of world 30465", "set frame 0", "frame destroy",
                        "raster destroy " + S(z_raster), "camera destroy"}));
  // The camera's memory can still be read here because the fake CameraDestroy only logs.
  EXPECT_EQ(E().Load<u32>(camera + 96), 0u);
  EXPECT_EQ(E().Load<u32>(camera + 100), 0u);
  EXPECT_EQ(E().Load<u32>(caster + 4), 0u);
  log.clear();
  // The second release finds zeroed members, so nothing is freed twice.
  EXPECT_EQ(Method("game::ShadowCasterRelease"), 1u);
  EXPECT_TRUE(log.empty());
}

TEST_F(Caster, ShadowCasterReleaseFreesAllThreeAndClearsTheMembers) {
  ASSERT_EQ(Method("game::ShadowCasterInit"), 1u);
  log.clear();
  EXPECT_EQ(Method("game::ShadowCasterRelease"), 1u);
  // The target raster goes only after the camera that was drawing into it.
  EXPECT_EQ(log, (Lines{"out of world 30465", "set frame 0", "frame destroy",
                        "raster destroy " + S(z_raster), "camera destroy",
                        "raster destroy " + S(target), "texture release"}));
  // Covers the four members from offset 4 to 16. The vtable at 0 is left out, as release does not
  // touch it.
  for (u32 at = 4; at < 20; at += 4) EXPECT_EQ(E().Load<u32>(caster + at), 0u) << at;
}

TEST_F(Caster, ShadowCasterUpdateRendersWithoutTheLevelsLights) {
  ASSERT_EQ(Method("game::ShadowCasterInit"), 1u);
  // A light list is planted only now, as init has no use for it.
  E().Store<u32>(scene + 28, 0x7800);
  // A nonzero start value, so the 0 expected after the update must have been written by it.
  E().Store<s32>(kCountB, 42);
  // A model of 0 is still passed to ModelRender, and the clear and the quad happen just the same.
  // On the second pass the counter is already 0.
  for (const u32 m : {0x5500u, 0u}) {
    model = m;
    log.clear();
    draw->log.clear();
    EXPECT_EQ(Method("game::ShadowCasterUpdate"), 1u);
    // The lights go off before the model is looked up and come back on only after the camera's
    // update has ended. 30208 is the object table 0x7600, and 33554436 the handle 0x2000004.
    EXPECT_EQ(log, (Lines{"changed", "dirty", "lights 0", "model of 30208 33554436",
                          "clear 255,255,255,0 3", "begin", "model render " + S(m), "finish",
                          "lights 1"}));
    // The blend states are set before the quad of four vertices, and three of them are set again
    // after it.
    EXPECT_EQ(draw->log, (Lines{"state 6 0", "state 1 0", "state 12 1", "state 11 1", "state 10 10",
                                "2d 4 4", "state 6 1", "state 11 6", "state 10 5"}));
    EXPECT_EQ(E().Load<s32>(kCountB), 0);
  }
  // Without a light list nothing is taken out of the world.
  E().Store<u32>(scene + 28, 0);
  log.clear();
  Method("game::ShadowCasterUpdate");
  EXPECT_EQ(std::count(log.begin(), log.end(), "lights 0"), 0);
}

// The raster is 128 by 64 instead of square, so a mix-up of width and height would show in the
// corners.
TEST_F(Caster, BlendCameraPictureCoversTheTargetRaster) {
  const u32 c = Allocate(140);
  const u32 raster = Allocate(40);
  E().Store<s32>(raster + 12, 128);
  E().Store<s32>(raster + 16, 64);
  E().Store<u32>(c + 96, raster);
  E().Store<f32>(c + 128, 4.0f);
  CallCdecl<void>(sym::game::BlendCameraPicture.address, c);
  // at(0) throws when nothing was drawn, so the test fails there instead of reading a missing
  // entry.
  const std::vector<u8>& v = draw->draws.at(0).vertices;
  const f32 xy[4][2] = {{0, 0}, {0, 64}, {128, 0}, {128, 64}};
  for (u32 i = 0; i < 4; ++i) {
    // Each vertex takes 28 bytes: x, y, z, reciprocal depth and colour at 0, 4, 8, 12 and 16. The
    // 0.25 at 12 is 1 / 4, from the near clip set above.
    EXPECT_EQ(DrawFakes::F32At(v, 28 * i), xy[i][0]);
    EXPECT_EQ(DrawFakes::F32At(v, 28 * i + 4), xy[i][1]);
    EXPECT_EQ(DrawFakes::F32At(v, 28 * i + 8), 0.25f);
    EXPECT_EQ(DrawFakes::F32At(v, 28 * i + 12), 0.25f);
    EXPECT_EQ(DrawFakes::U32At(v, 28 * i + 16), 0xFFFFFFFFu);
  }
}

// Calls the helper on a camera and frame built by hand, so the log holds nothing but its own
// calls.
TEST_F(Caster, OrientShadowCameraFromASourceKeepsThePosition) {
  const u32 c = Allocate(140);
  const u32 f = Allocate(160);
  E().Store<u32>(c + 4, f);
  E().Store<f32>(f + 16 + 48, 7.0f);
  // Eight bytes are enough for the source, as only its frame pointer at offset 4 is read.
  const u32 source = Allocate(8);
  const u32 source_frame = Allocate(160);
  E().Store<u32>(source + 4, source_frame);
  // Fills three rows of four words with 1 to 12. The words at 3, 7 and 11 fall outside the copied
  // axes and are skipped in the check.
  for (u32 i = 0; i < 12; ++i) E().Store<f32>(source_frame + 16 + 4 * i, static_cast<f32>(i + 1));
  EXPECT_EQ(CallCdecl(sym::game::OrientShadowCamera.address, c, source), c);
  for (u32 i = 0; i < 12; ++i) {
    if (i % 4 == 3) continue;  // a row's fourth word is not part of it
    EXPECT_EQ(E().Load<f32>(f + 16 + 4 * i), static_cast<f32>(i + 1)) << i;
  }
  EXPECT_EQ(E().Load<f32>(f + 16 + 48), 7.0f);
  EXPECT_EQ(log, (Lines{"changed", "dirty"}));
}

// The frame has already been attached when the depth raster fails, so it must be detached and
// destroyed. No raster destroy may be logged, because none was made.
TEST_F(Caster, CreateShadowCameraWithoutItsZRasterIsDestroyed) {
  fail_kind = 1;
  EXPECT_EQ(CallCdecl(sym::game::CreateShadowCamera.address, 128u), 0u);
  EXPECT_EQ(log, (Lines{"set frame 1", "raster 128 1", "set frame 0", "frame destroy",
                        "camera destroy"}));
}

// Both entries must behave alike: the vtable is written for either flag value, and the memory is
// freed only when bit 0 is set.
TEST_F(Caster, ShadowCasterDeleteAndItsCopy) {
  for (const char* name : {"game::ShadowCasterDelete", "game::ShadowCasterDeleteCopy"}) {
    for (const u32 flags : {0u, 1u}) {
      log.clear();
      // Cleared before each call, so the vtable address found afterwards was written by that call.
      E().Store<u32>(caster, 0);
      EXPECT_EQ(CallThiscall(testing::SymbolNamed(name), caster, flags), caster);
      EXPECT_EQ(E().Load<u32>(caster), 0x2C0C74u);
      EXPECT_EQ(log, flags != 0 ? Lines{"delete 1"} : Lines{}) << name;
    }
  }
}

}  // namespace
}  // namespace qv::game::shadow_caster_test

// Mirror textures: creation with each failing step undone, the placement's reflected
// camera (identity axes, a camera at the plane's height), the render sequence and destroy,
// and a state whose creation failed.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/table.h"

namespace qv::game::mirror_textures_test {
namespace {

using testing::Fake;
using testing::GameFixture;
using Getter = Fake<u32(u32), Convention::kThiscall>;

// Address of the global that points to the scene record.
constexpr u32 kScene = 0x32FE3C;

// Runs the mirror code against fake engine calls. Most fakes add a line to the log, so a test
// checks the order of calls by comparing the log, while clip distances, windows and offsets are
// kept as numbers for exact comparison.
class Mirrors : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    const u32 scene = Allocate(68);
    E().Store<u32>(kScene, scene);
    // K1, the factor that doubles the surface's height and halves its size.
    PlantF32At(0x2BA028, 2.0f);
    // K2 is 0.5 here, not 1, so a calculation that left it out would give different numbers.
    PlantF32At(0x2B9BD4, 0.5f);
    // The clear colour, which the log shows in decimal as 287454020.
    E().Store<u32>(0x331C38, 0x11223344);
    // The frame's matrix lies at offset 16 and takes 64 bytes; the camera keeps its frame at
    // offset 4 and its view window at 104 and 108.
    main_frame = Allocate(96);
    main_camera = Allocate(112);
    E().Store<u32>(main_camera + 4, main_frame);
    E().Store<f32>(main_camera + 104, 0.7f);
    E().Store<f32>(main_camera + 108, 0.4f);
    fakes = std::make_unique<Fakes>(this);
    state = Allocate(96);
  }
  Env E() { return Env{ctx, mem}; }
  // Goes through the registered symbol with a null effect table: the mirror functions use only the
  // table's address and never read from it.
  void Call(const char* name) { CallThiscall<void>(testing::SymbolNamed(name), 0u, state); }
  // Fills the main camera's matrix in rows of four words: right, up, at and position, with the
  // fourth word of each row not a coordinate.
  void Main(std::initializer_list<f32> m) {
    u32 i = 0;
    for (const f32 v : m) E().Store<f32>(main_frame + 16 + 4 * i++, v);
  }
  // Reads the mirror camera's matrix by byte offset: right at 0, up at 16, at at 32, position at
  // 48.
  f32 T(u32 offset) { return E().Load<f32>(frame + 16 + offset); }

  u32 main_frame = 0, main_camera = 0, state = 0, frame = 0, camera = 0;
  u32 fail_at = 0;  // 1 colour raster, 2 depth raster, 3 frame, 4 camera
  std::vector<std::string> log;
  // near_clips keeps every value in order, while windows and offsets hold only the latest pair.
  std::vector<f32> near_clips, windows, offsets;
  // Results of the faked CameraBeginUpdate and WorldRender, which a test sets to 0 to make them
  // fail.
  u32 begin = 1, rendered = 1;
  // The lambdas capture this object's address, so it has to stay where it was built; the fixture
  // holds it on the heap.
  struct Fakes {
    explicit Fakes(Mirrors* owner) : t(owner) {}
    Mirrors* t;
    void Log(std::string s) { t->log.push_back(std::move(s)); }
    // Looks the camera up at call time, so it does not matter whether the fakes or the camera are
    // made first.
    Getter camera_of{sym::game::GetMember48.address, [this](u32) { return t->main_camera; }};
    // A stand-alone number for the world, never read through; the log shows 0x3300 as 13056.
    Getter world_of{sym::game::GetMember1.address, [](u32) { return 0x3300u; }};
    // Tells the rasters apart by kind: 5 gives the colour raster 0xC010, logged as 49168, and the
    // other gives the depth raster 0xD010, logged as 53264. Neither is backed by a planted record,
    // so the code may only pass them on.
    Fake<u32(u32, u32, u32, u32)> raster{
        sym::game::RasterCreate.address, [this](u32 w, u32, u32, u32 kind) {
          Log("raster " + std::to_string(w) + " " + std::to_string(kind));
          if (t->fail_at == (kind == 5 ? 1u : 2u)) return 0u;
          return kind == 5 ? 0xC010u : 0xD010u;
        }};
    Fake<u32(u32)> raster_destroy{sym::game::RasterDestroy.address, [this](u32 r) {
                                    Log("raster destroy " + std::to_string(r));
                                    return 1u;
                                  }};
    // Makes no log entry, so the expected logs show the frame only when it is attached or
    // destroyed.
    Fake<u32()> frame_create{sym::game::FrameCreate.address, [this] {
                               if (t->fail_at == 3) return 0u;
                               t->frame = t->Allocate(96);
                               return t->frame;
                             }};
    Fake<u32(u32)> frame_destroy{sym::game::FrameDestroy.address, [this](u32) {
                                   Log("frame destroy");
                                   return 1u;
                                 }};
    Fake<u32(u32)> dirty{sym::game::FrameMarkDirty.address, [](u32 f) { return f; }};
    Fake<u32(u32)> changed{sym::game::MatrixMarkChanged.address, [](u32 m) { return m; }};
    // A real block of 112 bytes, since the code stores the rasters in it and reads the frame back
    // from it.
    Fake<u32()> camera_create{sym::game::CameraCreate.address, [this] {
                                if (t->fail_at == 4) return 0u;
                                t->camera = t->Allocate(112);
                                return t->camera;
                              }};
    Fake<u32(u32)> camera_destroy{sym::game::CameraDestroy.address, [this](u32) {
                                    Log("camera destroy");
                                    return 1u;
                                  }};
    // Stores the link at offset 4 as well as logging, because the placement finds the frame there;
    // the log says only whether one was attached (1) or removed (0).
    Fake<u32(u32, u32)> set_frame{sym::game::ObjectSetFrame.address, [this](u32 c, u32 f) {
                                    t->E().Store<u32>(c + 4, f);
                                    Log("set frame " + std::to_string(f != 0));
                                    return c;
                                  }};
    Fake<u32(u32, f32)> near_clip{sym::game::CameraSetNearClip.address, [this](u32 c, f32 d) {
                                    t->near_clips.push_back(d);
                                    return c;
                                  }};
    Fake<u32(u32, f32)> far_clip{sym::game::CameraSetFarClip.address, [this](u32 c, f32 d) {
                                   Log("far " + std::to_string(static_cast<int>(d)));
                                   return c;
                                 }};
    // The two floats are read during the call, since the placement passes scratch memory that is
    // no longer its own once it returns.
    Fake<u32(u32, u32)> window{sym::game::CameraSetViewWindow.address, [this](u32 c, u32 at) {
                                 t->windows = {t->E().Load<f32>(at), t->E().Load<f32>(at + 4)};
                                 return c;
                               }};
    Fake<u32(u32, u32)> offset{sym::game::CameraSetViewOffset.address, [this](u32 c, u32 at) {
                                 t->offsets = {t->E().Load<f32>(at), t->E().Load<f32>(at + 4)};
                                 return c;
                               }};
    // The world is the first argument and the camera the second; only the world is logged.
    Fake<u32(u32, u32)> in_world{sym::game::CameraSetWorldParameter.address, [this](u32 w, u32) {
                                   Log("in world " + std::to_string(w));
                                   return 1u;
                                 }};
    Fake<u32(u32, u32)> out_of_world{sym::game::CameraFreeVisibleSectors.address,
                                     [this](u32 w, u32) {
                                       Log("out of world " + std::to_string(w));
                                       return 1u;
                                     }};
    // The filter is the low byte of the word at offset 80. Planting 0x0101 shows whether setting
    // it leaves the next byte alone.
    Fake<u32(u32)> texture_create{sym::game::TextureCreate.address, [this](u32 r) {
                                    const u32 tex = t->Allocate(84);
                                    t->E().Store<u32>(tex, r);
                                    t->E().Store<u32>(tex + 80, 0x0101);
                                    return tex;
                                  }};
    Fake<u32(u32, u32)> set_raster{sym::game::TextureSetRaster.address, [this](u32 x, u32 r) {
                                     Log("texture raster " + std::to_string(r));
                                     return x;
                                   }};
    Fake<u32(u32)> release{sym::game::TextureRelease.address, [this](u32) {
                             Log("texture release");
                             return 1u;
                           }};
    // The colour arrives as an address, so the value behind it is logged.
    Fake<u32(u32, u32, u32)> clear{
        sym::game::CameraClear.address, [this](u32, u32 colour, u32 mode) {
          Log("clear " + std::to_string(t->E().Load<u32>(colour)) + " " + std::to_string(mode));
          return 1u;
        }};
    Fake<u32(u32)> begin{sym::game::CameraBeginUpdate.address, [this](u32) {
                           Log("begin");
                           // The fixture's result has to be named through t, since a plain begin
                           // here is the fake itself.
                           return t->begin;
                         }};
    Fake<u32(u32)> end{sym::game::CameraEndUpdate.address, [this](u32) {
                         Log("end");
                         return 1u;
                       }};
    Fake<u32(u32)> render{sym::game::WorldRender.address, [this](u32) {
                            Log("render");
                            return t->rendered;
                          }};
  };
  // Declared last and so destroyed first, while the fields its lambdas use still exist.
  std::unique_ptr<Fakes> fakes;
};

TEST_F(Mirrors, MirrorTextureCreateUndoesEachFailedStep) {
  // One expected log for each failing step, with the destroy calls in the reverse order of
  // creation. A failed frame leaves no line of its own, so the third log goes straight from the
  // depth raster to the destroy calls.
  const std::vector<std::vector<std::string>> undone = {
      {"raster 256 5"},
      {"raster 256 5", "raster 256 1", "raster destroy 49168"},
      {"raster 256 5", "raster 256 1", "raster destroy 53264", "raster destroy 49168"},
      {"raster 256 5", "raster 256 1", "frame destroy", "raster destroy 53264",
       "raster destroy 49168"}};
  for (u32 step = 1; step <= 4; ++step) {
    fail_at = step;
    log.clear();
    // Creation returns from its first three failures without touching the state, so the camera
    // field has to be 0 beforehand.
    for (u32 i = 0; i < 96; i += 4) E().Store<u32>(state + i, 0);
    Call("game::MirrorTextureCreate");
    EXPECT_EQ(log, undone[step - 1]) << step;
    EXPECT_EQ(E().Load<u32>(state), 0u);
    // Render and destroy of a mirror without a camera do nothing.
    log.clear();
    Call("game::MirrorTextureRender");
    Call("game::MirrorTextureDestroy");
    EXPECT_TRUE(log.empty());
  }
}

// Follows one mirror through its whole life; each later part works on what the earlier ones left.
TEST_F(Mirrors, MirrorTextureCreateRenderAndDestroy) {
  // Identity axes with the eye at height 10, so the default surface at height 0 gives a distance
  // of 10 and no division by zero.
  Main({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 10, 0, 0});
  Call("game::MirrorTextureCreate");
  EXPECT_EQ(E().Load<u32>(state), camera);
  EXPECT_EQ(E().Load<u32>(camera + 96), 0xC010u);
  EXPECT_EQ(E().Load<u32>(camera + 100), 0xD010u);
  const u32 texture = E().Load<u32>(state + 4);
  EXPECT_EQ(E().Load<u32>(texture), 0xC010u);
  // Only the filter byte went from 1 to 2; the 1 above it is untouched.
  EXPECT_EQ(E().Load<u32>(texture + 80), 0x0102u);
  EXPECT_EQ(E().Load<f32>(state + 8), 100.0f);
  EXPECT_EQ(E().Load<f32>(state + 12), 100.0f);
  // The surface matrix starts at offset 32 and its flags are 12 bytes in.
  EXPECT_EQ(E().Load<u32>(state + 44), 0x20003u);
  // The ones of the identity: right x at 32 + 0, up y at 32 + 20, at z at 32 + 40.
  EXPECT_EQ(E().Load<f32>(state + 32), 1.0f);
  EXPECT_EQ(E().Load<f32>(state + 52), 1.0f);
  EXPECT_EQ(E().Load<f32>(state + 72), 1.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"raster 256 5", "raster 256 1", "set frame 1",
                                           "far 10000", "in world 13056"}));
  // The first value is creation's own; the placement at its end adds another after it.
  EXPECT_EQ(near_clips.front(), 0.1f);
  log.clear();
  Call("game::MirrorTextureRender");
  EXPECT_EQ(log, (std::vector<std::string>{"clear 287454020 3", "begin", "render", "end"}));
  log.clear();
  rendered = 0;
  Call("game::MirrorTextureRender");
  EXPECT_EQ(log.back(), "render");
  log.clear();
  // With a refused update the clear has still happened, but nothing is drawn and no end follows.
  begin = 0;
  Call("game::MirrorTextureRender");
  EXPECT_EQ(log.back(), "begin");
  log.clear();
  Call("game::MirrorTextureDestroy");
  // The frame is detached before it is destroyed, the rasters go before the camera, and the
  // texture drops its raster before the release.
  EXPECT_EQ(log,
            (std::vector<std::string>{"out of world 13056", "set frame 0", "frame destroy",
                                      "raster destroy 49168", "raster destroy 53264",
                                      "camera destroy", "texture raster 0", "texture release"}));
  EXPECT_EQ(E().Load<u32>(camera + 96), 0u);
}

TEST_F(Mirrors, MirrorCameraPlaceReflectsAboutThePlane) {
  // Creation has to come first, because it resets the centre to 0. The width and height stay at
  // the default 100.
  Call("game::MirrorTextureCreate");
  // A tilted main camera at (3, 10, 4); the surface at height 2 with identity axes.
  E().Store<f32>(state + 16, 1.0f);
  E().Store<f32>(state + 20, 2.0f);
  E().Store<f32>(state + 24, -1.0f);
  // Tilted axes that differ from the surface's, so that copying them into the mirror camera would
  // show.
  Main({0.6f, 0.8f, 0, 0, -0.8f, 0.6f, 0, 0, 0, 0.5f, 0.5f, 0, 3, 10, 4, 0});
  Call("game::MirrorCameraPlace");
  const f32 d = 8.0f;  // 10 - 2
  EXPECT_EQ(near_clips.back(), d);
  // Window: K2 x (100 / K1) / d.
  EXPECT_EQ(windows, (std::vector<f32>{0.5f * (100.0f / 2.0f) / d, 0.5f * (100.0f / 2.0f) / d}));
  // v = (2, 8, 5): offset (K2 x -2 / d, K2 x 8 / d).
  EXPECT_EQ(offsets, (std::vector<f32>{0.5f * -2.0f / d, 0.5f * 8.0f / d}));
  // The axes are the surface's, whatever the main camera's.
  EXPECT_EQ(T(0), 1.0f);
  // Zeros beside the ones show that nothing of the tilted axes remains.
  EXPECT_EQ(T(4), 0.0f);
  EXPECT_EQ(T(20), 1.0f);
  EXPECT_EQ(T(16), 0.0f);
  EXPECT_EQ(T(40), 1.0f);
  EXPECT_EQ(T(36), 0.0f);
  // Height mirrored: K1 x 2 - 10; x and z moved by the offset.
  EXPECT_EQ(T(52), 2.0f * 2.0f - 10.0f);
  // x is 3 + 0.125 = 3.125 and z is 4 - 0.5 = 3.5.
  EXPECT_EQ(T(48), 3.0f - 0.5f * -2.0f / d);
  EXPECT_EQ(T(56), 4.0f - 0.5f * 8.0f / d);

  // At the plane's height the divisions give non-finite values and a near clip of 0.
  Main({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 2, 4, 0});
  // Eye and surface are both at height 2, so d = 0: the window becomes 25 / 0, an infinity, and
  // the second offset 0 / 0, which is not a number.
  Call("game::MirrorCameraPlace");
  EXPECT_EQ(near_clips.back(), 0.0f);
  EXPECT_FALSE(std::isfinite(windows[0]));
  EXPECT_FALSE(std::isfinite(offsets[1]));
}

}  // namespace
}  // namespace qv::game::mirror_textures_test

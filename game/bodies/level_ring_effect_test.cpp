// The level ring effect over fakes of the engine's matrix, frame, part and texture routines:
// its construction and mesh, the four-state timeline with the vertices it builds, the
// colour rules of the upload, the draw's end and the manager's set-up.

#include "game/bodies/level_ring_effect.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/utilities/billboard_sets.h"
#include "game/bodies/testing/level_objects_fixture.h"
#include "runtime/math/math.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/bodies.h"

namespace qv::game::level_ring_effect_test {
namespace {

using testing::Fake;
using testing::HexText;
using testing::LevelObjectsFixture;
using testing::NumberText;

// All planted records lie in one region at fixed distances. The stream areas are 0x1000 bytes
// apart, which leaves room for the largest, 186 positions of 12 bytes or 2232 bytes.
constexpr u32 kRoot = 0x10700000;
constexpr u32 kWorldRecord = kRoot + 0x100;
constexpr u32 kCameraRecord = kRoot + 0x200;
constexpr u32 kCamera = kRoot + 0x400;
constexpr u32 kCameraFrame = kRoot + 0x500;
constexpr u32 kWorld = kRoot + 0x600;
constexpr u32 kTexture = kRoot + 0x700;
constexpr u32 kGeometry = kRoot + 0x800;
constexpr u32 kMaterials = kRoot + 0x880;
constexpr u32 kMaterial = kRoot + 0x8C0;
constexpr u32 kPositions = kRoot + 0x1000;
constexpr u32 kColours = kRoot + 0x2000;
constexpr u32 kCoords = kRoot + 0x3000;
constexpr u32 kManager = kRoot + 0x4000;
constexpr u32 kPathText = kRoot + 0x4100;
constexpr u32 kNormalized = kRoot + 0x4200;
constexpr u32 kExtOffset = 80;
// The part ends right after its set pointer, so a write that runs past that pointer lands in the
// canary bytes.
constexpr u32 kPartBytes = kExtOffset + 4;
constexpr u32 kCanaryBytes = 512;
constexpr u8 kCanary = 0xA5;
// Differs from the literal 6 that the step stores as the new radius, so the two cannot be mistaken
// for each other in the results.
constexpr f32 kEndRadius = 5.0f;  // L
constexpr f32 kFullTurn = 6.2831855f;
constexpr f32 kNegate = -1.0f;
constexpr f32 kOuterBase = 1.0f;     // N
constexpr f32 kOuterDivisor = 4.0f;  // M
constexpr f32 kAlphaNumerator = 3000.0f;
constexpr f32 kLowRing = 2.0f;  // T

// Runs the effect against logging fakes. Tests check the order of engine calls through `log` and
// the results through guest memory. The matrix fakes record their arguments but change no matrix,
// so uploaded positions equal the vertices the step built.
class LevelRingEffectTest : public LevelObjectsFixture {
 protected:
  void SetUp() override {
    LevelObjectsFixture::SetUp();
    render = std::make_shared<Fake<u32(u32)>>([this](u32 p) {
      Log("Render " + HexText(p));
      return p;
    });
    // The global holds the root record, which leads to the world and camera records; the two
    // GetMember fakes below resolve those to the world and the camera.
    E().Store<u32>(0x32FE3C, kRoot);
    E().Store<u32>(kRoot + 20, kWorldRecord);
    E().Store<u32>(kRoot + 24, kCameraRecord);
    E().Store<u32>(kCamera + 4, kCameraFrame);
    E().Store<u32>(0x34BAD8, kExtOffset);
    // The path the mesh code follows to its material: geometry, then material list, then first
    // entry.
    E().Store<u32>(kGeometry + 32, kMaterials);
    E().Store<u32>(kMaterials, kMaterial);
    // The effect loads these constants from the guest image, so the numbers expected in the tests
    // follow from the values planted here.
    PlantF32At(0x2B9BEC, kEndRadius);
    PlantF32At(0x2BAC88, 20.0f);
    PlantF32At(0x2BAD08, 2.0f);
    PlantF32At(0x2BAD0C, 90.0f);
    PlantF32At(0x2BAD10, kFullTurn);
    PlantF32At(0x2BA7D0, 2.0f);
    PlantF32At(0x2BA028, kLowRing);
    PlantF32At(0x2B9BD4, kOuterBase);
    PlantF32At(0x2BAC6C, kOuterDivisor);
    PlantF32At(0x2BAD14, kAlphaNumerator);
    PlantF32At(0x2B9B28, kNegate);
    // Four targets, one for each of the states 1 to 4, in the order of the upload's colour rules.
    PlantJumpTableAt(0x4686E, {0x4656D, 0x46606, 0x4668E, 0x4672F});
    // Answers for the expected record and gives 0 for another, so a wrong argument shows up as a
    // null world.
    Add<u32(u32), Convention::kThiscall>("game::GetMember1",
                                         [](u32 r) { return r == kWorldRecord ? kWorld : 0u; });
    Add<u32(u32), Convention::kThiscall>("game::GetMember48",
                                         [](u32 r) { return r == kCameraRecord ? kCamera : 0u; });
    Add<u32()>("game::MatrixCreate", [this]() {
      // Lets a test make the first matrix creation fail, which is the earliest exit of Init.
      if (refuse_matrix) return 0u;
      const u32 m = Allocate(64);
      return m;
    });
    Add<u32(u32)>("game::MatrixDestroy", [this](u32 m) {
      Log("MatrixDestroy " + std::to_string(m));
      return 1u;
    });
    // Logs the vector as it is at the time of the call, which matters because the effect reuses
    // its stack locals afterwards.
    Add<u32(u32, u32, u32)>("game::MatrixTranslate", [this](Env& e, u32 m, u32 v, u32 op) {
      Log("Translate " + HexText(m) + " " + Vec(e, v) + " " + std::to_string(op));
      return m;
    });
    Add<u32(u32, u32, f32, u32)>("game::MatrixRotate",
                                 [this](Env& e, u32 m, u32 axis, f32 angle, u32 op) {
                                   Log("Rotate " + HexText(m) + " " + Vec(e, axis) + " " +
                                       NumberText(angle) + " " + std::to_string(op));
                                   return m;
                                 });
    Add<u32(u32), Convention::kThiscall>("game::PathJoinChoice", [](u32) { return kPathText; });
    Add<u32(u32)>("game::NormalizePath", [](u32) { return kNormalized; });
    Add<u32(u32)>("game::ImageSetSearchPath", [this](u32 p) {
      Log("SearchPath " + HexText(p));
      return 1u;
    });
    Add<u32(u32, u32)>("game::TextureRead", [this](u32 name, u32 mask) {
      Log("TextureRead " + HexText(name) + " " + std::to_string(mask));
      return texture;
    });
    Add<void(u32)>("game::ReleaseIfSet", [this](u32 p) { Log("ReleaseIfSet " + HexText(p)); });
    Add<u32(u32, u32, u32)>("game::BillboardSetCreate", [this](u32 n, u32 format, u32 zero) {
      Log("CreatePart " + std::to_string(n) + " " + HexText(format) + " " + std::to_string(zero));
      // The part holds a pointer to its billboard set at the plugin offset; the canary
      // block after the part shows a write that takes the part's word for the set.
      part = Allocate(kPartBytes + kCanaryBytes);
      std::memset(mem + part, 0, kPartBytes);
      std::memset(mem + part + kPartBytes, kCanary, kCanaryBytes);
      set = Allocate(kBillboardSetBytes);
      std::memset(mem + set, 0, kBillboardSetBytes);
      // The first word of the set is its capacity, which the mesh code copies to the live count.
      E().Store<u32>(set, 186);
      E().Store<u32>(part + 24, kGeometry);
      E().Store<u32>(part + kExtOffset, set);
      // The render entry of the part points to the fake, so a draw is seen through the same
      // indirect call the effect makes.
      E().Store<u32>(part + 72, render->address());
      return part;
    });
    Add<u32()>("game::FrameCreate", [this]() { return frame = Allocate(128); });
    Add<u32(u32)>("game::FrameDestroy", [this](u32 f) {
      Log("FrameDestroy " + HexText(f));
      return 1u;
    });
    Add<u32(u32, u32)>("game::ModelPartSetFrame", [this](u32 p, u32 f) {
      Log("SetFrame " + HexText(p) + " " + HexText(f));
      return p;
    });
    Add<u32(u32, u32)>("game::MaterialSetTexture", [this](u32 m, u32 t) {
      Log("SetTexture " + HexText(m) + " " + HexText(t));
      return m;
    });
    Add<void(u32, u32, u32)>("game::TranslucentPartRegister", [this](u32 p, u32 s, u32 d) {
      Log("Register " + HexText(p) + " " + std::to_string(s) + " " + std::to_string(d));
    });
    Add<u32(u32)>("game::PartUseDeferredRender", [this](u32 p) {
      Log("Deferred " + HexText(p));
      return p;
    });
    // Gives each component its own area and stride. A bit missing from `components` yields a zero
    // entry, the sign for the upload to skip that stream.
    Add<u32(u32, u32, u32, u32)>(
        "game::BillboardSetLockComponent", [this](Env& e, u32, u32 out, u32 code, u32 flags) {
          EXPECT_EQ(flags, 0x40000000u);
          const u32 at = code == 1 ? kPositions : code == 2 ? kColours : kCoords;
          const u32 stride = code == 1 ? 12 : code == 2 ? 4 : 8;
          // The component codes 1, 2 and 4 are single bits, so the mask can be tested with the
          // code itself.
          const bool present = (code & components) != 0;
          e.Store<u32>(out, present ? at : 0);
          e.Store<u32>(out + 4, present ? stride : 0);
          return 1u;
        });
    Add<void(u32)>("game::BillboardSetUnlock", [this](u32) { Log("Unlock"); });
    // Copies the point and ignores the matrix. The count of 1 is checked because the upload must
    // advance by the stride after every point.
    Add<u32(u32, u32, u32, u32)>("game::Vec3TransformPoints",
                                 [](Env& e, u32 out, u32 in, u32 count, u32) {
                                   EXPECT_EQ(count, 1u);
                                   for (u32 i = 0; i < 3; ++i) {
                                     e.Store<f32>(out + 4 * i, e.Load<f32>(in + 4 * i));
                                   }
                                   return out;
                                 });
    Add<void(u32, u32)>("game::PlaySoundCue", [this](u32 cue, u32 zero) {
      Log("Cue " + HexText(cue) + " " + std::to_string(zero));
    });
    Add<u32(u32, u32)>("game::WorldRemoveModelPart", [this](u32 w, u32 p) {
      Log("WorldRemove " + HexText(w) + " " + HexText(p));
      return p;
    });
    // Bound by slot and not by name, because the effect calls this routine through its slot.
    fakes.push_back(
        std::make_shared<Fake<u32(u32)>>(sym::game::ModelPartDestroy.slot, [this](u32 p) {
          Log("PartDestroy " + HexText(p));
          return 1u;
        }));
    Add<u32(u32)>("game::TextureRelease", [this](u32 t) {
      Log("TextureRelease " + HexText(t));
      return 1u;
    });
  }
  void TearDown() override {
    // The buffers come from the guest heap, which checks that every block goes back.
    if (effect != 0 && Effect().directions() != 0) {
      CallThiscall<void>(sym::game::LevelRingEffectRelease.address, effect);
    }
    render.reset();
    LevelObjectsFixture::TearDown();
  }

  void Log(std::string line) { log.push_back(std::move(line)); }
  static std::string Vec(Env& e, u32 v) {
    return "(" + NumberText(e.Load<f32>(v)) + "," + NumberText(e.Load<f32>(v + 4)) + "," +
           NumberText(e.Load<f32>(v + 8)) + ")";
  }
  // Looks for a line that starts with `prefix`; rfind with position 0 can match at the start
  // alone.
  bool Logged(const std::string& prefix) const {
    for (const auto& l : log) {
      if (l.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  int CountOf(const std::string& prefix) const {
    int n = 0;
    for (const auto& l : log) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  u32 Construct() {
    effect = Allocate(LevelRingEffect::kSize);
    // Filling the object with 0xCD makes a field that the constructor must set but misses stand
    // out from a true zero.
    std::memset(mem + effect, 0xCD, LevelRingEffect::kSize);
    EXPECT_EQ(CallThiscall(sym::game::LevelRingEffectConstruct.address, effect), effect);
    return effect;
  }
  LevelRingEffect Effect() { return E()[Guest<LevelRingEffect>{effect}]; }
  // The frame time is the difference of two stamps, so SetFrameTime(16) stores 1016 and 1000.
  void SetFrameTime(u32 ms) {
    E().Store<u32>(kRoot + 56, 1000 + ms);
    E().Store<u32>(kRoot + 60, 1000);
  }
  void Start() {
    const u32 pos = Allocate(12);
    E().Store<f32>(pos, 1.0f);
    E().Store<f32>(pos + 4, 2.0f);
    E().Store<f32>(pos + 8, 3.0f);
    CallThiscall<void>(sym::game::LevelRingEffectStart.address, effect, pos);
  }
  void Update() { CallThiscall<void>(sym::game::LevelRingEffectUpdate.address, effect); }
  void Draw() { CallThiscall<void>(sym::game::LevelRingEffectDraw.address, effect); }
  // The fake's stride is 12 bytes, so the stream is packed and can be copied as 3 * 186 floats.
  std::vector<f32> UploadedPositions() {
    std::vector<f32> v(3 * kRingEffectVertices);
    std::memcpy(v.data(), mem + kPositions, v.size() * 4);
    return v;
  }
  u8 Colour(u32 i, u32 b) { return E().Load<u8>(kColours + 4 * i + b); }
  // The set's texture window, its four floats.
  std::vector<f32> Window() {
    std::vector<f32> w(4);
    for (u32 i = 0; i < 4; ++i) w[i] = E().Load<f32>(set + 224 + 4 * i);
    return w;
  }
  // Whether the part keeps its set pointer and every byte after the part is as planted.
  ::testing::AssertionResult PartAndCanaryUntouched() {
    if (E().Load<u32>(part + kExtOffset) != set) {
      return ::testing::AssertionFailure() << "the part's set pointer was overwritten";
    }
    for (u32 i = 0; i < kCanaryBytes; ++i) {
      if (E().Load<u8>(part + kPartBytes + i) != kCanary)
        return ::testing::AssertionFailure() << "canary byte " << i << " after the part written";
    }
    return ::testing::AssertionSuccess();
  }

  std::shared_ptr<Fake<u32(u32)>> render;
  std::vector<std::string> log;
  u32 texture = kTexture;
  // All three streams are present by default: 1 + 2 + 4.
  u32 components = 7;
  bool refuse_matrix = false;
  u32 effect = 0;
  u32 part = 0;
  u32 set = 0;
  u32 frame = 0;
};

TEST_F(LevelRingEffectTest, ConstructionSetsItsValuesAndBuildsTheTranslucentMesh) {
  // The filter is a single byte, so the word must come back as 0x12345602 with its upper three
  // bytes kept.
  E().Store<u32>(kTexture + 80, 0x12345678);
  Construct();
  const LevelRingEffect e = Effect();
  EXPECT_EQ(s32{e.state()}, 0);
  EXPECT_EQ(e.camera().Get().address, kCamera);
  EXPECT_EQ(e.world().Get().address, kWorld);
  const u8 colours[12] = {255, 0, 0, 128, 128, 64, 0, 128, 16, 16, 0, 128};
  EXPECT_EQ(std::memcmp(mem + effect + 72, colours, 12), 0);
  for (u32 i = 0; i < 11; ++i) EXPECT_EQ(u32{e.numbers()[i]}, i + 1);
  // A new effect starts dirty.
  EXPECT_EQ(u32{e.dirty()}, 1u);
  EXPECT_EQ(u32{e.mesh_count()}, 186u);
  EXPECT_EQ(s32{e.upload_count()}, 186);
  EXPECT_EQ(u32{e.texture()}, kTexture);
  EXPECT_EQ(E().Load<u32>(kTexture + 80), 0x12345602u);
  EXPECT_EQ(u32{e.part()}, part);
  EXPECT_EQ(u32{e.frame()}, frame);
  // The buffers come zeroed, so the six vectors the step never writes are the origin.
  for (u32 i = 0; i < 186 * 3; ++i) {
    ASSERT_EQ(E().Load<u32>(e.vertices() + 4 * i), 0u);
    ASSERT_EQ(E().Load<u32>(e.directions() + 4 * i), 0u);
  }
  // The set the part points to: the live count its capacity, the window and the two sizes.
  EXPECT_EQ(E().Load<u32>(set + 64), 0x884000u);
  EXPECT_EQ(E().Load<u32>(set + 4), 186u);
  EXPECT_EQ(E().Load<f32>(set + 192), 2.5f);
  EXPECT_EQ(E().Load<f32>(set + 196), 2.5f);
  EXPECT_EQ(Window(), (std::vector<f32>{0.0f, 0.0f, 1.0f, 1.0f}));
  EXPECT_TRUE(PartAndCanaryUntouched());
  // The first element of the frame's modelling matrix is 1 once the identity has been set.
  EXPECT_EQ(E().Load<f32>(frame + 16), 1.0f);
  EXPECT_EQ(E().Load<u32>(frame + 28) & 0x20003, 0x20003u);
  // The whole sequence is compared, so order counts as well: the search path is set before the
  // texture read and the path released after it. The rotation axes read (0,0,0) because the
  // fixture plants no axes in the camera's frame.
  const std::vector<std::string> expected = {
      "Translate " + HexText(e.translation()) + " (0,0,0) 0",
      "Rotate " + HexText(e.rotation()) + " (0,0,0) 30 2",
      "Rotate " + HexText(e.rotation()) + " (0,0,0) 60 2",
      "SearchPath " + HexText(kNormalized),
      "TextureRead 2BAD18 0",
      "ReleaseIfSet " + HexText(kNormalized),
      "CreatePart 186 10080007 0",
      "SetFrame " + HexText(part) + " " + HexText(frame),
      "SetTexture " + HexText(kMaterial) + " " + HexText(kTexture),
      "Register " + HexText(part) + " 5 7",
      "Deferred " + HexText(part),
  };
  EXPECT_EQ(log, expected);
}

// Without a texture Init stops before the mesh, and although Start still sets state 1, Draw
// returns on the zero texture. The two direct Init calls then cover the failed texture and the
// failed first matrix.
TEST_F(LevelRingEffectTest, AMissingTextureOrMatrixLeavesTheEffectUnusable) {
  texture = 0;
  Construct();
  EXPECT_FALSE(Logged("CreatePart"));
  Start();
  SetFrameTime(16);
  Draw();
  EXPECT_FALSE(Logged("Render"));
  EXPECT_EQ(CallThiscall(sym::game::LevelRingEffectInit.address, effect), 0u);
  refuse_matrix = true;
  texture = kTexture;
  EXPECT_EQ(CallThiscall(sym::game::LevelRingEffectInit.address, effect), 0u);
}

// With dt = 0 the radius stays at 36 and the spin angle is 0, so three updates must give the same
// vertices. They still make three uploads, because the spin marks the effect dirty each time.
TEST_F(LevelRingEffectTest, WithNoFrameTimeTheVerticesAreRebuiltAndUploadedUnchanged) {
  Construct();
  Start();
  // What the creation set is cleared, so that the set's words below are the upload's.
  E().Store<u32>(set + 4, 0);
  E().Store<u32>(set + 64, 0);
  SetFrameTime(0);
  Update();
  const std::vector<f32> first = UploadedPositions();
  EXPECT_EQ(u32{Effect().dirty()}, 0u);
  Update();
  Update();
  EXPECT_EQ(UploadedPositions(), first);
  EXPECT_EQ(f32{Effect().radius()}, 36.0f);
  EXPECT_EQ(s32{Effect().state()}, 1);
  EXPECT_EQ(CountOf("Unlock"), 3);
  // The upload marks the set's instances drawn, the count its upload count, the window
  // flipped.
  EXPECT_EQ(E().Load<u32>(set + 64), 0x880000u);
  EXPECT_EQ(E().Load<u32>(set + 4), 186u);
  EXPECT_EQ(Window(), (std::vector<f32>{0.0f, 0.0f, 1.0f, -1.0f}));
  EXPECT_TRUE(PartAndCanaryUntouched());
  EXPECT_EQ(E().Load<f32>(kCoords + 8 * 185), 3.0f);
  EXPECT_EQ(E().Load<f32>(kCoords + 8 * 185 + 4), 2.0f);
  // The last six were never written: the origin.
  for (u32 i = 180 * 3; i < 186 * 3; ++i) EXPECT_EQ(first[i], 0.0f);
}

TEST_F(LevelRingEffectTest, AClosedRingTurnsIntoTheColumnButDrawsTheRingOnceMore) {
  Construct();
  Start();
  // Exactly the limit, which the step's <= already counts as closed.
  Effect().radius() = kEndRadius;
  SetFrameTime(16);
  // Clears the construction's log so that the counts below belong to the updates.
  log.clear();
  Update();
  EXPECT_EQ(s32{Effect().state()}, 2);
  EXPECT_EQ(CountOf("Cue 1000014 0"), 1);
  const std::vector<f32> v = UploadedPositions();
  const f32 step = kFullTurn / 90;
  f32 a = 0.0f;
  for (u32 e = 0; e < 90; ++e) {
    // Adds up in f32 as the effect does, which keeps the expected angles in step with the built
    // ones.
    a = a + step;
    const f32 c = static_cast<f32>(math::Cos(a));
    const f32 s = static_cast<f32>(math::Sin(a));
    // (1 + (6 / 5) / 4) * 6 = 7.8, using the new radius of 6 and not the 5 the step began with.
    const f32 outer = (kOuterBase + (6.0f / kEndRadius) / kOuterDivisor) * 6.0f;
    EXPECT_NEAR(v[3 * e], c * 6.0f, 1e-4) << e;
    EXPECT_EQ(v[3 * e + 1], 47.0f) << e;
    EXPECT_NEAR(v[3 * e + 2], s * 6.0f, 1e-4) << e;
    EXPECT_NEAR(v[3 * (e + 90)], c * outer, 1e-4) << e;
    EXPECT_EQ(v[3 * (e + 90) + 1], 47.0f) << e;
    EXPECT_NEAR(E().Load<f32>(Effect().directions() + 12 * e), c, 1e-6) << e;
  }
  // The spin turns by dt x N / 25 about y, about the effect's own position.
  const std::string m = HexText(Effect().translation());
  // 16 * 1 / 25 = 0.64 for a frame of 16 ms.
  EXPECT_TRUE(Logged("Rotate " + m + " (0,1,0) 0.64 2"));
  EXPECT_TRUE(Logged("Rotate " + m + " (1,0,0) 0 2"));
  Update();
  // The second update runs in state 2, so the cue must not sound again.
  EXPECT_EQ(CountOf("Cue"), 1);
}

// The time stays at 0, so a state set by hand holds through its update as long as its height is
// above the limit. That lets each rule be checked on its own.
TEST_F(LevelRingEffectTest, TheUploadColoursFollowTheStatesRules) {
  Construct();
  Start();
  SetFrameTime(0);
  // State 1: pale up to vertex 93, green from 94 with half the alpha (3000 / 36 = 83).
  Update();
  EXPECT_EQ(Colour(93, 0), 212);
  EXPECT_EQ(Colour(93, 3), 83);
  EXPECT_EQ(Colour(94, 0), 121);
  EXPECT_EQ(Colour(94, 1), 200);
  EXPECT_EQ(Colour(94, 2), 12);
  EXPECT_EQ(Colour(94, 3), 41);
  // State 2: the rings alternate every 30 vertices, alpha 70.
  Effect().state() = 2;
  Effect().height() = 40.0f;
  Update();
  // Vertices at both ends of a ring are taken, to pin the change to multiples of 30.
  for (u32 i : {0u, 29u, 60u, 120u}) EXPECT_EQ(Colour(i, 0), 212) << i;
  for (u32 i : {30u, 59u, 90u, 179u}) EXPECT_EQ(Colour(i, 0), 121) << i;
  EXPECT_EQ(Colour(100, 3), 70);
  // State 3: alpha falls from 70 to 1 at vertex 179.
  Effect().state() = 3;
  Update();
  EXPECT_EQ(Colour(0, 3), 70);
  EXPECT_EQ(Colour(90, 3), 35);
  EXPECT_EQ(Colour(179, 3), 1);
  EXPECT_EQ(Colour(31, 0), 121);
  // State 4: alpha 0, the colours kept.
  Effect().state() = 4;
  Update();
  // The green left by state 3 must survive, as state 4 writes nothing but the alpha byte.
  EXPECT_EQ(Colour(31, 0), 121);
  EXPECT_EQ(Colour(31, 3), 0);
  EXPECT_EQ(Colour(0, 3), 0);
}

TEST_F(LevelRingEffectTest, TheColumnsSinkAndTheirRingsStack) {
  Construct();
  Start();
  Effect().state() = 2;
  Effect().height() = 30.0f;
  Effect().radius() = 6.0f;
  // At 25 ms the factor dt / 25 is 1, so the heights move by exact amounts.
  SetFrameTime(25);
  Update();
  // h = 30 - (90 / 30) x 25 / 25 = 27; ring k sits at k x (27 / L), ring 5 first.
  EXPECT_EQ(f32{Effect().height()}, 27.0f);
  std::vector<f32> v = UploadedPositions();
  // The rings come out at 27, 21.6, 16.2, 10.8, 5.4 and 0.
  for (u32 n = 0; n < 6; ++n) EXPECT_NEAR(v[3 * (30 * n) + 1], (5 - n) * (27.0f / 5), 1e-4) << n;
  // At or below the end height the narrow column begins: r = 6, h = 10, +4 = 1.
  Effect().height() = 20.0f;
  // This update ends state 2 but still builds the wide column, so the vertices are not compared
  // until the next one.
  Update();
  EXPECT_EQ(s32{Effect().state()}, 3);
  EXPECT_EQ(u32{Effect().narrow()}, 1u);
  EXPECT_EQ(f32{Effect().height()}, 10.0f);
  // Narrow: y = (h - k h / L) / D, and rings at or under T are widened and mirrored.
  Update();
  // 10 - 2 * 25 / 25 = 8.
  EXPECT_EQ(f32{Effect().height()}, 8.0f);
  v = UploadedPositions();
  const f32 h = 8.0f;
  for (u32 n = 0; n < 6; ++n) {
    const u32 k = 5 - n;
    f32 y = (h - k * (h / 5)) / 2;
    f32 r = 6.0f;
    // Rings 5, 4 and 3 at 0, 0.8 and 1.6 fall under the limit of 2 and are mirrored; ring 2 at 2.4
    // is the first that is not.
    if (y <= kLowRing) {
      r += static_cast<f32>((6 - k) / 3);
      y = -y;
    }
    // The heights show the mirroring and the distances from the axis show the widening, so the two
    // are checked apart.
    EXPECT_NEAR(v[3 * (30 * n) + 1], y, 1e-4) << k;
    EXPECT_NEAR(std::hypot(v[3 * (30 * n)], v[3 * (30 * n) + 2]), r, 1e-4) << k;
  }
  // Equal to the end height, which is enough to finish the narrow column.
  Effect().height() = 2.0f;
  Update();
  EXPECT_EQ(s32{Effect().state()}, 4);
}

// The first draw covers a running effect and the second the finished one, which goes idle but is
// still rendered. After that neither Draw nor UpdateIfActive may render or upload, so both counts
// stay at 2.
TEST_F(LevelRingEffectTest, TheFinishedEffectIsDrawnOnceMoreThenIdle) {
  Construct();
  Start();
  SetFrameTime(16);
  Draw();
  EXPECT_EQ(CountOf("Render " + HexText(part)), 1);
  Effect().state() = 4;
  Draw();
  EXPECT_EQ(s32{Effect().state()}, 0);
  EXPECT_EQ(CountOf("Render"), 2);
  Draw();
  CallThiscall<void>(sym::game::LevelRingEffectUpdateIfActive.address, effect);
  EXPECT_EQ(CountOf("Render"), 2);
  EXPECT_EQ(CountOf("Unlock"), 2);
}

TEST_F(LevelRingEffectTest, DeleteReleasesTheMeshMatricesAndTexture) {
  Construct();
  const u32 directions = Effect().directions();
  ASSERT_NE(directions, 0u);
  const u32 translation = Effect().translation();
  const u32 rotation = Effect().rotation();
  log.clear();
  // With flags 0 the object's memory is kept, so its cleared fields can still be read below.
  EXPECT_EQ(CallThiscall(sym::game::LevelRingEffectDelete.address, effect, 0u), effect);
  // The part must leave the world before it is destroyed, and its frame, the matrices and the
  // texture follow in that order.
  const std::vector<std::string> expected = {"WorldRemove " + HexText(kWorld) + " " + HexText(part),
                                             "PartDestroy " + HexText(part),
                                             "FrameDestroy " + HexText(frame),
                                             "MatrixDestroy " + std::to_string(translation),
                                             "MatrixDestroy " + std::to_string(rotation),
                                             "TextureRelease " + HexText(kTexture)};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(u32{Effect().part()}, 0u);
  // The frame member still holds the destroyed frame's address; a zero `part` is what marks the
  // mesh as gone.
  EXPECT_EQ(u32{Effect().frame()}, frame);
  EXPECT_EQ(u32{Effect().vertices()}, 0u);
  EXPECT_EQ(u32{Effect().texture()}, 0u);
  EXPECT_EQ(u32{Effect().mesh_count()}, 186u);
  // A second release of the mesh finds nothing to free and just clears the count, which Delete had
  // left at 186.
  CallThiscall<void>(sym::game::LevelRingEffectReleaseMesh.address, effect);
  EXPECT_EQ(u32{Effect().mesh_count()}, 0u);
}

// Replaces the four reset routines with fakes that log their names, so the manager's set-up can be
// checked for order without the real lists.
class ManagerSetup : public LevelRingEffectTest {
 protected:
  void SetUp() override {
    LevelRingEffectTest::SetUp();
    for (const char* name : {"game::LevelListCReset", "game::BillboardListReset",
                             "game::SimBodyListReset", "game::EffectSlotsReset"}) {
      // Copied into a string that the lambda captures by value, since the fake is called after the
      // loop has ended.
      const std::string n = name;
      Add<void()>(name, [this, n]() { Log(n); });
    }
  }
};

TEST_F(ManagerSetup, ResetsTheListsAndMakesTheEffect) {
  E().Store<u32>(0x3331F0, 0x11);
  // A stale value in the manager's slot shows that set-up overwrites it, with a new effect here
  // and with 0 in the next test.
  E().Store<u32>(kManager + 8, 0xDEAD);
  EXPECT_EQ(CallThiscall(sym::game::LevelObjectManagerSetup.address, kManager), 1u);
  const u32 made = E().Load<u32>(kManager + 8);
  ASSERT_NE(made, 0u);
  EXPECT_EQ(E().Load<u32>(made + 96), kTexture);
  EXPECT_EQ(E().Load<u32>(0x3331F0), 0xFFFFFFFFu);
  EXPECT_EQ(log.front(), "game::LevelListCReset");
  EXPECT_EQ(log[1], "game::BillboardListReset");
  EXPECT_EQ(log[2], "game::SimBodyListReset");
  // The slots are reset last, after the effect's construction has added its own lines to the log.
  EXPECT_EQ(log.back(), "game::EffectSlotsReset");
  // This effect is not the fixture's `effect`, so TearDown would not release it. Flag 1 frees the
  // object along with its mesh.
  CallThiscall(sym::game::LevelRingEffectDelete.address, made, 1u);
}

TEST_F(ManagerSetup, ARefusedAllocationLeavesNoEffectAndStillResets) {
  // With the allocation refused, set-up still returns 1 and stores 0.
  Add<u32(u32)>("game::CrtOperatorNew", [](u32) { return 0u; });
  E().Store<u32>(kManager + 8, 0xDEAD);
  EXPECT_EQ(CallThiscall(sym::game::LevelObjectManagerSetup.address, kManager), 1u);
  EXPECT_EQ(E().Load<u32>(kManager + 8), 0u);
  // The log holds the four resets and no matrix or texture line, so the constructor was not run on
  // a null address.
  EXPECT_EQ(log, (std::vector<std::string>{"game::LevelListCReset", "game::BillboardListReset",
                                           "game::SimBodyListReset", "game::EffectSlotsReset"}));
}

}  // namespace
}  // namespace qv::game::level_ring_effect_test

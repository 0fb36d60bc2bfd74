// The part pipeline, its render callback and the two-stage mesh draw as logs of the calls
// they make, with every device and engine neighbour faked.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/objects/testing/object_model_fixture.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game::part_pipeline_test {
namespace {

using testing::Fake;
using testing::ObjectModelFixture;

// Guest addresses as plain numbers. They have to agree with the symbols the code under test uses
// for its texture constant, stage table, dirty word and mask table, or the planted values would
// not be the ones it reads.
constexpr u32 kConstantMatrix = 0x2D2DC8;
constexpr u32 kStageTable = 0x21B220;
constexpr u32 kDirtyWord = 0x21B21C;
constexpr u32 kMasks = 0x2B9358;

using StageFake = Fake<void(u32, u32, u32)>;
using Std2 = Fake<u32(u32, u32), Convention::kStdcall>;
using Std3 = Fake<u32(u32, u32, u32), Convention::kStdcall>;

// Words are printed in decimal, so a handle of 0x3300 appears in an expected line as 13056.
std::string Line(const char* what, std::initializer_list<u32> words) {
  std::string s = what;
  for (const u32 w : words) s += " " + std::to_string(w);
  return s;
}

// Replaces the neighbours of the callback and the mesh draw with fakes that append to one log, so
// a test can check the order of calls as well as their arguments. The stage-state accessors stay
// real unless a test calls LogStageStates.
class PartPipeline : public ObjectModelFixture {
 protected:
  void SetUp() override {
    ObjectModelFixture::SetUp();
    // C doubles x and y and moves by (0.5, 0.25) in its last row.
    const f32 c[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0.5f, 0.25f, 0, 1};
    for (u32 i = 0; i < 16; ++i) env().Store<f32>(kConstantMatrix + 4 * i, c[i]);
    // The masks use bits 8 to 29, clear of the low bits that 1 << stage sets for stages 0 to 3. A
    // test can thus tell from the dirty word which of the two ways marked it.
    for (u32 i = 0; i < 22; ++i) env().Store<u32>(kMasks + 4 * i, 0x100u << i);
    Hook<Std3>(sym::game::SdkDeviceSetStreamSource.address, [this](u32 s, u32 vb, u32 stride) {
      return Log("stream", {s, vb, stride});
    });
    Hook<Fake<void(u32, u32, u32, u32)>>(sym::game::LightingSetupForObject.address,
                                         [this](u32 e, u32 o, u32 t, u32 f) {
                                           Log("light", {e, o, t, f});
                                         });
    Hook<Fake<u32()>>(sym::game::LightingTakeChangedFlag.address,
                      [this] { return Log("taken", {}); });
    Hook<Fake<void(u32)>>(sym::game::MaterialApplyColours.address,
                          [this](u32 m) { Log("colours", {m}); });
    Hook<Fake<u32(u32, u32)>>(sym::game::EngineSetRenderState.address, [this](u32 s, u32 v) {
      return Log("render", {s, v});
    });
    Hook<Fake<u32(u32)>>(sym::game::DeviceSetVertexShaderCached.address,
                         [this](u32 h) { return Log("vs", {h}); });
    Hook<Fake<u32(u32)>>(sym::game::DeviceSetPixelShaderCached.address,
                         [this](u32 h) { return Log("ps", {h}); });
    Hook<Fake<void(u32, u32)>>(sym::game::MeshSetTextureStages.address, [this](u32 m, u32 f) {
      Log("prepare", {m, f});
    });
    Hook<Fake<u32()>>(sym::game::MeshRestoreTextureStages.address,
                      [this] { return Log("finish", {}); });
    Hook<Fake<void(u32, u32)>>(sym::game::BindTexture.address, [this](u32 t, u32 s) {
      Log("bind", {t, s});
    });
    // Not logged itself; its result shows up as the material's address plus 64 in the bind of
    // stage 1.
    Hook<Fake<u32(u32)>>(sym::game::MaterialTexTransformWord.address, [](u32 m) { return m + 64; });
    // Makes a fake that fills the six floats with base, base + 1 and so on: 1 to 6 for the first
    // matrix, 7 to 12 for the second. The differing values show which set a logged transform was
    // built from.
    const auto matrix = [](f32 base) {
      return [base](Env& g, u32, u32 t) {
        for (u32 i = 0; i < 6; ++i) g.Store<f32>(t + 4 * i, base + static_cast<f32>(i));
        return 0u;
      };
    };
    Hook<Fake<u32(u32, u32)>>(sym::game::MaterialStage1TextureMatrix.address, matrix(1.0f));
    Hook<Fake<u32(u32, u32)>>(sym::game::MaterialStage2TextureMatrix.address, matrix(7.0f));
    Hook<Std3>(sym::game::SdkMatrixMultiply4x4.address, [](Env& g, u32 out, u32 a, u32 b) {
      // The product is gathered in r first because the caller passes the same address for out and
      // a; storing directly would spoil rows still to be read.
      f32 r[16];
      for (u32 i = 0; i < 4; ++i)
        for (u32 j = 0; j < 4; ++j) {
          f32 sum = 0;
          for (u32 k = 0; k < 4; ++k)
            sum += g.Load<f32>(a + 16 * i + 4 * k) * g.Load<f32>(b + 16 * k + 4 * j);
          r[4 * i + j] = sum;
        }
      for (u32 i = 0; i < 16; ++i) g.Store<f32>(out + 4 * i, r[i]);
      return out;
    });
    Hook<Std2>(sym::game::SdkDeviceSetTransform.address, [this](Env& g, u32 which, u32 m) {
      // The floats are copied at the time of the call, since the matrix lies in the caller's guest
      // frame and is gone once the draw returns. The log line holds just the transform number.
      std::vector<f32> v(16);
      for (u32 i = 0; i < 16; ++i) v[i] = g.Load<f32>(m + 4 * i);
      transforms.push_back(v);
      return Log("transform", {which});
    });
    Hook<Std3>(sym::game::SdkDeviceDrawIndexedVertices.address, [this](u32 p, u32 n, u32 i) {
      return Log("draw", {p, n, i});
    });
    // Needed even by tests that keep the real setter, because the mesh draw sets state 28 of stage
    // 1 and the setter hands that on to this library call.
    Hook<Std2>(sym::game::SdkDeviceSetTextureStageState28.address, [this](u32 s, u32 v) {
      return Log("state28", {s, v});
    });
  }
  void TearDown() override {
    // The fakes are removed while the base fixture is still up, in the reverse of the order in
    // SetUp.
    fakes_.clear();
    ObjectModelFixture::TearDown();
  }
  template <class F, class B>
  void Hook(u32 entry, B body) {
    // A shared_ptr<void> made from a shared_ptr<F> still destroys an F, which lets one vector own
    // fakes of different types.
    fakes_.push_back(std::make_shared<F>(entry, std::move(body)));
  }
  // Stage states as logged calls instead of the device table.
  void LogStageStates() {
    Hook<StageFake>(sym::game::DeviceSetTextureStageState.address, [this](u32 s, u32 n, u32 v) {
      Log("stage", {s, n, v});
    });
    Hook<StageFake>(sym::game::DeviceGetTextureStageState.address,
                    [this](Env& g, u32 s, u32 n, u32 out) {
                      Log("get", {s, n});
                      // The value depends on the state number, so a restore can be recognised in
                      // the log: state 12 comes back as 62 and state 16 as 66.
                      g.Store<u32>(out, 50 + n);
                    });
  }
  // Returns 0 so that a fake with a result can log and return in one statement.
  u32 Log(const char* what, std::initializer_list<u32> words) {
    log.push_back(Line(what, words));
    return 0;
  }
  // An entry with `meshes` records whose materials have alpha `alpha` and pixel shader `ps`.
  u32 PlantEntry(u32 meshes, u8 alpha, u32 ps, u32 blend = 0) {
    // The header holds the primitive at +8, the stride at +16, the vertex buffer at +24, the
    // vertex alpha word at +28 and the bounds of the mesh records at +32 and +36.
    const u32 e = Allocate(40);
    const u32 prim = Allocate(12);
    env().Store<u32>(prim + 8, 5);
    env().Store<u32>(e + 8, prim);
    env().Store<u32>(e + 16, 36);
    env().Store<u32>(e + 24, 0x4000);
    env().Store<u32>(e + 28, blend);
    // There is room for one record more than asked for, so an entry without meshes still gets a
    // real address, with the first and end bounds equal.
    const u32 first = Allocate(28 * (meshes + 1));
    for (u32 i = 0; i < meshes; ++i) {
      const u32 m = first + 28 * i;
      const u32 material = Allocate(8);
      // Texture, index count and index address all grow with i, so the log tells the meshes apart:
      // mesh 1 draws 31 indices from 0x9001.
      env().Store<u32>(material, 0x7000 + i);
      // The alpha is the last byte of the word at +4.
      env().Store<u8>(material + 7, alpha);
      env().Store<u32>(m + 8, 30 + i);
      env().Store<u32>(m + 12, 0x9000 + i);
      env().Store<u32>(m + 16, material);
      env().Store<u32>(m + 20, 0x42);
      env().Store<u32>(m + 24, ps);
    }
    env().Store<u32>(e + 32, first);
    env().Store<u32>(e + 36, first + 28 * meshes);
    return e;
  }
  u32 Mesh(u32 e, u32 i) { return env().Load<u32>(e + 32) + 28 * i; }
  u32 MaterialOf(u32 mesh) { return env().Load<u32>(mesh + 16); }

  std::vector<std::string> log;
  std::vector<std::vector<f32>> transforms;

 private:
  std::vector<std::shared_ptr<void>> fakes_;
};

// Follows one mesh through the callback. Type 0x1203 is cut to 3, alpha 0x80 turns blending on,
// and pixel shader 0 brings in the prepare and finish pair. Flag 0x80 selects both the material's
// texture and coordinate set 1. The order matters as much as the values, since the whole log is
// compared.
TEST_F(PartPipeline, OneMeshGivesTheGoldenCallLog) {
  LogStageStates();
  const u32 e = PlantEntry(1, 0x80, 0);
  const u32 mesh = Mesh(e, 0);
  const u32 mat = MaterialOf(mesh);
  CallCdecl<void>(sym::game::PartRenderCallback.address, e, 0x600u, 0x1203u, 0x80u);
  const std::vector<std::string> want = {
      Line("stream", {0, 0x4000, 36}),
      Line("light", {e, 0x600, 3, 0x80}),
      Line("colours", {mesh}),
      Line("bind", {0x7000, 0}),
      Line("render", {12, 1}),
      Line("vs", {0x42}),
      Line("prepare", {mesh, 0x80}),
      Line("ps", {0}),
      Line("bind", {mat + 64, 1}),
      Line("stage", {1, 28, 1}),
      Line("stage", {0, 21, 2}),
      Line("transform", {2}),
      Line("stage", {1, 21, 2}),
      Line("transform", {3}),
      Line("get", {0, 12}),
      Line("get", {0, 16}),
      Line("stage", {0, 12, 2}),
      Line("stage", {0, 14, 2}),
      Line("stage", {0, 16, 2}),
      Line("stage", {0, 18, 2}),
      Line("stage", {1, 12, 14}),
      Line("stage", {1, 14, 2}),
      Line("stage", {1, 15, 1}),
      Line("stage", {1, 16, 2}),
      Line("stage", {1, 18, 1}),
      Line("stage", {2, 12, 4}),
      Line("stage", {2, 14, 1}),
      Line("stage", {2, 15, 0}),
      Line("stage", {2, 16, 2}),
      Line("stage", {2, 18, 1}),
      Line("draw", {5, 30, 0x9000}),
      Line("finish", {}),
      Line("stage", {0, 12, 62}),
      Line("stage", {0, 16, 66}),
      Line("bind", {0, 1}),
      Line("stage", {1, 12, 1}),
      Line("stage", {2, 12, 1}),
      Line("taken", {}),
  };
  EXPECT_EQ(log, want);
  // Rows t0 t1 0 0 / t2 t3 0 0 / t4 t5 1 0 / 0 0 0 1, times C.
  const std::vector<f32> m0 = {2, 4, 0, 0, 6, 8, 0, 0, 10, 12, 1, 0, 0.5f, 0.25f, 0, 1};
  // Built from 7 to 12, doubled by C: t0 = 7 gives 14. The last row holds C's movement alone,
  // because the matrix built from t ends in 0 0 0 1.
  const std::vector<f32> m1 = {14, 16, 0, 0, 18, 20, 0, 0, 22, 24, 1, 0, 0.5f, 0.25f, 0, 1};
  ASSERT_EQ(transforms.size(), 2u);
  EXPECT_EQ(transforms[0], m0);
  EXPECT_EQ(transforms[1], m1);
}

TEST_F(PartPipeline, FlagsShadersAndAlphaChooseTheirCalls) {
  LogStageStates();
  struct Case {
    u32 flags;
    u8 alpha;
    u32 ps;
    u32 blend;
    u32 texture0;
    u32 coordinates;
    u32 render12;
    bool fixed;
  };
  // The rows try each flag alone, neither and both. Blending is turned on once by the vertex alpha
  // word with material alpha 255 and once by alpha 254 alone, and the two rows with pixel shader
  // 0x77 must skip the prepare and finish calls.
  const Case cases[] = {
      {0x80, 255, 0, 0, 0x7000, 1, 0, true},
      {0x04, 255, 0, 1, 0x7000, 0, 1, true},
      {0x00, 254, 0x77, 0, 0, 0, 1, false},
      {0x84, 255, 0x77, 0, 0x7000, 1, 0, false},
  };
  for (const Case& c : cases) {
    log.clear();
    const u32 e = PlantEntry(1, c.alpha, c.ps, c.blend);
    const u32 mesh = Mesh(e, 0);
    // The draw is called directly and not through the callback, so the bind of stage 0 is the very
    // first log line and the render state the second.
    CallCdecl<void>(sym::game::DrawMeshTwoStage.address, e, mesh, c.flags);
    auto has = [this](const std::string& l) {
      return std::find(log.begin(), log.end(), l) != log.end();
    };
    // Names the failing case by its flags, which differ in all four rows.
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(log.at(0), Line("bind", {c.texture0, 0}));
    EXPECT_EQ(log.at(1), Line("render", {12, c.render12}));
    EXPECT_TRUE(has(Line("stage", {1, 28, c.coordinates})));
    EXPECT_EQ(has(Line("prepare", {mesh, c.flags})), c.fixed);
    EXPECT_EQ(has(Line("finish", {})), c.fixed);
    EXPECT_TRUE(has(Line("ps", {c.ps})));
  }
}

// With no records the loop body never runs, yet the calls before and after it must still be made.
TEST_F(PartPipeline, AnEmptyPartStillSetsTheStreamAndLights) {
  const u32 e = PlantEntry(0, 0x80, 0);
  CallCdecl<void>(sym::game::PartRenderCallback.address, e, 1u, 2u, 0u);
  EXPECT_EQ(log, (std::vector<std::string>{Line("stream", {0, 0x4000, 36}),
                                           Line("light", {e, 1, 2, 0}), Line("taken", {})}));
}

// Runs the real stage-state accessors over a planted table, so it checks what two meshes in a row
// leave behind and not which calls were made.
TEST_F(PartPipeline, TwoMeshesLeaveTheStageTable) {
  for (u32 s = 0; s < 3; ++s)
    for (u32 n = 0; n < 32; ++n)
      env().Store<u32>(kStageTable + 128 * s + 4 * n, 0xA00 + 32 * s + n);
  env().Store<u32>(kDirtyWord, 0);
  const u32 e = PlantEntry(2, 0x80, 0);
  CallCdecl<void>(sym::game::PartRenderCallback.address, e, 0x600u, 3u, 0x80u);
  const auto count = [this](const std::string& what) {
    return std::count(log.begin(), log.end(), what);
  };
  EXPECT_EQ(count(Line("colours", {Mesh(e, 0)})), 1);
  EXPECT_EQ(count(Line("draw", {5, 30, 0x9000})), 1);
  EXPECT_EQ(count(Line("draw", {5, 31, 0x9001})), 1);
  EXPECT_EQ(count(Line("state28", {1, 1})), 2);
  // States 12 and 16 of stage 0 are back at their planted values after the second mesh too, which
  // needs the first mesh to have restored them before the second saved them.
  EXPECT_EQ(env().Load<u32>(kStageTable + 4 * 12), 0xA00u + 12);
  EXPECT_EQ(env().Load<u32>(kStageTable + 4 * 16), 0xA00u + 16);
  // Stages 1 and 2 end with 1 in state 12, not with what was planted.
  EXPECT_EQ(env().Load<u32>(kStageTable + 128 + 4 * 12), 1u);
  EXPECT_EQ(env().Load<u32>(kStageTable + 256 + 4 * 12), 1u);
  // This state and state 21 below are not put back, so they keep what the draw wrote.
  EXPECT_EQ(env().Load<u32>(kStageTable + 128 + 4 * 15), 1u);
  EXPECT_EQ(env().Load<u32>(kStageTable + 4 * 21), 2u);
}

TEST_F(PartPipeline, TheStageStateSetterWritesMarksOrHandsOver) {
  // These three stand at the library entries for states 22 to 27, 29 and 30; the fake for state 28
  // already comes from SetUp.
  Std3 f22(0x1F91E0, [this](u32 s, u32 n, u32 v) { return Log("state22", {s, n, v}); });
  Std2 f29(0x1F9250, [this](u32 s, u32 v) { return Log("state29", {s, v}); });
  Std2 f30(0x1F9290, [this](u32 s, u32 v) { return Log("state30", {s, v}); });
  const u32 set = sym::game::DeviceSetTextureStageState.address;
  // Bit 0 is set beforehand to show that marks are added: 0x1 with 1 << 2 for stage 2 gives 0x5.
  env().Store<u32>(kDirtyWord, 0x1);
  CallCdecl<void>(set, 2u, 5u, 0x55u);
  EXPECT_EQ(env().Load<u32>(kStageTable + 256 + 20), 0x55u);
  EXPECT_EQ(env().Load<u32>(kDirtyWord), 0x5u);
  CallCdecl<void>(set, 1u, 14u, 0x66u);
  // Stage 1 starts at 128 and state 14 lies 56 bytes in. Its mark is the planted mask 0x100 << 14,
  // not a bit for the stage.
  EXPECT_EQ(env().Load<u32>(kStageTable + 128 + 56), 0x66u);
  EXPECT_EQ(env().Load<u32>(kDirtyWord), 0x5u | (0x100u << 14));
  const u32 before = env().Load<u32>(kDirtyWord);
  // Five calls give four log lines, because state 31 is dropped. The states handed over must leave
  // the dirty word alone.
  for (const u32 n : {22u, 28u, 29u, 30u, 31u}) CallCdecl<void>(set, 3u, n, 7u);
  EXPECT_EQ(log, (std::vector<std::string>{Line("state22", {3, 22, 7}), Line("state28", {3, 7}),
                                           Line("state29", {3, 7}), Line("state30", {3, 7})}));
  EXPECT_EQ(env().Load<u32>(kDirtyWord), before);
  EXPECT_EQ(env().Load<u32>(kStageTable + 384 + 4 * 31), 0u);
  const u32 out = Allocate(4);
  CallCdecl<void>(sym::game::DeviceGetTextureStageState.address, 1u, 14u, out);
  EXPECT_EQ(env().Load<u32>(out), 0x66u);
}

TEST_F(PartPipeline, CreationBuildsOrDestroys) {
  std::vector<std::string> calls;
  // The fakes capture these by reference, so changing them between calls steers the next creation
  // into a failure.
  u32 created = 0x3300, opened = 1;
  Fake<u32()> create(sym::game::PipelineCreate.address, [&] {
    calls.push_back("create");
    return created;
  });
  Fake<u32(u32)> open(sym::game::PipelineOpenForEdit.address, [&](u32 p) {
    calls.push_back(Line("open", {p}));
    return opened;
  });
  Fake<u32()> node(sym::game::PartRenderNodeDefinition.address, [&] { return 0x88u; });
  Fake<u32(u32, u32, u32)> add(sym::game::PipelineAddNodes.address, [&](u32 p, u32 d, u32 z) {
    calls.push_back(Line("add", {p, d, z}));
    return 1u;
  });
  Fake<u32(u32)> build(sym::game::PipelineBuild.address, [&](u32 p) {
    calls.push_back(Line("build", {p}));
    return 0u;
  });
  Fake<u32(u32)> destroy(sym::game::PipelineDestroy.address, [&](u32 p) {
    calls.push_back(Line("destroy", {p}));
    return 1u;
  });
  const u32 entry = sym::game::CreatePartPipeline.address;
  // 0x3300 and 0x88 appear in the lines below as 13056 and 136.
  EXPECT_EQ(CallCdecl(entry), 0x3300u);
  EXPECT_EQ(calls,
            (std::vector<std::string>{"create", "open 13056", "add 13056 136 0", "build 13056"}));
  calls.clear();
  opened = 0;
  EXPECT_EQ(CallCdecl(entry), 0u);
  // A pipeline that fails to open is destroyed without any node having been added.
  EXPECT_EQ(calls, (std::vector<std::string>{"create", "open 13056", "destroy 13056"}));
  calls.clear();
  created = 0;
  EXPECT_EQ(CallCdecl(entry), 0u);
  // Without a pipeline there is nothing to open or destroy.
  EXPECT_EQ(calls, (std::vector<std::string>{"create"}));
}

}  // namespace
}  // namespace qv::game::part_pipeline_test

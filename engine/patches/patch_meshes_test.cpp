// The patch mesh record: its layout, the counts it refuses, reference counting with its
// cached geometry, patches and their materials; and the patch module's opens, level
// parameters and level callbacks.

#include "engine/patches/patch_meshes.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/patches/patch_module.h"
#include "engine/testing/model_fixture.h"
#include "engine/transforms/cameras.h"
#include "engine/worlds/materials.h"

namespace qv::patch_meshes_test {
namespace {

using testing::Word;

// A non-zero word that the open test can recognise in the first pipeline slot.
u32 PipelineBuildFake() {
  return 0x9100;
}
// Leaves the other three pipeline words at 0, which PatchPipelinesDestroy skips.
u32 CreateNothing() {
  return 0;
}
// Takes the place of the real destroy, since 0x9100 is not the address of a pipeline.
u32 DestroyFake(u32) {
  return 1;
}

// Calls the mesh functions by symbol name and then reads the record straight from guest memory, so
// both the registered calls and the layout are checked.
class PatchMeshes : public testing::ModelFixture {
 protected:
  game::PatchMesh Mesh(uint32_t mesh) { return env()[Guest<game::PatchMesh>{mesh}]; }
  // The order is quads, triangles, points, as in PatchMeshCreate; the descriptor lists the same
  // counts the other way round.
  uint32_t Create(int32_t q, int32_t t, int32_t v, uint32_t format) {
    return CallNamed("game::PatchMeshCreate", {static_cast<uint32_t>(q), static_cast<uint32_t>(t),
                                               static_cast<uint32_t>(v), format});
  }
};

// Two quads, one triangle patch and 16 points with every array and one set: 96 + 2 * 68 + 44 + 16
// * 36 = 852 bytes.
TEST_F(PatchMeshes, TheBlockHoldsPatchesThenThePresentArrays) {
  const uint32_t mesh = Create(2, 1, 16, 0x00010007);
  ASSERT_NE(mesh, 0u);
  EXPECT_EQ(BlockSize(mesh), 852u);
  const game::PatchMesh m = Mesh(mesh);
  // Each address is the previous one plus its array: 96 + 136 = 232, + 44 = 276, + 16 * 12 = 468,
  // + 192 = 660, + 16 * 4 = 724. The set's 128 bytes end at 852.
  EXPECT_EQ(u32{m.quads()}, mesh + 96);
  EXPECT_EQ(u32{m.tris()}, mesh + 232);
  EXPECT_EQ(u32{m.positions()}, mesh + 276);
  EXPECT_EQ(u32{m.normals()}, mesh + 468);
  EXPECT_EQ(u32{m.colours()}, mesh + 660);
  EXPECT_EQ(u32{m.texture_sets()[0]}, mesh + 724);
  EXPECT_EQ(u32{m.texture_sets()[1]}, 0u);
  EXPECT_EQ(s32{m.set_count()}, 1);
  EXPECT_EQ(u32{m.changed()}, 0xFFFFu);
  EXPECT_EQ(s32{m.references()}, 1);
  EXPECT_EQ(CallNamed("game::PatchMeshGetMaterialCount", {mesh}), 0u);
  EXPECT_EQ(CallNamed("game::PatchMeshGetQuadPatch", {mesh, 1}), mesh + 96 + 68);
  EXPECT_EQ(CallNamed("game::PatchMeshGetTriPatch", {mesh, 0}), mesh + 232);
  // Offset 64 of the first quad patch is its material index, 0 from the clearing of the block.
  EXPECT_EQ(env().Load<u32>(mesh + 96 + 64), 0u);
  EXPECT_EQ(CallNamed("game::PatchMeshDestroy", {mesh}), 1u);
}

TEST_F(PatchMeshes, CountsThatDoNotFitTheBlockAreRefused) {
  struct Case {
    const char* what;
    uint32_t format;
    int32_t v, t, q, s;
  };
  // The huge count passes the sign check but needs 28 bytes for each of 0x7FFFFFFF points, far
  // over 32 bits. The other two cases stop at the first check: -1 quads, and nine sets where eight
  // is the limit.
  const Case cases[] = {
      {"huge point count", 0x7, 0x7FFFFFFF, 0, 0, 0},
      {"negative quads", 0x1, 4, 0, -1, 0},
      {"nine sets", 0x1, 4, 0, 1, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t desc =
        PlantWords({c.format, static_cast<uint32_t>(c.v), static_cast<uint32_t>(c.t),
                    static_cast<uint32_t>(c.q), static_cast<uint32_t>(c.s)});
    // Taken after the descriptor is planted, so the comparison below sees only blocks left behind
    // by the refused call.
    const uint32_t live = LiveBlocks();
    EXPECT_EQ(CallNamed("game::PatchMeshCreateFromDesc", {desc}), 0u);
    // A core code reports no module.
    EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x80000016}));
    EXPECT_EQ(LiveBlocks(), live);
  }
  // These counts are valid, so the 0 comes from the failed allocation and carries the
  // out-of-memory code instead.
  FailAllocation(1);
  EXPECT_EQ(Create(1, 0, 4, 1), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x80000013}));
}

// Two added references bring the count to 3; the three destroys then take it to 2, to 1 and to the
// freeing of the block.
TEST_F(PatchMeshes, DestroyCountsDownAndGivesUpTheCachedGeometryAtTwo) {
  const uint32_t mesh = Create(1, 0, 16, 1);
  CallNamed("game::PatchMeshAddRef", {mesh});
  CallNamed("game::PatchMeshAddRef", {mesh});
  EXPECT_EQ(CallNamed("game::PatchMeshDestroy", {mesh}), 1u);
  EXPECT_EQ(s32{Mesh(mesh).references()}, 2);
  const uint32_t geometry = NewGeometry();
  // Written straight into the field without adding a reference, so the release made by the next
  // destroy takes the geometry's only one.
  Mesh(mesh).geometry() = geometry;
  CallNamed("game::PatchMeshDestroy", {mesh});
  EXPECT_EQ(u32{Mesh(mesh).geometry()}, 0u);
  EXPECT_EQ(s32{Mesh(mesh).references()}, 1);
  // The geometry's one reference went with it.
  EXPECT_EQ(BlockSize(geometry), 0u);
  EXPECT_EQ(CallNamed("game::PatchMeshDestroy", {mesh}), 1u);
  EXPECT_EQ(BlockSize(mesh), 0u);
}

// Covers the index copy, the sharing of list entries and the two calls that take their arguments
// in registers.
TEST_F(PatchMeshes, PatchesNameMaterialsOfTheListOnce) {
  const uint32_t mesh = Create(2, 1, 16, 1);
  std::vector<uint32_t> indices;
  // Counting down from 15 to 0 makes the first and last index differ, so a shifted or short copy
  // shows: offset 0 must hold 15 and offset 60 must hold 0.
  for (uint32_t i = 0; i < 16; ++i) indices.push_back(15 - i);
  CallNamed("game::PatchMeshSetQuadPatch", {mesh, 1, PlantBytes(indices.data(), 64)});
  EXPECT_EQ(env().Load<u32>(mesh + 96 + 68), 15u);
  EXPECT_EQ(env().Load<u32>(mesh + 96 + 68 + 60), 0u);
  const uint32_t a = CallNamed("game::MaterialCreate", {});
  const uint32_t b = CallNamed("game::MaterialCreate", {});
  // Quads 0 and 1 share material a at index 0, and the triangle patch adds b at index 1, which
  // makes two entries for three patches.
  CallNamed("game::PatchMeshSetQuadPatchMaterial", {mesh, 0, a});
  CallNamed("game::PatchMeshSetQuadPatchMaterial", {mesh, 1, a});
  CallNamed("game::PatchMeshSetTriPatchMaterial", {mesh, 0, b});
  EXPECT_EQ(CallNamed("game::PatchMeshGetMaterialCount", {mesh}), 2u);
  EXPECT_EQ(CallNamed("game::PatchMeshGetQuadPatchMaterial", {mesh, 1}), a);
  EXPECT_EQ(CallNamed("game::PatchMeshGetTriPatchMaterial", {mesh, 0}), b);
  // The triangle patches start at 96 + 2 * 68 = 232, and the material index follows ten 4-byte
  // indices.
  EXPECT_EQ(env().Load<s32>(mesh + 232 + 40), 1);
  // Since b is already in the list, the call returns its index 1 and appends nothing.
  ctx.eax = mesh;
  ctx.edi = b;
  EXPECT_EQ(CallSymbol(SymbolNamed("game::PatchMeshAddMaterial"), {}).eax, 1u);
  ctx.eax = mesh;
  ctx.edx = 0;
  EXPECT_EQ(CallSymbol(SymbolNamed("game::PatchMeshMaterialAt"), {}).eax, a);
  CallNamed("game::MaterialRelease", {a});
  CallNamed("game::MaterialRelease", {b});
  CallNamed("game::PatchMeshDestroy", {mesh});
}

TEST_F(PatchMeshes, TheMaterialWalkStopsAtTheFirstNull) {
  std::vector<uint32_t> seen;
  // The callback returns its data argument, so the caller chooses the outcome: 0 stops the walk, 1
  // lets it go on.
  const testing::Fake<u32(u32, u32)> visit_material([&seen](u32 material, u32 data) {
    seen.push_back(material);
    return data;
  });
  const uint32_t visit = visit_material.address();
  const uint32_t mesh = Create(2, 0, 4, 1);
  // With an empty list the callback is not called, and the mesh still comes back.
  EXPECT_EQ(CallNamed("game::PatchMeshForAllMaterials", {mesh, visit, 0}), mesh);
  EXPECT_TRUE(seen.empty());
  const uint32_t a = CallNamed("game::MaterialCreate", {});
  const uint32_t b = CallNamed("game::MaterialCreate", {});
  CallNamed("game::PatchMeshSetQuadPatchMaterial", {mesh, 0, a});
  CallNamed("game::PatchMeshSetQuadPatchMaterial", {mesh, 1, b});
  CallNamed("game::PatchMeshForAllMaterials", {mesh, visit, 0});
  // The result is tested after the call, so the material that stops the walk has itself been
  // visited.
  EXPECT_EQ(seen, std::vector<uint32_t>{a});
  seen.clear();
  CallNamed("game::PatchMeshForAllMaterials", {mesh, visit, 1});
  EXPECT_EQ(seen, (std::vector<uint32_t>{a, b}));
  CallNamed("game::MaterialRelease", {a});
  CallNamed("game::MaterialRelease", {b});
  CallNamed("game::PatchMeshDestroy", {mesh});
}

class PatchModule : public testing::ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    // A fatal failure in the base setup does not leave this function by itself, and the steps
    // below need that setup.
    if (HasFatalFailure()) return;
    // PatchSetLevelParams reads its numerator from this image word, so it must hold 1.0 before the
    // first open.
    PlantImageData(
        std::vector<testing::ImageDatum>{testing::ImageWord(game::kFloatOne.address, Word(1.0f))});
    engine_data_ = Allocate(24);
    // PatchEngineDataOf adds this offset to kEngineGlobals. Storing the difference makes the sum
    // land on the 24-byte block, even if the unsigned subtraction wraps.
    env().Store<u32>(game::kPatchEngineOffset, engine_data_ - game::kEngineGlobals);
    FakeBatch batch(*this);
    InstallFakeOver(SymbolNamed("game::PatchPipelineBuild"), Cdecl<PipelineBuildFake>);
    for (const char* unused :
         {"game::PatchPipelineCreateUnused", "game::PatchPipelineCreateUnused1377D0",
          "game::PatchPipelineCreateUnused1377E0"}) {
      InstallFakeOver(SymbolNamed(unused), Cdecl<CreateNothing>);
    }
    InstallFakeOver(SymbolNamed("game::PipelineDestroy"), Cdecl<DestroyFake>);
  }
  // The words come in record order: far level, near level, near distance, far distance. The
  // distances are raw float bits, hence Word in the expectations.
  std::vector<uint32_t> Params() {
    const uint32_t out = Allocate(16);
    CallNamed("game::PatchGetLevelParams", {out});
    return {env().Load<u32>(out), env().Load<u32>(out + 4), env().Load<u32>(out + 8),
            env().Load<u32>(out + 12)};
  }
  uint32_t engine_data_ = 0;
};

TEST_F(PatchModule, OpensNestAndEveryOpenSetsTheDefaults) {
  EXPECT_EQ(CallNamed("game::PatchModuleOpen", {0x42, 0, 24}), 0x42u);
  const uint32_t part_pool = env().Load<u32>(game::kPatchPartPool);
  EXPECT_NE(part_pool, 0u);
  EXPECT_NE(env().Load<u32>(game::kPatchGeometryPool), 0u);
  EXPECT_EQ(env().Load<u32>(game::kPatchPipelines), 0x9100u);
  EXPECT_EQ(env().Load<u32>(game::kPatchPipelines + 4), 0u);
  EXPECT_EQ(Params(), (std::vector<uint32_t>{4, 12, Word(4.0f), Word(200.0f)}));
  // The default distances 4 and 200 span 196, and the levels go from 12 down to 4, so the slope is
  // -8 / 196.
  EXPECT_FLOAT_EQ(env().Load<f32>(engine_data_ + 20), 1.0f / 196.0f);
  EXPECT_FLOAT_EQ(env().Load<f32>(engine_data_ + 16), -8.0f / 196.0f);
  const uint32_t changed = PlantWords({1, 2, Word(1.0f), Word(3.0f)});
  CallNamed("game::PatchSetLevelParams", {changed});
  // The nested open keeps the pool but puts the defaults back over the parameters just changed.
  CallNamed("game::PatchModuleOpen", {0x42, 0, 24});
  EXPECT_EQ(env().Load<u32>(game::kPatchPartPool), part_pool);
  EXPECT_EQ(Params(), (std::vector<uint32_t>{4, 12, Word(4.0f), Word(200.0f)}));
  // Takes the open count from 2 to 1, so pipelines and pools stay; the next close reaches 0 and
  // clears them.
  CallNamed("game::PatchModuleClose", {0x42, 0, 24});
  EXPECT_EQ(env().Load<u32>(game::kPatchPipelines), 0x9100u);
  CallNamed("game::PatchModuleClose", {0x42, 0, 24});
  EXPECT_EQ(env().Load<u32>(game::kPatchPartPool), 0u);
  EXPECT_EQ(env().Load<u32>(game::kPatchGeometryPool), 0u);
  EXPECT_EQ(env().Load<u32>(game::kPatchPipelines), 0u);
  // Kept for last because attaching writes a newly registered offset over the planted one that
  // leads to engine_data_.
  EXPECT_EQ(CallNamed("game::PatchModuleAttach", {}), 1u);
}

TEST_F(PatchModule, TheDefaultCallbackLevelsByDepth) {
  CallNamed("game::PatchModuleOpen", {0, 0, 24});
  const uint32_t part = NewPart();
  const uint32_t data = Allocate(12);
  // Makes part plus offset land on the planted 12 bytes, where PatchPartDataOf will look.
  env().Store<u32>(game::kPatchPartOffset, data - part);
  const uint32_t frame = NewFrame();
  CallNamed("game::ModelPartSetFrame", {part, frame});
  const uint32_t camera = PlantRecord<game::Camera>().address;
  // Indices 0, 5, 10 and 15 are the diagonal, so the camera matrix is the identity and the part's
  // world z is its depth.
  for (uint32_t i = 0; i < 16; ++i) env().Store<f32>(camera + 32 + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
  const uint32_t saved = env().Load<u32>(game::kEngineGlobals);
  env().Store<u32>(game::kEngineGlobals, camera);
  struct Case {
    float depth;
    uint32_t level;
  };
  // The depths 4 and 200 test the limits themselves. At 30 the level is 12 - 26 * 8 / 196, about
  // 10.94, which truncates to 10; at 150 it is about 6.04, giving 6.
  const Case cases[] = {{4.0f, 12}, {1.0f, 12}, {200.0f, 4}, {500.0f, 4}, {30.0f, 10}, {150.0f, 6}};
  float at = 0;
  for (const Case& c : cases) {
    // The frame keeps its earlier translation, so each step moves it only by the difference from
    // the last depth.
    CallNamed("game::FrameTranslate", {frame, PlantWords({0, 0, Word(c.depth - at)}), 1});
    at = c.depth;
    EXPECT_EQ(CallNamed("game::PatchDefaultLevelCallback", {part, 0}), c.level) << c.depth;
  }
  env().Store<u32>(game::kEngineGlobals, saved);
  // A callback of 0 selects the default one, while the data word 7 is stored as given.
  CallNamed("game::ModelPartSetPatchLevelCallback", {part, 0, 7});
  EXPECT_EQ(env().Load<u32>(data), SymbolNamed("game::PatchDefaultLevelCallback"));
  EXPECT_EQ(env().Load<u32>(data + 4), 7u);
  const uint32_t outs = PlantWords({0, 0});
  CallNamed("game::ModelPartGetPatchLevelCallback", {part, outs, outs + 4});
  EXPECT_EQ(env().Load<u32>(outs), SymbolNamed("game::PatchDefaultLevelCallback"));
  EXPECT_EQ(env().Load<u32>(outs + 4), 7u);
  // Either out address may be 0, and the call still succeeds.
  EXPECT_EQ(CallNamed("game::ModelPartGetPatchLevelCallback", {part, 0, 0}), 1u);
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::PatchModuleClose", {0, 0, 24});
}

}  // namespace
}  // namespace qv::patch_meshes_test

#pragma once
// A model engine with the patch module attached, its pipeline creators and the mesh geometry
// getter faked, and helpers for meshes, their sub-chunk bytes and linked parts.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/patches/patch_links.h"
#include "engine/patches/patch_meshes.h"
#include "engine/patches/patch_module.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/testing/model_fixture.h"

namespace qv::testing {

class PatchModuleFixture : public ModelFixture {
 protected:
  bool fake_mesh_geometry = true;
  // What the faked pipeline builder and mesh geometry getter answer, and the getter's asks.
  uint32_t pipeline_answer = 0;
  uint32_t geometry_answer = 0;
  uint32_t geometry_asks = 0;

  void RegisterPlugins() override {
    PlantImageData(std::vector<ImageDatum>{ImageWord(game::kFloatOne.address, Word(1.0f))});
    const Guest<game::Pipeline> pipeline = PlantRecord<game::Pipeline>();
    env()[pipeline].owner() = game::kPatchPlugin;
    env()[pipeline].creator_word() = game::kPatchPipelineKind;
    pipeline_answer = pipeline.address;
    FakeAt<u32()>(SymbolNamed("game::PatchPipelineBuild"), [this] { return pipeline_answer; });
    for (const char* unused :
         {"game::PatchPipelineCreateUnused", "game::PatchPipelineCreateUnused1377D0",
          "game::PatchPipelineCreateUnused1377E0"}) {
      FakeAt<u32()>(SymbolNamed(unused), [] { return 0u; });
    }
    FakeAt<u32(u32)>(SymbolNamed("game::PipelineDestroy"), [](u32) { return 1u; });
    if (fake_mesh_geometry) {
      FakeAt<u32(u32)>(SymbolNamed("game::PatchMeshGetGeometry"), [this](u32) {
        ++geometry_asks;
        return geometry_answer;
      });
    }
    ASSERT_EQ(CallNamed("game::PatchModuleAttach", {}), 1u);
  }

  game::PatchMesh Mesh(uint32_t mesh) { return env()[Guest<game::PatchMesh>{mesh}]; }
  game::PatchGeometryData GeometryData(uint32_t geometry) {
    return game::PatchGeometryDataOf(env(), geometry);
  }
  game::PatchPartData PartData(uint32_t part) { return game::PatchPartDataOf(env(), part); }

  // A mesh of one quad patch over 16 positions with one texture set, point k at (k, 2k, 3k).
  uint32_t QuadMesh() {
    const uint32_t mesh = CallNamed("game::PatchMeshCreate", {1, 0, 16, 0x00010001});
    const game::PatchMesh m = Mesh(mesh);
    for (uint32_t k = 0; k < 16; ++k) {
      const float f = static_cast<float>(k);
      env().Store<f32>(m.positions() + 12 * k, f);
      env().Store<f32>(m.positions() + 12 * k + 4, 2 * f);
      env().Store<f32>(m.positions() + 12 * k + 8, 3 * f);
      env().Store<f32>(m.texture_sets()[0] + 8 * k, f / 16);
      env().Store<u32>(m.quads() + 4 * k, 15 - k);
    }
    return mesh;
  }
  std::vector<uint8_t> Written(uint32_t mesh) {
    const uint32_t out = OpenMemoryWrite();
    EXPECT_EQ(CallNamed("game::PatchMeshStreamWrite", {mesh, out}), out);
    return CloseMemory(out);
  }
  // A geometry carrying the mesh read from the bytes, as the extension reader leaves it.
  uint32_t ReadGeometry(const std::vector<uint8_t>& bytes) {
    const uint32_t geometry = NewGeometry();
    const uint32_t in = OpenMemoryRead(bytes);
    EXPECT_EQ(CallNamed("game::PatchGeometryStreamRead",
                        {in, static_cast<uint32_t>(bytes.size()), geometry, 0, 8}),
              in);
    Close(in);
    return geometry;
  }
  uint32_t PartWith(uint32_t geometry) {
    const uint32_t part = NewPart();
    CallNamed("game::ModelPartSetGeometry", {part, geometry, 0});
    return part;
  }
};

}  // namespace qv::testing

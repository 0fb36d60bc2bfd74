/*
 * Registers the delta-target plugin on geometries and parts before the engine opens, and builds
 * the shapes and parts that delta blending is tested on. RegisterPlugins stores the offsets that
 * the registrations answer in engine globals and creates the recording callback. DeltaPart depends
 * on that callback, which it puts on a part before enabling blending. Calls that reach the
 * callback end up in renders, while the array helpers read guest memory into host vectors for
 * comparison.
 */
#include "engine/testing/morph_fixture.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/morphing/delta_targets.h"
#include "engine/worlds/geometry.h"

namespace qv::testing {

// render_answer is read at each call, so a test can change the result between two renders.
u32 MorphFixture::Record(u32 part) {
  renders.push_back(part);
  return render_answer;
}

void MorphFixture::RegisterPlugins() {
  render = FakeMethod(&MorphFixture::Record);
  // ModelFixture::SetUp has planted the mesh image values by now, so this comes later and puts 1.5
  // in place of their slack of 1.
  PlantImageData(
      std::vector<ImageDatum>{ImageWord(game::kGeometrySphereSlack, Bits(kSphereScale))});
  // The attach's steps after the engine plugin, which the start-up registrations made.
  const uint32_t geometry =
      CallNamed("game::GeometryRegisterPlugin",
                {4, game::kDeltaTargetPlugin, SymbolNamed("game::DeltaTargetGeometryConstruct"),
                 SymbolNamed("game::DeltaTargetGeometryDestruct"),
                 SymbolNamed("game::DeltaTargetGeometryCopy")});
  ASSERT_NE(geometry, 0xFFFFFFFFu);
  // The registration's answer is the offset of the plugin's data in a geometry. It is checked
  // first, so that the failure value 0xFFFFFFFF is never stored as an offset.
  env().Store<u32>(game::kDeltaTargetGeometryOffset, geometry);
  // The stream functions are attached by plugin id, so the plugin has to be registered on
  // geometries before this call.
  ASSERT_NE(CallNamed("game::GeometrySetPluginStreamFns",
                      {game::kDeltaTargetPlugin, SymbolNamed("game::DeltaTargetStreamRead"),
                       SymbolNamed("game::DeltaTargetStreamWrite"),
                       SymbolNamed("game::DeltaTargetStreamSize")}),
            0xFFFFFFFFu);
  const uint32_t part = CallNamed(
      "game::ModelPartRegisterPlugin",
      {12, game::kDeltaTargetPlugin, SymbolNamed("game::DeltaTargetPartConstruct"),
       SymbolNamed("game::DeltaTargetPartDestruct"), SymbolNamed("game::DeltaTargetPartCopy")});
  ASSERT_NE(part, 0xFFFFFFFFu);
  env().Store<u32>(game::kDeltaTargetPartOffset, part);
  CallNamed("game::ModelPartSetPluginPostReadFn",
            {game::kDeltaTargetPlugin, SymbolNamed("game::DeltaTargetPartPostRead")});
  ASSERT_EQ(CallNamed("game::MorphSequenceModuleAttach", {}), 1u);
}

// The format decides which arrays exist, and an address of 0 marks an absent one, which is
// skipped. Vertex 2 gets the position (2, 4, 6) and the texture coordinates (1, 1).
uint32_t MorphFixture::NewShape(uint32_t vertices, uint32_t format) {
  const uint32_t geometry = CallNamed("game::GeometryCreate", {vertices, 0, format});
  EXPECT_NE(geometry, 0u);
  const uint32_t positions = BasePositions(geometry);
  const uint32_t normals = BaseNormals(geometry);
  const uint32_t colours = BaseColours(geometry);
  const uint32_t uvs = BaseTextureCoordinates(geometry);
  Env g = env();
  for (uint32_t v = 0; v < vertices; ++v) {
    const float f = static_cast<float>(v);
    g.Store<f32>(positions + 12 * v, f);
    g.Store<f32>(positions + 12 * v + 4, 2 * f);
    g.Store<f32>(positions + 12 * v + 8, 3 * f);
    if (normals != 0) {
      g.Store<f32>(normals + 12 * v, 0.0f);
      g.Store<f32>(normals + 12 * v + 4, 0.0f);
      g.Store<f32>(normals + 12 * v + 8, 1.0f);
    }
    if (colours != 0) {
      // The index is cut to eight bits, so vertex 256 has the same first byte as vertex 0.
      g.Store<u8>(colours + 4 * v, static_cast<u8>(v));
      g.Store<u8>(colours + 4 * v + 1, 10);
      g.Store<u8>(colours + 4 * v + 2, 250);
      g.Store<u8>(colours + 4 * v + 3, 255);
    }
    if (uvs != 0) {
      g.Store<f32>(uvs + 8 * v, f / 2);
      g.Store<f32>(uvs + 8 * v + 4, 1.0f);
    }
  }
  // Unlocking comes last, once the arrays are filled.
  EXPECT_EQ(CallNamed("game::GeometryUnlock", {geometry}), geometry);
  return geometry;
}

uint32_t MorphFixture::DeltaPart(uint32_t geometry) {
  const uint32_t part = NewPart();
  CallNamed("game::ModelPartSetGeometry", {part, geometry, 0});
  // The callback must be in place before PartDeltaEnable, which saves the one the part has at that
  // moment.
  PartAt(part).render() = GuestFn<u32(u32)>{render};
  CallNamed("game::PartDeltaEnable", {part});
  return part;
}

// Positions and normals belong to morph target 0, while colours and texture coordinates hang on
// the geometry itself. Each call reads the address afresh.
uint32_t MorphFixture::BasePositions(uint32_t geometry) {
  return env()[game::GeometryAt(env(), geometry).TargetAt(0)].positions();
}
uint32_t MorphFixture::BaseNormals(uint32_t geometry) {
  return env()[game::GeometryAt(env(), geometry).TargetAt(0)].normals();
}
uint32_t MorphFixture::BaseColours(uint32_t geometry) {
  return game::GeometryAt(env(), geometry).prelight();
}
uint32_t MorphFixture::BaseTextureCoordinates(uint32_t geometry) {
  return game::GeometryAt(env(), geometry).texture_sets()[0];
}

// A request for 0 bytes still gets a block of 4, so the result is an address of its own. The host
// pointers are formed after Allocate has returned.
uint32_t MorphFixture::CopyOf(uint32_t address, uint32_t bytes) {
  const uint32_t copy = Allocate(bytes == 0 ? 4 : bytes);
  std::memmove(env().mem + copy, env().mem + address, bytes);
  return copy;
}

std::vector<float> MorphFixture::Floats(uint32_t address, uint32_t count) {
  std::vector<float> out;
  for (uint32_t i = 0; i < count; ++i) out.push_back(env().Load<f32>(address + 4 * i));
  return out;
}

std::vector<uint8_t> MorphFixture::Bytes(uint32_t address, uint32_t count) {
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < count; ++i) out.push_back(env().Load<u8>(address + i));
  return out;
}

// The weights exist once delta blending is enabled on the part, as DeltaPart does. Without them
// the assertion returns before anything is stored. Weight 3 lies 12 bytes into the array, and the
// caller keeps target within its length.
void MorphFixture::SetWeight(uint32_t part, uint32_t target, float weight) {
  const uint32_t weights = CallNamed("game::PartDeltaGetWeights", {part});
  ASSERT_NE(weights, 0u);
  env().Store<f32>(weights + 4 * target, weight);
}

}  // namespace qv::testing

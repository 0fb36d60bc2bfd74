/*
 * Uses each pool once on top of the mesh fixture and then counts the live blocks, and gives tests
 * short ways to create geometries and to move floats to and from guest memory.
 */
#include "engine/testing/geometry_fixture.h"

namespace qv::testing {

void GeometryFixture::SetUp() {
  MeshFixture::SetUp();
  const uint32_t geometry = Create(0, 0, 0);
  CallNamed("game::GeometryUnlock", {geometry});
  ReleaseGeometry(geometry);
  Release(NewMaterial());
  CloseMemory(OpenMemoryWrite());
  // Taken last: blocks the pools keep after the releases above must already be counted, or a test
  // would see them as its own.
  baseline = LiveBlocks();
}

uint32_t GeometryFixture::Create(int32_t vertices, int32_t triangles, uint32_t format) {
  return CallNamed("game::GeometryCreate",
                   {static_cast<uint32_t>(vertices), static_cast<uint32_t>(triangles), format});
}

void GeometryFixture::StoreFloats(uint32_t at, const std::vector<float>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    env().Store<f32>(at + 4 * static_cast<uint32_t>(i), values[i]);
  }
}

std::vector<float> GeometryFixture::Floats(uint32_t at, uint32_t n) {
  std::vector<float> values;
  for (uint32_t i = 0; i < n; ++i) values.push_back(env().Load<f32>(at + 4 * i));
  return values;
}

}  // namespace qv::testing

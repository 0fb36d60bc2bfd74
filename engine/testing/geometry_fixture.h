#pragma once
// The mesh fixture with geometries made and inspected at their table entries, and the
// pools that keep their first blocks once used (build lists, materials, streams) warmed
// before a test begins, so that a test can compare the live blocks with `baseline`.

#include <cstdint>
#include <vector>

#include "engine/testing/mesh_fixture.h"
#include "engine/worlds/geometry.h"

namespace qv::testing {

class GeometryFixture : public MeshFixture {
 protected:
  void SetUp() override;

  uint32_t Create(int32_t vertices, int32_t triangles, uint32_t format);
  void ReleaseGeometry(uint32_t geometry) { CallNamed("game::GeometryRelease", {geometry}); }
  game::Geometry Geo(uint32_t geometry) { return game::GeometryAt(env(), geometry); }
  game::MorphTarget Target(uint32_t geometry, uint32_t i) {
    return env()[Geo(geometry).TargetAt(i)];
  }
  uint32_t Triangle(uint32_t geometry, uint32_t i) { return Geo(geometry).TriangleAt(i).address; }
  void SetTriangle(uint32_t geometry, uint32_t i, uint32_t a, uint32_t b, uint32_t c) {
    CallNamed("game::TriangleSetVertices", {geometry, Triangle(geometry, i), a, b, c});
  }
  void StoreFloats(uint32_t at, const std::vector<float>& values);
  std::vector<float> Floats(uint32_t at, uint32_t n);

  uint32_t baseline = 0;
};

}  // namespace qv::testing

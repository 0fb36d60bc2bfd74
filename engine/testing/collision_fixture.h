#pragma once
// The engine base with the collision module's image values planted (Z = 0, the segment
// test's thresholds, the split constants and the classification's jump table, class 3 to
// the left), meshes planted as the builder takes them, trees read back into host records,
// and a leaf callback that records the ranges a walk hands it.

#include <array>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/testing/engine_fixture.h"
#include "engine/testing/image_ledger.h"
#include "engine/testing/placement.h"

namespace qv::testing {

constexpr float kPlantedDeterminantMin = ledger::kSegmentDeterminantMin;
constexpr float kPlantedSpreadFactor = ledger::kSplitSpreadFactor;
constexpr float kPlantedAxisRatio = ledger::kHalf;
constexpr float kPlantedAxisNumerator = ledger::kOne;
constexpr float kPlantedBucketNumerator = ledger::kSplitBucketNumerator;
constexpr float kPlantedCostLimit = ledger::kSplitCostLimit;

using HostPoint = std::array<float, 3>;

// The pending error that a core code raised under the module leaves: the error module
// keeps core codes without their module.
inline std::pair<uint32_t, uint32_t> CoreError(uint32_t code) {
  return {0, code};
}

struct HostMesh {
  std::vector<HostPoint> vertices;
  std::vector<std::array<uint16_t, 3>> triangles;
};

// A bumpy grid of nx x ny cells, two triangles a cell, over [0, nx] x [0, ny].
HostMesh GridMesh(int nx, int ny, uint32_t seed);

struct HostNode {
  uint16_t axis;
  uint8_t left_kind, right_kind;
  uint16_t left_index, right_index;
  float left_bound, right_bound;
  friend bool operator==(const HostNode&, const HostNode&) = default;
};
struct HostLeaf {
  uint16_t count, first;
  friend bool operator==(const HostLeaf&, const HostLeaf&) = default;
};
struct HostTree {
  std::vector<HostNode> nodes;
  std::vector<HostLeaf> leaves;
  std::vector<uint16_t> map;
  friend bool operator==(const HostTree&, const HostTree&) = default;
};

struct LeafVisit {
  uint32_t count, first, data;
  friend bool operator==(const LeafVisit&, const LeafVisit&) = default;
};

struct PlantedMesh {
  uint32_t vertices, triangles;
  uint32_t vertex_count, triangle_count;
};

class CollisionFixture : public EngineFixture {
 protected:
  void SetUp() override;

  // A checked call at the function's table address that takes its stack words back
  // afterwards, as the calling code would, so that loops of calls keep the stack.
  uint32_t CallNamed(std::string_view name, const std::vector<uint32_t>& stack_words) {
    const uint32_t esp = ctx.esp;
    const uint32_t eax = EngineFixture::CallNamed(name, stack_words);
    ctx.esp = esp;
    return eax;
  }

  uint32_t PlantPoint(const HostPoint& p);
  // {max x, y, z, min x, y, z}.
  uint32_t PlantBox(const HostPoint& max, const HostPoint& min);
  PlantedMesh PlantMesh(const HostMesh& mesh);
  // game::CollisionDataCreate over the planted mesh.
  uint32_t CreateData(const PlantedMesh& mesh);
  void DestroyData(uint32_t data) { CallNamed("game::CollisionDataDestroy", {data}); }
  HostTree ReadTree(uint32_t tree, uint32_t map, uint32_t map_count);
  HostTree ReadData(uint32_t data);
  // A tree block laid out as the stream reader lays one, in the scratch heap.
  uint32_t PlantTree(const HostTree& tree);

  // The recording leaf callback: it gives 0 at the visit numbered stop_at (1 the first).
  uint32_t leaf_callback = 0;
  std::vector<LeafVisit> visits;
  uint32_t stop_at = 0;

 private:
  u32 RecordLeaf(u32 count, u32 first, u32 data);
};

}  // namespace qv::testing

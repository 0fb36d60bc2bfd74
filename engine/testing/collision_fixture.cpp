/*
 * Moves collision meshes and trees between host structures and guest memory, so tests can compare
 * them field by field. A typical path makes a HostMesh with GridMesh, plants it, has the guest
 * build collision data from it and reads the tree back with ReadData. PlantTree goes the other
 * way, for trees written by hand. RecordLeaf serves as the guest's leaf callback and collects its
 * calls in visits.
 */
#include "engine/testing/collision_fixture.h"

#include <bit>

#include "engine/collision/collision_data.h"
#include "engine/core/image_data.h"

namespace qv::testing {
// Makes (nx + 1) * (ny + 1) vertices and two triangles per cell, so a 2 by 1 grid has 6 vertices
// and 4 triangles. The heights depend only on the seed, as the unsigned arithmetic wraps the same
// way on each host.
HostMesh GridMesh(int nx, int ny, uint32_t seed) {
  HostMesh mesh;
  uint32_t state = seed * 2654435761u + 1;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    // Keeps the top 24 bits, which a float holds exactly, and gives a value from 0 up to but not
    // including 1; heights therefore lie from -0.5 to just under 0.5.
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
  };
  for (int y = 0; y <= ny; ++y) {
    for (int x = 0; x <= nx; ++x) {
      mesh.vertices.push_back({static_cast<float>(x), static_cast<float>(y), next() - 0.5f});
    }
  }
  // Vertices are numbered row by row: with nx = 2, point (1, 1) is 1 * 3 + 1 = 4. Indices are
  // 16-bit, so a grid may have at most 65536 vertices.
  const auto at = [nx](int x, int y) { return static_cast<uint16_t>(y * (nx + 1) + x); };
  for (int y = 0; y < ny; ++y) {
    for (int x = 0; x < nx; ++x) {
      // Both triangles share the diagonal from (x, y) to (x + 1, y + 1) and run anticlockwise seen
      // from +z.
      mesh.triangles.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1)});
      mesh.triangles.push_back({at(x, y), at(x + 1, y + 1), at(x, y + 1)});
    }
  }
  return mesh;
}

void CollisionFixture::SetUp() {
  EngineFixture::SetUp();
  PlantImageData(LedgerData(
      {game::kFloatZero.address, game::kSegmentDeterminantMin, game::kSegmentMargin,
       game::kSplitSpreadFactor, game::kFloatHalf.address, game::kFloatOne.address,
       game::kSplitBucketNumerator.address, game::kSplitCostLimit, game::kClassifyJumpTable}));
  leaf_callback = FakeMethod(&CollisionFixture::RecordLeaf);
}

u32 CollisionFixture::RecordLeaf(u32 count, u32 first, u32 data) {
  visits.push_back({count, first, data});
  // The size is compared after the push, so stop_at = 1 answers 0 on the first leaf, and stop_at =
  // 0 never stops the walk. Clear visits before a second query, or the count carries on.
  return visits.size() == stop_at ? 0 : 1;
}

uint32_t CollisionFixture::PlantPoint(const HostPoint& p) {
  return PlantWords({Bits(p[0]), Bits(p[1]), Bits(p[2])});
}

// The maximum corner comes first, with the minimum 12 bytes after it.
uint32_t CollisionFixture::PlantBox(const HostPoint& max, const HostPoint& min) {
  return PlantWords(
      {Bits(max[0]), Bits(max[1]), Bits(max[2]), Bits(min[0]), Bits(min[1]), Bits(min[2])});
}

PlantedMesh CollisionFixture::PlantMesh(const HostMesh& mesh) {
  const auto vertex_count = static_cast<uint32_t>(mesh.vertices.size());
  const auto triangle_count = static_cast<uint32_t>(mesh.triangles.size());
  // The spare bytes keep the allocation above zero for an empty mesh; the triangles below do the
  // same.
  const uint32_t vertices = Allocate(12 * vertex_count + 4);
  for (uint32_t i = 0; i < vertex_count; ++i) {
    for (uint32_t k = 0; k < 3; ++k)
      env().Store<f32>(vertices + 12 * i + 4 * k, mesh.vertices[i][k]);
  }
  const uint32_t triangles = Allocate(8 * triangle_count + 8);
  for (uint32_t i = 0; i < triangle_count; ++i) {
    for (uint32_t k = 0; k < 3; ++k)
      env().Store<u16>(triangles + 8 * i + 2 * k, mesh.triangles[i][k]);
    // The fourth half-word is not an index; the filler makes any use of it as one stand out.
    env().Store<u16>(triangles + 8 * i + 6, 0xBEEF);
  }
  return {vertices, triangles, vertex_count, triangle_count};
}

uint32_t CollisionFixture::CreateData(const PlantedMesh& mesh) {
  return CallNamed("game::CollisionDataCreate",
                   {mesh.vertex_count, mesh.vertices, mesh.triangle_count, mesh.triangles});
}

HostTree CollisionFixture::ReadTree(uint32_t tree, uint32_t map, uint32_t map_count) {
  const game::CollisionTree t = env()[Guest<game::CollisionTree>{tree}];
  HostTree host;
  const uint32_t n = t.leaf_count();
  // A tree of n leaves has n - 1 nodes. Writing the test as k + 1 < n avoids the wrap that n - 1
  // would give for n = 0.
  for (uint32_t k = 0; k + 1 < n; ++k) {
    const game::CollisionTreeNode node = game::CollisionNodeAt(env(), t, k);
    host.nodes.push_back({node.axis(), node.left_kind(), node.right_kind(), node.left_index(),
                          node.right_index(), node.left_bound(), node.right_bound()});
  }
  // At least one leaf record is read, even when the count is 0.
  for (uint32_t j = 0; j < (n < 2 ? 1 : n); ++j) {
    const game::CollisionTreeLeaf leaf = game::CollisionLeafAt(env(), t, j);
    host.leaves.push_back({leaf.count(), leaf.first()});
  }
  for (uint32_t i = 0; i < map_count; ++i) host.map.push_back(env().Load<u16>(map + 2 * i));
  return host;
}

HostTree CollisionFixture::ReadData(uint32_t data) {
  const game::CollisionData d = env()[Guest<game::CollisionData>{data}];
  const Guest<game::CollisionTree> tree = d.tree();
  return ReadTree(tree.address, d.map(), d.triangle_count());
}

// The size and the header come from the leaf count alone, so nodes should hold one entry fewer
// than leaves. The map of the host tree is not planted.
uint32_t CollisionFixture::PlantTree(const HostTree& tree) {
  const auto n = static_cast<uint32_t>(tree.leaves.size());
  const Guest<game::CollisionTree> t{Allocate(20 * n)};
  // Sets up the header before the node and leaf lookups below, which go through the tree record.
  CallNamed("game::CollisionTreeInitHeader", {t.address, n});
  const game::CollisionTree view = env()[t];
  for (uint32_t k = 0; k < tree.nodes.size(); ++k) {
    const game::CollisionTreeNode node = game::CollisionNodeAt(env(), view, k);
    const HostNode& h = tree.nodes[k];
    node.axis() = h.axis;
    node.left_kind() = h.left_kind;
    node.right_kind() = h.right_kind;
    node.left_index() = h.left_index;
    node.right_index() = h.right_index;
    node.left_bound() = h.left_bound;
    node.right_bound() = h.right_bound;
  }
  for (uint32_t j = 0; j < n; ++j) {
    const game::CollisionTreeLeaf leaf = game::CollisionLeafAt(env(), view, j);
    leaf.count() = tree.leaves[j].count;
    leaf.first() = tree.leaves[j].first;
  }
  return t.address;
}

}  // namespace qv::testing

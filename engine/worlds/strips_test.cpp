/*
 * Runs the strip code in guest memory and compares what it leaves there with plain vectors. Small
 * groups check the stripifiers and the join against exact index lists, while a larger grid checks
 * the builders by the triangles their strips draw. Tests that call a stripifier, StripGrow or the
 * join directly need MakeStripPool first, because strip nodes come from the pool in the mesh
 * module block; the builders that use such a pool make and clear it themselves. The last test
 * fails the allocations of one build in turn and checks that nothing stays behind.
 */
#include "engine/worlds/strips.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/mesh_fixture.h"
#include "engine/worlds/memory_functions.h"

namespace qv::strips_test {
namespace {

using testing::MeshSeen;
using testing::Triangle;
using Indices = std::vector<uint16_t>;
using Strips = std::vector<Indices>;

class Strips_ : public testing::MeshFixture {
 protected:
  // Covers the tests that leave their pool standing. Stripify destroys its own and sets pool to 0,
  // so it is not destroyed twice here.
  void TearDown() override {
    if (pool != 0) {
      CallNamed("game::FixedPoolDestroy", {pool});
      game::MeshModuleBlock(env()).strip_nodes() = Guest<game::FixedPool>{};
    }
    MeshFixture::TearDown();
  }
  // The strip-node pool a driver would make, for calls of the stripifiers and the join.
  void MakeStripPool() {
    // The 16 is the size of a StripNode record and has to follow it if the record grows.
    pool = CallNamed("game::FixedPoolCreate", {16, 10, 0});
    game::MeshModuleBlock(env()).strip_nodes() = Guest<game::FixedPool>{pool};
  }
  // The triangles as build-list entries in guest memory.
  uint32_t Group(std::span<const Triangle> triangles) {
    // The 12 is the entry stride and has to agree with BuildEntry::kSize, by which the drivers
    // step through such arrays.
    const uint32_t at = Allocate(12 * static_cast<uint32_t>(triangles.size()));
    for (size_t i = 0; i < triangles.size(); ++i) {
      const auto e = env()[Guest<game::BuildEntry>{at + 12 * static_cast<uint32_t>(i)}];
      e.a() = triangles[i].a;
      e.b() = triangles[i].b;
      e.c() = triangles[i].c;
      e.material() = triangles[i].material;
    }
    return at;
  }
  Strips ListStrips(uint32_t list) {
    Strips strips;
    for (uint32_t s = Load<uint32_t>(mem, list); s != 0;
         s = env()[Guest<game::StripNode>{s}].next()) {
      const auto node = env()[Guest<game::StripNode>{s}];
      Indices indices;
      for (uint32_t i = 0; i < node.count(); ++i) {
        indices.push_back(Load<uint16_t>(mem, node.indices() + 2 * i));
      }
      strips.push_back(indices);
    }
    return strips;
  }
  // Makes and destroys a pool per call, so a test can run many groups in one loop. The strips are
  // read out before FreeList, and the list is freed before the pool that its nodes belong to.
  Strips Stripify(std::span<const Triangle> triangles, const char* which, uint32_t rotations = 0) {
    MakeStripPool();
    const uint32_t list = Plant<uint32_t>(0).address;
    const uint32_t n = static_cast<uint32_t>(triangles.size());
    const uint32_t group = Group(triangles);
    // StripifyGreedy takes the rotation flag as a fourth argument; StripifySearch has three, so
    // rotations is ignored for it.
    const uint32_t done = std::string(which) == "game::StripifyGreedy"
                              ? CallNamed(which, {group, n, list, rotations})
                              : CallNamed(which, {group, n, list});
    EXPECT_EQ(done, 1u);
    const Strips strips = ListStrips(list);
    FreeList(list);
    CallNamed("game::FixedPoolDestroy", {pool});
    pool = 0;
    game::MeshModuleBlock(env()).strip_nodes() = Guest<game::FixedPool>{};
    return strips;
  }
  void FreeList(uint32_t list) {
    Env g = env();
    game::StripListFree(g, list);
  }
  // A strip list made of the strips, first strip first.
  uint32_t MakeList(const Strips& strips) {
    const uint32_t list = Plant<uint32_t>(0).address;
    Env g = env();
    // Nodes are put in at the head, so going backwards leaves the first strip at the head of the
    // list.
    for (auto s = strips.rbegin(); s != strips.rend(); ++s) {
      const uint32_t node =
          g.Call(game::EngineMemory(g).pool_allocate(), Guest<game::FixedPool>{pool});
      // Four bytes per index, as StripNode states for its capacity, though an index takes two: a
      // strip of 4 gets 16 bytes, room for 8. The block comes from the engine's allocator because
      // StripDrop frees it there.
      const uint32_t buffer =
          g.Call(game::EngineMemory(g).allocate(), 4 * static_cast<uint32_t>(s->size()));
      const auto r = env()[Guest<game::StripNode>{node}];
      r.indices() = buffer;
      r.count() = static_cast<uint32_t>(s->size());
      r.capacity() = static_cast<uint32_t>(s->size());
      r.next() = Load<uint32_t>(mem, list);
      for (size_t i = 0; i < s->size(); ++i)
        Store<uint16_t>(mem, buffer + 2 * static_cast<uint32_t>(i), (*s)[i]);
      Store<uint32_t>(mem, list, node);
    }
    return list;
  }

  uint32_t pool = 0;
};

// The non-degenerate triangles a strip draws, in drawing order and winding.
std::vector<std::array<uint16_t, 3>> Drawn(const Indices& s) {
  std::vector<std::array<uint16_t, 3>> drawn;
  // Adding 2 to i, instead of taking 2 from the unsigned size, keeps strips of fewer than three
  // indices from wrapping around.
  for (size_t i = 0; i + 2 < s.size(); ++i) {
    const uint16_t a = s[i], b = s[i + 1], c = s[i + 2];
    // A skipped triangle still advances i, so repeated indices change the facing of what follows,
    // just as StripListJoin counts on.
    if (a == b || b == c || a == c) continue;
    // Odd positions swap their first two vertices: 0, 1, 2, 3 draws (0, 1, 2) and (2, 1, 3).
    drawn.push_back(i % 2 == 0 ? std::array<uint16_t, 3>{a, b, c}
                               : std::array<uint16_t, 3>{b, a, c});
  }
  return drawn;
}

// Turns the triangle until its smallest vertex leads, which keeps the winding: (2, 1, 3) becomes
// (1, 3, 2), while its mirror image (1, 2, 3) stays different.
std::array<uint16_t, 3> Rotated(std::array<uint16_t, 3> t) {
  std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
  return t;
}

// Drops the winding, so a triangle and its mirror image get the same key.
std::array<uint16_t, 3> Sorted(std::array<uint16_t, 3> t) {
  std::sort(t.begin(), t.end());
  return t;
}

TEST_F(Strips_, StripifyExamplesOfOneGroup) {
  struct Case {
    const char* name;
    const char* stripifier;
    std::vector<Triangle> group;
    Strips strips;           // newest first
    uint32_t rotations = 0;  // the greedy stripifier tries all three rotations of each start
  };
  // The expected lists can be checked with the rule in Drawn. 3, 2, 1, 0 draws (3, 2, 1), a turn
  // of (2, 1, 3), and then (1, 2, 0), a turn of (0, 1, 2). Triangles join where they run an edge
  // in opposite directions; (0, 1, 2) and (1, 2, 3) both run it from 1 to 2, so they stay two
  // strips. The closed fan's 12 indices span ten triangles, of which four repeat a vertex and six
  // are the fan's own.
  const Case cases[] = {
      {"a single triangle", "game::StripifyGreedy", {{0, 1, 2}}, {{0, 1, 2}}},
      {"two triangles, the second first in bucket 1",
       "game::StripifyGreedy",
       {{0, 1, 2}, {2, 1, 3}},
       {{3, 2, 1, 0}}},
      {"two triangles the other way",
       "game::StripifyGreedy",
       {{2, 1, 3}, {0, 1, 2}},
       {{0, 1, 2, 3}}},
      {"the fan",
       "game::StripifyGreedy",
       {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}},
       {{0, 1, 2}, {4, 0, 3, 2}}},
      {"edges run the same way",
       "game::StripifyGreedy",
       {{0, 1, 2}, {1, 2, 3}},
       {{0, 1, 2}, {1, 2, 3}}},
      // The third triangle on the directed edge (1, 0) finds its record shared already.
      {"a third triangle on one edge",
       "game::StripifyGreedy",
       {{0, 1, 2}, {1, 0, 3}, {1, 0, 4}},
       {{3, 1, 0, 2}, {1, 0, 4}}},
      {"a single triangle searched", "game::StripifySearch", {{0, 1, 2}}, {{0, 1, 2}}},
      // A closed fan leaves no triangle in bucket 1: the start has two open edges, and its
      // rotation is the rule's for the pair, whichever vertex the triangle lists first.
      {"a closed fan",
       "game::StripifyGreedy",
       {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}, {0, 5, 6}, {0, 6, 1}},
       {{4, 5, 4, 0, 3, 0, 2, 0, 1, 0, 6, 5}}},
      {"a closed fan, its start listed from its second vertex",
       "game::StripifyGreedy",
       {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}, {0, 5, 6}, {6, 1, 0}},
       {{4, 5, 4, 0, 3, 0, 2, 0, 1, 0, 6, 5}}},
      {"a closed fan, its start listed from its third vertex",
       "game::StripifyGreedy",
       {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}, {0, 5, 6}, {1, 0, 6}},
       {{4, 5, 4, 0, 3, 0, 2, 0, 1, 0, 6, 5}}},
      // Cells of a grid four vertices wide. Of the rotations tried, the first to grow the
      // most wins, which for the first strip is not the rule's own.
      {"rotations tried",
       "game::StripifyGreedy",
       {{1, 0, 4}, {7, 10, 11}, {1, 4, 5}, {2, 5, 6}, {2, 6, 3}, {6, 10, 7}, {5, 9, 6}},
       {{5, 1, 4, 0}, {6, 10, 7, 11}, {3, 2, 6, 5, 9}},
       1},
      // The search scores a start by the triangles it gains less its swaps and keeps the
      // first of the best: the first strip starts at (5, 2, 1) as (1, 5, 2), ahead of three
      // other starts of the same score.
      {"a group searched",
       "game::StripifySearch",
       {{9, 6, 5}, {2, 5, 6}, {6, 3, 2}, {6, 9, 10}, {5, 2, 1}},
       {{5, 9, 6, 10}, {1, 5, 2, 6, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Stripify(c.group, c.stripifier, c.rotations), c.strips);
  }
}

TEST_F(Strips_, StripGrowSwapsWhenTheNaturalTurnIsClosedAtAnEvenCount) {
  MakeStripPool();
  // (0,1,2), (2,1,3) make the strip 0, 1, 2, 3; (2,3,4) continues it across {2, 3} and
  // (2,4,5) lies across {2, 4}, the edge the natural turn does not take.
  const Triangle group[] = {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}, {2, 4, 5}};
  const uint32_t triangles = Group(group);
  // The buckets take 16 bytes, the list head 4 and the pool pair 8. The loop clears these 28 bytes
  // so that the lists start out empty.
  const uint32_t state = Allocate(16 + 4 + 8);  // buckets, edge-list head, pool pair
  for (uint32_t i = 0; i < 28; i += 4) Store<uint32_t>(mem, state + i, 0);
  const uint32_t buckets = state, head = state + 16, pools = state + 20;
  const uint32_t nodes = CallNamed("game::TriangleAdjacencyBuild", {head, 4, pools, triangles});
  ASSERT_NE(nodes, 0u);
  const auto node = [&](uint32_t i) { return Load<uint32_t>(mem, nodes + 4 * i); };
  // (2, 1, 3) shares {1, 2} with the first triangle and {2, 3} with the third, and its edge {1, 3}
  // is open.
  EXPECT_EQ(env()[Guest<game::StripTriangleNode>{node(1)}].adjacency(), 2);
  // The first two triangles are already in the planted strip, so they are marked used to keep the
  // growth from taking them again.
  CallNamed("game::StripMarkTriangle", {game::kStripCommit, node(0), buckets});
  CallNamed("game::StripMarkTriangle", {game::kStripCommit, node(1), buckets});
  const uint32_t list = MakeList({{0, 1, 2, 3}});
  const uint32_t strip = Load<uint32_t>(mem, list);  // its buffer has room for 8 indices
  const uint32_t across = env()[Guest<game::StripTriangleNode>{node(1)}].edge2();  // (3, 2)
  // Two triangles are gained. (2, 3, 4) comes in across {2, 3}, but the way on to (2, 4, 5) is {2,
  // 4}, so a repeated 2 goes in before the 4. The strip ends with 7 indices instead of the 6 that
  // two triangles need without a swap.
  EXPECT_EQ(CallNamed("game::StripGrow", {strip, buckets, triangles, game::kStripCommit, across}),
            2u);
  EXPECT_EQ(ListStrips(list), (Strips{{0, 1, 2, 3, 2, 4, 5}}));
  FreeList(list);
  EXPECT_EQ(CallNamed("game::TriangleAdjacencyFree", {head, pools, nodes, 4}), 0u);
}

TEST_F(Strips_, StripListJoinConnectsStripsWithRepeatedIndices) {
  MakeStripPool();
  struct Case {
    Strips strips;
    uint32_t keep;
    Indices joined;
  };
  // In the rows that keep the facing, the second strip begins at an even position: 2, 4, 5 starts
  // at 4 and 7, 8, 9 at 6. The row with three strips goes through two kinds of joint: 2, 3, 4
  // follows directly on the last index 2, then 4 and 7 are added to reach 7, 8, 9.
  const Case cases[] = {
      {{{0, 1, 2, 3}, {3, 4, 5}}, 1, {0, 1, 2, 3, 3, 4, 5}},
      {{{0, 1, 2}, {2, 4, 5}}, 1, {0, 1, 2, 2, 2, 4, 5}},
      {{{0, 1, 2}, {2, 4, 5}}, 0, {0, 1, 2, 2, 4, 5}},
      {{{0, 1, 2, 3}, {7, 8, 9}}, 1, {0, 1, 2, 3, 3, 7, 7, 8, 9}},
      // The second-to-last index: once at an even count, twice to keep the facing.
      {{{0, 1, 2, 3}, {2, 5, 6}}, 0, {0, 1, 2, 3, 2, 2, 5, 6}},
      {{{0, 1, 2, 3}, {2, 5, 6}}, 1, {0, 1, 2, 3, 2, 2, 2, 5, 6}},
      // A strip that begins with the last index is taken before the head of the rest.
      {{{0, 1, 2}, {7, 8, 9}, {2, 3, 4}}, 0, {0, 1, 2, 2, 3, 4, 4, 7, 7, 8, 9}},
      {{{5, 6, 7}}, 1, {5, 6, 7}},
  };
  for (const Case& c : cases) {
    const uint32_t list = MakeList(c.strips);
    EXPECT_EQ(CallNamed("game::StripListJoin", {list, c.keep}), 1u);
    EXPECT_EQ(ListStrips(list), (Strips{c.joined}));
    // Gives the joined node back, so the cases can share one pool.
    FreeList(list);
  }
  // An empty list is reported as 0, the same result as a failed allocation.
  const uint32_t empty = Plant<uint32_t>(0).address;
  EXPECT_EQ(CallNamed("game::StripListJoin", {empty, 1}), 0u);
}

TEST_F(Strips_, MeshBuildStripsPerTriangleMakesOneMeshPerEntryWithSerialZero) {
  const uint32_t a = Held(), b = Held();
  // The entry of b stands first and its mesh must come first too, which shows that this builder
  // does not sort by material.
  const Triangle t[] = {{0, 1, 2, b}, {2, 1, 3, a}};
  const uint32_t list = BuildList(t);
  const uint32_t header = CallNamed("game::MeshBuildStripsPerTriangle", {list, 0});
  ASSERT_NE(header, 0u);
  // 16 for the header, then 12 for the record and 6 for the indices of each of the two meshes.
  EXPECT_EQ(BlockSize(header), 52u);
  EXPECT_EQ(Header(header).kind(), 1u);
  EXPECT_EQ(Header(header).serial(), 0);
  EXPECT_EQ(Header(header).total_indices(), 6u);
  EXPECT_EQ(Meshes(header), (std::vector<MeshSeen>{{b, {0, 1, 2}}, {a, {2, 1, 3}}}));
  // The counter has not moved, so the build did not take a serial.
  EXPECT_EQ(game::MeshModuleBlock(env()).next_serial(), 1);
  FreeHeader(header);
  CallNamed("game::TriangleBuildListDestroy", {list});
}

TEST_F(Strips_, TwoMaterialsGiveTwoStripsInMaterialOrder) {
  const uint32_t a = Held(), b = Held();
  // The entry of b is listed first, yet the mesh of a is expected first, with its two triangles
  // joined into one strip.
  const Triangle t[] = {{4, 5, 6, b}, {0, 1, 2, a}, {2, 1, 3, a}};
  const uint32_t header = CallNamed("game::MeshBuild", {BuildList(t), 1});
  ASSERT_NE(header, 0u);
  EXPECT_EQ(Header(header).kind(), 1u);
  EXPECT_EQ(Meshes(header), (std::vector<MeshSeen>{{a, {3, 2, 1, 0}}, {b, {4, 5, 6}}}));
  EXPECT_EQ(Header(header).total_indices(), 7u);
  // The header, two mesh records of 12 bytes and 7 indices of 2 bytes.
  EXPECT_EQ(BlockSize(header), 16u + 24 + 14);
  // The driver must clear the pool's slot on success as well, or later code would find a destroyed
  // pool there.
  EXPECT_EQ(Load<uint32_t>(mem, game::MeshModuleBlock(env()).strip_nodes().Address()), 0u);
  FreeHeader(header);
}

TEST_F(Strips_, EveryStripBuilderCoversASixBySixGridOnceEach) {
  const uint32_t a = Held(), b = Held();
  std::vector<Triangle> grid;
  for (uint16_t row = 0; row < 6; ++row) {
    for (uint16_t col = 0; col < 6; ++col) {
      // Six cells per row need seven vertices, hence the 7. Cell 0 gives (0, 7, 1) and (1, 7, 8),
      // which run their shared edge {1, 7} in opposite directions.
      const uint16_t v = static_cast<uint16_t>(7 * row + col);
      // Rows 0 to 2 and rows 3 to 5 get different materials, so each half has 36 triangles and the
      // strips must not cross the border between them.
      const uint32_t m = row < 3 ? a : b;
      grid.push_back({v, static_cast<uint16_t>(v + 7), static_cast<uint16_t>(v + 1), m});
      grid.push_back({static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 7),
                      static_cast<uint16_t>(v + 8), m});
    }
  }
  // The flag says whether the winding is checked. The unoriented builders join strips without
  // regard to parity, so some of their triangles may come out mirrored.
  const std::pair<const char*, bool> builders[] = {
      {"game::MeshBuildStripsOriented", true},
      {"game::MeshBuildStripsUnoriented", false},
      {"game::MeshBuildStripsBestOriented", true},
      {"game::MeshBuildStripsBestUnoriented", false},
      {"game::MeshBuildStripsSearchOriented", true},
      {"game::MeshBuildStripsSearchUnoriented", false},
      {"game::MeshBuildStripsPerTriangle", true},
  };
  for (const auto& [name, oriented] : builders) {
    SCOPED_TRACE(name);
    const uint32_t list = BuildList(grid);
    const uint32_t header = CallNamed(name, {list, 0});
    ASSERT_NE(header, 0u);
    EXPECT_EQ(Header(header).kind(), 1u);
    std::map<std::array<uint16_t, 3>, int> seen;
    std::map<std::array<uint16_t, 3>, uint32_t> material;
    for (const MeshSeen& m : Meshes(header)) {
      for (const auto& t : Drawn(m.indices)) {
        // Counted by sorted vertices, so that a mirrored triangle still counts as the one from the
        // grid.
        ++seen[Sorted(t)];
        material[Sorted(t)] = m.material;
        if (oriented) {
          const auto wound = Rotated(t);
          const bool kept = std::any_of(grid.begin(), grid.end(), [&](const Triangle& g) {
            return Rotated({g.a, g.b, g.c}) == wound;
          });
          EXPECT_TRUE(kept) << t[0] << " " << t[1] << " " << t[2];
        }
      }
    }
    // Catches drawn triangles that are not in the grid. It has to come before the loop below,
    // where seen[key] would add an entry for a missing triangle and change the size.
    EXPECT_EQ(seen.size(), grid.size());
    for (const Triangle& g : grid) {
      const auto key = Sorted({g.a, g.b, g.c});
      EXPECT_EQ(seen[key], 1) << g.a << " " << g.b << " " << g.c;
      EXPECT_EQ(material[key], g.material);
    }
    FreeHeader(header);
    CallNamed("game::TriangleBuildListDestroy", {list});
  }
}

TEST_F(Strips_, MeshBuildStripsOrientedWithEachAllocationFailedInTurn) {
  const uint32_t a = Held(), b = Held();
  // Three triangles of a and one of b make two groups, so some failures hit while the first
  // group's temporary mesh is already held.
  const Triangle t[] = {{0, 1, 2, a}, {2, 1, 3, a}, {3, 1, 4, a}, {5, 6, 7, b}};
  const uint32_t list = BuildList(t);
  // The loop has no upper bound: it ends with the first n for which the build succeeds, when n
  // lies beyond the allocations the build makes.
  for (uint32_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    // Taken after the list is built, so the list belongs to the count that a failed build must
    // return to.
    const uint32_t live = LiveBlocks();
    FailAllocation(n);
    const uint32_t header = CallNamed("game::MeshBuildStripsOriented", {list, 0});
    FailAllocation(0);
    // Checked for failed and successful builds alike: the slot must be empty whichever way the
    // driver ends.
    EXPECT_EQ(game::MeshModuleBlock(env()).strip_nodes().Get().address, 0u);
    if (header != 0) {
      EXPECT_EQ(TakeError().second, 0x80000000u);
      FreeHeader(header);
      // Guards against a loop that ends too early: success at 11 or later means that at least ten
      // allocations were failed before it.
      EXPECT_GT(n, 10u);
      break;
    }
    // Only the first allocation fails without an error of its own.
    EXPECT_EQ(TakeError().second, n == 1 ? 0x80000000u : 0x80000013u);
    // A failed build must have given back its pointers, groups, strips, pool and temporary meshes,
    // which is the work of the driver's destructor.
    EXPECT_EQ(LiveBlocks(), live);
  }
  CallNamed("game::TriangleBuildListDestroy", {list});
}

}  // namespace
}  // namespace qv::strips_test

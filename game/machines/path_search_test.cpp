// The path search over a table of planted worlds.

#include "game/machines/path_search.h"

#include <bit>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/engine_float.h"
#include "game/machines/testing/actor_places_fixture.h"
#include "symbols/game/camera.h"
#include "symbols/game/machines.h"

namespace qv::game::places_testing::path_search_test {
namespace {

// Holds the two out words that ProbePathNodes writes and the curve spacing the tests share.
class PathSearch : public ActorPlacesFixture {
 protected:
  void SetUp() override {
    ActorPlacesFixture::SetUp();
    // Start values that no expected result uses, so an out word left unwritten is noticed.
    index = Plant<u32>(7).address;
    param = Plant<f32>(-1.0f).address;
    // The curve's samples at t 0 and 0.5 lie at x 0 and 4.
    curve_length = 4.0;
    curve_step[0] = 8.0f;
  }
  // Searches round (4, 0, 0) within the height 10.
  u32 Search(u32 action = 0, u32 include_current = 1) {
    return CallThiscall(sym::game::ProbePathNodes.address, actor, 4.0f, 0.0f, 0.0f, 10.0f, index,
                        param, action, include_current);
  }
  u32 Index() { return env().Load<u32>(index); }
  f32 Param() { return env().Load<f32>(param); }
  u32 index = 0;
  u32 param = 0;
};

enum Kind { kPoint, kCurve, kBare };
// With refresh at 1 the node gets no handle, so the world is never asked; another value plants a
// handle that answers with it.
struct Spec {
  u32 id;
  Kind kind;
  f32 y;
  u32 refresh = 1;
};

// Heights are measured from a search point at y 0 with a limit of 10, hence "too far above" at 11.
// The first row shows that a point at 2 displaces a curve at 5. Equal heights leave the earlier
// node in place, and the actor's own curve at 3 does not displace a point at 2.
TEST_F(PathSearch, ProbePathNodesKeepsTheHighestCandidate) {
  struct Case {
    const char* name;
    std::vector<Spec> nodes;
    u32 standing, include;
    u32 id, index;
    f32 param;
  };
  const Case cases[] = {
      {"a point over a higher curve", {{1, kCurve, 5}, {2, kPoint, 2}}, 0, 1, 2, 0, 0.5f},
      {"a curve as high as the point", {{1, kPoint, 2}, {2, kCurve, 2}}, 0, 1, 1, 0, 0.5f},
      {"a higher curve over a point", {{1, kPoint, 2}, {2, kCurve, 3}}, 0, 1, 2, kNone, 0.5f},
      {"a higher curve over a curve", {{1, kCurve, 2}, {2, kCurve, 3}}, 0, 1, 2, kNone, 0.5f},
      {"equal points", {{1, kPoint, 2}, {2, kPoint, 2}}, 0, 1, 1, 0, 0.0f},
      {"a higher point", {{1, kPoint, 2}, {2, kPoint, 3}}, 0, 1, 2, 0, 0.0f},
      {"too far above", {{1, kPoint, 11}}, 0, 1, kNone, kNone, 0.0f},
      {"the actor's child skipped", {{1, kPoint, 2}, {2, kPoint, 1}}, 1, 0, 2, 0, 0.0f},
      {"the actor's child included", {{1, kPoint, 2}, {2, kPoint, 1}}, 1, 1, 1, 0, 0.0f},
      {"the actor's curve replaces nothing", {{1, kPoint, 2}, {2, kCurve, 3}}, 2, 1, 1, 0, 0.5f},
      {"an object out of the world", {{1, kPoint, 2, 0}, {2, kPoint, 1}}, 0, 1, 2, 0, 0.0f},
      {"no attribute record", {{1, kBare, 0}, {2, kPoint, 1}}, 0, 1, 2, 0, 0.0f},
      {"nothing", {}, 0, 1, kNone, kNone, 0.0f},
  };
  for (const Case& c : cases) {
    // Every row starts from an empty list, or nodes of the row before would compete too.
    order.clear();
    refresh_answer.clear();
    for (const Spec& s : c.nodes) {
      const u32 id = 0x4000000 + s.id;
      const u32 handle = s.refresh == 1 ? kNone : 0x2000000 + s.id;
      if (s.kind == kBare) {
        AddBare(id);
      } else if (s.kind == kPoint) {
        AddWalkable(id, handle, {{4, s.y, 0, 3}});
      } else {
        // A curve node's count field is its entry, so the id is encoded there for the fake below
        // to recover.
        const u32 node = AddWalkable(id, handle, {}, 1, 0);
        Attr(node).count() = 0x300 + s.id;
      }
      if (handle != kNone) refresh_answer[handle] = s.refresh;
    }
    // Each curve's samples at its own height.
    testing::Fake<u32(u32, u32, f32, u32), Convention::kThiscall> samples(
        sym::game::EntryOperationA.address, [&](Env& g, u32, u32 entry, f32 t, u32 out) {
          // Undoes the 0x300 offset to find the row's node, then answers with that node's height.
          // The x of 8 * t puts the sample for t 0.5 at x 4, right at the search point, which is
          // why the expected parameter is 0.5.
          const u32 n = entry - 0x300;
          for (const Spec& s : c.nodes) {
            if (s.id == n) {
              g.Store<f32>(out, t * 8.0f);
              g.Store<f32>(out + 4, s.y);
              g.Store<f32>(out + 8, 0.0f);
            }
          }
          return 1u;
        });
    // Standing 0 gives the actor an id that no planted node has.
    Actor().id() = c.standing == 0 ? kNone : 0x4000000 + c.standing;
    const u32 found = Search(0, c.include);
    EXPECT_EQ(found, c.id == kNone ? kNone : 0x4000000 + c.id) << c.name;
    EXPECT_EQ(Index(), c.index) << c.name;
    // Expected to be 0.5 in each row that samples a curve, even where a point wins.
    EXPECT_EQ(Param(), c.param) << c.name;
  }
}

// Element 1 wins though it comes later in the table, because the order of the probes counts before
// the order of the elements.
TEST_F(PathSearch, ProbePathNodesTriesTheProbesInOrder) {
  // Element 0 lies under the second probe (4, 0, 2), element 1 under the first (6, 0, 0).
  AddWalkable(0x4000001, kNone, {{4, 1, 2, 0.5f}, {6, 2, 0, 0.5f}});
  EXPECT_EQ(Search(), 0x4000001u);
  EXPECT_EQ(Index(), 1u);
  // Under the fourth probe only.
  order.clear();
  AddWalkable(0x4000002, kNone, {{2, 1, 0, 0.5f}});
  EXPECT_EQ(Search(), 0x4000002u);
  EXPECT_EQ(Index(), 0u);
  // Under none: the point itself is not probed.
  order.clear();
  AddWalkable(0x4000003, kNone, {{4, 1, 0, 0.5f}});
  EXPECT_EQ(Search(), kNone);
}

TEST_F(PathSearch, ProbePathNodesBasesTheTableOnTheCurveAhead) {
  Env g = env();
  // The quad is centred on x 0 of the table, so it lies under the search point only if the table
  // is based at the node's x of 4.
  const u32 node = AddWalkable(0x4000001, kNone, {{0, 1, 0, 3}});
  Node(node).has_mover() = 1;
  Node(node).position()[0] = 4.0f;
  // The curve's point ahead lies far away: only the node's position finds the quad.
  look_ahead_answer = 1;
  look_ahead_point[0] = 100.0f;
  EXPECT_EQ(Search(0), kNone);
  const auto ahead = CallsOf("ChildMoverLookAhead");
  ASSERT_EQ(ahead.size(), 1u);
  EXPECT_EQ(ahead[0].words[1], node);
  // The factor for action 0, scaled; the argument is logged as a word and turned back into a
  // float.
  EXPECT_EQ(std::bit_cast<f32>(ahead[0].words[2]), kCurveScale * 0.14333f);
  // Action 53 takes the node's position without asking.
  ClearLog();
  EXPECT_EQ(Search(53), 0x4000001u);
  EXPECT_TRUE(CallsOf("ChildMoverLookAhead").empty());
  // Actions 1 and 2 look further ahead, later ones not at all; no answer falls back to the
  // node's position.
  look_ahead_answer = 0;
  for (const auto& [action, t] :
       std::vector<std::pair<u32, f32>>{{1, 0.46667f}, {2, 0.54447f}, {3, 0.0f}, {52, 0.0f}}) {
    ClearLog();
    EXPECT_EQ(Search(action), 0x4000001u) << action;
    // The product is formed and rounded as the search does it, which allows an exact comparison.
    EXPECT_EQ(std::bit_cast<f32>(CallsOf("ChildMoverLookAhead").at(0).words[2]),
              (Real(g.ctx, kCurveScale) * Real(g.ctx, t)).Single())
        << action;
  }
}

}  // namespace
}  // namespace qv::game::places_testing::path_search_test

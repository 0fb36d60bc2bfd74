// The motion record's steps over a planted path of four quads: the move that blocked edges
// stop, the steering, the stop on a point that is not a path, the walking and the free step,
// with the quad queries scripted; and the control step walking, jumping and landing over
// the path with the quad queries as built.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/matrix.h"
#include "game/machines/actor_motion.h"
#include "game/machines/image_data.h"
#include "game/machines/testing/path_motion_fixture.h"
#include "game/records/world_root.h"
#include "symbols/game/machines.h"

namespace qv::game::testing::actor_path_motion_test {
namespace {

using CallList = std::vector<std::string>;
constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
constexpr u32 kNone = 0xFFFFFFFF;

// The quad queries answer from the members height, on_quad, found_id, found_index and distance,
// which a test sets before it calls a step. The expected call lists then show which query was
// asked and which branch its answer chose.
class PathMotion : public PathMotionFixture {
 protected:
  void SetUp() override {
    PathMotionFixture::SetUp();
    node = AddPath();
    Motion().mode() = 1;
    // Any action but 0 will do here: a stop has to change the index to 0, and the tests can then
    // see that it did.
    Actor().index() = 10;
  }
  // The logged calls without the child list's lookups and walks.
  CallList Steps() const {
    // Lookups of the child depend on how often a step asks for its point, not on what it does, so
    // they are left out of the compared order.
    CallList names;
    for (const SceneCall& c : log) {
      if (c.name != "ChildListFindById" && c.name != "ChildListFirst" &&
          c.name != "ChildListNext") {
        names.push_back(c.name);
      }
    }
    return names;
  }
  // The blends the steering asks for, each with the vector it turns towards.
  void LogBlends() {
    FakeBatch batch(*this);
    Log<kPlain, void, u32, u32, u32, f32>(sym::game::BlendDirectionFlat.address,
                                          [this](Env& g, u32, u32 b, u32, f32) {
                                            // The vector is copied into the log during the call,
                                            // since it may lie in a local of the steering that is
                                            // gone afterwards. It lands in words 4 to 6, behind
                                            // the four arguments. The fake blends nothing, so the
                                            // velocity stays as the case set it.
                                            for (u32 k = 0; k < 3; ++k)
                                              log.back().words.push_back(g.Load<u32>(b + 4 * k));
                                          });
  }
  void Move(f32 dx, f32 dz, u32 spot) {
    const u32 step = Allocate(12);
    StoreVector(step, dx, 0.0f, dz);
    CallThiscall<void>(sym::game::ActorMoveWithinQuads.address, motion, step, PointOf(node, spot));
  }
  // The walking step from point 1 at (0, 3, 10) at 0.5 along z for two time units, the
  // point's plane 0.25 below.
  void WalkFromPoint1() {
    StandOn(kChild, 1, 0, 3, 10);
    SetVelocity(0, 0, 0.5f);
    // Two time units at 0.5 make a step of 1 along z, from 10 to 11. The scripted height of 0.25
    // is taken off y after the move, so a level walk ends at 2.75.
    Motion().frame_time() = 32;
    height = 0.25f;
    CallThiscall<void>(sym::game::ActorMotionMode1Step.address, motion);
  }
  u32 node = 0;
};

// Point 0 spans -5 to 5 in x and z. From (4, 4.9) a step of (1.5, 1.5) reaches x = 5 at z = 5.9,
// beyond the end of point 0, so only the blocked side of point 1 can refuse it. The step from z =
// 6 to 4 crosses an open end and passes.
TEST_F(PathMotion, ActorMoveWithinQuadsMovesOnlyWhereNoBlockedEdgeIsCrossed) {
  struct Case {
    const char* name;
    u32 spot;
    f32 x, z, dx, dz;
    bool moves;
  };
  const Case cases[] = {
      {"inside the point", 0, 0, 0, 1, 2, true},
      {"into the next point over an open end", 0, 0, 4, 0, 2, true},
      {"over the point's own blocked side", 0, 4, 0, 2, 0.5f, false},
      {"over the closed start", 0, 0, -4, 0.5f, -2, false},
      {"over a neighbour's blocked side", 0, 4, 4.9f, 1.5f, 1.5f, false},
      {"backwards into the previous point", 1, 0, 6, 0, -2, true},
  };
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      StandOn(kChild, c.spot, c.x, 1.0f, c.z);
      Move(c.dx, c.dz, c.spot);
      // A refused step must leave the position exactly as it was, not cut short at the edge. The
      // height is 1 in both outcomes because these steps are flat.
      const std::vector<f32> want =
          c.moves ? std::vector<f32>{c.x + c.dx, 1.0f, c.z + c.dz} : std::vector<f32>{c.x, 1, c.z};
      EXPECT_EQ(Floats(actor + 192), want) << c.name;
    }
  });
}

TEST_F(PathMotion, ActorMoveWithinQuadsTestsOnlyNeighboursInsideTheTable) {
  // From point 1, a step over point 2's blocked side: refused while point 2 is in the table.
  StandOn(kChild, 1, 4, 1, 14.9f);
  // The step reaches x = 5 at z = 15.9, past the end of point 1 at 15, so the side it crosses
  // belongs to point 2.
  Move(1.5f, 1.5f, 1);
  EXPECT_EQ(Floats(actor + 192), (std::vector<f32>{4, 1, 14.9f}));
  // A table of two points (a neighbour index past its count) and a child the level does not
  // have leave point 2 untested.
  env()[Guest<ChildMotion>{env()[Guest<ChildListNode>{node}].motion()}].count() = 2;
  Move(1.5f, 1.5f, 1);
  EXPECT_EQ(Floats(actor + 192), (std::vector<f32>{5.5f, 1, 16.4f}));
  // For an unknown child the count is 0, so no neighbour is tested. The element is passed in
  // directly, which is why its own edges still are.
  StandOn(0x4000999, 1, 4, 1, 14.9f);
  Move(1.5f, 1.5f, 1);
  EXPECT_EQ(Floats(actor + 192), (std::vector<f32>{5.5f, 1, 16.4f}));
}

TEST_F(PathMotion, ActorMoveWithinQuadsReturnsBeforeAnyEdgeTestForANullStepOrElement) {
  u32 crossings = 0;
  {
    FakeBatch batch(*this);
    Log<kPlain, u8, u32, u32, u32, u32>(sym::game::SegmentsCrossFlat.address,
                                        [&crossings](Env&, u32, u32, u32, u32) {
                                          // Counting the crossing tests tells an early return from
                                          // a step that was tested and allowed, which the position
                                          // alone could not show for a null step.
                                          ++crossings;
                                          return u8{0};
                                        });
  }
  StandOn(kChild, 0, 0, 1, 0);
  Move(0, 0, 0);
  const u32 step = Allocate(12);
  StoreVector(step, 1, 0, 1);
  CallThiscall<void>(sym::game::ActorMoveWithinQuads.address, motion, step, 0u);
  EXPECT_EQ(crossings, 0u);
  EXPECT_EQ(Floats(actor + 192), (std::vector<f32>{0, 1, 0}));
  // A zero that is not the image's null marker is a step.
  PlantF32At(kFloatZero.address, 9.0f);
  Move(0, 0, 0);
  EXPECT_GT(crossings, 0u);
}

TEST_F(PathMotion, ActorMotionSteerOnQuadTakesTheFirstFreeDirectionByCosineAndBends) {
  LogBlends();
  struct Case {
    const char* name;
    f32 x, z;
    f32 velocity[3];
    u8 blocked[4];
    u32 free;
    std::vector<std::vector<f32>> blends;  // the vector each blend turns towards
  };
  // Against the side, (1, 0, 0.2) has a cosine of about 0.98 to blocked direction 1 and 0.196 to
  // direction 2, so 2 is the best free one and the velocity turns towards it. At x = 4.5 the side
  // is 0.5 away, which bends the velocity although it runs parallel. With all edges blocked there
  // is still one blend, so 0.196 is too small to ask for another.
  const Case cases[] = {
      {"along the path", 0, 10, {0, 0, 1}, {0, 1, 0, 1}, 2, {}},
      {"against a blocked side", 0, 10, {1, 0, 0.2f}, {0, 1, 0, 1}, 2, {{0, 0, 1}}},
      {"near a blocked side", 4.5f, 10, {0, 0, 1}, {0, 1, 0, 1}, 2, {{-1, 0, -0.0f}}},
      // Sides 1 and 3 are equally far from the velocity: side 1 keeps its place.
      {"equal cosines", 0, 10, {0, 0, -1}, {1, 0, 0, 0}, 1, {{1, 0, 0}}},
      // Enclosed: the fifth entry of the block, the first corner, stands for the direction.
      {"every edge blocked", 0, 10, {1, 0, 0.2f}, {1, 1, 1, 1}, 4, {{-5, 0, 5}}},
  };
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      log.clear();
      const ChildKey e = Element(node, 1);
      // The cases share one element, so all four flags are written each time; a flag left from the
      // case before would change the free edge.
      for (u32 k = 0; k < 4; ++k) e.edge_blocked()[k] = c.blocked[k];
      StandOn(kChild, 1, c.x, 1, c.z);
      SetVelocity(c.velocity[0], c.velocity[1], c.velocity[2]);
      // The block as the steps build it for a child without an object: the stored vectors.
      const u32 block = Allocate(96);
      for (u32 i = 0; i < 12; ++i) {
        env().Store<u32>(block + 4 * i, env().Load<u32>(e.directions() + 4 * i));
        env().Store<u32>(block + 48 + 4 * i, env().Load<u32>(e.corners() + 4 * i));
      }
      EXPECT_EQ(
          CallThiscall<u32>(sym::game::ActorMotionSteerOnQuad.address, motion, e.Address(), block),
          c.free)
          << c.name;
      const auto blends = CallsOf("BlendDirectionFlat");
      ASSERT_EQ(blends.size(), c.blends.size()) << c.name;
      for (size_t i = 0; i < blends.size(); ++i) {
        // The velocity is both the input and the output of a blend, so later tests in the steering
        // see the turned vector.
        EXPECT_EQ(blends[i].words[0], motion + 16);
        EXPECT_EQ(blends[i].words[2], motion + 16);
        EXPECT_EQ(blends[i].words[3], Bits(0.1f));
        for (u32 k = 0; k < 3; ++k) {
          EXPECT_EQ(blends[i].words[4 + k], Bits(c.blends[i][k])) << c.name << " " << k;
        }
      }
    }
  });
}

TEST_F(PathMotion, ActorMotionStopOnPointStopsOnEveryPointThatIsNotAPath) {
  struct Case {
    const char* name;
    u32 id, spot, path_flag;
    bool pass_node;
    u8 stops;
  };
  // Passing the node or 0 must make no difference, as 0 has the stop look the child up by the
  // actor's id. Spot 4 is one past the table of four points and counts as no path, even with the
  // path flag set.
  const Case cases[] = {
      {"a path point", kChild, 1, 1, false, 0},
      {"a path point passed in", kChild, 1, 1, true, 0},
      {"not a path", kChild, 1, 0, false, 1},
      {"not a path, passed in", kChild, 1, 0, true, 1},
      {"a child the level does not have", 0x4000999, 1, 1, false, 1},
      {"a point past the table", kChild, 4, 1, false, 1},
  };
  // The actor's transform: its up row is at 16, its forward row at 32 and its position at 48,
  // which is actor + 192.
  const u32 m = actor + 144;
  for (const Case& c : cases) {
    log.clear();
    env()[Guest<ChildMotion>{env()[Guest<ChildListNode>{node}].motion()}].word() = c.path_flag;
    StandOn(c.id, c.spot, 1, 2, 3);
    Actor().index() = 10;
    // A flag that the stop does not own: it must survive, so 0x10 becomes 0x11.
    Actor().flags() = 0x10;
    SetVelocity(1, 2, 3);
    Motion().mode() = 1;
    Motion().height() = 4.0f;
    EXPECT_EQ(CallThiscall<u8>(sym::game::ActorMotionStopOnPoint.address, motion,
                               c.pass_node ? node : 0u),
              c.stops)
        << c.name;
    if (c.stops == 0) {
      EXPECT_EQ(Steps(), CallList{}) << c.name;
      EXPECT_EQ(Floats(motion + 16), (std::vector<f32>{1, 2, 3})) << c.name;
      continue;
    }
    EXPECT_EQ(Floats(motion + 16), (std::vector<f32>{0, 0, 0})) << c.name;
    EXPECT_EQ(u32{Motion().mode()}, 0u);
    EXPECT_EQ(f32{Motion().height()}, 0.0f);
    EXPECT_EQ(s32{Actor().index()}, 0);
    EXPECT_EQ(u32{Actor().flags()}, 0x11u);
    // The order is part of the test. The facing is set and oriented before the two copies are
    // marked at actor + 80 and actor + 208, so both hold the final matrix, and the component is
    // released last.
    std::vector<SceneCall> want = {
        {"ApplyObjectAction", {actor, 0}},
        {"AudioCommandScript", {1}},
        {"GetActorFacingMatrix", {motion, m, 0}},
        {"OrientActorMatrixFromVectors", {motion, m + 32, m + 16, 1}},
        {"MatrixMarkChanged", {actor + 80}},
        {"MatrixMarkChanged", {actor + 208}},
        {"ComponentRefRelease", {motion + 96}},
    };
    std::vector<SceneCall> got;
    for (const SceneCall& call : log) {
      if (call.name != "ChildListFindById") got.push_back(call);
    }
    EXPECT_EQ(got, want) << c.name;
  }
}

TEST_F(PathMotion, ActorMotionMode1StepWalksAlongTheFreeDirectionWithTheSlope) {
  ForEachPrecision([&] {
    log.clear();
    // Point 1's way on rises one in one.
    StoreVector(Element(node, 1).directions() + 24, 0, 1, 1);
    WalkFromPoint1();
    // Two units of time: a step of 1 along z rising 1, then down onto the plane.
    const std::vector<f32> p = Floats(actor + 192);
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_NEAR(p[1], 3.75f, 1e-6);
    EXPECT_EQ(p[2], 11.0f);
    const CallList want = {"ActorOnCurrentQuad",      "OrientActorMatrixFromVectors",
                           "ActorHeightAboveQuad",    "MatrixMarkChanged",
                           "ComponentRefBodyToPoint", "MatrixMarkChanged",
                           "MatrixMarkChanged"};
    EXPECT_EQ(Steps(), want);
    const auto orient = CallsOf("OrientActorMatrixFromVectors");
    // The plane's normal comes from the element the step began on, not from the one it may have
    // moved to.
    EXPECT_EQ(orient[0].words[2], Element(node, 1).normal());
    EXPECT_EQ(orient[0].words[3], 0u);
    EXPECT_EQ(CallsOf("ComponentRefBodyToPoint")[0].words,
              (std::vector<u32>{motion + 96, actor + 192}));
    EXPECT_EQ(u32{Motion().mode()}, 1u);
  });
}

TEST_F(PathMotion, ActorMotionMode1StepTakesTheBlockThroughTheMatrixOfAChildWithAnObject) {
  // Point 1's way on lies flat as stored; the child's matrix tilts it up one in one, which only
  // a child with an object applies.
  const ChildListNode c = env()[Guest<ChildListNode>{node}];
  // Only the forward row changes, so the stored direction (0, 0, 1) comes out as (0, 1, 1) when
  // the matrix is applied. Without an object the walk stays level and ends at 3 - 0.25 = 2.75;
  // with one it ends at 3.75.
  StoreVector(env()[Guest<Matrix>{c.matrix()}].at().Address(), 0, 1, 1);
  struct Case {
    u32 handle;
    f32 y;
  };
  for (const Case& k : {Case{kNone, 2.75f}, Case{0x2000011, 3.75f}}) {
    SCOPED_TRACE(k.handle);
    log.clear();
    c.target() = k.handle;
    WalkFromPoint1();
    const std::vector<f32> p = Floats(actor + 192);
    EXPECT_EQ(p[2], 11.0f);
    EXPECT_NEAR(p[1], k.y, 1e-6);
    const auto vectors = CallsOf("Vec3TransformVectors");
    const auto points = CallsOf("Vec3TransformPoints");
    if (k.handle == kNone) {
      EXPECT_TRUE(vectors.empty());
      EXPECT_TRUE(points.empty());
      continue;
    }
    // The four directions, then the four corners after them, through the child's matrix.
    ASSERT_EQ(vectors.size(), 1u);
    ASSERT_EQ(points.size(), 1u);
    const ChildKey e = Element(node, 1);
    EXPECT_EQ(vectors[0].words[1], e.directions());
    // Both transforms must write one continuous block, the corners 48 bytes behind the directions,
    // because the steering finds them by that offset.
    EXPECT_EQ(points[0].words[0], vectors[0].words[0] + 48);
    EXPECT_EQ(points[0].words[1], e.corners());
    for (const auto& call : {vectors[0], points[0]}) {
      EXPECT_EQ(call.words[2], 4u);
      EXPECT_EQ(call.words[3], c.matrix());
    }
  }
}

TEST_F(PathMotion, ActorMotionMode1StepOffItsPointMovesFallsOrStays) {
  struct Case {
    const char* name;
    u32 found_index;
    f32 distance;
    u32 spot, mode;
    CallList calls;
  };
  const CallList walked = {
      "ActorOnCurrentQuad",           "FindChildPointInRange", "ChildPointDistance",
      "OrientActorMatrixFromVectors", "ActorHeightAboveQuad",  "MatrixMarkChanged",
      "ComponentRefBodyToPoint",      "MatrixMarkChanged",     "MatrixMarkChanged"};
  CallList moved = walked;
  // A point found in range is taken over at once, so the distance to the old point is not asked
  // for; the rest of the walk is the same.
  moved.erase(moved.begin() + 2);
  // The limit is 8 and is itself still near: at 8.0 the actor walks on from point 1, at 8.5 it
  // changes to free motion and the step ends without a move or a matrix copy.
  const Case cases[] = {
      {"a point in range", 2, 0, 2, 1, moved},
      {"none, near", kNone, 8.0f, 1, 1, walked},
      {"none, far",
       kNone,
       8.5f,
       1,
       2,
       {"ActorOnCurrentQuad", "FindChildPointInRange", "ChildPointDistance", "ComponentRefRelease",
        "AudioCommandScript"}},
  };
  for (const Case& c : cases) {
    log.clear();
    StandOn(kChild, 1, 0, 1, 10);
    Motion().mode() = 1;
    SetVelocity(0, 0, 0.5f);
    on_quad = 0;
    found_id = c.found_index == kNone ? kNone : kChild;
    found_index = c.found_index;
    distance = c.distance;
    CallThiscall<void>(sym::game::ActorMotionMode1Step.address, motion);
    EXPECT_EQ(u32{Actor().spot()}, c.spot) << c.name;
    EXPECT_EQ(u32{Motion().mode()}, c.mode) << c.name;
    EXPECT_EQ(Steps(), c.calls) << c.name;
  }
}

TEST_F(PathMotion, ActorMotionMode1StepStopsEachTimeOnAPointThatIsNotAPath) {
  // The component is released twice, once by the stop and once by the walking step that called it.
  const CallList stop = {"ActorOnCurrentQuad",
                         "ApplyObjectAction",
                         "AudioCommandScript",
                         "GetActorFacingMatrix",
                         "OrientActorMatrixFromVectors",
                         "MatrixMarkChanged",
                         "MatrixMarkChanged",
                         "ComponentRefRelease",
                         "ComponentRefRelease"};
  CallList again = stop;
  // The first stop leaves the actor in action 0, so a second stop applies no action again; the
  // rest of the calls are repeated in full.
  again.erase(again.begin() + 1);
  // The value 2 is not 0 but is no path either, since the word has to equal 1.
  env()[Guest<ChildMotion>{env()[Guest<ChildListNode>{node}].motion()}].word() = 2;
  StandOn(kChild, 1, 0, 1, 10);
  for (const CallList& want : {stop, again}) {
    log.clear();
    SetVelocity(0, 0, 0.5f);
    Motion().mode() = 1;
    CallThiscall<void>(sym::game::ActorMotionMode1Step.address, motion);
    EXPECT_EQ(Floats(motion + 16), (std::vector<f32>{0, 0, 0}));
    EXPECT_EQ(u32{Motion().mode()}, 0u);
    EXPECT_EQ(Steps(), want);
  }
  // A child the level does not have, or a point past its table, stops the same way.
  env()[Guest<ChildMotion>{env()[Guest<ChildListNode>{node}].motion()}].word() = 1;
  for (const u32 id : {0x4000999u, kChild}) {
    log.clear();
    StandOn(id, id == kChild ? 9 : 1, 0, 1, 10);
    Motion().mode() = 1;
    CallThiscall<void>(sym::game::ActorMotionMode1Step.address, motion);
    EXPECT_EQ(u32{Motion().mode()}, 0u) << id;
    EXPECT_EQ(Steps(), again) << id;
  }
}

TEST_F(PathMotion, ActorMotionMode2StepLandsOnlyStrictlyBetweenTheHeightsInFreeMotion) {
  struct Case {
    f32 height;
    u32 mode;
    bool lands;
  };
  // Heights of 1 and -1 lie on the bounds and do not land, while 0.5 on either side of the plane
  // does. The last case has a fitting height but is not in free motion, so it keeps its vertical
  // velocity.
  const Case cases[] = {
      {0.5f, 2, true}, {-0.5f, 2, true}, {1.0f, 2, false}, {-1.0f, 2, false}, {0.5f, 1, false}};
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      log.clear();
      StandOn(kChild, 1, 0, 2, 10);
      SetVelocity(0, -1, 0.5f);
      Motion().frame_time() = 16;
      Motion().mode() = c.mode;
      height = c.height;
      on_quad = 1;
      CallThiscall<void>(sym::game::ActorMotionMode2Step.address, motion);
      // One time unit adds the whole velocity: (0, 2, 10) + (0, -1, 0.5) = (0, 1, 10.5). Landing
      // does not correct the position in the same step.
      EXPECT_EQ(Floats(actor + 192), (std::vector<f32>{0, 1, 10.5f})) << c.height;
      // The height is stored whether or not the actor lands.
      EXPECT_EQ(f32{Motion().height()}, c.height);
      EXPECT_EQ(u32{Motion().mode()}, c.lands ? 1u : c.mode) << c.height;
      EXPECT_EQ(Floats(motion + 16)[1], c.lands ? 0.0f : -1.0f) << c.height;
      CallList want = {"OrientActorToVelocity", "ActorOnCurrentQuad", "ActorHeightAboveQuad"};
      if (c.lands) {
        want.push_back("ComponentRefSetPosition");
        want.push_back("AudioCommandScript");
      }
      for (const char* name : {"MatrixMarkChanged", "MatrixMarkChanged", "MatrixMarkChanged"}) {
        want.push_back(name);
      }
      EXPECT_EQ(Steps(), want) << c.height << " " << c.mode;
    }
  });
}

TEST_F(PathMotion, ActorMotionMode2StepSearchesUnderTheActorOffItsPoint) {
  const u32 other = AddPath(0xFFFFFFFF, 0x4000008);
  // The second child has the same points but no path flag, so a search that ends on it must stop
  // the actor.
  env()[Guest<ChildMotion>{env()[Guest<ChildListNode>{other}].motion()}].word() = 0;
  struct Case {
    const char* name;
    u32 found_id, found_index;
    f32 distance;
    CallList calls;
  };
  // A path point found below is only taken over, with no landing in that step. With none found,
  // the distance to the actor's own point decides: 7.5 is under the limit and lands, 8.0 is the
  // limit itself and does not.
  const Case cases[] = {
      {"a path point under it",
       kChild,
       2,
       0,
       {"OrientActorToVelocity", "ActorOnCurrentQuad", "FindBestChildPointUnder",
        "MatrixMarkChanged", "MatrixMarkChanged", "MatrixMarkChanged"}},
      // Stopped at once, the matrices not copied again after the stop.
      {"a point that is not a path",
       0x4000008,
       2,
       0,
       {"OrientActorToVelocity", "ActorOnCurrentQuad", "FindBestChildPointUnder",
        "ApplyObjectAction", "AudioCommandScript", "GetActorFacingMatrix",
        "OrientActorMatrixFromVectors", "MatrixMarkChanged", "MatrixMarkChanged",
        "ComponentRefRelease"}},
      {"none, its own point near",
       kNone,
       kNone,
       7.5f,
       {"OrientActorToVelocity", "ActorOnCurrentQuad", "FindBestChildPointUnder",
        "ChildPointDistance", "ActorHeightAboveQuad", "ComponentRefSetPosition",
        "AudioCommandScript", "MatrixMarkChanged", "MatrixMarkChanged", "MatrixMarkChanged"}},
      {"none, its own point far",
       kNone,
       kNone,
       8.0f,
       {"OrientActorToVelocity", "ActorOnCurrentQuad", "FindBestChildPointUnder",
        "ChildPointDistance", "MatrixMarkChanged", "MatrixMarkChanged", "MatrixMarkChanged"}},
  };
  for (const Case& c : cases) {
    log.clear();
    StandOn(kChild, 1, 0, 2, 10);
    Motion().mode() = 2;
    SetVelocity(0, -1, 0.5f);
    on_quad = 0;
    found_id = c.found_id;
    found_index = c.found_index;
    distance = c.distance;
    height = 0.5f;
    CallThiscall<void>(sym::game::ActorMotionMode2Step.address, motion);
    EXPECT_EQ(Steps(), c.calls) << c.name;
    // When the search finds nothing, its outputs must not be written to the actor, so there is no
    // new id or spot to compare.
    if (c.found_id != kNone) {
      EXPECT_EQ(u32{Actor().id()}, c.found_id) << c.name;
      EXPECT_EQ(u32{Actor().spot()}, c.found_index) << c.name;
    }
  }
}

TEST_F(PathMotion, ActorMotionMode2StepWithoutItsPointSkipsTheMoveAndSearchesOn) {
  // Spot 9 is past the table of an existing child, and spot 1 belongs to a child the level does
  // not have. Either way there is no element, so the velocity moves nothing.
  for (const u32 spot : {9u, 1u}) {
    log.clear();
    StandOn(spot == 9 ? kChild : 0x4000999, spot, 0, 2, 10);
    Motion().mode() = 2;
    Motion().frame_time() = 16;
    SetVelocity(0, -1, 0.5f);
    on_quad = 0;
    found_id = kNone;
    found_index = kNone;
    // Far beyond the limit, so the step can neither land nor stop and only the matrices are
    // copied.
    distance = 100.0f;
    CallThiscall<void>(sym::game::ActorMotionMode2Step.address, motion);
    EXPECT_EQ(Floats(actor + 192), (std::vector<f32>{0, 2, 10})) << spot;
    const CallList want = {"OrientActorToVelocity", "ActorOnCurrentQuad", "FindBestChildPointUnder",
                           "ChildPointDistance",    "MatrixMarkChanged",  "MatrixMarkChanged",
                           "MatrixMarkChanged"};
    EXPECT_EQ(Steps(), want) << spot;
  }
}

// The control step over the path with the quad queries as built.
class PathWalk : public PathMotionFixture {
 protected:
  // The tests of this class check where the actor ends up, not the calls made, since the queries
  // here compute their answers from the planted quads.
  PathWalk() : PathMotionFixture(true) {}
  void SetUp() override {
    PathMotionFixture::SetUp();
    node = AddPath();
    const ActorMotion m = Motion();
    m.push_along() = 0.07f;
    m.gravity() = -3.0f;
    m.walk_speed() = 1.0f;
    m.turn_rate() = 1.2f;
    m.jump_impulse() = 0.5f;
    m.mode() = 0;
    Actor().index() = 3;
    Actor().marker() = 0;
    StandOn(kChild, 0, 0, 1, 0);
    StoreVector(actor + 176, 0, 0, 1);
    World().time() = 1000;
  }
  void Frame() {
    const WorldRoot w = World();
    // The old time has to be saved before the clock moves on; the difference of 16 is one time
    // unit for the steps.
    w.previous_time() = u32{w.time()};
    w.time() = w.time() + 16;
    CallThiscall<void>(sym::game::ActorMotionStep.address, motion);
  }
  // Never outside the path's sides or its closed ends.
  void ExpectOnThePath() {
    // The four quads have their centres at 0 to 3 times kPitch along z, so the path ends half a
    // quad beyond the last centre. The bounds are strict, as a step that crosses a blocked edge is
    // refused whole.
    const std::vector<f32> p = Floats(actor + 192);
    EXPECT_GT(p[0], -kHalf);
    EXPECT_LT(p[0], kHalf);
    EXPECT_GT(p[2], -kHalf);
    EXPECT_LT(p[2], 3 * kPitch + kHalf);
  }
  u32 node = 0;
};

TEST_F(PathWalk, ActorMotionStepWalksIntoTheNextQuadJumpsAndLands) {
  Pads(0, 1);
  for (u32 frame = 0; frame < 30; ++frame) {
    Frame();
    ExpectOnThePath();
  }
  EXPECT_EQ(u32{Actor().id()}, kChild);
  EXPECT_EQ(u32{Actor().spot()}, 1u);
  EXPECT_EQ(s32{Actor().index()}, 4);
  EXPECT_EQ(u32{Motion().mode()}, 1u);
  const f32 walked = Floats(actor + 192)[2];
  // Past kHalf the actor has left the first quad, which agrees with spot 1 above.
  EXPECT_GT(walked, kHalf);
  EXPECT_NEAR(Floats(actor + 192)[1], 1.0f, 1e-6);

  // The control is held for one frame only, so that the landing is not followed at once by another
  // jump.
  Pads(0x10, 1);
  Frame();
  Pads(0, 1);
  const s32 jump = Actor().index();
  // Either of two actions may be chosen for the jump, and the test accepts both.
  EXPECT_TRUE(jump == 41 || jump == 42) << jump;
  u32 frames = 0;
  f32 highest = 0;
  // The limit on the frames ends the loop if the actor never lands; the check of frames below then
  // reports it.
  while (Actor().index() != 3 && frames < 200) {
    Frame();
    ExpectOnThePath();
    highest = std::max(highest, Floats(actor + 192)[1]);
    ++frames;
  }
  EXPECT_EQ(s32{Actor().index()}, 3);
  EXPECT_LT(frames, 200u);
  // The walk runs at height 1, so a height above 2 shows that the jump really left the plane. The
  // next check shows that it also carried the actor forward.
  EXPECT_GT(highest, 2.0f);
  EXPECT_GT(Floats(actor + 192)[2], walked);
  // Back on its feet: the next frame walks on the plane again.
  Frame();
  EXPECT_EQ(s32{Actor().index()}, 4);
  EXPECT_NEAR(Floats(actor + 192)[1], 1.0f, 1e-6);
}

TEST_F(PathWalk, ActorMotionStepNeverCrossesTheClosedEnd) {
  Pads(0, 1);
  // Many more frames than the path needs, so the actor keeps pushing against the closed end. It
  // has to rest in the last quad, past its centre but short of the edge.
  for (u32 frame = 0; frame < 200; ++frame) {
    Frame();
    ExpectOnThePath();
  }
  EXPECT_EQ(u32{Actor().spot()}, 3u);
  EXPECT_GT(Floats(actor + 192)[2], 3 * kPitch);
}

}  // namespace
}  // namespace qv::game::testing::actor_path_motion_test

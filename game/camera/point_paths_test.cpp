// Point paths through their rows: sampling positions and frames against the host oracle at
// both precisions, the editing routines with their lengths and links, re-parameterisation
// and the copy with an offset, with refused allocations.

#include "game/camera/point_paths.h"

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "game/camera/testing/path_fixture.h"
#include "symbols/game/camera.h"

namespace qv::game::point_paths_test {
namespace {

using testing::Bits;
using testing::HostPoint;
using testing::OracleRows;
using testing::OracleVec;
using testing::PathFixture;

constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN();
// Filler for output words; finding it afterwards shows that a refused call wrote nothing.
constexpr u32 kUntouched = 0x7F7F7F7F;

class PointPaths : public PathFixture {
 protected:
  u32 Out() { return PlantWords({kUntouched, kUntouched, kUntouched}); }
  // Finds the point through the PointPathPointAt row, so expected addresses in the tests rest on
  // that routine as well.
  u32 Point(u32 entry, s32 index) {
    return CallCdecl(sym::game::PointPathPointAt.address, Payload(entry), index);
  }
  PointPath Path(u32 entry) { return env()[Guest<PointPath>{Payload(entry)}]; }
  PathPoint At(u32 point) { return env()[Guest<PathPoint>{point}]; }
  // Collects the point addresses in order and checks on the way that each back link names the
  // point just visited. Passing false for whole skips the comparison with the stored count, for a
  // chain that was cut short by a refused allocation.
  std::vector<u32> Chain(u32 entry, bool whole = true) {
    std::vector<u32> chain;
    u32 previous = 0;
    for (u32 p = Path(entry).first(); p != 0; p = At(p).next()) {
      EXPECT_EQ(u32{At(p).previous()}, previous);
      chain.push_back(p);
      previous = p;
    }
    if (whole) {
      EXPECT_EQ(static_cast<s32>(chain.size()), s32{Path(entry).count()});
    }
    return chain;
  }
  void ExpectVec(u32 at, OracleVec want) {
    const OracleVec got = ReadVec(at);
    // Comparing bits is stricter than comparing floats: 0 and -0 differ, and a rounding difference
    // in the last place fails.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Bits(got[i]), Bits(want[i])) << "component " << i;
  }
  void ExpectRows(const OracleRows& got, const OracleRows& want) {
    for (int r = 0; r < 4; ++r) {
      // Only the three floats of each row are compared; the fourth word is not part of the
      // oracle's rows.
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Bits(got[r][i]), Bits(want[r][i])) << "row " << r << " component " << i;
      }
    }
  }
};

using PointPathEvaluate = PointPaths;
using PointPathGetPosition = PointPaths;
using PointPathGetFrame = PointPaths;
using PointPathAppend = PointPaths;
using PointPathMovePoint = PointPaths;
using PointPathDeletePoint = PointPaths;
using PointPathReparameterise = PointPaths;
using PointPathCopyOffset = PointPaths;
using PointPathGetPointPosition = PointPaths;

// Two segments of length 10 meeting at a right angle, so the length is 20 and the parameters 0,
// 0.5 and 1 match the true shares of the distance.
const std::vector<HostPoint> kCorner = {
    {{0, 0, 0}, 0, 0, 0.0f}, {{10, 0, 0}, 0, 0, 0.5f}, {{10, 10, 0}, 0, 0, 1.0f}};

TEST_F(PointPathEvaluate, InterpolatesReturnsTheSegmentEndAndEndsOnlyAtExactlyOne) {
  struct Case {
    std::vector<HostPoint> points;
    f32 t;
    int index;  // of the point returned, -1 for none
  };
  // Ends at parameter 0.9, which leaves a gap before 1: there 0.9 and 0.95 find no point, while
  // 1.0 still gives the last one.
  const std::vector<HostPoint> short_end = {
      {{0, 0, 0}, 0, 0, 0.0f}, {{10, 0, 0}, 0, 0, 0.5f}, {{10, 10, 0}, 0, 0, 0.9f}};
  // Parameters and positions whose interpolation rounds differently at the two precisions.
  const std::vector<HostPoint> uneven = {{{0.3f, -1.7f, 2.9f}, 0, 0, 0.0f},
                                         {{7.1f, 3.3f, -0.7f}, 0, 0, 0.37f},
                                         {{-2.3f, 5.9f, 1.1f}, 0, 0, 1.0f}};
  // Indexes name the end of the segment. On the corner path 0.5 hits point 1 exactly and returns
  // point 2, while 1.0 returns point 2 because it is last. For -0.5 the share is (0.5 + 0.5) / 0.5
  // = 2, which puts the position at x 10 - 20 = -10, still with point 1 returned.
  const Case cases[] = {
      {kCorner, 0.25f, 1},  {kCorner, 0.5f, 2},     {kCorner, 1.0f, 2},    {kCorner, 0.0f, 1},
      {short_end, 1.0f, 2}, {short_end, 0.95f, -1}, {short_end, 0.9f, -1}, {kCorner, -0.5f, 1},
      {kCorner, kNaN, -1},  {uneven, 0.123f, 1},    {uneven, 0.71f, 2},    {uneven, -0.2f, 1},
  };
  // Holds one list of output words per precision, compared with each other at the end.
  std::vector<std::vector<u32>> runs;
  ForEachPrecision([&] {
    runs.emplace_back();
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "t " << c.t << " points " << c.points.size());
      const u32 entry = PointPathEntry(c.points);
      const u32 out = Out();
      OracleVec want{};
      // Checks the oracle against the table first, so a wrong expectation is reported before the
      // routine is called.
      ASSERT_EQ(Oracle().Evaluate(c.points, c.t, &want), c.index);
      const u32 got =
          CallCdecl(sym::game::PointPathEvaluate.address, u32{Path(entry).first()}, c.t, out);
      if (c.index < 0) {
        EXPECT_EQ(got, 0u);
        ExpectVec(out, {std::bit_cast<f32>(kUntouched), std::bit_cast<f32>(kUntouched),
                        std::bit_cast<f32>(kUntouched)});
        continue;
      }
      EXPECT_EQ(got, Point(entry, c.index));
      ExpectVec(out, want);
      // Only the uneven path starts at x 0.3, so this picks out the cases whose results should
      // depend on the precision.
      if (c.points[0].p[0] == uneven[0].p[0]) {
        for (u32 i = 0; i < 3; ++i) runs.back().push_back(env().Load<u32>(out + 4 * i));
      }
    }
  });
  // t 0.25 on the corner path lies at (5, 0, 0).
  ForEachPrecision([&] {
    // A hand-worked value that does not rely on the oracle: the share left is 0.5, so x is 10 - 10
    // * 0.5 = 5.
    const u32 entry = PointPathEntry(kCorner);
    const u32 out = Out();
    CallCdecl(sym::game::PointPathEvaluate.address, u32{Path(entry).first()}, 0.25f, out);
    ExpectVec(out, {5, 0, 0});
  });
  ASSERT_EQ(runs.size(), 2u);
  // If both runs gave the same words, the precision switch would have had no effect and the
  // comparisons above would cover one precision twice.
  EXPECT_NE(runs[0], runs[1]);
}

TEST_F(PointPathGetPosition, GivesNothingForAnEmptyPathAndTheFirstPointForOneOrAtTheStart) {
  ForEachPrecision([&] {
    const u32 empty = PointPathEntry({});
    u32 out = Out();
    EXPECT_EQ(CallCdecl(sym::game::PointPathGetPosition.address, empty, 0.5f, out), 0u);
    EXPECT_EQ(env().Load<u32>(out), kUntouched);
    // The lone point has parameter 0.4, yet it is returned for values before it, after it and for
    // NaN, because a count of 1 skips the parameter altogether.
    const u32 one = PointPathEntry({{{1, 2, 3}, 0, 0, 0.4f}});
    for (const f32 t : {0.0f, 0.5f, 7.0f, kNaN}) {
      out = Out();
      EXPECT_EQ(CallCdecl(sym::game::PointPathGetPosition.address, one, t, out), 1u);
      ExpectVec(out, {1, 2, 3});
    }
    const u32 corner = PointPathEntry(kCorner);
    out = Out();
    // At exactly 0 the result is the plain value 1; the call at 0.25 further down returns the
    // address of the segment's end point instead.
    EXPECT_EQ(CallCdecl(sym::game::PointPathGetPosition.address, corner, 0.0f, out), 1u);
    ExpectVec(out, {0, 0, 0});
    out = Out();
    EXPECT_EQ(CallCdecl(sym::game::PointPathGetPosition.address, corner, 0.25f, out),
              Point(corner, 1));
    ExpectVec(out, {5, 0, 0});
    out = Out();
    // Unlike PointPathGetFrame, this routine has no range check of its own; 1.5 is refused because
    // the walk reaches the end without meeting 1.0.
    EXPECT_EQ(CallCdecl(sym::game::PointPathGetPosition.address, corner, 1.5f, out), 0u);
    EXPECT_EQ(env().Load<u32>(out), kUntouched);
  });
}

TEST_F(PointPathGetFrame, GivesTheOraclesFrameForAPathBuiltPointByPoint) {
  // Built through append and re-parameterisation, with frames from the frame builder.
  const std::vector<OracleVec> positions = {
      {0, 0, 0}, {3.5f, 0.25f, 1}, {6, 2.75f, -1.5f}, {6.5f, 4, -4}, {9, 4.5f, -5.25f}};
  const f32 tilts[] = {0, 12.5f, -30, 45, 7};
  const f32 rolls[] = {0, -5, 20.25f, 10, -60};
  std::vector<std::vector<u32>> runs;
  ForEachPrecision([&] {
    runs.emplace_back();
    // The steps follow a fixed order: appending makes the chain, re-parameterisation fills in the
    // parameters, and only then are the frames built and sampled.
    const u32 entry = NewEntry();
    ASSERT_EQ(CallCdecl(sym::game::PointPathInit.address, entry), 1u);
    for (size_t i = 0; i < positions.size(); ++i) {
      const OracleVec& p = positions[i];
      ASSERT_EQ(CallCdecl(sym::game::PointPathAppend.address, entry, p[0], p[1], p[2], tilts[i],
                          rolls[i], PlantRows(testing::IdentityRows())),
                1u);
    }
    ASSERT_EQ(CallCdecl(sym::game::PointPathReparameterise.address, Payload(entry)), 1u);
    CallCdecl(sym::game::PointPathBuildFrames.address, Payload(entry), u32{0});
    std::vector<HostPoint> host;
    // The oracle's points are read back from guest memory after building, so both sides sample the
    // same stored values and a mismatch points at the sampling.
    for (const u32 p : Chain(entry)) {
      const PathPoint point = At(p);
      host.push_back({ReadVec(point.position().address), point.tilt(), point.roll(), point.t(),
                      ReadRows(point.frame().address)});
    }
    // Both ends of the range are included, since 0 and 1 are accepted, along with values close to
    // the end and inside segments.
    for (const f32 t : {0.0f, 0.1f, 0.33f, 0.5f, 0.77f, 0.999f, 1.0f}) {
      SCOPED_TRACE(t);
      const u32 out = Allocate(64);
      const auto want = Oracle().Frame(host, t);
      ASSERT_TRUE(want.has_value());
      EXPECT_EQ(CallCdecl(sym::game::PointPathGetFrame.address, entry, t, out), 1u);
      ExpectRows(ReadRows(out), *want);
      // The word after the first row's three floats carries the matrix flags; ExpectRows skips it,
      // so its type bits are checked to be clear here.
      EXPECT_EQ(env().Load<u32>(out + 12) & kMatrixTypeBits, 0u);
      for (u32 i = 0; i < 16; ++i) runs.back().push_back(env().Load<u32>(out + 4 * i));
    }
  });
  ASSERT_EQ(runs.size(), 2u);
  // Shows that the two runs really used different precisions, as the frames differ in at least one
  // word.
  EXPECT_NE(runs[0], runs[1]);
}

TEST_F(PointPathGetFrame, RefusesAParameterOutsideTheRangeWithoutTouchingThePool) {
  ForEachPrecision([&] {
    const u32 entry = PointPathEntry(kCorner);
    for (const f32 t : {-0.001f, 1.001f, kNaN}) {
      SCOPED_TRACE(t);
      const u32 out = Out();
      // An unchanged allocation count shows that the refusal comes before a matrix is asked for.
      const u32 allocations = Allocations();
      EXPECT_EQ(CallCdecl(sym::game::PointPathGetFrame.address, entry, t, out), 0u);
      EXPECT_EQ(Allocations(), allocations);
      EXPECT_EQ(env().Load<u32>(out), kUntouched);
    }
    // Inside the range with nothing to sample, the pool matrix is still given back.
    const u32 short_end = PointPathEntry({{{0, 0, 0}, 0, 0, 0.0f}, {{1, 0, 0}, 0, 0, 0.5f}});
    // A first frame lets the matrix pool grow its block.
    EXPECT_EQ(CallCdecl(sym::game::PointPathGetFrame.address, short_end, 0.25f, Allocate(64)), 1u);
    // Counted after the pool has grown, so that a block taken by the growth is not mistaken for
    // one left behind by the failing call.
    const u32 blocks = LiveBlocks();
    const u32 out = Out();
    // 0.75 passes the range check but lies past the last parameter, 0.5, so sampling fails after
    // the matrix has been created.
    EXPECT_EQ(CallCdecl(sym::game::PointPathGetFrame.address, short_end, 0.75f, out), 0u);
    EXPECT_EQ(env().Load<u32>(out), kUntouched);
    EXPECT_EQ(LiveBlocks(), blocks);
    const u32 empty = PointPathEntry({});
    // An empty path is turned away by the count, before any point is looked at.
    EXPECT_EQ(CallCdecl(sym::game::PointPathGetFrame.address, empty, 0.5f, out), 0u);
  });
}

TEST_F(PointPathAppend, LinksThePointAndKeepsTheLengthOrRefusesWithThePathUnchanged) {
  ForEachPrecision([&] {
    const u32 entry = NewEntry();
    ASSERT_EQ(CallCdecl(sym::game::PointPathInit.address, entry), 1u);
    EXPECT_EQ(u32{Path(entry).state()}, kPointPathNew);
    const OracleRows frame = {OracleVec{0, 0, 1}, OracleVec{0, 1, 0}, OracleVec{-1, 0, 0},
                              OracleVec{4, 5, 6}};
    const u32 matrix = PlantRows(frame);
    // Marks a word that is not one of the rows' floats, so the byte comparison below proves that
    // all 64 bytes of the matrix are copied.
    env().Store<u32>(matrix + 12, 0x1234);
    ASSERT_EQ(CallCdecl(sym::game::PointPathAppend.address, entry, 0.0f, 0.0f, 0.0f, 10.0f, 20.0f,
                        matrix),
              1u);
    const PathPoint first = At(Path(entry).first());
    EXPECT_EQ(s32{Path(entry).count()}, 1);
    // The first point has no segment behind it, so length and parameter are both exactly zero.
    EXPECT_EQ(Bits(Path(entry).length()), 0u);
    EXPECT_EQ(Bits(first.t()), 0u);
    EXPECT_EQ(f32{first.tilt()}, 10.0f);
    EXPECT_EQ(f32{first.roll()}, 20.0f);
    EXPECT_EQ(Bytes(first.frame().address, 64), Bytes(matrix, 64));
    ASSERT_EQ(
        CallCdecl(sym::game::PointPathAppend.address, entry, 3.0f, 4.0f, 0.0f, 0.0f, 0.0f, matrix),
        1u);
    // The step from (0, 0, 0) to (3, 4, 0) has length 5, which is exact at both precisions.
    EXPECT_EQ(f32{Path(entry).length()}, 5.0f);
    ASSERT_EQ(Chain(entry).size(), 2u);
    ExpectVec(At(Chain(entry)[1]).position().address, {3, 4, 0});
    EXPECT_EQ(u32{At(Chain(entry)[1]).next()}, 0u);
    // An uneven step is summed by the distance routine at the running precision.
    ASSERT_EQ(
        CallCdecl(sym::game::PointPathAppend.address, entry, 4.1f, 5.3f, -0.7f, 0.0f, 0.0f, matrix),
        1u);
    // The distance enters the sum unrounded and only the total is rounded to single, which is why
    // the oracle rounds once around the whole expression.
    EXPECT_EQ(Bits(Path(entry).length()),
              Bits(Oracle().S(5.0 + Oracle().Distance({3, 4, 0}, {4.1f, 5.3f, -0.7f}))));
    // The raw bytes of the record are kept so that a change to any of its fields by the refused
    // append would show.
    const std::vector<u8> before = Bytes(Payload(entry), PointPath::kSize);
    FailAllocation(1);
    EXPECT_EQ(
        CallCdecl(sym::game::PointPathAppend.address, entry, 9.0f, 9.0f, 9.0f, 0.0f, 0.0f, matrix),
        0u);
    EXPECT_EQ(Bytes(Payload(entry), PointPath::kSize), before);
    EXPECT_EQ(Chain(entry).size(), 3u);
  });
}

TEST_F(PointPathMovePoint, ChangesTheLengthByBothNeighboursAndRefusesABadIndex) {
  ForEachPrecision([&] {
    const u32 entry = PointPathEntry(kCorner);
    EXPECT_EQ(f32{Path(entry).length()}, 20.0f);
    // Moving a point must leave its parameter alone; a new one comes only from
    // re-parameterisation.
    const f32 t_before = At(Point(entry, 1)).t();
    EXPECT_EQ(CallCdecl(sym::game::PointPathMovePoint.address, entry, s32{1}, 10.0f, 0.0f, 7.5f,
                        3.0f, 4.0f),
              1u);
    const PathPoint moved = At(Point(entry, 1));
    ExpectVec(moved.position().address, {10, 0, 7.5f});
    EXPECT_EQ(f32{moved.tilt()}, 3.0f);
    EXPECT_EQ(f32{moved.roll()}, 4.0f);
    EXPECT_EQ(Bits(moved.t()), Bits(t_before));
    const testing::PathOracle o = Oracle();
    // Repeats the routine's four steps in its order, previous neighbour first, rounding after
    // each: 20 - 10 + 12.5 - 10 + 12.5 = 25. Another order could round differently and fail the
    // bit comparison.
    f32 want = o.S(20.0 - o.Distance({10, 0, 0}, {0, 0, 0}));
    want = o.S(double{want} + o.Distance({10, 0, 7.5f}, {0, 0, 0}));
    want = o.S(double{want} - o.Distance({10, 0, 0}, {10, 10, 0}));
    want = o.S(double{want} + o.Distance({10, 0, 7.5f}, {10, 10, 0}));
    EXPECT_EQ(Bits(Path(entry).length()), Bits(want));
    // With three points, 3 is the first index past the end and -1 the first below the start.
    for (const s32 index : {-1, 3, 4}) {
      EXPECT_EQ(CallCdecl(sym::game::PointPathMovePoint.address, entry, index, 1.0f, 1.0f, 1.0f,
                          0.0f, 0.0f),
                0u);
    }
    // A lone point has no neighbours, so its position changes while the length stays zero.
    const u32 one = PointPathEntry({{{1, 1, 1}, 0, 0, 0}});
    EXPECT_EQ(
        CallCdecl(sym::game::PointPathMovePoint.address, one, s32{0}, 5.0f, 6.0f, 7.0f, 0.0f, 0.0f),
        1u);
    EXPECT_EQ(Bits(Path(one).length()), 0u);
    ExpectVec(At(Point(one, 0)).position().address, {5, 6, 7});
  });
}

TEST_F(PointPathDeletePoint, RelinksTheChainKeepingTheLengthAndEmptiesAOnePointPath) {
  struct Case {
    s32 index;
    std::vector<int> left;  // indexes of the original points that remain
  };
  // The first, middle and last point each take a different relinking branch: a new first point, a
  // joined pair, and a new end.
  const Case cases[] = {{0, {1, 2}}, {1, {0, 2}}, {2, {0, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const u32 entry = PointPathEntry(kCorner);
    const std::vector<u32> before = Chain(entry);
    const u32 blocks = LiveBlocks();
    EXPECT_EQ(CallCdecl(sym::game::PointPathDeletePoint.address, entry, c.index), 1u);
    // Exactly one block is given back, the deleted point's.
    EXPECT_EQ(LiveBlocks(), blocks - 1);
    const std::vector<u32> after = Chain(entry);
    ASSERT_EQ(after.size(), c.left.size());
    // Addresses are compared, so the remaining points must be the same blocks and not copies.
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[c.left[i]]);
    EXPECT_EQ(f32{Path(entry).length()}, 20.0f);
  }
  const u32 entry = PointPathEntry(kCorner);
  for (const s32 index : {3, -1, 7}) {
    EXPECT_EQ(CallCdecl(sym::game::PointPathDeletePoint.address, entry, index), 0u);
  }
  EXPECT_EQ(Chain(entry).size(), 3u);
  const u32 one = PointPathEntry({{{1, 1, 1}, 0, 0, 0}});
  // Plants a nonzero length so that the reset to zero on deleting the last point can be seen.
  env()[Guest<PointPath>{Payload(one)}].length() = 3.0f;
  EXPECT_EQ(CallCdecl(sym::game::PointPathDeletePoint.address, one, s32{0}), 1u);
  EXPECT_EQ(s32{Path(one).count()}, 0);
  EXPECT_EQ(u32{Path(one).first()}, 0u);
  EXPECT_EQ(Bits(Path(one).length()), 0u);
  // The path is now empty, and the zero count refuses index 0 as well.
  EXPECT_EQ(CallCdecl(sym::game::PointPathDeletePoint.address, one, s32{0}), 0u);
}

TEST_F(PointPathReparameterise, GivesSharesOfTheStoredLengthLeavingOutTheLastSegment) {
  ForEachPrecision([&] {
    const u32 entry = PointPathEntry({{{0, 0, 0}}, {{3, 0, 0}}, {{3, 4, 0}}});
    // The segments are 3 and 4 long, so the middle point's share is 3 / 7, about 0.43, and the
    // last point is given 1.
    EXPECT_EQ(f32{Path(entry).length()}, 7.0f);
    EXPECT_EQ(CallCdecl(sym::game::PointPathReparameterise.address, Payload(entry)), 1u);
    const std::vector<u32> chain = Chain(entry);
    EXPECT_EQ(Bits(At(chain[0]).t()), 0u);
    EXPECT_EQ(Bits(At(chain[1]).t()), Bits(Oracle().S(3.0 / 7.0)));
    EXPECT_EQ(f32{At(chain[2]).t()}, 1.0f);
    // The sum of the distances before the division, at the running precision.
    const std::vector<HostPoint> uneven = {
        {{0, 0, 0}}, {{1.3f, 0.7f, 0}}, {{2.9f, 1.1f, 0.3f}}, {{4.7f, 2.3f, 1.9f}}};
    const u32 other = PointPathEntry(uneven);
    EXPECT_EQ(CallCdecl(sym::game::PointPathReparameterise.address, Payload(other)), 1u);
    const testing::PathOracle o = Oracle();
    const f32 length = Path(other).length();
    // Each running sum is rounded to single before the next distance is added, and the shares are
    // divided from these rounded sums.
    const f32 a1 = o.S(0.0 + o.Distance(uneven[1].p, uneven[0].p));
    const f32 a2 = o.S(double{a1} + o.Distance(uneven[2].p, uneven[1].p));
    const std::vector<u32> c2 = Chain(other);
    EXPECT_EQ(Bits(At(c2[1]).t()), Bits(o.S(double{a1} / length)));
    EXPECT_EQ(Bits(At(c2[2]).t()), Bits(o.S(double{a2} / length)));
    EXPECT_EQ(f32{At(c2[3]).t()}, 1.0f);
    const u32 empty = PointPathEntry({});
    EXPECT_EQ(CallCdecl(sym::game::PointPathReparameterise.address, Payload(empty)), 0u);
  });
}

TEST_F(PointPathCopyOffset, MovesOnlyThePositionsAndStopsAtARefusedAllocation) {
  ForEachPrecision([&] {
    std::vector<HostPoint> points = kCorner;
    // Gives angles and a frame row distinct values, so that a field left out of the copy shows up
    // in the byte comparison.
    points[1].tilt = 5;
    points[2].roll = -8;
    points[1].frame[0] = {0, 0, -1};
    const u32 source = PointPathEntry(points);
    const u32 target = NewEntry();
    ASSERT_EQ(CallCdecl(sym::game::PointPathInit.address, target), 1u);
    const f32 dx = 0.1f, dy = -2.7f, dz = 1.3f;
    CallCdecl(sym::game::PointPathCopyOffset.address, Payload(source), Payload(target), dx, dy, dz);
    EXPECT_EQ(s32{Path(target).count()}, 3);
    EXPECT_EQ(Bits(Path(target).length()), Bits(Path(source).length()));
    const std::vector<u32> from = Chain(source);
    const std::vector<u32> to = Chain(target);
    ASSERT_EQ(to.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      // Bytes 16 to 99 hold the angles, the frame and the parameter, and 104 to 111 the rest after
      // the next link. The position at 4 and the links at 0 and 100 are left out because they must
      // differ.
      EXPECT_EQ(Bytes(to[i] + 16, 84), Bytes(from[i] + 16, 84));
      EXPECT_EQ(Bytes(to[i] + 104, 8), Bytes(from[i] + 104, 8));
      const OracleVec p = points[i].p;
      const testing::PathOracle o = Oracle();
      ExpectVec(to[i] + 4,
                {o.S(double{p[0]} + dx), o.S(double{p[1]} + dy), o.S(double{p[2]} + dz)});
    }
    const u32 refused = NewEntry();
    ASSERT_EQ(CallCdecl(sym::game::PointPathInit.address, refused), 1u);
    // Refuses the second allocation, so one point is copied and the chain must still end cleanly
    // after it.
    FailAllocation(2);
    CallCdecl(sym::game::PointPathCopyOffset.address, Payload(source), Payload(refused), dx, dy,
              dz);
    EXPECT_EQ(Chain(refused, false).size(), 1u);
    EXPECT_EQ(s32{Path(refused).count()}, 3);
  });
}

TEST_F(PointPathGetPointPosition, AndTheOtherGettersCopyOutOrRefuseABadIndex) {
  std::vector<HostPoint> points = kCorner;
  points[2].tilt = 1.5f;
  points[2].roll = -2.5f;
  const u32 entry = PointPathEntry(points);
  const u32 out = Out();
  // Separate outputs for tilt and roll, with different values planted, reveal a swap of the two.
  const u32 other = Out();
  EXPECT_EQ(CallCdecl(sym::game::PointPathGetPointPosition.address, entry, s32{1}, out), 1u);
  ExpectVec(out, {10, 0, 0});
  EXPECT_EQ(CallCdecl(sym::game::PointPathGetPointParameter.address, entry, s32{1}, out), 1u);
  EXPECT_EQ(env().Load<f32>(out), 0.5f);
  EXPECT_EQ(CallCdecl(sym::game::PointPathGetPointAngles.address, entry, s32{2}, out, other), 1u);
  EXPECT_EQ(env().Load<f32>(out), 1.5f);
  EXPECT_EQ(env().Load<f32>(other), -2.5f);
  const u32 fresh = Out();
  // One index below the range and one equal to the count; each getter must refuse both without
  // writing to the output.
  for (const s32 index : {-1, 3}) {
    EXPECT_EQ(CallCdecl(sym::game::PointPathGetPointPosition.address, entry, index, fresh), 0u);
    EXPECT_EQ(CallCdecl(sym::game::PointPathGetPointParameter.address, entry, index, fresh), 0u);
    EXPECT_EQ(CallCdecl(sym::game::PointPathGetPointAngles.address, entry, index, fresh, fresh),
              0u);
    // This routine takes the path record where the getters take the entry, hence the payload.
    EXPECT_EQ(CallCdecl(sym::game::PointPathPointAt.address, Payload(entry), index), 0u);
  }
  EXPECT_EQ(env().Load<u32>(fresh), kUntouched);
}

}  // namespace
}  // namespace qv::game::point_paths_test

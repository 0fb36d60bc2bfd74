// Frames along point paths through their rows, on the engine's own normalisation and
// rotation: the frame rule for straight and vertical directions, the four orientation cases
// with their angles against the host oracle at both precisions, and the frame builder.

#include "game/camera/path_frames.h"

#include <vector>

#include <gtest/gtest.h>

#include "game/camera/point_paths.h"
#include "game/camera/testing/path_fixture.h"
#include "symbols/game/camera.h"

namespace qv::game::path_frames_test {
namespace {

using testing::Bits;
using testing::HostPoint;
using testing::IdentityRows;
using testing::OracleRows;
using testing::OracleVec;
using testing::PathFixture;

// Adds access to a path's points and runs the rows on the path fixture's guest memory.
class PathFrames : public PathFixture {
 protected:
  PathPoint At(u32 point) { return env()[Guest<PathPoint>{point}]; }
  // Gives the points' guest addresses in path order, so a test can pick a point by its index.
  std::vector<u32> Chain(u32 entry) {
    std::vector<u32> chain;
    for (u32 p = env()[Guest<PointPath>{Payload(entry)}].first(); p != 0; p = At(p).next()) {
      chain.push_back(p);
    }
    return chain;
  }
  // The bits are compared, not the values, so 0 and -0 count as different. The fourth word of a
  // row is left out.
  void ExpectRows(const OracleRows& got, const OracleRows& want) {
    for (int r = 0; r < 4; ++r) {
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Bits(got[r][i]), Bits(want[r][i])) << "row " << r << " component " << i;
      }
    }
  }
  std::vector<u32> Words(u32 at, u32 count) {
    std::vector<u32> words;
    for (u32 i = 0; i < count; ++i) words.push_back(env().Load<u32>(at + 4 * i));
    return words;
  }
  void Orient(u32 point, u32 matrix, u32 target, f32 t, f32 tilt, f32 roll) {
    CallCdecl<void>(sym::game::PathOrientFrame.address, point, matrix, target, t, tilt, roll);
  }
};

using PathOrientFrame = PathFrames;
using PointPathBuildFrames = PathFrames;

TEST_F(PathOrientFrame, BuildsTheFrameRuleTowardATargetForStraightAndVerticalDirections) {
  struct Case {
    OracleVec forward;
    OracleVec right;
    OracleVec up;
  };
  // The first two cases are the vertical directions, where right falls back to the x axis. The
  // other two go through the cross product with the world's up direction.
  const Case cases[] = {
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
  };
  const u32 entry = PointPathEntry({{{2, 3, 4}}});
  const u32 point = Chain(entry)[0];
  for (const Case& c : cases) {
    // The target lies five units from the point along the forward direction, so the direction must
    // be normalised to match. Forward (1, 0, 0) puts it at (7, 3, 4).
    const OracleVec target = {2 + 5 * c.forward[0], 3 + 5 * c.forward[1], 4 + 5 * c.forward[2]};
    // The planted position (9, 9, 9) differs from both the point and the target, so a result
    // ending at the target cannot be a leftover.
    const u32 m = PlantRows(IdentityRows({9, 9, 9}));
    Orient(point, m, PlantVec(target), -1.0f, 0.0f, 0.0f);
    ExpectRows(ReadRows(m), {c.right, c.up, c.forward, target});
    EXPECT_EQ(env().Load<u32>(m + 12) & kMatrixTypeBits, 0u);
  }
}

TEST_F(PathOrientFrame, TurnsByTheAnglesOfEachCaseAndEndsAtItsPosition) {
  // Holds the matrix words of the run at each precision. The comparison at the end requires them
  // to differ, which shows that the precision setting reaches the arithmetic.
  std::vector<std::vector<u32>> runs;
  ForEachPrecision([&] {
    runs.emplace_back();
    const testing::PathOracle o = Oracle();
    const OracleRows q_frame = {OracleVec{0.6f, 0, -0.8f}, OracleVec{0, 1, 0},
                                OracleVec{0.8f, 0, 0.6f}, OracleVec{1, 1, 1}};
    const std::vector<HostPoint> pts = {{{0, 0, 0}, 10.0f, -20.0f, 0.2f, q_frame},
                                        {{4, 1, 3}, 40.0f, 35.0f, 0.7f, IdentityRows()}};
    const u32 entry = PointPathEntry(pts);
    const u32 end = Chain(entry)[1];
    const OracleVec position = {1.25f, -2.5f, 3.75f};
    // Along the path: at the start's parameter, at the end's and outside the segment.
    for (const f32 t : {0.2f, 0.7f, 0.45f, 1.3f, -0.1f}) {
      SCOPED_TRACE(t);
      const u32 m = PlantRows(IdentityRows(position));
      // The angles of -1 are decoys: along a segment they must be replaced by those interpolated
      // between the two points.
      Orient(end, m, 0, t, -1.0f, -1.0f);
      // Each step is rounded to the current precision as the code under test does it. At t = 0.45
      // the factor is about 0.5, giving a tilt near 25 and a roll near 7.5; 1.3 and -0.1 go past
      // the segment's ends.
      const double f = o.P(o.P(double{t} - 0.2f) / o.P(double{0.7f} - 0.2f));
      const f32 a = o.S(o.P(f * o.P(40.0 - 10.0)) + 10.0);
      const f32 b = o.S(o.P(f * o.P(35.0 - -20.0)) + -20.0);
      if (t == 0.2f) {
        EXPECT_EQ(a, 10.0f);
      }
      if (t == 0.7f) {
        EXPECT_EQ(b, 35.0f);
      }
      // The frame comes from the segment's start, not from the end point passed in, whose frame is
      // the unit axes. The position stays the one already in the matrix.
      ExpectRows(ReadRows(m), o.Turn(q_frame, position, a, b));
      for (const u32 w : Words(m, 16)) runs.back().push_back(w);
    }
    // Toward a target, with the angles given.
    const OracleVec target = {-3.5f, 2.25f, 7.0f};
    u32 m = PlantRows(IdentityRows(position));
    // With a target the given angles are used, t has no effect, and the matrix ends at the target
    // instead of the planted position.
    Orient(end, m, PlantVec(target), -1.0f, 15.0f, -25.0f);
    OracleRows want = IdentityRows();
    want[2] = o.Unit(o.Difference(target, pts[1].p));
    o.FrameFromAt(want);
    ExpectRows(ReadRows(m), o.Turn(want, target, 15.0f, -25.0f));
    // A point alone turns the unit axes by its own angles.
    const u32 alone = PointPathEntry({{{5, 5, 5}, 30.0f, 60.0f, 0.0f}});
    m = PlantRows(IdentityRows(position));
    // The given angles 1 and 2 must give way to the point's own 30 and 60.
    Orient(Chain(alone)[0], m, 0, 0.5f, 1.0f, 2.0f);
    ExpectRows(ReadRows(m), o.Turn(IdentityRows(), position, 30.0f, 60.0f));
    // No point: the unit axes at the target, turned by the angles given.
    m = PlantRows({OracleVec{0, 0, 1}, OracleVec{0, 1, 0}, OracleVec{-1, 0, 0}, position});
    Orient(0, m, PlantVec(target), -1.0f, -45.0f, 90.0f);
    ExpectRows(ReadRows(m), o.Turn(IdentityRows(), target, -45.0f, 90.0f));
    // With tilt and roll 0 the axes stay as built.
    m = PlantRows(IdentityRows(position));
    Orient(0, m, PlantVec(target), -1.0f, 0.0f, 0.0f);
    ExpectRows(ReadRows(m), IdentityRows(target));
  });
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NE(runs[0], runs[1]);
}

TEST_F(PointPathBuildFrames, SetsEveryPointsFrameTowardItsNextPointKeepingRightOrNot) {
  // The second segment is straight up, and the last two points coincide, so the direction for both
  // of them is a zero vector. The oracle must agree with the engine's normalisation there too.
  const std::vector<HostPoint> pts = {{{0, 0, 0}},
                                      {{1.5f, 0.25f, 2}},
                                      {{1.5f, 3.25f, 2}},
                                      {{-0.75f, 4, 5.5f}},
                                      {{-0.75f, 4, 5.5f}}};
  for (const u32 keep : {0u, 1u}) {
    SCOPED_TRACE(keep);
    std::vector<std::vector<u32>> runs;
    ForEachPrecision([&] {
      runs.emplace_back();
      std::vector<HostPoint> host = pts;
      // This right row is not derived from the path's directions, so keeping it and rebuilding it
      // give different frames.
      for (HostPoint& p : host) p.frame[0] = {0.6f, 0, 0.8f};
      const u32 entry = PointPathEntry(host);
      CallCdecl<void>(sym::game::PointPathBuildFrames.address, Payload(entry), keep);
      const std::vector<OracleRows> want = Oracle().BuildFrames(host, keep != 0);
      const std::vector<u32> chain = Chain(entry);
      ASSERT_EQ(chain.size(), want.size());
      for (size_t i = 0; i < chain.size(); ++i) {
        SCOPED_TRACE(i);
        const u32 m = At(chain[i]).frame().address;
        ExpectRows(ReadRows(m), want[i]);
        // The type bits must be clear once the frame is stored, as they describe the matrix before
        // its rows were rewritten.
        EXPECT_EQ(env().Load<u32>(m + 12) & kMatrixTypeBits, 0u);
        for (const u32 w : Words(m, 16)) runs.back().push_back(w);
      }
    });
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NE(runs[0], runs[1]);
  }
  // The vertical segment takes the x axis as its right.
  const u32 entry = PointPathEntry(pts);
  CallCdecl<void>(sym::game::PointPathBuildFrames.address, Payload(entry), u32{0});
  // The second point starts the vertical segment from y = 0.25 to y = 3.25, so its at row is (0,
  // 1, 0).
  const OracleRows vertical = ReadRows(At(Chain(entry)[1]).frame().address);
  ExpectRows(vertical, {OracleVec{1, 0, 0}, OracleVec{0, 0, -1}, OracleVec{0, 1, 0},
                        OracleVec{1.5f, 0.25f, 2}});
}

TEST_F(PointPathBuildFrames, GivesOnePointTheUnitAxesAndLeavesAnEmptyPath) {
  const u32 one =
      PointPathEntry({{{7, 8, 9},
                       0,
                       0,
                       0,
                       {OracleVec{0, 0, 1}, OracleVec{1, 0, 0}, OracleVec{0, 1, 0}, OracleVec{}}}});
  // keep_right is 1, yet the stored right row (0, 0, 1) is replaced, because a single point is
  // handled before that flag is looked at.
  CallCdecl<void>(sym::game::PointPathBuildFrames.address, Payload(one), u32{1});
  const u32 m = At(Chain(one)[0]).frame().address;
  ExpectRows(ReadRows(m), IdentityRows({7, 8, 9}));
  EXPECT_EQ(env().Load<u32>(m + 12) & kMatrixTypeBits, 0u);
  const u32 empty = PointPathEntry({});
  // The path's own bytes are compared before and after, as an empty path has no point whose frame
  // could be checked.
  const std::vector<u8> before = Bytes(Payload(empty), PointPath::kSize);
  CallCdecl<void>(sym::game::PointPathBuildFrames.address, Payload(empty), u32{0});
  EXPECT_EQ(Bytes(Payload(empty), PointPath::kSize), before);
}

}  // namespace
}  // namespace qv::game::path_frames_test

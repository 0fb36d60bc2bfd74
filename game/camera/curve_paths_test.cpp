// Curve paths and the payload workers through their rows, on the engine's real splines: the
// name and segment records a curve path is made with, the length against the oracle's sum,
// the frame's parameter substitutes and up vectors by segment, release, copy, a path
// without a curve, and refused allocations.

#include "game/camera/curve_paths.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/utilities/primitives.h"
#include "game/camera/point_paths.h"
#include "game/camera/testing/path_fixture.h"
#include "game/testing/fake.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/camera.h"
#include "symbols/image.h"

namespace qv::game::curve_paths_test {
namespace {

using testing::Bits;
using testing::HostPoint;
using testing::OracleVec;
using testing::PathFixture;

// Fills output buffers beforehand, so a word that still holds it was not written.
constexpr u32 kUntouched = 0x7F7F7F7F;

// The engine's count for a curve made from these five points is 5, which the checks of the segment
// records rely on.
const std::vector<OracleVec> kFive = {{0, 0, 0}, {1, 2, 0}, {3, 1, 1}, {4, 4, 2}, {6, 3, 0}};

// Works on curves of the real engine and takes expected values from the engine's own queries and
// the host oracle, so the tests check what the path functions add: the choice of parameter and up
// vector, the rounding, and who owns what.
class CurvePaths : public PathFixture {
 protected:
  CurvePath Curve(u32 entry) { return env()[Guest<CurvePath>{Payload(entry)}]; }
  u32 Out(u32 words = 3) {
    const u32 at = Allocate(4 * words);
    for (u32 i = 0; i < words; ++i) env().Store<u32>(at + 4 * i, kUntouched);
    return at;
  }
  std::vector<u32> Words(u32 at, u32 count) {
    std::vector<u32> words;
    for (u32 i = 0; i < count; ++i) words.push_back(env().Load<u32>(at + 4 * i));
    return words;
  }
  std::string Text(u32 at) { return reinterpret_cast<const char*>(mem + at); }
  // A curve path on the spline, made from a file name.
  u32 CurveEntry(u32 curve, const char* path = "paths\\curve.spl") {
    const u32 entry = NewEntry();
    EXPECT_EQ(CallCdecl(sym::game::CurvePathInitFromFile.address, PlantText(path), curve, entry),
              1u);
    // The flag the list sets after the payload is made.
    Curve(entry).from_stream() = 0;
    return entry;
  }
  // The engine's frame at u with the hint made unit length, as the oracle of a frame.
  std::vector<u32> EngineFrame(u32 curve, f32 u, OracleVec hint) {
    // CurvePathGetFrame normalises the up vector before the query, so the expected call has to
    // start from a unit vector as well.
    const u32 unit = PlantVec(Oracle().Unit(hint));
    const u32 m = Out(16);
    CallCdecl<f32>(sym::game::PrimitiveQueryB.address, curve, s32{10}, u, unit, m);
    return Words(m, 16);
  }
  // Returns the sixteen words of the matrix, to be compared bit for bit with EngineFrame.
  std::vector<u32> Frame(u32 entry, f32 t, u32 expect = 1) {
    const u32 m = Out(16);
    EXPECT_EQ(CallCdecl(sym::game::CurvePathGetFrame.address, entry, t, m), expect);
    return Words(m, 16);
  }
};

using CurvePathInitFromFile = CurvePaths;
using CurvePathMeasure = CurvePaths;
using CurvePathGetFrame = CurvePaths;
using PathEntryRelease = CurvePaths;
using PathEntryCopy = CurvePaths;
using CurvePathGetPosition = CurvePaths;

TEST_F(CurvePathInitFromFile, KeepsTheNameAfterTheLastBackslashAndOneUpRecordPerSegment) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {{"d:\\levels\\paths\\cam01.spl", "cam01.spl"},
                        {"plain.spl", "plain.spl"},
                        {"trailing\\", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const u32 curve = MakeCurve(kFive);
    const u32 entry = CurveEntry(curve, c.path);
    EXPECT_EQ(u32{env()[Guest<PathEntry>{entry}].kind()}, kPathKindCurve);
    const CurvePath p = Curve(entry);
    EXPECT_EQ(u32{p.curve()}, curve);
    EXPECT_EQ(u32{p.state()}, 0u);
    EXPECT_EQ(Text(p.name()), c.name);
    EXPECT_EQ(BlockSize(p.segments()), 5u * 12);
    for (u32 i = 0; i < 5; ++i) {
      EXPECT_EQ(Words(p.segments() + 12 * i, 3), (std::vector<u32>{0, Bits(1.0f), 0}));
    }
    EXPECT_EQ(CallCdecl<s32>(sym::game::CurvePathGetSegmentCount.address, entry), 5);
    ForgetCurve(curve);
  }
}

TEST_F(CurvePathInitFromFile, GivesBackWhatItTookWhenAnAllocationIsRefused) {
  // The allocations come in the order payload, name, segments, so n picks which one fails and how
  // much has to be undone.
  for (const u32 n : {1u, 2u, 3u}) {
    SCOPED_TRACE(n);
    const u32 curve = MakeCurve(kFive);
    const u32 entry = NewEntry();
    Forget(entry);
    // A stale value, so that the 0 expected below must have been written by the call.
    env()[Guest<PathEntry>{entry}].payload() = 0x5555;
    // Counted after the curve is made: on failure the curve remains the caller's and only the
    // path's own blocks go.
    const u32 blocks = LiveBlocks();
    FailAllocation(n);
    EXPECT_EQ(
        CallCdecl(sym::game::CurvePathInitFromFile.address, PlantText("a\\b.spl"), curve, entry),
        0u);
    EXPECT_EQ(Payload(entry), 0u);
    EXPECT_EQ(LiveBlocks(), blocks);
  }
  // The list's plain initialisers.
  const u32 entry = NewEntry();
  Forget(entry);
  FailAllocation(1);
  // 0x4000 is no curve; the plain initialiser only stores it and makes no engine call on it.
  EXPECT_EQ(CallCdecl(sym::game::CurvePathInit.address, u32{0x4000}, entry), 0u);
  EXPECT_EQ(Payload(entry), 0u);
  EXPECT_EQ(CallCdecl(sym::game::CurvePathInit.address, u32{0x4000}, entry), 1u);
  const CurvePath p = Curve(entry);
  EXPECT_EQ(u32{p.curve()}, 0x4000u);
  EXPECT_EQ(u32{p.name()}, 0u);
  EXPECT_EQ(u32{p.segments()}, 0u);
  // Freed directly, since PathEntryRelease would hand 0x4000 to DestroyPrimitive.
  CallCdecl(sym::game::CrtFree.address, Payload(entry));
  env()[Guest<PathEntry>{entry}].payload() = 0x5555;
  FailAllocation(1);
  EXPECT_EQ(CallCdecl(sym::game::PointPathInit.address, entry), 0u);
  // Unlike the curve initialisers, PointPathInit leaves the word alone when refused.
  EXPECT_EQ(Payload(entry), 0x5555u);
  EXPECT_EQ(CallThiscall(sym::game::EntryListReturnOne.address, u32{0x1234}), 1u);
}

// Runs the whole comparison once per precision setting. The lengths must match the oracle to the
// bit in each run and differ between the two, which shows that the measure computes its
// intermediate results at the precision in force.
TEST_F(CurvePathMeasure, SumsTheDistancesOfTheSamplesFromTheFirstToTheEnd) {
  std::vector<f32> lengths;
  ForEachPrecision([&] {
    const u32 curve = MakeCurve(kFive);
    const u32 entry = CurveEntry(curve);
    CallCdecl<void>(sym::game::CurvePathMeasure.address, entry);
    // The oracle: the same samples through the engine, summed on the host.
    const testing::PathOracle o = Oracle();
    const u32 a = Out();
    const u32 b = Out();
    const u32 scratch = Out();
    // Has to repeat the start value and step rounding of CurvePathMeasure exactly, or the samples
    // drift apart.
    f32 t = 0.001f;
    CallCdecl(sym::game::PrimitiveQueryA.address, curve, s32{10}, t, a, scratch);
    f32 length = 0.0f;
    int samples = 0;
    for (t = o.S(double{t} + kStep); t <= 1.0f; t = o.S(double{t} + kStep)) {
      CallCdecl(sym::game::PrimitiveQueryA.address, curve, s32{10}, t, b, scratch);
      length = o.S(double{length} + o.Distance(ReadVec(a), ReadVec(b)));
      // Copied as words, so the start of the next chord keeps the exact bits.
      env().Store<u32>(a, env().Load<u32>(b));
      env().Store<u32>(a + 4, env().Load<u32>(b + 4));
      env().Store<u32>(a + 8, env().Load<u32>(b + 8));
      ++samples;
    }
    // Guards against an agreement of two empty sums.
    EXPECT_GT(samples, 90);
    EXPECT_EQ(Bits(Curve(entry).length()), Bits(length));
    EXPECT_NEAR(length, 9.0f, 3.0f);
    lengths.push_back(length);
  });
  ASSERT_EQ(lengths.size(), 2u);
  EXPECT_NE(Bits(lengths[0]), Bits(lengths[1]));
}

// Covers the two sources of the up vector: record 0 while from_stream is 0, and the record of the
// segment holding t once it is set.
TEST_F(CurvePathGetFrame, SubstitutesTheEndsAndTakesTheUpVectorOfTheSegment) {
  std::vector<std::vector<u32>> runs;
  ForEachPrecision([&] {
    runs.emplace_back();
    // A closed curve of three segments.
    const u32 curve = MakeCurve({{0, 0, 0}, {1, 2, 0}, {3, 1, 1}}, 2);
    const u32 entry = CurveEntry(curve);
    // Default records: the up vector of record 0 everywhere, 1.0 and 0 replaced.
    EXPECT_EQ(Frame(entry, 1.0f), EngineFrame(curve, 0.9999f, {0, 1, 0}));
    EXPECT_EQ(Frame(entry, 0.0f), EngineFrame(curve, 0.0001f, {0, 1, 0}));
    EXPECT_EQ(Frame(entry, 0.5f), EngineFrame(curve, 0.5f, {0, 1, 0}));
    // Stored records: segment i of m takes record i, past the end (0, 1, 0), and a y
    // below the limit record 0.
    const CurvePath p = Curve(entry);
    // The three y values are 2, 3 and 0.1; the last lies under the limit, so record 2 is never
    // used itself.
    const OracleVec records[] = {{0.5f, 2, 0}, {-1, 3, 0.5f}, {0, 0.1f, 1}};
    for (u32 i = 0; i < 3; ++i) {
      for (u32 c = 0; c < 3; ++c) env().Store<f32>(p.segments() + 12 * i + 4 * c, records[i][c]);
    }
    p.from_stream() = 1;
    // The index is t times 3, truncated: 0.2 gives 0, 0.5 gives 1, and 0.9 gives 2, which the low
    // y sends to record 0. 1.0 becomes 0.9999 and lands in segment 2 as well, while 1.5 gives 4,
    // past the end.
    EXPECT_EQ(Frame(entry, 0.2f), EngineFrame(curve, 0.2f, records[0]));
    EXPECT_EQ(Frame(entry, 0.5f), EngineFrame(curve, 0.5f, records[1]));
    EXPECT_EQ(Frame(entry, 0.9f), EngineFrame(curve, 0.9f, records[0]));
    EXPECT_EQ(Frame(entry, 1.0f), EngineFrame(curve, 0.9999f, records[0]));
    EXPECT_EQ(Frame(entry, 1.5f), EngineFrame(curve, 1.5f, {0, 1, 0}));
    // Ten segments: at 0.7 the quotient of the index truncates to 6 when it keeps its
    // digits and to 7 when it is rounded to single precision.
    std::vector<OracleVec> ring;
    for (int k = 0; k < 10; ++k) {
      ring.push_back({static_cast<f32>(k % 3) * 1.5f, static_cast<f32>(k * k % 7), -0.5f * k});
    }
    const u32 ten = MakeCurve(ring, 2);
    const u32 ten_entry = CurveEntry(ten);
    const CurvePath tp = Curve(ten_entry);
    std::vector<OracleVec> ups;
    for (u32 k = 0; k < 10; ++k) {
      // x differs in each record, so the matrix gives away which one was picked.
      ups.push_back({0.1f * static_cast<f32>(k), 1, 0.05f});
      for (u32 c = 0; c < 3; ++c) env().Store<f32>(tp.segments() + 12 * k + 4 * c, ups[k][c]);
    }
    tp.from_stream() = 1;
    const f32 t = 0.7f;
    const u32 i = static_cast<u32>(Oracle().P(t / Oracle().P(1.0 / 10.0)));
    EXPECT_EQ(Frame(ten_entry, t), EngineFrame(ten, t, ups[i]));
    // Keeps only the index, for the check after both runs that it really came out different.
    runs.back() = {i};
    // The names were allocated by the initialiser and not by a stream; with the flag cleared,
    // releasing the entries frees them.
    tp.from_stream() = 0;
    p.from_stream() = 0;
    ForgetCurve(curve);
  });
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NE(runs[0], runs[1]);
}

TEST_F(CurvePathGetFrame, FailsWhenTheEngineAnswersTheFailureConstant) {
  // A straight spline has no bend: its frame query answers a length of 0.
  PlantF32At(0x2B9B28, 0.0f);
  const u32 curve = MakeCurve({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  const u32 entry = CurveEntry(curve);
  // The planted 0 makes the failure constant equal to the engine's answer, so the call reports 0.
  Frame(entry, 0.5f, 0);
  // With -1 planted the very same answer no longer matches and the call reports 1: only this
  // comparison decides.
  PlantF32At(0x2B9B28, -1.0f);
  Frame(entry, 0.5f, 1);
}

TEST_F(CurvePathGetPosition, AndTheControlPointAnswerTheEnginesSamples) {
  const u32 curve = MakeCurve(kFive);
  const u32 entry = CurveEntry(curve);
  const u32 out = Out();
  const u32 want = Out();
  const u32 scratch = Out();
  EXPECT_EQ(CallCdecl(sym::game::CurvePathGetPosition.address, entry, 0.3f, out), 1u);
  CallCdecl(sym::game::PrimitiveQueryA.address, curve, s32{10}, 0.3f, want, scratch);
  EXPECT_EQ(Words(out, 3), Words(want, 3));
  EXPECT_EQ(CallCdecl(sym::game::CurvePathGetControlPoint.address, entry, s32{2}, out), 1u);
  // Index 2 is the third point, (3, 1, 1), given back exactly.
  EXPECT_EQ(ReadVec(out), kFive[2]);
}

TEST_F(PathEntryRelease, FreesEveryPartOrKeepsThePayloadWhenTheCurveStays) {
  const u32 blocks = LiveBlocks();
  const u32 points = PointPathEntry({{{0, 0, 0}}, {{1, 0, 0}}, {{2, 0, 0}}});
  Forget(points);
  EXPECT_EQ(CallCdecl(sym::game::PathEntryRelease.address, points), 1u);
  EXPECT_EQ(LiveBlocks(), blocks);
  const u32 curve = MakeCurve(kFive);
  const u32 entry = CurveEntry(curve);
  Forget(entry);
  ForgetCurve(curve);
  EXPECT_EQ(CallCdecl(sym::game::PathEntryRelease.address, entry), 1u);
  EXPECT_EQ(LiveBlocks(), blocks);
  // A name the level stream owns is left to it.
  const u32 streamed_curve = MakeCurve(kFive);
  ForgetCurve(streamed_curve);
  const u32 streamed = CurveEntry(streamed_curve);
  Forget(streamed);
  const u32 name = Curve(streamed).name();
  Curve(streamed).from_stream() = 1;
  EXPECT_EQ(CallCdecl(sym::game::PathEntryRelease.address, streamed), 1u);
  // Nine characters of curve.spl and the terminator: the block is still live.
  EXPECT_EQ(BlockSize(name), 10u);
  CallCdecl(sym::game::CrtFree.address, name);
  // A curve the engine will not destroy keeps the whole payload.
  bool refuse = true;
  // Passes on to the real DestroyPrimitive when not refusing, so the last release does destroy the
  // curve.
  testing::Fake<u32(u32)> destroy(sym::game::DestroyPrimitive.address, [&](Env& g, u32 c) {
    return refuse ? 0u : DestroyPrimitive(g, Guest<Primitive>{c});
  });
  const u32 stays = MakeCurve(kFive);
  ForgetCurve(stays);
  const u32 kept = CurveEntry(stays);
  Forget(kept);
  // The payload's six words, 24 bytes, compared to show that a refused release changes none.
  const std::vector<u32> before = Words(Payload(kept), 6);
  const u32 live = LiveBlocks();
  EXPECT_EQ(CallCdecl(sym::game::PathEntryRelease.address, kept), 0u);
  EXPECT_EQ(LiveBlocks(), live);
  EXPECT_EQ(Words(Payload(kept), 6), before);
  // Nothing was freed in the failed attempt, so the same entry can be released now.
  refuse = false;
  EXPECT_EQ(CallCdecl(sym::game::PathEntryRelease.address, kept), 1u);
  // Without a payload there is nothing to release.
  const u32 none = NewEntry();
  Forget(none);
  // The kind alone does not make an entry releasable; its payload word is 0.
  env()[Guest<PathEntry>{none}].kind() = kPathKindPoints;
  EXPECT_EQ(CallCdecl(sym::game::PathEntryRelease.address, none), 0u);
  EXPECT_EQ(LiveBlocks(), blocks);
}

TEST_F(PathEntryCopy, CopiesAPointPathWithTheOffsetAndGivesACurvePathNoPayload) {
  // The points lie 5 apart (a 3-4-5 triangle), a length the offset must not change, and (3, 4, 0)
  // moved by (1, 2, 3) is (4, 6, 3).
  const u32 source = PointPathEntry({{{0, 0, 0}, 0, 0, 0}, {{3, 4, 0}, 0, 0, 1}});
  const u32 copy = NewEntry();
  CallCdecl<void>(sym::game::PathEntryCopy.address, source, copy, 1.0f, 2.0f, 3.0f);
  EXPECT_EQ(u32{env()[Guest<PathEntry>{copy}].kind()}, kPathKindPoints);
  const PointPath p = env()[Guest<PointPath>{Payload(copy)}];
  EXPECT_EQ(u32{p.state()}, 0u);
  EXPECT_EQ(s32{p.count()}, 2);
  EXPECT_EQ(f32{p.length()}, 5.0f);
  const PathPoint second = env()[Guest<PathPoint>{env()[Guest<PathPoint>{p.first()}].next()}];
  EXPECT_EQ(ReadVec(second.position().address), (OracleVec{4, 6, 3}));
  // A refused payload leaves the copy without one.
  const u32 refused = NewEntry();
  Forget(refused);
  env()[Guest<PathEntry>{refused}].payload() = 0x5555;
  FailAllocation(1);
  CallCdecl<void>(sym::game::PathEntryCopy.address, source, refused, 1.0f, 2.0f, 3.0f);
  EXPECT_EQ(u32{env()[Guest<PathEntry>{refused}].kind()}, kPathKindPoints);
  EXPECT_EQ(Payload(refused), 0u);
  // A curve path is not copied.
  const u32 curve = CurveEntry(MakeCurve(kFive));
  const u32 from_curve = NewEntry();
  Forget(from_curve);
  // A kind the copy has to overwrite even though it allocates nothing.
  env()[Guest<PathEntry>{from_curve}].kind() = 7;
  const u32 blocks = LiveBlocks();
  CallCdecl<void>(sym::game::PathEntryCopy.address, curve, from_curve, 1.0f, 2.0f, 3.0f);
  EXPECT_EQ(u32{env()[Guest<PathEntry>{from_curve}].kind()}, kPathKindCurve);
  EXPECT_EQ(Payload(from_curve), 0u);
  EXPECT_EQ(LiveBlocks(), blocks);
}

TEST_F(CurvePathMeasure, AndTheSamplersOfAPathWithoutACurveGiveZeroAndWriteNothing) {
  const u32 entry = NewEntry();
  Forget(entry);
  const u32 blocks = LiveBlocks();
  // A curve of 0 is accepted: there are no segments, and the path still gets its payload and name.
  ASSERT_EQ(
      CallCdecl(sym::game::CurvePathInitFromFile.address, PlantText("x\\none"), u32{0}, entry), 1u);
  // A nonzero length, so that the 0 has to come from the measure.
  Curve(entry).length() = 5.0f;
  CallCdecl<void>(sym::game::CurvePathMeasure.address, entry);
  EXPECT_EQ(Bits(Curve(entry).length()), 0u);
  const u32 out = Out(16);
  EXPECT_EQ(CallCdecl(sym::game::CurvePathGetPosition.address, entry, 0.5f, out), 0u);
  EXPECT_EQ(CallCdecl(sym::game::CurvePathGetFrame.address, entry, 0.5f, out), 0u);
  EXPECT_EQ(CallCdecl(sym::game::CurvePathGetControlPoint.address, entry, s32{0}, out), 0u);
  EXPECT_EQ(Words(out, 16), std::vector<u32>(16, kUntouched));
  EXPECT_EQ(CallCdecl<s32>(sym::game::CurvePathGetSegmentCount.address, entry), 0);
  // Cleared so that the release frees the name; with no curve it skips DestroyPrimitive.
  Curve(entry).from_stream() = 0;
  EXPECT_EQ(CallCdecl(sym::game::PathEntryRelease.address, entry), 1u);
  EXPECT_EQ(LiveBlocks(), blocks);
}

}  // namespace
}  // namespace qv::game::curve_paths_test

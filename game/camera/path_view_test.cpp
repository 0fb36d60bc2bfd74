// The path view through its rows with logging fakes of the engine's immediate mode and
// render state: markers and axes as batches of vertices, point paths drawn plain and being
// edited with the cursor in place of the selected point, curve paths sampled at their
// parameters, entries in states that draw nothing, and a curve path handed to the editing
// view.

#include "game/camera/path_view.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/camera/curve_paths.h"
#include "game/camera/entry_list.h"
#include "game/camera/point_paths.h"
#include "game/camera/testing/path_list_fixture.h"
#include "game/testing/fake.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/camera.h"

namespace qv::game::path_view_test {
namespace {

using testing::Bits;
using testing::Fake;
using testing::HostPoint;
using testing::OracleRows;
using testing::OracleVec;
using testing::PathListFixture;

// Expected colours as whole vertex words, alpha on top. They are spelled out instead of taken from
// path_view.h, so changing a colour there makes these tests fail.
constexpr u32 kWhite = 0xFFFFFFFF;
constexpr u32 kRed = 0xFFFF0000;
constexpr u32 kBlue = 0xFF0000FF;
constexpr u32 kYellow = 0xFFFFFF00;
constexpr u32 kGreen = 0xFF00FF00;
constexpr u32 kViolet = 0xFF8000FF;
// Pattern laid over the stack before a drawing, to show which words of a vertex were left
// unwritten.
constexpr u32 kStackFill = 0xA5A5A5A5;
// Marker half-size planted for the tests. Halves and small whole numbers add without rounding, so
// positions can be compared exactly.
constexpr f32 kHalf = 0.5f;

// One call of the transform fake, with the vertices as they stood at that moment. The draw fakes
// then set line or indexed on the newest batch.
struct Batch {
  u32 count;
  std::vector<OracleVec> at;
  std::vector<u32> colour;
  bool line = false;     // a line 0 -> 1 was drawn in it
  bool indexed = false;  // the marker's index list was drawn in it
};

// Two legs at a right angle, so the three points and the two segments between them all differ from
// one another.
const std::vector<HostPoint> kThree = {
    {{0, 0, 0}, 0, 0, 0.0f}, {{4, 0, 0}, 0, 0, 0.5f}, {{4, 4, 0}, 0, 0, 1.0f}};

// Replaces the engine's immediate mode and render state with fakes that log. The order of calls
// goes into events and the geometry into batches.
class PathView : public PathListFixture {
 protected:
  void SetUp() override {
    PathListFixture::SetUp();
    // DrawMarker reads its half-size from this guest address, so it has to be planted before
    // anything is drawn.
    PlantF32At(0x2BB068, kHalf);
    transform_ = std::make_unique<Fake<u32(u32, u32, u32, u32)>>(
        sym::game::Immediate3DTransform.address, [this](u32 v, u32 n, u32 m, u32 flags) {
          events.push_back("transform " + std::to_string(n));
          EXPECT_EQ(m, 0u);
          EXPECT_EQ(flags, 2u);
          Batch b{n, {}, {}};
          for (u32 i = 0; i < n; ++i) {
            // Stride 36 and colour offset 24 are repeated here as literals. The vertices are
            // copied straight away because the drawers overwrite the same pair for the next
            // segment.
            const u32 at = v + 36 * i;
            b.at.push_back(ReadVec(at));
            b.colour.push_back(env().Load<u32>(at + 24));
            // On a fresh stack the words a vertex does not use keep what they held.
            for (const u32 w : {12u, 16u, 20u, 28u, 32u}) {
              if (fresh_stack) {
                EXPECT_EQ(env().Load<u32>(at + w), kStackFill) << "word " << w;
              }
            }
          }
          batches.push_back(b);
          // Returning 0 plays an engine that does not open the batch, and no draw call may follow.
          return refuse ? 0u : 1u;
        });
    indexed_ = std::make_unique<Fake<u32(u32, u32, u32)>>(
        sym::game::Immediate3DDrawIndexed.address, [this](u32 type, u32 indices, u32 n) {
          events.push_back("indexed");
          EXPECT_EQ(type, 2u);
          std::vector<u16> got;
          for (u32 i = 0; i < n; ++i) got.push_back(env().Load<u16>(indices + 2 * i));
          EXPECT_EQ(got, (std::vector<u16>{0, 1, 1, 3, 3, 4, 4, 0, 1, 2, 2, 4,
                                           4, 5, 5, 1, 0, 2, 2, 3, 3, 5, 5, 0}));
          // Marks the batch opened last, so a draw call without a transform before it has no batch
          // to mark.
          batches.back().indexed = true;
          return 1u;
        });
    line_ = std::make_unique<Fake<u32(u32, u32)>>(sym::game::Immediate3DDrawLine.address,
                                                  [this](u32 a, u32 b) {
                                                    events.push_back("line");
                                                    EXPECT_EQ(a, 0u);
                                                    EXPECT_EQ(b, 1u);
                                                    batches.back().line = true;
                                                    return 1u;
                                                  });
    end_ = std::make_unique<Fake<u32()>>(sym::game::Immediate3DEnd.address, [this] {
      events.push_back("end");
      return 1u;
    });
    state_ = std::make_unique<Fake<u32(u32, u32)>>(
        sym::game::EngineSetRenderState.address, [this](u32 s, u32 v) {
          events.push_back("state " + std::to_string(s) + " " + std::to_string(v));
          return 1u;
        });
  }
  void TearDown() override {
    // The fakes are members and would otherwise live on until the fixture's destructor, after the
    // base class has been torn down.
    transform_.reset();
    indexed_.reset();
    line_.reset();
    end_.reset();
    state_.reset();
    PathListFixture::TearDown();
  }
  void FillStack() {
    // Covers 0x4000 bytes, or 4096 words, below the stack pointer, which is where the frames of
    // the next call go. Earlier calls leave their values there, so it has to be repeated before
    // each measured call.
    for (u32 a = ctx.esp - 0x4000; a < ctx.esp; a += 4) env().Store<u32>(a, kStackFill);
  }
  void Draw(const char* name, u32 id) {
    // Clearing both logs first lets a test draw several times and check each drawing by itself.
    events.clear();
    batches.clear();
    FillStack();
    List<void>(name, id);
  }
  // A view onto guest memory, not a copy: assigning through it changes the list that the next
  // drawing reads.
  EntryList L() { return env()[Guest<EntryList>{list()}]; }
  void SetCursor(OracleVec c, f32 tilt, f32 roll) {
    L().cursor_x() = c[0];
    L().cursor_y() = c[1];
    L().cursor_z() = c[2];
    L().cursor_tilt() = tilt;
    L().cursor_roll() = roll;
  }
  // The marker batch around a point in a colour.
  static Batch Marker(OracleVec p, u32 colour) {
    const f32 x = p[0], y = p[1], z = p[2];
    return {6,
            {{x + kHalf, y, z},
             {x, y + kHalf, z},
             {x, y, z + kHalf},
             {x - kHalf, y, z},
             {x, y - kHalf, z},
             {x, y, z - kHalf}},
            std::vector<u32>(6, colour),
            false,
            true};
  }
  static Batch Segment(OracleVec a, OracleVec b, u32 colour) {
    return {2, {a, b}, {colour, colour}, true, false};
  }
  // Row 2 in white comes before row 1 in violet, the order in which DrawMatrixAxes submits them.
  // Both start from row 3, the position.
  static std::vector<Batch> Axes(const OracleRows& m) {
    const auto plus = [&](u32 r) {
      return OracleVec{m[3][0] + m[r][0], m[3][1] + m[r][1], m[3][2] + m[r][2]};
    };
    return {Segment(m[3], plus(2), kWhite), Segment(m[3], plus(1), kViolet)};
  }
  static void ExpectBatches(const std::vector<Batch>& got, const std::vector<Batch>& want) {
    // Ends this helper on a mismatch, so the loop cannot index past the shorter list. The calling
    // test itself carries on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].count, want[i].count);
      EXPECT_EQ(got[i].at, want[i].at);
      EXPECT_EQ(got[i].colour, want[i].colour);
      EXPECT_EQ(got[i].line, want[i].line);
      EXPECT_EQ(got[i].indexed, want[i].indexed);
    }
  }
  // The frame the orientation routine gives for the point toward the cursor.
  OracleRows Oriented(u32 point) {
    const u32 m = PlantRows(testing::IdentityRows());
    const EntryList l = L();
    CallCdecl<void>(sym::game::PathOrientFrame.address, point, m, l.cursor().address, -1.0f,
                    f32{l.cursor_tilt()}, f32{l.cursor_roll()});
    return ReadRows(m);
  }
  // Follows the chain from index 0 without checking for its end, so index must be below the number
  // of points.
  u32 PointAt(u32 id, u32 index) {
    u32 p = env()[Guest<PointPath>{Payload(Find(id))}].first();
    for (u32 i = 0; i < index; ++i) p = env()[Guest<PathPoint>{p}].next();
    return p;
  }

  std::vector<std::string> events;
  std::vector<Batch> batches;
  // While true, the transform fake reports that no batch opened.
  bool refuse = false;
  // Turns on the check of unused vertex words. It suits a call made right after FillStack; in a
  // longer drawing, earlier calls may have left other values in the same stack area.
  bool fresh_stack = false;

 private:
  std::unique_ptr<Fake<u32(u32, u32, u32, u32)>> transform_;
  std::unique_ptr<Fake<u32(u32, u32, u32)>> indexed_;
  std::unique_ptr<Fake<u32(u32, u32)>> line_;
  std::unique_ptr<Fake<u32()>> end_;
  std::unique_ptr<Fake<u32(u32, u32)>> state_;
};

using DrawMarker = PathView;
using EntryDraw = PathView;
using EntryDrawEdit = PathView;
using CurvePathDraw = PathView;

TEST_F(DrawMarker, DrawsAnOctahedronInTheLowBytesColourOnlyWhenTheBatchOpens) {
  FillStack();
  fresh_stack = true;
  // All three channels exceed a byte: 0x1FF, 0x280 and 0x307 keep FF, 80 and 07, which with full
  // alpha makes 0xFFFF8007.
  List<void>("game::DrawMarker", 1.0f, 2.0f, 3.0f, u32{0x1FF}, u32{0x280}, u32{0x307});
  Batch want = Marker({1, 2, 3}, 0xFFFF8007);
  ExpectBatches(batches, {want});
  EXPECT_EQ(events, (std::vector<std::string>{"transform 6", "indexed"}));
  refuse = true;
  batches.clear();
  events.clear();
  FillStack();
  // Both axes try to open their batch even though the first was refused, and neither is followed
  // by a line.
  List<void>("game::DrawMatrixAxes", PlantRows(testing::IdentityRows({1, 1, 1})));
  EXPECT_EQ(events, (std::vector<std::string>{"transform 2", "transform 2"}));
}

TEST_F(EntryDraw, DrawsAPathInStateOneWithTheFrameAtThePreviewParameter) {
  const u32 id = MakePointPath(kThree, 1);
  // Counted from 1, so the red marker is expected at (4, 0, 0).
  L().selected_point() = 2;
  L().preview() = 0.25f;
  // Cleared so that the first drawing has to set render state 1.
  L().render_state_set() = 0;
  Draw("game::EntryDraw", id);
  const u32 frame = Allocate(64);
  // The expected frame comes from a separate call with the same entry and parameter. The test
  // therefore covers how the frame is drawn and leaves the sampling itself aside.
  EXPECT_EQ(CallCdecl(sym::game::PointPathGetFrame.address, Find(id), 0.25f, frame), 1u);
  const OracleRows f = ReadRows(frame);
  std::vector<Batch> want = {Marker({0, 0, 0}, kWhite), Segment({0, 0, 0}, {4, 0, 0}, kYellow),
                             Marker({4, 0, 0}, kRed),   Segment({4, 0, 0}, {4, 4, 0}, kYellow),
                             Marker({4, 4, 0}, kWhite), Marker(f[3], kBlue)};
  for (const Batch& b : Axes(f)) want.push_back(b);
  ExpectBatches(batches, want);
  EXPECT_EQ(events.front(), "state 1 0");
  EXPECT_EQ(events[1], "state 7 1");
  // The view state may be switched back only after the immediate mode has ended, so these two
  // close the log in this order.
  EXPECT_EQ((std::vector<std::string>(events.end() - 2, events.end())),
            (std::vector<std::string>{"end", "state 7 2"}));
  EXPECT_EQ(u32{L().render_state_set()}, 1u);
  // Render state 1 is set once.
  Draw("game::EntryDraw", id);
  EXPECT_EQ(events.front(), "state 7 1");
}

TEST_F(EntryDraw, DrawsNothingForOtherStatesButStillSetsAndRestoresTheViewState) {
  for (const u32 state : {0u, 2u, 3u}) {
    SCOPED_TRACE(state);
    const u32 id = MakePointPath(kThree, state);
    Draw("game::EntryDraw", id);
    // No "state 1 0" is expected, so this relies on the list's flag being set already. The view
    // state is still switched on and off around an empty drawing.
    EXPECT_EQ(events, (std::vector<std::string>{"state 7 1", "end", "state 7 2"}));
    const u32 curve = env()[Guest<PathEntry>{MakeStoredCurvePath(
                                {{0, 0, 0}, {1, 1, 1}, {2, 0, 2}, {3, 1, 0}}, state)}]
                          .id();
    Draw("game::EntryDraw", curve);
    EXPECT_EQ(events, (std::vector<std::string>{"state 7 1", "end", "state 7 2"}));
  }
  // An id that matches no entry makes EntryDraw return before EndEntry, so not even "end" is
  // logged.
  Draw("game::EntryDraw", kFirstPathId + 99);
  EXPECT_TRUE(events.empty());
}

TEST_F(EntryDrawEdit, PutsTheCursorInPlaceOfTheSelectedPoint) {
  // State 0 would draw nothing in EntryDraw, but the editing view does not look at the state.
  const u32 id = MakePointPath(kThree, 0);
  SetCursor({2, 1, 0}, 10.0f, 5.0f);
  const OracleVec cursor = {2, 1, 0};
  // The selections 2, 4 and 0 stand for a point in the middle, a place one past the end and no
  // selection.
  struct Case {
    s32 selected;
    std::vector<Batch> want;
    u32 oriented;  // the point the frame is oriented from, ~0 for none
  };
  // With point 2 selected, the frame is oriented from the point before it, the first. A cursor
  // appended after the end uses the last point instead.
  const u32 p1 = PointAt(id, 0);
  const u32 p3 = PointAt(id, 2);
  const Case cases[] = {
      {2,
       {Marker({0, 0, 0}, kWhite), Segment({0, 0, 0}, cursor, kGreen), Marker(cursor, kRed),
        Segment(cursor, {4, 4, 0}, kGreen), Marker({4, 4, 0}, kWhite)},
       p1},
      {4,
       {Marker({0, 0, 0}, kWhite), Segment({0, 0, 0}, {4, 0, 0}, kYellow),
        Marker({4, 0, 0}, kWhite), Segment({4, 0, 0}, {4, 4, 0}, kYellow),
        Marker({4, 4, 0}, kWhite), Marker(cursor, kRed), Segment({4, 4, 0}, cursor, kGreen)},
       p3},
      {0,
       {Marker({0, 0, 0}, kWhite), Segment({0, 0, 0}, {4, 0, 0}, kYellow),
        Marker({4, 0, 0}, kWhite), Segment({4, 0, 0}, {4, 4, 0}, kYellow),
        Marker({4, 4, 0}, kWhite)},
       ~0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    L().selected_point() = c.selected;
    Draw("game::EntryDrawEdit", id);
    std::vector<Batch> want = c.want;
    // With nothing selected the matrix is not oriented, so the axes show it as MatrixCreate left
    // it, expected to be the identity.
    const OracleRows m = c.oriented == ~0u ? testing::IdentityRows() : Oriented(c.oriented);
    for (const Batch& b : Axes(m)) want.push_back(b);
    ExpectBatches(batches, want);
    EXPECT_EQ(events.back(), "state 7 2");
  }
}

TEST_F(EntryDrawEdit, DrawsTheCursorAloneOnAnEmptyPathAndNothingForACurvePath) {
  const u32 id = MakePointPath({}, 0);
  SetCursor({1, 2, 3}, 0.0f, 0.0f);
  L().selected_point() = 1;
  Draw("game::EntryDrawEdit", id);
  std::vector<Batch> want = {Marker({1, 2, 3}, kRed)};
  // No point comes before the cursor here, so 0 is handed to the orientation routine in its place.
  for (const Batch& b : Axes(Oriented(0))) want.push_back(b);
  ExpectBatches(batches, want);
  const u32 curve =
      env()[Guest<PathEntry>{MakeStoredCurvePath({{0, 0, 0}, {1, 1, 1}, {2, 0, 2}, {3, 1, 0}})}]
          .id();
  Draw("game::EntryDrawEdit", curve);
  // The states are switched as usual, but no batch is opened for the curve path.
  EXPECT_EQ(events, (std::vector<std::string>{"state 7 1", "end", "state 7 2"}));
}

TEST_F(CurvePathDraw, SamplesFromTheFirstParameterByTheStepAndMarksAllButTheSelected) {
  // Sampling step, planted at the guest address that CurvePathDraw reads it from.
  PlantF32At(0x2B9B24, 0.25f);
  std::vector<f32> samples;
  // Gives each parameter its own position, so a segment joined to the wrong sample would show.
  const auto at = [](f32 s) { return OracleVec{s, 2 * s, 0}; };
  Fake<u32(u32, s32, f32, u32, u32)> query(sym::game::PrimitiveQueryA.address,
                                           [&](Env& g, u32, s32 how, f32 s, u32 out, u32) {
                                             EXPECT_EQ(how, 10);
                                             samples.push_back(s);
                                             const OracleVec v = at(s);
                                             for (u32 i = 0; i < 3; ++i)
                                               g.Store<f32>(out + 4 * i, v[i]);
                                             return 1u;
                                           });
  Fake<u32(u32, s32, u32)> vertex(sym::game::GetPrimitiveVertex.address,
                                  [&](Env& g, u32, s32 i, u32 out) {
                                    for (u32 c = 0; c < 3; ++c) {
                                      // Control vertex i becomes (10i, 10i + 1, 10i + 2), so
                                      // vertex 2 is (20, 21, 22) and a marker's position tells
                                      // which vertex it belongs to.
                                      g.Store<f32>(out + 4 * c, static_cast<f32>(10 * i + c));
                                    }
                                    return 1u;
                                  });
  Fake<s32(u32)> count(sym::game::PrimitiveCount.address, [](u32) { return 3; });
  const u32 path = Allocate(CurvePath::kSize);
  // An arbitrary handle. The three primitive calls are faked and ignore it, so nothing has to
  // exist at that address.
  env()[Guest<CurvePath>{path}].curve() = 0x4444;
  // Selects control vertex 1, so no marker is expected at (10, 11, 12).
  L().selected_point() = 2;
  FillStack();
  List<void>("game::CurvePathDraw", path);
  std::vector<f32> want_s;
  // Repeats the additions in f32 as the drawer makes them, so the samples can be compared exactly:
  // 0.001, 0.251, 0.501 and 0.751.
  for (f32 s = 0.001f; s <= 1.0f; s = s + 0.25f) want_s.push_back(s);
  EXPECT_EQ(samples, want_s);
  std::vector<Batch> want;
  // Position of control vertex 0, where the first segment begins. After that, each segment starts
  // where the one before it ended.
  OracleVec from = {0, 1, 2};
  for (const f32 s : want_s) {
    want.push_back(Segment(from, at(s), kYellow));
    from = at(s);
  }
  // Markers come after all the segments, and the red one is missing because EntryDraw, not
  // CurvePathDraw, adds it.
  want.push_back(Marker({0, 1, 2}, kWhite));
  want.push_back(Marker({20, 21, 22}, kWhite));
  ExpectBatches(batches, want);
}

}  // namespace
}  // namespace qv::game::path_view_test

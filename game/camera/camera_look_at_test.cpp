// The camera's look-at of a model or a box over fakes of the camera methods it calls and of
// the model's part walk, with the engine's own box of points: the centre against an oracle
// under both precisions, the parts that add nothing, each view's differences through the
// planted tables, the two orders of the orbit flag and the entry tests.

#include "game/camera/camera_look_at.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/worlds/geometry.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/models.h"
#include "game/camera/testing/camera_modes_fixture.h"
#include "game/common/image_data.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/camera.h"

namespace qv::game::camera_look_at_test {
namespace {

using testing::Bits;
using testing::CameraModesFixture;
using testing::Fake;
using testing::Vec;

constexpr Convention kThis = Convention::kThiscall;
constexpr u32 kModel = sym::game::CameraLookAtModel.address;
constexpr u32 kBox = sym::game::CameraLookAtBox.address;

// The fakes write their calls as short strings into one log, so a test can compare the order of
// turns, steps and flag changes in a single check. The look-ats, the part callback and the box of
// points run for real.
class CameraLookAtFixture : public CameraModesFixture {
 protected:
  void SetUp() override {
    CameraModesFixture::SetUp();
    controller = Allocate(CameraController::kSize);
    for (u32 i = 0; i < CameraController::kSize; i += 4) env().Store<u32>(controller + i, 0);
    env()[Guest<CameraController>{controller}].camera() = camera();
    model_frame = Allocate(game::Frame::kSize);
    model = Allocate(Model::kSize + 2);
    env().Store<u32>(model + 4, model_frame);
    SetFramePosition({1, 2, 3});
  }
  // Offset 64 is row 3 of the frame's modelling matrix, the row that the model look-at adds to the
  // centre.
  void SetFramePosition(Vec p) {
    for (u32 i = 0; i < 3; ++i) env().Store<f32>(model_frame + 64 + 4 * i, p[i]);
  }
  // A part whose geometry has the points, or no geometry, or no vertex record.
  u32 Part(const std::vector<Vec>& points, bool geometry = true, bool target = true) {
    const u32 part = Allocate(ModelPart::kSize);
    // Cleared before the early return, so a part without geometry holds 0 there whatever the
    // allocation contained.
    env().Store<u32>(part + 24, 0);
    if (!geometry) return part;
    const u32 g = Allocate(Geometry::kSize);
    env().Store<u32>(part + 24, g);
    // The count sits at 20 and the vertex record's address at 104. The latter is zeroed first, so
    // a geometry without a record still has a count but no points to read.
    env().Store<s32>(g + 20, static_cast<s32>(points.size()));
    env().Store<u32>(g + 104, 0);
    if (!target) return part;
    const u32 t = Allocate(MorphTarget::kSize);
    // The 4 extra bytes keep the allocation from being empty when a part has no points.
    const u32 positions = Allocate(12 * static_cast<u32>(points.size()) + 4);
    for (u32 i = 0; i < points.size(); ++i) {
      for (u32 c = 0; c < 3; ++c) env().Store<f32>(positions + 12 * i + 4 * c, points[i][c]);
    }
    env().Store<u32>(t + 20, positions);
    env().Store<u32>(g + 104, t);
    return part;
  }
  // Kept out of SetUp because the callback's own test needs none of these. A test that calls a
  // look-at has to run this first.
  void InstallFakes() {
    // Stands in for the engine's walk: it calls the callback through the guest address it was
    // given, once for each listed part, and insists on getting the part back.
    walk_ = std::make_unique<Fake<u32(u32, u32, u32)>>(
        sym::game::ModelForAllParts.address, [this](Env& g, u32 m, u32 callback, u32 data) {
          EXPECT_EQ(m, model);
          EXPECT_EQ(callback, sym::game::BoxAddPartBounds.address);
          for (const u32 part : parts) {
            EXPECT_EQ(g.Call(GuestFn<u32(u32, u32)>{callback}, part, data), part);
          }
          return m;
        });
    frame_ = std::make_unique<Fake<u32(u32, u32), kThis>>(sym::game::CameraGetFrame.address,
                                                          [this](Env& g, u32, u32 out) {
                                                            log.push_back("frame");
                                                            // Zeroes the nine words of the frame, then sets only
                                                            // the two that the look-at reads: yaw at 24 and
                                                            // pitch at 28.
                                                            for (u32 i = 0; i < 9; ++i)
                                                              g.Store<f32>(out + 4 * i, 0.0f);
                                                            g.Store<f32>(out + 24, yaw);
                                                            g.Store<f32>(out + 28, pitch);
                                                            return out;
                                                          });
    // Reading the flag leaves no entry in the log, so the expected logs show only its changes.
    target_ = std::make_unique<Fake<s32(u32), kThis>>(sym::game::CameraGetTarget.address,
                                                      [this](u32) { return orbit; });
    set_target_ = std::make_unique<Fake<u32(u32, s32), kThis>>(
        sym::game::CameraSetTarget.address, [this](u32, s32 v) {
          log.push_back("target " + std::to_string(v));
          return 1u;
        });
    step_ = std::make_unique<Fake<u32(u32, f32, f32, f32), kThis>>(
        sym::game::CameraStep.address, [this](u32 self, f32 x, f32 y, f32 z) {
          EXPECT_EQ(self, controller);
          log.push_back("step");
          // Keeps the point of the latest step only, so a test must check it before another
          // look-at runs.
          centre = {x, y, z};
          return 1u;
        });
    a_ = std::make_unique<Fake<u32(u32, f32), kThis>>(sym::game::CameraApplyValueA.address,
                                                      [this](u32, f32 d) {
                                                        log.push_back("A " + Text(d));
                                                        return 1u;
                                                      });
    b_ = std::make_unique<Fake<u32(u32, f32), kThis>>(sym::game::CameraApplyValueB.address,
                                                      [this](u32, f32 d) {
                                                        log.push_back("B " + Text(d));
                                                        return 1u;
                                                      });
  }
  // Cuts the fraction off, which loses nothing here because the logged differences are whole
  // numbers.
  static std::string Text(f32 v) { return std::to_string(static_cast<int>(v)); }
  // The maximum corner comes first, at 0, and the minimum follows at 12.
  u32 Box(Vec high, Vec low) {
    const u32 box = Allocate(24);
    for (u32 i = 0; i < 3; ++i) {
      env().Store<f32>(box + 4 * i, high[i]);
      env().Store<f32>(box + 12 + 4 * i, low[i]);
    }
    return box;
  }

  u32 controller = 0;
  u32 model = 0;
  u32 model_frame = 0;
  std::vector<u32> parts;
  std::vector<std::string> log;
  Vec centre{};
  // The camera's current angles as the faked frame reports them; the expected turns are each
  // view's target minus these.
  f32 yaw = 30;
  f32 pitch = 10;
  // Set by default, which selects the order turn, then step.
  s32 orbit = 1;

 private:
  std::unique_ptr<Fake<u32(u32, u32, u32)>> walk_;
  std::unique_ptr<Fake<u32(u32, u32), kThis>> frame_;
  std::unique_ptr<Fake<s32(u32), kThis>> target_;
  std::unique_ptr<Fake<u32(u32, s32), kThis>> set_target_;
  std::unique_ptr<Fake<u32(u32, f32, f32, f32), kThis>> step_;
  std::unique_ptr<Fake<u32(u32, f32), kThis>> a_, b_;
};

TEST_F(CameraLookAtFixture, CameraLookAtModelCentresOnThePartsBoxMovedByTheFrame) {
  InstallFakes();
  // Only the first and last parts count. The third has a point at 90 but no vertex record, so the
  // centre would move visibly if it were measured.
  parts = {Part({{1, 2, 3}, {-4.3f, 7, 0.1f}}), Part({}, false), Part({{90, 90, 90}}, true, false),
           Part({{2.7f, -3, 5}, {0.2f, 6.9f, -1}})};
  SetFramePosition({10.1f, -20.3f, 0.7f});
  std::vector<u32> xs;
  ForEachPrecision([&] {
    log.clear();
    // View 0 turns nothing, so the log holds a bare step and the test is about the centre alone.
    EXPECT_EQ(CallThiscall(kModel, controller, model, u32{0}), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"step"}));
    // The box of the two parts with vertex records: the third part's point is not in it.
    const Vec high{2.7f, 7, 5};
    const Vec low{-4.3f, -3, -1};
    const Vec position{10.1f, -20.3f, 0.7f};
    for (u32 i = 0; i < 3; ++i) {
      // Repeats the rounding of the code: sum, half, narrow to single, then add the position and
      // narrow again. For x that is (-4.3 + 2.7) * 0.5 = -0.8, and with 10.1 about 9.3.
      const f32 c = static_cast<f32>(P(P(double{low[i]} + high[i]) * 0.5));
      EXPECT_EQ(Bits(centre[i]), Bits(static_cast<f32>(P(double{c} + position[i])))) << i;
    }
    xs.push_back(Bits(centre[0]));
  });
  // A model without parts: the empty box cancels to the frame position.
  parts.clear();
  CallThiscall(kModel, controller, model, u32{0});
  EXPECT_EQ(centre, (Vec{10.1f, -20.3f, 0.7f}));
}

TEST_F(CameraLookAtFixture, BoxAddPartBoundsMergesStrictlyAndSkipsPartsWithoutPoints) {
  const u32 box = Box({1, 1, 1}, {-1, -1, -1});
  struct Case {
    u32 part;
    Vec high, low;
  };
  // The cases share one box and build on each other, so their order matters. The first three
  // change nothing; the fourth raises y to 3 and lowers x to -2, and the fifth must keep both
  // while raising x to 4 and lowering y to -6.
  const Case cases[] = {
      {Part({{5, 5, 5}}, false), {1, 1, 1}, {-1, -1, -1}},
      {Part({{5, 5, 5}}, true, false), {1, 1, 1}, {-1, -1, -1}},
      {Part({}), {1, 1, 1}, {-1, -1, -1}},
      {Part({{0.5f, 3, 1}, {-2, 0, 1}}), {1, 3, 1}, {-2, -1, -1}},
      {Part({{4, -6, 0}}), {4, 3, 1}, {-2, -6, -1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallCdecl(sym::game::BoxAddPartBounds.address, c.part, box), c.part);
    EXPECT_EQ(LoadVec(box), c.high);
    EXPECT_EQ(LoadVec(box + 12), c.low);
  }
}

TEST_F(CameraLookAtFixture, CameraLookAtModelAndBoxTurnToEachView) {
  InstallFakes();
  struct Case {
    u8 view;
    std::vector<std::string> log;
  };
  // Frame yaw 30 and pitch 10; a fresh frame is read for each difference.
  const Case cases[] = {
      {0, {"step"}},
      {1, {"frame", "frame", "A 80", "B 60", "step"}},
      {2, {"frame", "frame", "A -10", "B 150", "step"}},
      {3, {"frame", "frame", "A -10", "B -30", "step"}},
      {4, {"frame", "frame", "A -10", "B 240", "step"}},
      {5, {"frame", "frame", "A -10", "B 60", "step"}},
      {6, {"frame", "frame", "A -100", "B 60", "step"}},
      {7, {"step"}},
      {255, {"step"}},
  };
  const u32 box = Box({4, 6, 8}, {0, 2, -8});
  // The model goes first and the box last, so the centre left over after the loops is the box's:
  // (4 + 0) / 2 = 2, (6 + 2) / 2 = 4 and (8 - 8) / 2 = 0.
  for (const bool with_box : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << int{c.view} << " " << with_box);
      log.clear();
      EXPECT_EQ(with_box ? CallThiscall(kBox, controller, box, u32{c.view})
                         : CallThiscall(kModel, controller, model, u32{c.view}),
                1u);
      EXPECT_EQ(log, c.log);
    }
  }
  EXPECT_EQ(centre, (Vec{2, 4, 0})) << "the box's centre, without a frame position";
  // A difference of exactly 0 makes no call.
  pitch = 0;
  // Together with pitch 0 this is exactly view 2's target. The frame is still read twice, since
  // the differences have to be known before they can be skipped.
  yaw = 180;
  log.clear();
  CallThiscall(kBox, controller, box, u32{2});
  EXPECT_EQ(log, (std::vector<std::string>{"frame", "frame", "step"}));
}

TEST_F(CameraLookAtFixture, CameraLookAtModelWithTheOrbitFlagClearSetsItForTheStep) {
  InstallFakes();
  // With the flag clear, the look-at raises it, steps, turns while it is still raised, and clears
  // it at the end.
  orbit = 0;
  for (const u32 entry : {kModel, kBox}) {
    log.clear();
    const u32 what = entry == kModel ? model : Box({1, 1, 1}, {1, 1, 1});
    EXPECT_EQ(CallThiscall(entry, controller, what, u32{1}), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"frame", "frame", "target 1", "step", "A 80", "B 60",
                                             "target 0"}))
        << "the differences are taken first; the step comes before the turns";
  }
}

TEST_F(CameraLookAtFixture, CameraLookAtModelEntryTestsTablesAndTheFrameAssertion) {
  InstallFakes();
  EXPECT_EQ(CallThiscall(kModel, controller, 0u, u32{1}), 0u);
  EXPECT_EQ(CallThiscall(kBox, controller, 0u, u32{1}), 0u);
  env()[Guest<CameraController>{controller}].camera() = 0;
  EXPECT_EQ(CallThiscall(kModel, controller, model, u32{1}), 0u);
  EXPECT_EQ(CallThiscall(kBox, controller, Box({}, {}), u32{1}), 0u);
  EXPECT_TRUE(log.empty());
  // Put back because the calls below would otherwise stop at the entry test with 0 and never reach
  // a table.
  env()[Guest<CameraController>{controller}].camera() = camera();
  // The views come from each routine's own table: a word of no case is called.
  u32 called = 0;
  // Its address is none of the table's known blocks, so the look-at has to call it and pass its
  // answer on.
  Fake<u32()> elsewhere([&] {
    ++called;
    return 0x66u;
  });
  // Table words are 4 bytes, so offset 12 is the entry for view 3.
  env().Store<u32>(kCameraModelViewTable + 12, elsewhere.address());
  EXPECT_EQ(CallThiscall(kModel, controller, model, u32{3}), 0x66u);
  EXPECT_EQ(called, 1u);
  // The box's table was not touched, so the same view still runs normally and gives 1.
  EXPECT_EQ(CallThiscall(kBox, controller, Box({}, {}), u32{3}), 1u);
  // View 1 now leads to the first block. This shows that the table word decides the turn, not the
  // view number itself.
  env().Store<u32>(kCameraBoxViewTable + 4, testing::kBoxViewBlocks[0]);
  log.clear();
  CallThiscall(kBox, controller, Box({}, {}), u32{1});
  EXPECT_EQ(log, (std::vector<std::string>{"step"})) << "the first block turns nothing";
  // A model without a frame fails the assertion.
  env().Store<u32>(model + 4, 0);
  // The assertion comes before the view's table is read, so the word replaced in the model's table
  // plays no part here.
  EXPECT_THROW(CallThiscall(kModel, controller, model, u32{0}), testing::GuestAssertion);
}

}  // namespace
}  // namespace qv::game::camera_look_at_test

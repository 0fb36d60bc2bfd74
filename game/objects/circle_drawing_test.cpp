// The debug circle: its vertices, colour and render states, with the immediate mode faked.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "game/objects/testing/object_model_fixture.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/game/objects.h"

namespace qv::game::circle_drawing_test {
namespace {

using testing::ExpectVec;
using testing::Fake;
using testing::LoadVec;
using testing::ObjectModelFixture;
using testing::StoreVec;
using testing::Vec;

// Replaces the four engine calls with fakes that write to one shared log, so the tests can check
// the order of calls across all of them as well as the values. The transform fake also copies each
// vertex position and colour out of guest memory, and its answer, held in opened, decides whether
// the drawing code goes on to draw and end.
class CircleDrawing : public ObjectModelFixture {
 protected:
  void SetUp() override {
    ObjectModelFixture::SetUp();
    states.emplace(sym::game::EngineSetRenderState.address, [this](u32 state, u32 value) {
      // State and value share one number: state 7 with value 1 logs 113. The other calls log from
      // 0x100 up, clear of the state entries used here.
      log.push_back(state * 16 + value);
      return 1u;
    });
    transform.emplace(sym::game::Immediate3DTransform.address,
                      [this](Env& g, u32 v, u32 n, u32 matrix, u32 flags) {
                        EXPECT_EQ(n, 101u);
                        EXPECT_EQ(matrix, 0u);
                        EXPECT_EQ(flags, 2u);
                        // Copied during the call, because the vertices sit in a local of the
                        // drawing function's guest frame.
                        for (u32 i = 0; i < n; ++i) {
                          vertices.push_back(LoadVec(g, v + 36 * i));
                          colours.push_back(g.Load<u32>(v + 36 * i + 24));
                        }
                        log.push_back(0x100);
                        return opened;
                      });
    draw.emplace(sym::game::Immediate3DDraw.address, [this](u32 type) {
      log.push_back(0x200 + type);
      return 1u;
    });
    end.emplace(sym::game::Immediate3DEnd.address, [this]() {
      log.push_back(0x300);
      return 1u;
    });
  }
  void TearDown() override {
    end.reset();
    draw.reset();
    transform.reset();
    states.reset();
    ObjectModelFixture::TearDown();
  }
  u32 PlantCircle(Vec centre, f32 radius) {
    const u32 c = Allocate(16);
    StoreVec(env(), c, centre);
    env().Store<f32>(c + 12, radius);
    return c;
  }
  std::vector<u32> log;
  std::vector<Vec> vertices;
  std::vector<u32> colours;
  u32 opened = 1;
  std::optional<Fn2> states;
  std::optional<Fn4> transform;
  std::optional<Fn1> draw;
  std::optional<Fake<u32()>> end;
};

TEST_F(CircleDrawing, ClosedLineOf101VerticesInTheCentresPlane) {
  const u32 colour = 0x44332211;  // bytes 0x11, 0x22, 0x33, 0x44 in memory order
  CallCdecl<void>(sym::game::DrawCircle.address, PlantCircle({1, 2, 3}, 2.0f), colour);
  ASSERT_EQ(vertices.size(), 101u);
  EXPECT_EQ(log, (std::vector<u32>{7 * 16 + 1, 1 * 16 + 0, 0x100, 0x202, 0x300, 7 * 16 + 2}));
  for (u32 i = 0; i < 101; ++i) {
    // Red and blue change places on packing: 0x44332211 becomes 0x44112233, with alpha still on
    // top.
    EXPECT_EQ(colours[i], 0x44112233u);
    EXPECT_EQ(vertices[i][2], 3.0f);
    const f64 a = 0.06283186 * i;
    EXPECT_NEAR(vertices[i][0], 1 + 2 * std::cos(a), 1e-5) << i;
    EXPECT_NEAR(vertices[i][1], 2 + 2 * std::sin(a), 1e-5) << i;
  }
  // Compared with a tolerance, since the rounded step does not add up to an exact turn.
  EXPECT_NEAR(vertices[100][0], vertices[0][0], 1e-5);
  EXPECT_NEAR(vertices[100][1], vertices[0][1], 1e-5);
}

TEST_F(CircleDrawing, RadiusZeroAndARefusedBatch) {
  // Read by the transform fake when it is called, so setting it here is enough to refuse the
  // batch.
  opened = 0;
  CallCdecl<void>(sym::game::DrawCircle.address, PlantCircle({4, 5, 6}, 0.0f), 0u);
  // Radius 0 is not rejected; every vertex collapses onto the centre, and the batch is still
  // submitted.
  for (const Vec& v : vertices) ExpectVec(v, {4, 5, 6}, "at the centre");
  EXPECT_EQ(log, (std::vector<u32>{7 * 16 + 1, 1 * 16 + 0, 0x100, 7 * 16 + 2}))
      << "state 7 = 2 even when the batch is refused";
}

}  // namespace
}  // namespace qv::game::circle_drawing_test

// The reference component's motion methods and the request object's deleting destructor.

#include "game/levels/component_motion.h"

#include <bit>
#include <vector>

#include <gtest/gtest.h>

#include "game/levels/testing/levels_fixture.h"
#include "symbols/game/bodies.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/image.h"

namespace qv::game::component_motion_test {
namespace {

using testing::SceneCall;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;

// Puts logging fakes in place of the two body thunks and the destructor body, so a test sees
// exactly what reaches them. The planted component has node 0x7100040 and stands at (1.5, -2, 4).
class ComponentMotionTest : public testing::LevelsFixture {
 protected:
  void SetUp() override {
    LevelsFixture::SetUp();
    FakeBatch batch(*this);
    // The motion thunk logs the vector it is given after the node and its address.
    Logged<kPlain, u32, u32, u32>(sym::game::SimBodyApplyMotionThunk.address,
                                  [this](Env& g, u32, u32 v) {
                                    // ShiftTo's vector lives in its guest frame, which is gone
                                    // once the call returns, so the three words are copied during
                                    // the call. They go onto log.back(), the entry of this same
                                    // call.
                                    for (u32 i = 0; i < 3; ++i) {
                                      log.back().words.push_back(g.Load<u32>(v + 4 * i));
                                    }
                                    return 0u;
                                  });
    Logged<kPlain, u32, u32, u32, u32>(sym::game::SimBodyFloatUpdateThunk.address,
                                       [](Env&, u32, u32, u32) { return 0u; });
    Heard<kThis, u32>(sym::game::LevelScreenDtorBody.address);
    component = PlantRecord<ComponentRef>().address;
    C().node() = 0x7100040;
    C().position()[0] = 1.5f;
    C().position()[1] = -2.0f;
    C().position()[2] = 4.0f;
  }
  ComponentRef C() { return env()[Guest<ComponentRef>{component}]; }
  static u32 W(f32 v) { return std::bit_cast<u32>(v); }
  u32 component = 0;
};

TEST_F(ComponentMotionTest, ComponentRefMoveBodyToMovesByTheDifferenceThenStores) {
  // A shift to the current position is not skipped: one thunk call is still expected, with three
  // zero words.
  CallThiscall<void>(sym::game::ComponentRefShiftTo.address, component, 1.5f, -2.0f, 4.0f);
  ASSERT_EQ(log.size(), 1u);
  // The address depends on the guest stack, so it is taken from the log instead of being written
  // as a constant.
  const u32 delta = log[0].words[1];
  EXPECT_EQ(log[0], (SceneCall{"SimBodyApplyMotionThunk", {0x7100040, delta, 0, 0, 0}}))
      << "its own position: a zero motion";
  // The stack grows downwards and esp is read after the return, so a local of the finished call
  // lies below it.
  EXPECT_LT(delta, ctx.esp) << "the vector is a local of the guest frame";
  EXPECT_EQ(C().position()[1], -2.0f);

  ClearLog();
  CallThiscall<void>(sym::game::ComponentRefShiftTo.address, component, 2.0f, 0.0f, 1.0f);
  // The differences from the start position are 2 - 1.5 = 0.5, 0 - (-2) = 2 and 1 - 4 = -3.
  EXPECT_EQ(log[0].words,
            (std::vector<u32>{0x7100040, log[0].words[1], W(0.5f), W(2.0f), W(-3.0f)}));
  EXPECT_EQ(C().position()[0], 2.0f);
  EXPECT_EQ(C().position()[1], 0.0f);
  EXPECT_EQ(C().position()[2], 1.0f);
}

TEST_F(ComponentMotionTest, ComponentRefApplyMotionAndFloatUpdatePassTheNodeOn) {
  const u32 v = Allocate(12);
  // Just the middle word is written; the zeros expected around it rely on Allocate giving zeroed
  // memory.
  env().Store<f32>(v + 4, 3.0f);
  CallThiscall<void>(sym::game::ComponentRefApplyMotion.address, component, v);
  CallThiscall<void>(sym::game::ComponentRefFloatUpdate.address, component, 7u, 8u);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"SimBodyApplyMotionThunk", {0x7100040, v, 0, W(3.0f), 0}},
                                         {"SimBodyFloatUpdateThunk", {0x7100040, 7, 8}}}));
}

TEST_F(ComponentMotionTest, RequestTakerDeletingDtorFreesOnlyOnBit0) {
  // The block comes from the guest's own operator new, so the matching delete shows up in
  // LiveBlocks.
  const u32 taker = CallCdecl(sym::game::CrtOperatorNew.address, 2588u);
  const u32 live = LiveBlocks();
  EXPECT_EQ(CallThiscall(sym::game::RequestTakerDeletingDtor.address, taker, 0u), taker);
  EXPECT_EQ(LiveBlocks(), live);
  // Destroying the same block a second time works here because the destructor body is a fake that
  // just logs.
  EXPECT_EQ(CallThiscall(sym::game::RequestTakerDeletingDtor.address, taker, 1u), taker);
  EXPECT_EQ(LiveBlocks(), live - 1);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"LevelScreenDtorBody", {taker}},
                                         {"LevelScreenDtorBody", {taker}}}));
}

}  // namespace
}  // namespace qv::game::component_motion_test

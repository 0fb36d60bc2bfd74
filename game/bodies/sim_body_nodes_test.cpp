// The node thunks of a body: the float update, the bounds and matrices, the update and draw
// through the parts callback, and a node without a body.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/bodies/testing/sim_body_control_fixture.h"

namespace qv::game::sim_body_testing::sim_body_nodes_test {
namespace {

// Each case runs the update over angles reset to 1, 2, 3: an angle takes 7 where its mask float is
// nonzero and keeps its value where it is zero.
TEST_F(SimBodyControl, FloatUpdateMasksAndTheFirstPair) {
  PlantBody(1);
  const SimBody b = Body();
  // The thunks take a node, whose first word holds the body's address, so one planted word is
  // enough of a node here.
  const u32 node = kBody + 0x2000, mask = kBody + 0x2100;
  env().Store<u32>(node, kBody);
  struct Case {
    f32 mask[3];
    f32 expect[3];
  };
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  // NaN and -1 both count as set, so the third case gives 7, 2, 7: the test is for nonzero, not
  // for positive.
  const Case cases[] = {{{0, 1, 0}, {1, 7, 3}}, {{0, 0, 0}, {1, 2, 3}}, {{nan, 0, -1}, {7, 2, 7}}};
  for (const Case& k : cases) {
    b.angle_x() = 1;
    b.angle_y() = 2;
    b.angle_z() = 3;
    for (u32 i = 0; i < 3; ++i) env().Store<f32>(mask + 4 * i, k.mask[i]);
    CallCdecl<u32>(sym::game::SimBodyFloatUpdateThunk.address, node, mask, F32Bits(7.0f));
    EXPECT_EQ(f32{b.angle_x()}, k.expect[0]);
    EXPECT_EQ(f32{b.angle_y()}, k.expect[1]);
    EXPECT_EQ(f32{b.angle_z()}, k.expect[2]);
  }
  const u32 out = kBody + 0x2200;
  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyGetAnglesThunk.address, out, node), out);
  EXPECT_EQ(env().Load<f32>(out + 8), 7.0f);

  b.start_width() = 1.0f;
  b.start_height() = 2.0f;
  const u32 pa = kBody + 0x2300, pb = kBody + 0x2304;
  env().Store<f32>(pa, 1.0f);
  env().Store<f32>(pb, 2.0f);
  // The first call passes the pair the body already holds; the second changes just the height, to
  // 5.
  CallCdecl<void>(sym::game::SimBodySetFirstPair.address, kBody, pa, pb);
  EXPECT_EQ(f32{b.start_width()}, 1.0f);
  env().Store<f32>(pb, 5.0f);
  CallCdecl<void>(sym::game::SimBodySetFirstPair.address, kBody, pa, pb);
  EXPECT_EQ(f32{b.start_height()}, 5.0f);
}

TEST_F(SimBodyControl, BoundsFrameMatricesAndElementMatricesThroughTheNode) {
  PlantBody(2);
  const SimBody b = Body();
  const u32 node = kBody + 0x2000, out = kBody + 0x2100;
  env().Store<u32>(node, kBody);
  const u32 w = b.world_matrix().address;
  env().Store<f32>(w + 48, 10.0f);
  env().Store<f32>(w + 52, 20.0f);
  env().Store<f32>(w + 56, 30.0f);
  for (u32 i = 0; i < 6; ++i) env().Store<f32>(kBody + SimBody::kBounds + 4 * i, 1.0f + i);
  // With emitting off and looping on, the stored box of 1 to 6 is left out and both corners are
  // the translation 10, 20, 30. With emitting on, the box is shifted by it: 1 + 10 = 11 for the
  // first float, 6 + 30 = 36 for the last.
  b.emitting() = 0;
  b.looping() = 1;
  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyGetWorldBoundsThunk.address, out, node), out);
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(env().Load<f32>(out + 4 * i), 10.0f * (1 + i % 3)) << i;
  b.emitting() = 1;
  CallCdecl<u32>(sym::game::SimBodyGetWorldBoundsThunk.address, out, node);
  EXPECT_EQ(env().Load<f32>(out), 11.0f);
  EXPECT_EQ(env().Load<f32>(out + 20), 36.0f);

  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyNodeFrameMatrix.address, 0u), 0u);
  const u32 model = kBody + 0x2200;
  b.model() = model;
  env().Store<u32>(model + 4, 0x9000);
  // The matrix lies 16 bytes past the address stored at model + 4, and the position 48 bytes
  // further, at the matrix's translation row: 0x9000 + 16 + 48 = 0x9040.
  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyNodeFrameMatrix.address, node), 0x9010u);
  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyPositionThunk.address, node), 0x9040u);

  const u32 m = kBody + 0x2300;
  // Each float holds its own index, so byte 52 must read 13 and byte 48 must read 12.
  for (u32 i = 0; i < 16; ++i) env().Store<f32>(m + 4 * i, static_cast<f32>(i));
  CallCdecl<u32>(sym::game::SimBodySetElementMatrixThunk.address, node, m, 1u);
  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyGetElementMatrixThunk.address, out, node, 1u), out);
  EXPECT_EQ(env().Load<f32>(out + 52), 13.0f);
  // The source matrix starts with 0, so a 1 here shows that writing element 1 left element 0
  // alone.
  EXPECT_EQ(env().Load<f32>(b.ElementMatrix(0).address), 1.0f);
  CallCdecl<u32>(sym::game::SimBodySetSpawnMatrixThunk.address, node, m);
  EXPECT_EQ(env().Load<f32>(b.spawn_matrix().address + 48), 12.0f);
  CallCdecl<u32>(sym::game::SetMember106Thunk.address, node, 0x42u);
  EXPECT_EQ(u32{b.never_cull()}, 0x42u);
}

TEST_F(SimBodyControl, UpdateAndDrawGoesThroughThePartsCallback) {
  PlantBody(1);
  const SimBody b = Body();
  const u32 part = kBody + 0x2000;
  env().Store<u32>(part + 72, draw->address());
  b.part() = part;
  b.origin_y() = 4.0f;
  b.bound_radius() = 9.0f;
  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyUpdateAndDraw.address, kBody), part + 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Update"}));
  // The planted radius of 9 is gone after the call, and the second corner of the box has its y, at
  // byte 16, on origin_y.
  EXPECT_EQ(f32{b.bound_radius()}, 0.0f);
  EXPECT_EQ(env().Load<f32>(kBody + SimBody::kBounds + 16), 4.0f);
}

TEST_F(SimBodyControl, ANodeWithoutABodyIsNotKept) {
  PlantTemplate(2);
  const u32 baseline = LiveBlocks();
  // The second allocation is refused, so creation returns 0 and must also give back the first
  // block, or the live count would stay above the baseline.
  FailAllocation(2);
  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyNodeCreate.address, 0u, 0u, kTemplate), 0u);
  EXPECT_EQ(LiveBlocks(), baseline);
  const u32 head = kBody + 0x2000;
  std::memset(mem + head, 0, 16);
  const u32 node = CallCdecl<u32>(sym::game::SimBodyNodeCreate.address, 0u, head, kTemplate);
  ASSERT_NE(node, 0u);
  EXPECT_EQ(env().Load<u32>(head + 8), node);
  EXPECT_EQ(env().Load<u32>(node + 4), 0u);
  // The body goes first because its address is read from the node, which must still be allocated
  // at that point.
  CallCdecl<u32>(sym::game::SimBodyDestroy.address, 0u, env().Load<u32>(node));
  env().Call(GuestFn<void(u32)>{env().Load<u32>(0x352B74)}, node);
  EXPECT_EQ(LiveBlocks(), baseline);
}

}  // namespace
}  // namespace qv::game::sim_body_testing::sim_body_nodes_test

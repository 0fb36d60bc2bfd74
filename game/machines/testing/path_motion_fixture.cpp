#include "game/machines/testing/path_motion_fixture.h"

#include "engine/core/image_data.h"
#include "engine/transforms/matrix.h"
#include "game/machines/image_data.h"
#include "game/shell/shell.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"

namespace qv::game::testing {
namespace {

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
constexpr u32 kNone = 0xFFFFFFFF;

}  // namespace

void PathMotionFixture::SetUp() {
  ActorFixture::SetUp();
  motion = actor + kActorMotionOffset;
  Env g = env();
  g.Store<u32>(kMotionActor, actor);
  g.Store<u32>(kMotionActorPlus32, actor + ActorRecord::kSnapshotFrom);
  PlantF32At(kFloatOne.address, 1.0f);
  PlantF32At(kFloatZero.address, 0.0f);
  // The path steps: 16 ms is one unit of time; a walker leaves its point 8 away; it lands
  // between -1 and 1 above it; a blocked direction within about 25 degrees bends the
  // velocity, and so does an edge nearer than 1.
  PlantF64At(kPairTimeFactor.address, 16.0);
  PlantF64At(kWaveRiseDivisor.address, 8.0);
  PlantF64At(kHitSpeedStep.address, 1.0);
  PlantF64At(kQuadHeightThreshold.address, -1.0);
  PlantF64At(kRetreatStep.address, 0.9);
  PlantF64At(kStageLandHeight.address, 1.0);
  // The post-step: a slow descent 2 under the point falls, and any descent faster than 10;
  // a jump lands below 0.5 while descending; a jump faster than 1 is the fast one; the speed
  // limit is 0.35.
  PlantF32At(kFallHeight.address, -2.0f);
  PlantF64At(kPvsSignThreshold.address, 0.0);
  PlantF64At(kFallSpeedLimit.address, -10.0);
  PlantF32At(kPatchWeight5.address, 0.5f);
  PlantF64At(kJumpSpeedSplit.address, 1.0);
  PlantF32At(kActionUndoRise.address, 0.35f);
  // Codes 0 stand, 1 and 2 walk, 9 jump.
  PlantJumpTableAt(kPostStepCodeTable, {0xF791D, 0xF7949, 0xF7949, 0xF7955, 0xF7972, 0xF798F,
                                        0xF799B, 0xF79A7, 0xF79B3, 0xF79BF});
  // The control step and the integration: code 1 walks forward, 2 backward; every action is
  // outside the facing set; no push-along; speeds between 0.3 and the limit.
  PlantJumpTableAt(kActionSetTable, {0xF614A, 0xF614E});
  for (u32 i = 0; i < 44; ++i) g.Store<u8>(kActionSetBytes + i, 1);
  PlantJumpTableAt(kWalkTable, {0xF5961, 0xF59BA, 0xF5A17});
  PlantByteTableAt(kWalkBytes, {0, 1, 2, 2, 2, 2, 2, 2});
  PlantJumpTableAt(kTurnTable, {0xF5D30, 0xF5D82, 0xF5D30, 0xF5D82, 0xF5D30, 0xF5D82});
  PlantF64At(kRoamTimeScale.address, 1000.0);
  PlantF64At(kCameraShakeAtFraction.address, 1.0);
  PlantF32At(kSplitSpreadFactor, 10.0f);
  PlantF32At(kFacingLowThreshold.address, -10.0f);
  PlantF32At(kGroupDropA.address, 0.3f);
  // The quad searches: a point in range lies between -1 and 50 away.
  PlantF32At(kSequenceCutDelay.address, 500.0f);
  PlantF32At(kStateFloatLinkClear.address, 5000.0f);
  PlantF32At(kPastAllSlots.address, -1.0f);
  PlantF32At(kCameraTurnDivisor.address, 50.0f);

  LogActionSwitch();
  FakeBatch batch(*this);
  Log<kPlain, void, u32>(sym::game::AudioCommandScript.address, [](Env&, u32) {});
  Log<kThis, void, u32>(sym::game::ComponentRefRelease.address, [](Env&, u32) {});
  Log<kThis, void, u32, u32, u32>(sym::game::ComponentRefSetPosition.address,
                                  [](Env&, u32, u32, u32) {});
  Log<kThis, void, u32, u32>(sym::game::ComponentRefBodyToPoint.address, [](Env&, u32, u32) {});
  Log<kThis, void, u32, u32, u32>(sym::game::OrientActorToVelocity.address,
                                  [](Env&, u32, u32, u32) {});
  Log<kThis, void, u32, u32, u32>(sym::game::GetActorFacingMatrix.address,
                                  [this](Env& e, u32, u32 out, u32) {
                                    if (!fill_facing) return;
                                    for (u32 i = 0; i < 16; ++i) {
                                      e.Store<f32>(out + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
                                    }
                                  });
  Log<kThis, u32, u32>(sym::game::ChildListFirst.address,
                       [this](Env&, u32) { return order_.empty() ? 0u : order_.front(); });
  Log<kThis, u32, u32, u32>(sym::game::ChildListNext.address, [this](Env&, u32, u32 node) {
    for (u32 i = 0; i + 1 < order_.size(); ++i) {
      if (order_[i] == node) return order_[i + 1];
    }
    return 0u;
  });
  if (real_quads_) return;
  Log<kThis, u8, u32, u32, u32, u32>(sym::game::ActorOnCurrentQuad.address,
                                     [this](Env&, u32, u32, u32, u32) { return on_quad; });
  const auto found = [this](Env& e, u32, u32, u32 out_id, u32 out_index) {
    e.Store<u32>(out_id, found_id);
    e.Store<u32>(out_index, found_index);
    return 7.0f;
  };
  Log<kThis, f32, u32, u32, u32, u32>(sym::game::FindChildPointInRange.address, found);
  Log<kThis, f32, u32, u32, u32, u32>(sym::game::FindBestChildPointUnder.address, found);
  Log<kPlain, f32, u32, u32, u32>(sym::game::ChildPointDistance.address,
                                  [this](Env&, u32, u32, u32) { return distance; });
  Log<kThis, f32, u32>(sym::game::ActorHeightAboveQuad.address,
                       [this](Env&, u32) { return height; });
}

u32 PathMotionFixture::AddPath(u32 handle, u32 id) {
  Env g = env();
  const u32 node = AddChild(id, handle, kQuads);
  const ChildListNode c = g[Guest<ChildListNode>{node}];
  c.motion_flag() = 1;
  c.motion_kind() = 1;
  const Matrix m = g[Guest<Matrix>{c.matrix()}];
  m.right()[0] = 1.0f;
  m.up()[1] = 1.0f;
  m.at()[2] = 1.0f;
  const ChildMotion attr = g[Guest<ChildMotion>{c.motion()}];
  attr.type() = 1;
  attr.word() = 1;
  for (u32 i = 0; i < kQuads; ++i) {
    const ChildKey e = Element(node, i);
    e.own_index() = i;
    const f32 z = kPitch * static_cast<f32>(i);
    // Corners south-west, south-east, north-east, north-west: edge 0 is the south end,
    // 1 the east side, 2 the north end, 3 the west side.
    const f32 xs[4] = {-kHalf, kHalf, kHalf, -kHalf};
    const f32 zs[4] = {z - kHalf, z - kHalf, z + kHalf, z + kHalf};
    const f32 out[4][3] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}};
    for (u32 k = 0; k < 4; ++k) {
      StoreVector(e.corners() + 12 * k, xs[k], 0.0f, zs[k]);
      StoreVector(e.directions() + 12 * k, out[k][0], out[k][1], out[k][2]);
    }
    StoreVector(e.normal(), 0.0f, 1.0f, 0.0f);
    StoreVector(e.point(), 0.0f, 0.0f, z);
    e.neighbours()[0] = i == 0 ? kNone : i - 1;
    e.neighbours()[1] = kNone;
    e.neighbours()[2] = i + 1 == kQuads ? kNone : i + 1;
    e.neighbours()[3] = kNone;
    e.edge_blocked()[0] = i == 0 ? 1 : 0;
    e.edge_blocked()[1] = 1;
    e.edge_blocked()[2] = i + 1 == kQuads ? 1 : 0;
    e.edge_blocked()[3] = 1;
  }
  order_.push_back(node);
  return node;
}

ChildKey PathMotionFixture::Element(u32 node, u32 i) {
  return env()[Guest<ChildKey>{PointOf(node, i)}];
}

void PathMotionFixture::StandOn(u32 id, u32 spot, f32 x, f32 y, f32 z) {
  Actor().id() = id;
  Actor().spot() = spot;
  StoreVector(actor + 192, x, y, z);
}

void PathMotionFixture::Pads(u32 once, u32 held) {
  const Shell shell = env()[CurrentShell(env())];
  shell.buttons() = once;
  shell.held_buttons() = held;
}

}  // namespace qv::game::testing

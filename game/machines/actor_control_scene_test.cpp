// The actor's control on a planted world with the control step, the pad command step, the
// move direction, both path steps, the ribbon's start and its states as built: the move mask
// walks the actor to the neighbouring point of its style-0 path, and the launch mask takes
// the one kind-0 node in reach as its target and starts the ribbon, which grows to 74 and
// rests idle.

#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/models.h"
#include "game/commands/child_records.h"
#include "game/common/image_data.h"
#include "game/machines/actor_control.h"
#include "game/machines/actor_pad_commands.h"
#include "game/machines/actor_path_steps.h"
#include "game/machines/image_data.h"
#include "game/machines/ribbon.h"
#include "game/machines/testing/actor_fixture.h"
#include "game/shell/shell.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"

namespace qv::game::testing::actor_control_scene_test {
namespace {

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
// Serves both as an empty neighbour slot and as the probe's answer for no node found.
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kPath = 0x4000005;
constexpr u32 kTarget = 0x4000006;

// Builds a small world in which a button press runs through the installed control step into
// walking or launching. SetUp plants the tuning floats, the path, the target and the ribbon's
// model; Pads then plays one frame on them.
class ControlScene : public ActorFixture {
 protected:
  void SetUp() override {
    ActorFixture::SetUp();
    PlantControlMasks();
    LogActionSwitch();
    WalkChildOrder();
    PlantJumpTableAt(kMoveDirectionTable, {0xFD7D9, 0xFD7F1, 0xFD80D, 0xFD826, 0xFD83B});
    // The planted reach equals the 4 units between the two path points built below.
    PlantF32At(kPatchWeight10.address, 4.0f);        // the reach of a step, the launch's lead
    PlantF32At(kPatchWeight5.address, 1.0f);         // the launch's jitter
    // The target is planted 3 units ahead of the origin, so it lies inside this reach of 5.
    PlantF32At(kCameraFrameDeltaCap.address, 5.0f);  // the launch's reach
    PlantF32At(kAssemblyFrameExtent.address, 2.0f);
    PlantF32At(kPatchFactorThree.address, 3.0f);
    PlantF32At(kAboveLastSlot.address, 0.25f);
    PlantF32At(kStageLandedWait.address, 1.0f);
    PlantF32At(kPathStepRise.address, 1.0f);
    PlantF32At(kFloatHalf.address, 0.5f);
    PlantF32At(kCameraElevationBase.address, 100.0f);
    for (u32 i = 0; i < Ribbon::kLastFrame; ++i) PlantF32At(kCycledFloats + 4 * i, 1.0f);
    {
      // The batch lives only in this block and ends before the records below are planted.
      FakeBatch batch(*this);
      InstallFakeOver(sym::game::ActorControlStep.address, Thiscall<ActorControlStep>);
      InstallFakeOver(sym::game::GetMoveDirection.address, Thiscall<GetMoveDirection>);
      Log<kThis, f64, u32, u32>(sym::game::HandleGetAnimationTime.address,
                                [](Env&, u32, u32) { return 1.0; });
      // The camera looks along x.
      Log<kThis, u32, u32, u32>(sym::game::CameraGetAtVector.address, [this](Env&, u32, u32 out) {
        StoreVector(out, 1, 0, 0);
        return out;
      });
      // Right is +y crossed with the view direction +x, which gives -z, so the camera's axes are
      // perpendicular and agree with a +y normal on the path points.
      Log<kThis, u32, u32, u32>(sym::game::CameraGetRightVector.address,
                                [this](Env&, u32, u32 out) {
                                  StoreVector(out, 0, 0, -1);
                                  return out;
                                });
      // Nothing past the point: step A gives way to step B.
      Log<kThis, u32, u32, f32, f32, f32, f32, u32, u32, u32, u32>(
          sym::game::ProbePathNodes.address,
          [](Env&, u32, f32, f32, f32, f32, u32, u32, u32, u32) { return kNone; });
      Log<kThis, u32, u32, f32, f32, f32>(sym::game::ActorPathBlocked.address,
                                          [](Env&, u32, f32, f32, f32) { return 0u; });
      // A constant draw takes chance out of the launch, so the expected values are the same on
      // each run.
      Log<kPlain, u32>(sym::game::CrtRand.address, [](Env&) { return 0u; });
      // The ribbon's engine side.
      Log<kPlain, u32, s32, s32, u32>(sym::game::PrimitiveCreate.address,
                                      [](Env&, s32, s32, u32) { return 0xC0FE0u; });
      Log<kPlain, u32, u32, s32, u32>(sym::game::PrimitiveSetVertex.address,
                                      [](Env&, u32 c, s32, u32) { return c; });
      Log<kPlain, u32, u32>(sym::game::DestroyPrimitive.address, [](Env&, u32) { return 1u; });
      // Describes a straight curve: parameter s lies at (s, 0, 0) and the direction is +x
      // throughout. Only the position and the at vector of the output matrix are written.
      Log<kPlain, f32, u32, s32, f32, u32, u32>(sym::game::PrimitiveQueryB.address,
                                                [this](Env&, u32, s32, f32 s, u32, u32 out) {
                                                  StoreVector(out + Matrix::kPosition, s, 0, 0);
                                                  StoreVector(out + Matrix::kAt, 1, 0, 0);
                                                  return 0.0f;
                                                });
      Log<kPlain, u32, u32, u32, u32>(sym::game::FrameTranslate.address,
                                      [](Env&, u32 f, u32, u32) { return f; });
      Log<kPlain, u32, u32, u32>(sym::game::WorldAddModel.address,
                                 [](Env&, u32 w, u32) { return w; });
      Log<kPlain, u32, u32, u32>(sym::game::WorldRemoveModel.address,
                                 [](Env&, u32 w, u32) { return w; });
      Log<kPlain, u32, u32, u32>(sym::game::GeometryLock.address,
                                 [](Env&, u32 geo, u32) { return geo; });
      Log<kPlain, u32, u32>(sym::game::GeometryUnlock.address, [](Env&, u32 geo) { return geo; });
      Log<kPlain, u32, u32, u32>(sym::game::MorphTargetComputeSphere.address,
                                 [](Env&, u32 target, u32) { return target; });
    }
    // The path: two points of a style-0 table, point 1 the neighbour of point 0 towards +x.
    path = AddChild(kPath, kNone, 2);
    const ChildMotion p = env()[Guest<ChildMotion>{env()[Guest<ChildListNode>{path}].motion()}];
    // Type 1 marks a point table and style word 0 sends commands to the pad command step; with
    // another type the control step would take the off-path routine instead.
    p.type() = 1;
    p.count() = 2;
    p.word() = 0;
    for (u32 i = 0; i < 2; ++i) {
      const u32 e = PointOf(path, i);
      const ChildKey key = env()[Guest<ChildKey>{e}];
      // Directions and neighbour slots share an index, so slot 0 is the neighbour towards +x, slot
      // 1 towards +z, and slots 2 and 3 their opposites.
      const f32 c[4][3] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}};
      for (u32 k = 0; k < 4; ++k) {
        StoreVector(key.directions() + 12 * k, c[k][0], c[k][1], c[k][2]);
        key.neighbours()[k] = kNone;
      }
      StoreVector(key.normal(), 0, 1, 0);
      // Point 0 lies at the origin and point 1 at x = 4.
      StoreVector(key.point(), 4.0f * static_cast<f32>(i), 0, 0);
    }
    // Must follow the loop, which empties all the slots. The link runs one way: point 1 keeps no
    // neighbour back to point 0.
    env()[Guest<ChildKey>{PointOf(path, 0)}].neighbours()[0] = 1;
    // The identity matrix for the path.
    for (u32 k = 0; k < 4; ++k) env().Store<f32>(path + 80 + 20 * k, k < 3 ? 1.0f : 0.0f);
    env().Store<f32>(path + 80 + 60, 1.0f);
    order.push_back(path);
    // The launch's one node: kind 0, its attribute's first word 1, 3 ahead.
    const u32 target = AddChild(kTarget, 0x2000011, 0);
    const ChildListNode t = env()[Guest<ChildListNode>{target}];
    t.motion_flag() = 1;
    t.motion_kind() = 0;
    env()[Guest<ChildMotion>{t.motion()}].type() = 1;
    // Straight ahead of the actor, since the camera looks along +x.
    t.position()[0] = 3.0f;
    order.push_back(target);

    // The control step finds the path by searching the child list for this id; an id without a
    // child would end the step before any routine ran.
    Actor().id() = kPath;
    Actor().spot() = 0;
    Actor().index() = 0;
    // A step of 20 bytes is one row of four floats plus one column, so this walks the diagonal at
    // 1152, 1172, 1192 and 1212.
    for (u32 k = 0; k < 4; ++k) env().Store<f32>(actor + 1152 + 20 * k, 1.0f);
    StoreVector(actor + 176, 1, 0, 0);
    StoreVector(Actor().position().Address(), 0, 0, 0);

    // The ribbon and its model: a frame, and a part whose geometry has the strip's vertices.
    ribbon = Allocate(Ribbon::kSize);
    World().ribbon() = Guest<Ribbon>{ribbon};
    const u32 model = Allocate(Model::kSize + 2);
    env()[Guest<Model>{model}].frame() = Guest<Frame>{Allocate(Frame::kSize)};
    const u32 geometry = Allocate(Geometry::kSize);
    const Geometry geo = env()[Guest<Geometry>{geometry}];
    geo.morph_targets() = Allocate(MorphTarget::kSize);
    const MorphTarget m = env()[geo.TargetAt(0)];
    // Room for 248 vertices of three floats each, 2976 bytes; the normals need the same count as
    // the positions.
    m.positions() = Allocate(12 * 248);
    m.normals() = Allocate(12 * 248);
    const u32 part = Allocate(ModelPart::kSize);
    env()[Guest<ModelPart>{part}].geometry() = geometry;
    const RibbonModel r = env()[R().model_record()];
    r.model() = model;
    r.part() = part;
  }
  // Sets the buttons and plays the frame in one go. The log is cleared first so that later checks
  // see the calls of this frame alone, and held buttons are zero because a command frame does not
  // use them.
  void Pads(u32 a) {
    const Shell shell = env()[CurrentShell(env())];
    shell.buttons() = a;
    shell.held_buttons() = 0;
    log.clear();
    EXPECT_EQ(CallThiscall<u32>(sym::game::ActorControlStep.address, actor), 1u);
  }
  Ribbon R() { return env()[Guest<Ribbon>{ribbon}]; }
  u32 path = 0;
  u32 ribbon = 0;
};

// Plays two commands on one world: first the walk, then the launch, followed by the ribbon's own
// updates until it is idle again.
TEST_F(ControlScene, ActorControlStepWalksToTheNeighbourAndLaunchesTheRibbon) {
  Pads(0x1);  // the move mask
  EXPECT_EQ(u32{Actor().spot()}, 1u) << "walked to the neighbouring point";
  EXPECT_EQ(u32{Actor().previous_spot()}, 0u);
  EXPECT_EQ(u32{Actor().id()}, kPath);
  EXPECT_EQ(Floats(Actor().position_b().Address()), (std::vector<f32>{4.25f, 0, 0}))
      << "its point, a lead past it";
  // A routine running as real code leaves no entry in the log, so zero entries here together with
  // the changed spot show that the walk was done by it.
  EXPECT_EQ(CallsOf("ActorPathStepB").size(), 0u) << "built, not faked";

  // The walk changed the actor, so action and position are put back; the target is then again 3
  // units from it.
  Actor().index() = 0;
  StoreVector(Actor().position().Address(), 0, 0, 0);
  Pads(0x40);  // the launch mask
  EXPECT_EQ(s32{Actor().index()}, 9) << "action 9";
  EXPECT_EQ(u32{Actor().contact_child()}, kTarget) << "the one kind-0 node in reach";
  EXPECT_EQ(u32{R().state()}, 1u);
  EXPECT_EQ(u32{R().time_base()}, u32{World().time()});

  u32 frames = 0;
  // Time moves 33 units a frame, and the cap of 100 frames makes a ribbon that never rests fail
  // the checks below instead of hanging the test.
  for (u32 t = World().time(); R().state() != 0 && frames < 100; ++frames) {
    t += 33;
    SetTime(t);
    CallThiscall<void>(sym::game::RibbonUpdate.address, ribbon);
    // The counter must already be full whenever state 3 is seen after an update.
    if (R().state() == 3) {
      EXPECT_EQ(u32{R().frame_counter()}, 74u);
    }
  }
  EXPECT_EQ(u32{R().state()}, 0u);
  // Returning to state 0 leaves the counter at its last value.
  EXPECT_EQ(u32{R().frame_counter()}, 74u) << "grown to 74";
  EXPECT_LT(frames, 20u);
}

}  // namespace
}  // namespace qv::game::testing::actor_control_scene_test

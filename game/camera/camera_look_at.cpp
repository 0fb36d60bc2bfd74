/*
 * Points the controller's camera at the centre of a box, either given by the caller or measured by
 * walking a model's parts. Both entries check the camera word and their argument, work out the
 * centre and hand it to one shared routine. That routine finds the view's target angles through a
 * jump table in guest memory, applies the differences from the current frame, and steps to the
 * centre. For a model, the part callback widens the box in place through its guest address, and
 * the frame's position is added afterwards.
 */
#include "game/camera/camera_look_at.h"

#include <array>
#include <span>

#include "engine/pipelines/bounding_boxes.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/models.h"
#include "game/camera/camera_state.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/camera.h"

namespace qv::game {
namespace {

// Code addresses the table words may hold, one list for each routine's own table. The position in
// the list is the case number: 0 turns nothing, and 1 to 6 pick the entry one lower in the view
// targets, so the order matters.
constexpr std::array<u32, 7> kModelViewBlocks = {0x650C0, 0x650D2, 0x6510D, 0x65148,
                                                 0x65183, 0x651BB, 0x651F3};
constexpr std::array<u32, 7> kBoxViewBlocks = {0x654BF, 0x654D1, 0x65509, 0x65544,
                                               0x6557F, 0x655B7, 0x655EF};
constexpr u8 kLastView = 6;
constexpr f32 kEmptyExtent = 9999.0f;
constexpr u32 kPositionRow = 3;

// The pitch and yaw a view turns to: its two targets, by case block after the first.
struct ViewTargets {
  // Addresses of image constants, read at each use.
  Guest<f32> pitch, yaw;
};
constexpr std::array<ViewTargets, 6> kViewTargets = {{
    {kPatchWeight90, kPatchWeight90},
    {kFloatZero, kCameraHalfTurn},
    {kFloatZero, kFloatZero},
    {kFloatZero, kCameraThreeQuarterTurnDegrees},
    {kFloatZero, kPatchWeight90},
    {kCameraPitchLower, kPatchWeight90},
}};

struct Centre {
  f32 x, y, z;
};

// Doubles as the empty case: extents of -9999 and 9999 add up to 0, so the centre is the origin.
Centre BoxCentre(const Env& g, Guest<Box> box) {
  const Box b = g[box];
  const Vec3Value high = LoadVec3(g, b.maximum());
  const Vec3Value low = LoadVec3(g, b.minimum());
  const Real h = Load(g, g[kFloatHalf]);
  return {((low.x + high.x) * h).Single(), ((low.y + high.y) * h).Single(),
          ((low.z + high.z) * h).Single()};
}

// The frame value at the offset, from a fresh copy of the camera's frame.
f32 FrameValue(Env& g, Guest<CameraController> self, u32 buffer, u32 offset) {
  g.Call(sym::game::CameraGetFrame, self.address, buffer);
  return g.Load<f32>(buffer + offset);
}

// Turns to the view and steps to the centre in the order the orbit flag asks for; false
// when the view's table word named no case and was called instead.
bool Place(Env& g, Guest<CameraController> self, const Centre& c, u8 view, u32 table,
           std::span<const u32> blocks) {
  f32 dp = 0.0f;
  f32 dy = 0.0f;
  // A view above 6 skips the table; both differences stay 0 and only the step is made.
  if (view <= kLastView) {
    const u32 block = JumpTableCase(g, table, view, blocks);
    // The unknown address has already been called at this point, so neither a turn nor a step may
    // follow.
    if (block == kJumpedAway) return false;
    if (block != 0) {
      const ViewTargets& t = kViewTargets[block - 1];
      GuestFrame locals(g, self.address, CameraFrame::kSize);
      const u32 buffer = locals.Local(CameraFrame::kSize + 4, CameraFrame::kSize);
      // Target minus current, not reduced to the shorter way round: from yaw 30 to 270 is a turn
      // of 240.
      dp = (Load(g, g[t.pitch]) - Load(g, FrameValue(g, self, buffer, 28))).Single();
      dy = (Load(g, g[t.yaw]) - Load(g, FrameValue(g, self, buffer, 24))).Single();
    }
  }
  const f32 zero = g[kFloatZero];
  auto turn = [&] {
    if (dp != zero) g.Call(sym::game::CameraApplyValueA, self.address, dp);
    if (dy != zero) g.Call(sym::game::CameraApplyValueB, self.address, dy);
  };
  // With the flag set the turn comes first. Otherwise it is raised, the step goes before the turn,
  // and it is cleared last; the differences were taken before either move.
  if (g.Call(sym::game::CameraGetTarget, self.address) != 0) {
    turn();
    g.Call(sym::game::CameraStep, self.address, c.x, c.y, c.z);
    return true;
  }
  g.Call(sym::game::CameraSetTarget, self.address, s32{1});
  g.Call(sym::game::CameraStep, self.address, c.x, c.y, c.z);
  turn();
  g.Call(sym::game::CameraSetTarget, self.address, s32{0});
  return true;
}

bool HasCamera(const Env& g, Guest<CameraController> self) {
  return g[self].camera() != 0;
}

}  // namespace

u32 CameraLookAtModel(Env& g, Guest<CameraController> self, u32 model, u8 view) {
  if (!HasCamera(g, self) || model == 0) return 0;
  GuestFrame locals(g, self.address, Box::kSize);
  const Guest<Box> box{locals.Local(Box::kSize + 4, Box::kSize)};
  const Box b = g[box];
  // The box starts inside out, so the first part measured replaces both corners.
  StoreVec3(g, b.maximum(),
            {Load(g, -kEmptyExtent), Load(g, -kEmptyExtent), Load(g, -kEmptyExtent)});
  StoreVec3(g, b.minimum(), {Load(g, kEmptyExtent), Load(g, kEmptyExtent), Load(g, kEmptyExtent)});
  g.Call(sym::game::ModelForAllParts, model, sym::game::BoxAddPartBounds.address, box.address);
  Centre c = BoxCentre(g, box);
  const Guest<Frame> frame = g[Guest<Model>{model}].frame();
  const u32 at = frame.address;
  // Checked before the frame's matrix is read.
  GuestAssert(g, at != 0 && at + 16 != 0 && at + 64 != 0, 0, 0, 0, 0);
  const Vec3Value p = LoadVec3(g, MatrixRow(g[frame].modelling(), kPositionRow));
  // The centre was already narrowed to single before the position is added, and the sum is
  // narrowed again; merging the two steps could change the last bit.
  c = {(Load(g, c.x) + p.x).Single(), (Load(g, c.y) + p.y).Single(), (Load(g, c.z) + p.z).Single()};
  if (!Place(g, self, c, view, kCameraModelViewTable, kModelViewBlocks)) return g.ctx.eax;
  return 1;
}

// The box's coordinates are used as they stand, with no frame position added.
u32 CameraLookAtBox(Env& g, Guest<CameraController> self, u32 box, u8 view) {
  if (!HasCamera(g, self) || box == 0) return 0;
  if (!Place(g, self, BoxCentre(g, Guest<Box>{box}), view, kCameraBoxViewTable, kBoxViewBlocks)) {
    return g.ctx.eax;  // what the jumped-to code left
  }
  return 1;
}

// Each path returns the part, including those that add nothing, as the walk needs it to go on.
u32 BoxAddPartBounds(Env& g, u32 part, u32 box) {
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  if (geometry == 0) return part;
  const Geometry shape = g[Guest<Geometry>{geometry}];
  const u32 target = shape.morph_targets();
  if (target == 0) return part;
  GuestFrame locals(g, 0, Box::kSize);
  const u32 own = locals.Local(Box::kSize + 4, Box::kSize);
  g.Call(sym::game::BoxFromPoints, own, u32{g[Guest<MorphTarget>{target}].positions()},
         static_cast<u32>(s32{shape.vertex_count()}));
  const Box from = g[Guest<Box>{own}];
  const Box into = g[Guest<Box>{box}];
  const Vec3 high = g[into.maximum()];
  const Vec3 low = g[into.minimum()];
  const Vec3 part_high = g[from.maximum()];
  const Vec3 part_low = g[from.minimum()];
  // Strict comparisons on each axis alone: an equal or NaN value leaves the box as it was.
  if (part_high.x() > high.x()) high.x() = f32{part_high.x()};
  if (part_high.y() > high.y()) high.y() = f32{part_high.y()};
  if (part_high.z() > high.z()) high.z() = f32{part_high.z()};
  if (part_low.x() < low.x()) low.x() = f32{part_low.x()};
  if (part_low.y() < low.y()) low.y() = f32{part_low.y()};
  if (part_low.z() < low.z()) low.z() = f32{part_low.z()};
  return part;
}

namespace {

// These rows give the functions their guest addresses; the model walk reaches the callback only
// that way.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::CameraLookAtModel),
    QV_SYMBOL_ROW(Thiscall, game::CameraLookAtBox),
    QV_SYMBOL_ROW(Cdecl, game::BoxAddPartBounds),
};

}  // namespace
}  // namespace qv::game

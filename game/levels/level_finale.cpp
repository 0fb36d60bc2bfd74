/*
 * Runs the closing glide of a lane level. LevelStartFinale copies the lanes' reward matrices into
 * glide matrices, clones an object at each and sets up sound, display and camera.
 * LevelUpdateFinaleGlide then advances the matrices once a call and places the objects at them.
 * Both go through ComputeStep, which keeps one step count, glide_left, for all lanes. The start
 * must come first, since the update works on the matrices and the glide_phase it leaves behind.
 */
#include "game/levels/level_finale.h"

#include <bit>

#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/behaviour/view_request.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/levels/image_data.h"
#include "game/levels/level_record.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/levels.h"

namespace qv::game {
namespace {

constexpr u32 kFinaleCue = 0x2000018;
constexpr u32 kFinaleSlot = 7;
constexpr u32 kArrivedSlot = 3;
constexpr u32 kArrivedPartValue = 0x1000002;
constexpr u32 kArrivedMember = 30;
constexpr s32 kMoving = 0;
constexpr s32 kArrived = 1;
constexpr s64 kMostSteps = 127;
constexpr u32 kViewMode = 1;
constexpr f32 kShotWords[4] = {90.0f, 20.0f, 100.0f, 90.0f};
// Where ComputeStep keeps its delta in the caller's frame, so a caller must open a frame with room
// for one Vec3. Vec3Length takes an address, hence the guest memory.
constexpr u32 kDeltaLocal = 16;

u32 Manager(const Env& g, Guest<LevelRecord> self) {
  return g[self].level_objects();
}
Guest<Matrix> GlideMatrix(const Env& g, Guest<LevelRecord> self, u32 k) {
  return Guest<Matrix>{g[self].glide_matrices() + Matrix::kSize * k};
}
u32 GlideStep(const Env& g, Guest<LevelRecord> self, u32 k) {
  return g[self].glide_steps().Address() + Vec3::kSize * k;
}

// Step k: the distance from glide matrix k to the lowered target over the steps left, the
// count taken again from object 0's distance (at most 127 steps, stored as a signed byte).
void ComputeStep(Env& g, Guest<LevelRecord> self, const GuestFrame& frame, u32 k) {
  const LevelRecord r = g[self];
  const Guest<Vec3> delta{frame.Local(kDeltaLocal, Vec3::kSize)};
  const Vec3Value target = LoadVec3(g, Guest<Vec3>{r.display_position().Address()});
  const Vec3Value at = LoadVec3(g, Guest<Vec3>{g[GlideMatrix(g, self, k)].position().Address()});
  // Only y is lowered: a target at height 20 with a lowering of 5 is approached at 15.
  const Real lowered = target.y - Load(g, g[kFinaleTargetLowering]);
  StoreVec3(g, delta, {target.x - at.x, lowered - at.y, target.z - at.z});
  // Lane 0 must be computed first, because the other lanes divide by the count it leaves. Sharing
  // it makes them arrive together: with 2 steps left, a lane 3 off in x moves 1.5 a step.
  if (k == 0) {
    const Real length = Load(g, g.Call(sym::game::Vec3Length, delta.address));
    const Real speed = Load(g, ModeConstants(g, r.mode()).glide_speed());
    s64 steps = Ftol((length / speed).value());
    // Capped before narrowing: 200 kept in a signed byte would read back as -56 and send the
    // objects away from the target.
    if (steps > kMostSteps) steps = kMostSteps;
    r.glide_left() = static_cast<s8>(static_cast<u8>(steps));
  }
  const Real per = Load(g, g[kFloatOne]) / Real(g.ctx, static_cast<double>(s8{r.glide_left()}));
  const Vec3Value d = LoadVec3(g, delta);
  StoreVec3(g, Guest<Vec3>{GlideStep(g, self, k)}, {d.x * per, d.y * per, d.z * per});
}

void RequestFinaleView(Env& g, Guest<LevelRecord> self, u32 camera) {
  const LevelRecord r = g[self];
  const ActorRecord a = g[CurrentActor(g)];
  ViewRequest request;
  request.mode = kViewMode;
  request.clear_first = false;
  for (u32 k = 0; k < 3; ++k) {
    request.point[k] = r.display_position()[k];
    request.centre[k] = a.position()[k];
  }
  // The shot words carry the floats' bit patterns; a plain conversion would store the integer 90
  // for 90.0.
  for (u32 k = 0; k < 4; ++k) request.shot_words[k] = std::bit_cast<u32>(kShotWords[k]);
  // Half extents of the box around the actor: 3 and 4 about (1, 2, 3) give corners (-2, -2, 0) and
  // (4, 6, 6).
  request.half_xz = g[kCameraFrameDeltaCap];
  request.half_y = g[kSplitBucketNumerator];
  RequestView(g, camera, request);
}

}  // namespace

void LevelStartFinale(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  r.glide_phase() = kMoving;
  GuestFrame frame(g, self.address, Vec3::kSize);
  for (u32 k = 0; k < LevelRecord::kLanes; ++k) {
    const u32 reward = g.Load<u32>(g[r.lane(k)].by_mode(LaneEntry::kReward, r.mode()));
    const u32 matrix = g.Call(sym::game::HandleGetMatrix, u32{r.object_table()}, reward);
    const Guest<Matrix> glide = GlideMatrix(g, self, k);
    // Without a reward matrix the glide matrix keeps what it held, and the step is computed from
    // that.
    if (matrix != 0) GuestMemcpy(g, glide.address, matrix, Matrix::kSize);
    ComputeStep(g, self, frame, k);
    const u32 object =
        g.Call(sym::game::LevelObjectCloneById, Manager(g, self), u32{r.spawn_template()});
    r.finale_objects()[k] = object;
    // The lane's matrix and step are already set, so it still glides, with no object to place.
    if (object == 0) continue;
    g.Call(sym::game::LevelObjectSetTransform, Manager(g, self), object,
           g[glide].position().Address());
    g.Call(sym::game::SimBodyClearThunk, object);
  }
  r.glide_phase() = kMoving;
  r.glide_active() = 1;
  g.Call(sym::game::PlaySoundCue, kFinaleCue, 0u);
  g.Call(sym::game::StageActorStopShots, self.address);
  g.Call(sym::game::LevelSwitchDisplaySlot, self.address, kFinaleSlot);
  if (r.restart_object() != 0) {
    g.Call(sym::game::SimBodyRestartThunk, u32{r.restart_object()});
    r.restart_object() = 0;
  }
  const u32 camera = CurrentCameraControllerUnchecked(g).address;
  if (camera != 0) RequestFinaleView(g, self, camera);
}

void LevelUpdateFinaleGlide(Env& g, Guest<LevelRecord> self) {
  const LevelRecord r = g[self];
  // Finishing waits for the call after the one that sets kArrived. The phase stays kArrived;
  // glide_active going to 0 marks the end.
  if (r.glide_phase() == kArrived) {
    r.glide_active() = 0;
    if (r.mode() == 0) g.Call(sym::game::StageActorSetPartFlags, self.address, kArrivedPartValue);
    g.Call(sym::game::LevelSwitchDisplaySlot, self.address, kArrivedSlot);
    g.Call(sym::game::SetMember1, r.component(), kArrivedMember);
    r.stamp() = u32{r.clock()};
    return;
  }
  if (r.glide_phase() != kMoving) return;
  GuestFrame frame(g, self.address, Vec3::kSize);
  for (u32 k = 0; k < LevelRecord::kLanes; ++k) ComputeStep(g, self, frame, k);
  // Tested before the moves, since a count of 0 leaves steps divided by zero. A distance of 1.5 at
  // speed 2 truncates to 0, so the glide ends up to one step short and is not snapped to the
  // target.
  if (r.glide_left() == 0) {
    r.glide_phase() = kArrived;
    return;
  }
  for (u32 k = 0; k < LevelRecord::kLanes; ++k) {
    const Matrix glide = g[GlideMatrix(g, self, k)];
    const Vec3Value at = LoadVec3(g, Guest<Vec3>{glide.position().Address()});
    const Vec3Value step = LoadVec3(g, Guest<Vec3>{GlideStep(g, self, k)});
    StoreVec3(g, Guest<Vec3>{glide.position().Address()}, at + step);
    // Marked after the new position is written and before the object is placed from it.
    g.Call(sym::game::MatrixMarkChanged, glide.Address());
    const u32 object = r.finale_objects()[k];
    if (object != 0) {
      g.Call(sym::game::LevelObjectSetTransform, Manager(g, self), object,
             glide.position().Address());
    }
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LevelStartFinale),
    QV_SYMBOL_ROW(Thiscall, game::LevelUpdateFinaleGlide),
};

}  // namespace
}  // namespace qv::game

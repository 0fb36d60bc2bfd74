/*
 * Runs a level's crystal ring show, drops pickup copies and turns a rising body, with the state
 * between calls kept in fixed words of guest memory. EffectSlotsReset gives those words their
 * starting values. CrystalRingStart then makes at most one ring and its light, CrystalRingTick
 * advances the ring and deletes both once the update returns 0, and CrystalRingDraw lights and
 * renders it in between. PickupsSpawn records the id of one copy, which PickupImpactsSpawn looks
 * up later to put a pickup at each marked impact of that body. SpinBodyUpdate works apart from
 * these, until its angle passes a limit.
 */
#include "game/bodies/body_rings.h"
#include "game/bodies/crystal.h"
#include "game/bodies/image_data.h"
#include "game/bodies/sim_body_control.h"
#include "game/common/exception_frame.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/library_entries.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/bodies.h"
#include "symbols/game/common.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// The largest s32 stands for no recorded body; PickupImpactsSpawn returns at once on it.
constexpr u32 kNoImpactId = 2147483647;
// The effect slots' words that the reset writes too.
struct ClearedWords {
  u32 first;
  u32 count;
};
constexpr ClearedWords kClearedWords[] = {{kRingASlots, kRingACount},
                                          {kRingBSlots, kRingBCount},
                                          {kBurstSlots, kBurstCount},
                                          {kBurstAges, kBurstCount},
                                          {kRingAActive, 10}};
// These three go to kRingARadius, kRingARate and kRingBRadius, in that order.
constexpr f32 kSlotSpeedValue = 8.0f;
constexpr f32 kSlotThresholdValue = 0.0001f;
constexpr f32 kSlotLimitValue = 15.0f;

constexpr u32 kRingLightType = 2;
constexpr u32 kLightFlagByte = 2;
constexpr u32 kPickupId = 0x7F00004;
constexpr u32 kImpactPickupId = 0x7F00005;
constexpr u32 kPickupScatter = 3;
constexpr u32 kPickupsEntry = sym::game::PickupsSpawn.address;
// Both rates are per millisecond: a 17 ms frame turns by 8.5 and rises by 0.51.
constexpr f64 kSpinRate = 0.5;
constexpr f64 kRiseRate = 0.03;

WorldRoot Root(const Env& g) {
  return g[CurrentWorldRoot(g)];
}
u32 Manager(const Env& g) {
  return Root(g).level_objects().Get().address;
}

// A copy of a level object moved to `position` plus the offset, when the level has one.
void PlaceCopy(Env& g, u32 node, u32 local, const Vec3Value& at) {
  if (node == 0) return;
  StoreVec3(g, Guest<Vec3>{local}, at);
  g.Call(sym::game::TransformThunk, node, local);
}

// Yields 0, 1 or 2, the remainder of one rand draw divided by 3; a draw of 5 gives 2.
Real Scatter(Env& g) {
  const s32 r = static_cast<s32>(g.Call(sym::game::CrtRand));
  const s32 m =
      cpu::Divide<s32>(g.ctx, g.mem, s64{r}, static_cast<s32>(kPickupScatter), kPickupsEntry)
          .remainder;
  return Load(g, static_cast<f32>(m));
}

}  // namespace

void EffectSlotsReset(Env& g) {
  g.Store<u32>(kRingWord, 0);
  g.Store<u32>(kSpinNode, 0);
  g.Store<u32>(kLightWord, 0);
  // 1 is the resting state, in which the next SpinBodyUpdate clears the angle words, left alone
  // here, and does not touch the node.
  g.Store<u32>(kSpinFinished, 1);
  g.Store<u32>(kImpactId, kNoImpactId);
  for (const ClearedWords& w : kClearedWords) GuestMemset(g, w.first, 0, 4 * w.count);
  g.Store<f32>(kRingARadius, kSlotSpeedValue);
  g.Store<f32>(kRingARate, kSlotThresholdValue);
  g.Store<f32>(kRingBRadius, kSlotLimitValue);
}

void CrystalRingStart(Env& g, f32 x, f32 y, f32 z) {
  const u32 world = CurrentEngineWorldUnchecked(g).address;
  if (g.Load<u32>(kRingWord) != 0) return;
  // CreateInFrame allocates the block, runs the constructor and stores the ring in kRingWord; if
  // the constructor throws, the block is given back and the word stays 0.
  const u32 ring = CreateInFrame(
      g, CrystalRing::kSize, sym::game::CrystalRingStartUnwind.address, Guest<u32>{kRingWord},
      [&](u32 block) { return CrystalRingConstruct(g, Guest<CrystalRing>{block}); });
  if (ring == 0) return;
  CrystalRingCreateAt(g, Guest<CrystalRing>{ring}, world, x, y, z);
  const u32 light = g.Call(sym::game::LightCreate, kRingLightType);
  g.Store<u32>(kLightWord, light);
  // A light that could not be made leaves the ring unlit; the tick and the draw skip it.
  if (light != 0) g.Store<u8>(light + kLightFlagByte, 1);
}

void CrystalRingTick(Env& g) {
  const u32 ring = g.Load<u32>(kRingWord);
  if (ring == 0 || CrystalRingUpdate(g, Guest<CrystalRing>{ring}) != 0) return;
  CrystalRingDelete(g, Guest<CrystalRing>{ring}, 1);
  // Cleared so that the draw and later ticks do nothing and a new start can make another ring.
  g.Store<u32>(kRingWord, 0);
  const u32 light = g.Load<u32>(kLightWord);
  if (light != 0) g.Call(sym::game::LightDestroy, light);
  g.Store<u32>(kLightWord, 0);
}

void CrystalRingDraw(Env& g) {
  const u32 world = CurrentEngineWorldUnchecked(g).address;
  const u32 ring = g.Load<u32>(kRingWord);
  if (ring == 0) return;
  // Read once, so the light removed after the render is the one added before it.
  const u32 light = g.Load<u32>(kLightWord);
  if (light != 0) g.Call(sym::game::WorldAddLight, world, light);
  CrystalRingRender(g, Guest<CrystalRing>{ring});
  if (light != 0) g.Call(sym::game::WorldRemoveLight, world, light);
}

void PickupsSpawn(Env& g, u32 /*ignored*/, u32 position) {
  const u32 manager = Manager(g);
  const Vec3Value p = LoadVec3(g, Guest<Vec3>{position});
  GuestFrame frame(g, 0, Vec3::kSize);
  const u32 local = frame.Local(4 + Vec3::kSize, Vec3::kSize);
  // The draws are made whether or not a copy exists, so that later draws keep their order.
  const u32 c1 = g.Call(sym::game::LevelObjectCloneById, manager, kPickupId);
  const Real r1 = Scatter(g);
  const Real r2 = Scatter(g);
  // With p at 10, 20, 30 and remainders 1, 2, 1, 0, 2, 1 the three copies go to 11, 20, 32, then
  // 9, 20, 30, then 12, 20, 29; the signs differ for each copy and y stays.
  PlaceCopy(g, c1, local, {p.x + r1, p.y, p.z + r2});
  const u32 c2 = g.Call(sym::game::LevelObjectCloneById, manager, kPickupId);
  const Real r3 = Scatter(g);
  const Real r4 = Scatter(g);
  PlaceCopy(g, c2, local, {p.x - r3, p.y, p.z - r4});
  const u32 c3 = g.Call(sym::game::LevelObjectCloneById, manager, kPickupId);
  const Real r5 = Scatter(g);
  const Real r6 = Scatter(g);
  PlaceCopy(g, c3, local, {p.x + r5, p.y, p.z - r6});
  const u32 c4 = g.Call(sym::game::LevelObjectCloneById, manager, kImpactPickupId);
  // Without this copy the earlier kImpactId stays in place.
  if (c4 == 0) return;
  g.Call(sym::game::TransformThunk, c4, position);
  g.Store<u32>(kImpactId, g[Guest<SimBodyNode>{c4}].id());
  SimBodySetRecordImpactsThunk(g, c4, 1);
}

void SimBodySetRecordImpactsThunk(Env& g, u32 node, u32 value) {
  g[g[Guest<SimBodyNode>{node}].body().Get()].record_impacts() = value;
}

void PickupImpactsSpawn(Env& g) {
  const u32 id = g.Load<u32>(kImpactId);
  if (id == kNoImpactId) return;
  const u32 manager = Manager(g);
  const u32 node = g.Call(sym::game::LevelObjectFindById, manager, id);
  if (node == 0) return;
  const SimBody body = g[g[Guest<SimBodyNode>{node}].body().Get()];
  const Guest<Vec3> q{g.Call(sym::game::SimBodyPositionThunk, node)};
  GuestFrame frame(g, 0, Vec3::kSize);
  const u32 local = frame.Local(4 + Vec3::kSize, Vec3::kSize);
  // The list is read and not emptied, so an entry still marked on the next call spawns another
  // copy.
  for (Guest<SimBodyImpact> e = body.impacts(); e.address != 0; e = g[e].next()) {
    const SimBodyImpact impact = g[e];
    if (impact.one() == 0) continue;
    const u32 copy = g.Call(sym::game::LevelObjectCloneById, manager, kPickupId);
    // The impact is an offset from the body's position: 1, 2, 3 on a body at 100, 200, 300 gives
    // 101, 202, 303.
    const Vec3Value offset{Load(g, impact.x()), Load(g, impact.y()), Load(g, impact.z())};
    PlaceCopy(g, copy, local, LoadVec3(g, q) + offset);
  }
}

void SpinBodyUpdate(Env& g) {
  if (g.Load<u32>(kSpinFinished) != 0) {
    g.Store<f32>(kSpinBodyAngle, 0.0f);
    g.Store<u32>(kSpinBodyAngleNext, 0);
    return;
  }
  const WorldRoot root = Root(g);
  // Unsigned subtraction stays right when the millisecond counter wraps past zero.
  const u32 ms = u32{root.time()} - u32{root.previous_time()};
  const Real elapsed = Load(g, static_cast<f32>(ms));
  const f32 angle = (Load(g, g.Load<f32>(kSpinBodyAngle)) + elapsed * kSpinRate).Single();
  g.Store<f32>(kSpinBodyAngle, angle);
  const f32 rise = (kRiseRate * elapsed).Single();

  constexpr u32 kLocals = Matrix::kSize + 2 * Vec3::kSize;
  GuestFrame frame(g, 0, kLocals);
  // One block holds the matrix, then the axis, then the motion vector; the calls take guest
  // addresses, so all three must live in guest memory.
  const u32 m = frame.Local(4 + kLocals, kLocals);
  const u32 axis = m + Matrix::kSize;
  const u32 motion = axis + Vec3::kSize;
  StoreMatrix(g, Guest<Matrix>{m}, IdentityValue(g));
  g[Guest<Matrix>{m}].flags() |= kMatrixTypeBits;
  StoreVec3(g, Guest<Vec3>{axis}, {Load(g, 0.0f), Load(g, 1.0f), Load(g, 0.0f)});
  // The matrix is built afresh from the whole accumulated angle, not from this frame's share.
  g.Call(sym::game::MatrixRotate, m, axis, angle, u32{kCombineReplace});
  const u32 node = g.Load<u32>(kSpinNode);
  g.Call(sym::game::SimBodySetSpawnMatrixThunk, node, m);
  StoreVec3(g, Guest<Vec3>{motion}, {Load(g, 0.0f), Load(g, rise), Load(g, 0.0f)});
  g.Call(sym::game::SimBodyApplyMotionThunk, node, motion);
  // The limit is strict and tested after the last turn and rise are applied; the angle itself is
  // zeroed by the next call.
  if (angle > g[kSpinLimit]) {
    g.Call(sym::game::SimBodyRestartThunk, node);
    g.Call(sym::game::SimBodyClearIfRunningThunk, node, 0u);
    g.Store<u32>(kSpinFinished, 1);
  }
}

namespace {

// Makes each function callable through its symbol with the cdecl convention, which is how the
// tests reach them.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::EffectSlotsReset),
    QV_SYMBOL_ROW(Cdecl, game::CrystalRingStart),
    QV_SYMBOL_ROW(Cdecl, game::CrystalRingStartUnwind),
    QV_SYMBOL_ROW(Cdecl, game::CrystalRingTick),
    QV_SYMBOL_ROW(Cdecl, game::CrystalRingDraw),
    QV_SYMBOL_ROW(Cdecl, game::PickupsSpawn),
    QV_SYMBOL_ROW(Cdecl, game::SimBodySetRecordImpactsThunk),
    QV_SYMBOL_ROW(Cdecl, game::PickupImpactsSpawn),
    QV_SYMBOL_ROW(Cdecl, game::SpinBodyUpdate),
};

}  // namespace
}  // namespace qv::game

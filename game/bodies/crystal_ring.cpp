/*
 * Runs four crystals as one group that circles a common axis. A constructor fills in the settings,
 * a create function builds the crystals and can move them to a point, and CrystalRingUpdate then
 * advances the motion by one step per call until it returns 0. The ring keeps only time, radii,
 * height and alpha; the actual positions live in the crystals' model frames, and each update adds
 * the difference between two orbit offsets to them.
 */
#include "game/bodies/crystal.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/records/world_root.h"
#include "runtime/math/math.h"
#include "symbols/game/bodies.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kEndCopyId = 0x7F0000B;
constexpr u32 kDeleteFreesRecord = 1;

// Red, green, blue, alpha in the engine's byte order.
constexpr u32 Rgba(u32 r, u32 g, u32 b, u32 a) {
  // Red ends up in the lowest byte and alpha in the highest: Rgba(255, 0, 240, 150) is 0x96F000FF.
  // Each argument must fit in a byte or it spills into the next one.
  return r | g << 8 | b << 16 | a << 24;
}
constexpr u32 kDefaultColours[CrystalRing::kCrystals] = {
    Rgba(255, 0, 240, 150), Rgba(0, 255, 216, 150), Rgba(70, 251, 74, 150), Rgba(0, 255, 0, 150)};
constexpr f32 kDefault848 = 20.0f;
constexpr f32 kDefaultStartRadius = 0.0f;
constexpr f32 kDefault856 = 2.0f;
constexpr f32 kDefaultRiseLimit = 30.0f;
constexpr f32 kDefaultSize = 3.0f;
constexpr f32 kDefaultSpeed = 10.5f;
constexpr f32 kDefaultRadiusStep = 1.3f;
constexpr f32 kDefaultRiseSpeed = 1.0f;
constexpr s16 kDefaultAlpha = 254;
constexpr s16 kFadeStep = 32;
constexpr f32 kSpin = 10.0f;

void ConstructCrystals(Env& g, Guest<CrystalRing> self) {
  g.Call(sym::game::ConstructMemberArray, self.address, u32{Crystal::kSize}, CrystalRing::kCrystals,
         sym::game::CrystalConstruct.address, sym::game::CrystalDestruct.address);
}

// The orbit offset of crystal k at time t on a circle of the radius.
struct Offset {
  f32 x, y, z;
};
// The angle comes from the phase plus speed times t; with the default speed 10.5, t = 2 adds 21 to
// the phase before the conversion. The height depends on t alone, and a radius of 0 puts every
// crystal on the axis.
Offset OrbitOffset(Env& g, const CrystalRing& r, u32 k, f32 t, f32 radius) {
  const Real theta =
      Load(g, g[kBodyRingAngleUnit]) *
      ((Load(g, r.phases()[k]) + Load(g, r.speed()) * Load(g, t)) / Load(g, g[kCameraHalfTurn]));
  const Real rr = Load(g, radius);
  return {(rr * Load(g, CosF(g, theta.Single()))).Single(),
          (Load(g, t) * Load(g, r.rise_speed())).Single(),
          (rr * Load(g, SinF(g, theta.Single()))).Single()};
}

}  // namespace

u32 CrystalRingConstruct(Env& g, Guest<CrystalRing> self) {
  ConstructCrystals(g, self);
  const CrystalRing r = g[self];
  for (u32 k = 0; k < CrystalRing::kCrystals; ++k) r.colours()[k] = kDefaultColours[k];
  r.param848() = kDefault848;
  r.start_radius() = kDefaultStartRadius;
  r.param856() = kDefault856;
  r.rise_limit() = kDefaultRiseLimit;
  r.crystal_size() = kDefaultSize;
  for (u32 k = 0; k < CrystalRing::kCrystals; ++k) {
    r.phases()[k] = (Real(g.ctx, static_cast<f64>(k)) * Load(g, g[kYawFullTurn])).Single();
  }
  r.speed() = kDefaultSpeed;
  r.radius_step() = kDefaultRadiusStep;
  r.rise_speed() = kDefaultRiseSpeed;
  // Both radii start equal, so the first update sees no change of radius.
  r.radius() = f32{r.start_radius()};
  r.previous_radius() = f32{r.start_radius()};
  r.height() = 0.0f;
  r.time() = 0.0f;
  r.alpha() = kDefaultAlpha;
  return self.address;
}

u32 CrystalRingConstructFrom(Env& g, Guest<CrystalRing> self, u32 description, f32 size) {
  ConstructCrystals(g, self);
  // The 44 bytes run from colours() at 832 to the end of centre() at 876. crystal_size() begins
  // right there, which is why the size comes as a separate argument.
  GuestMemcpy(g, self.address + CrystalRing::kDescription, description,
              CrystalRing::kDescriptionSize);
  g[self].crystal_size() = size;
  return self.address;
}

// The arguments overwrite everything copied from the description except the four colours.
u32 CrystalRingConstructWith(Env& g, Guest<CrystalRing> self, u32 description, f32 a848, f32 a860,
                             f32 x, f32 y, f32 z, f32 a852, f32 size, f32 a856) {
  ConstructCrystals(g, self);
  GuestMemcpy(g, self.address + CrystalRing::kDescription, description,
              CrystalRing::kDescriptionSize);
  const CrystalRing r = g[self];
  r.param848() = a848;
  r.rise_limit() = a860;
  r.centre()[0] = x;
  r.centre()[1] = y;
  r.centre()[2] = z;
  r.start_radius() = a852;
  r.crystal_size() = size;
  r.param856() = a856;
  return self.address;
}

void CrystalRingDestruct(Env& g, Guest<CrystalRing> self) {
  g.Call(sym::game::DestroyMemberArray, self.address, u32{Crystal::kSize}, CrystalRing::kCrystals,
         sym::game::CrystalDestruct.address);
}

u32 CrystalRingDelete(Env& g, Guest<CrystalRing> self, u32 flags) {
  CrystalRingDestruct(g, self);
  if ((flags & kDeleteFreesRecord) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

// Stops at the first crystal that fails. Those already built stay in the ring until
// CrystalRingDestruct runs CrystalDestruct on each.
u32 CrystalRingCreate(Env& g, Guest<CrystalRing> self, u32 world) {
  const CrystalRing r = g[self];
  for (u32 k = 0; k < CrystalRing::kCrystals; ++k) {
    const Guest<Crystal> crystal = r.CrystalAt(k);
    CrystalSetup(g, crystal, r.colours()[k], r.centre()[0], r.centre()[1], r.centre()[2],
                 r.crystal_size());
    if (CrystalCreate(g, crystal, world) == 0) return 0;
  }
  return 1;
}

u32 CrystalRingCreateAt(Env& g, Guest<CrystalRing> self, u32 world, f32 x, f32 y, f32 z) {
  if (CrystalRingCreate(g, self, world) != 1) return 0;
  // Moving needs the model of every crystal, so it comes only after the whole ring has been
  // created.
  CrystalRingMoveTo(g, self, x, y, z);
  return 1;
}

u32 CrystalRingCreateWith(Env& g, Guest<CrystalRing> self, u32 world, u32 description) {
  // Copied first because the create step takes its colours and centre from these fields.
  GuestMemcpy(g, self.address + CrystalRing::kDescription, description,
              CrystalRing::kDescriptionSize);
  if (CrystalRingCreate(g, self, world) != 1) return 0;
  const CrystalRing r = g[self];
  CrystalRingMoveTo(g, self, r.centre()[0], r.centre()[1], r.centre()[2]);
  return 1;
}

void CrystalRingRender(Env& g, Guest<CrystalRing> self) {
  for (u32 k = 0; k < CrystalRing::kCrystals; ++k) {
    CrystalRender(g, g[self].CrystalAt(k));
  }
}

// All four crystals go to the same point; the growing radius in CrystalRingUpdate is what spreads
// them.
void CrystalRingMoveTo(Env& g, Guest<CrystalRing> self, f32 x, f32 y, f32 z) {
  for (u32 k = 0; k < CrystalRing::kCrystals; ++k) {
    g.Call(sym::game::CrystalMoveTo, g[self].CrystalAt(k).address, x, y, z);
  }
}

void CrystalRingStopEffects(Env& g, Guest<CrystalRing> self) {
  for (u32 k = 0; k < CrystalRing::kCrystals; ++k) {
    CrystalStopEffects(g, g[self].CrystalAt(k));
  }
}

void CrystalRingSetAlpha(Env& g, Guest<CrystalRing> self) {
  const CrystalRing r = g[self];
  const u32 alpha = static_cast<u16>(r.alpha()) & 0xFF;
  for (u32 k = 0; k < CrystalRing::kCrystals; ++k) {
    // Called through the guest entry because CrystalSetAlpha passes on the address of its stacked
    // argument.
    g.Call(sym::game::CrystalSetAlpha, r.CrystalAt(k).address, alpha);
  }
}

// Returns 1 while the ring is still running and 0 once the fade is over. The crystals are placed
// with the radius left by the previous call; the radius computed below takes effect on the next
// one.
u32 CrystalRingUpdate(Env& g, Guest<CrystalRing> self) {
  const CrystalRing r = g[self];
  const f32 t = r.time();
  // At time 0 there is no earlier step, so both offsets use 0. With equal radii the first update
  // then only spins the crystals.
  const f32 previous_t = t == g[kFloatZero] ? 0.0f : (Load(g, t) - Load(g, g[kFloatOne])).Single();
  f32 rise = 0.0f;
  for (u32 k = 0; k < CrystalRing::kCrystals; ++k) {
    const Offset now = OrbitOffset(g, r, k, t, r.radius());
    const Offset before = OrbitOffset(g, r, k, previous_t, r.previous_radius());
    const f32 dx = (Load(g, now.x) - Load(g, before.x)).Single();
    // The rise is the same for all four crystals, so the last value is added to the height once
    // after the loop: 1 per update at the default speed, once time has left 0.
    rise = (Load(g, now.y) - Load(g, before.y)).Single();
    const f32 dz = (Load(g, now.z) - Load(g, before.z)).Single();
    CrystalPlace(g, r.CrystalAt(k), dx, rise, dz, 0.0f, kSpin, 0.0f, 1.0f, 1.0f, 1.0f);
  }
  r.time() = (Load(g, t) + Load(g, g[kFloatOne])).Single();
  r.height() = (Load(g, r.height()) + Load(g, rise)).Single();
  // Must be saved before the radius changes, since the next update needs the radius these crystals
  // were just placed with.
  r.previous_radius() = f32{r.radius()};
  // Below this height the radius grows by radius_step; from there on it shrinks by the same
  // amount.
  if (Load(g, r.height()).value() <
      (Load(g, r.rise_limit()) / Load(g, g[kGridPitchMargin])).value()) {
    r.radius() = (Load(g, r.radius()) + Load(g, r.radius_step())).Single();
    return 1;
  }
  r.radius() = (Load(g, r.radius()) - Load(g, r.radius_step())).Single();
  if (r.radius() > g[kFloatZero]) return 1;
  // Held at 0, so each later update falls below 0 again, comes back here and takes one more fade
  // step.
  r.radius() = 0.0f;
  r.alpha() = static_cast<s16>(static_cast<u16>(r.alpha()) - kFadeStep);
  // From 254 in steps of 32 the alpha passes 222, 190 and so on down to 30; the eighth step gives
  // -2 and ends the fade. The signed type is what makes this test work.
  if (r.alpha() >= 0) {
    CrystalRingStopEffects(g, self);
    CrystalRingSetAlpha(g, self);
    return 1;
  }
  r.alpha() = 0;
  const u32 manager = g[CurrentWorldRoot(g)].level_objects().Get().address;
  const u32 node = g.Call(sym::game::LevelObjectCloneById, manager, kEndCopyId);
  // Level data are outside input: a missing object gives no copy to place.
  if (node == 0) return 0;
  GuestFrame frame(g, self.address, Vec3::kSize);
  const u32 p = frame.Local(4 + Vec3::kSize, Vec3::kSize);
  // With the default alpha the radius has long been 0 by now, so crystal 0 can stand for the whole
  // ring.
  CrystalGetPosition(g, r.CrystalAt(0), p);
  g.Call(sym::game::TransformThunk, node, p);
  return 0;
}

f32 SinF(Env& g, f32 x) {
  return Real(g.ctx, math::Sin(x)).Single();
}

f32 CosF(Env& g, f32 x) {
  return Real(g.ctx, math::Cos(x)).Single();
}

namespace {

// SinF and CosF are Cdecl because they take a plain number and no self.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::CrystalRingConstruct),
    QV_SYMBOL_ROW(Thiscall, game::CrystalRingConstructFrom),
    QV_SYMBOL_ROW(Thiscall, game::CrystalRingConstructWith),
    QV_SYMBOL_ROW(Thiscall, game::CrystalRingDestruct),
    QV_SYMBOL_ROW(Thiscall, game::CrystalRingDelete),
    QV_SYMBOL_ROW(Thiscall, game::CrystalRingCreate),
    QV_SYMBOL_ROW(Thiscall, game::CrystalRingCreateAt),
    QV_SYMBOL_ROW(Thiscall, game::CrystalRingCreateWith),
    QV_SYMBOL_ROW(Thiscall, game::CrystalRingRender),
    QV_SYMBOL_ROW(Thiscall, game::CrystalRingMoveTo),
    QV_SYMBOL_ROW(Thiscall, game::CrystalRingStopEffects),
    QV_SYMBOL_ROW(Thiscall, game::CrystalRingSetAlpha),
    QV_SYMBOL_ROW(Thiscall, game::CrystalRingUpdate),
    QV_SYMBOL_ROW(Cdecl, game::SinF),
    QV_SYMBOL_ROW(Cdecl, game::CosF),
};

}  // namespace
}  // namespace qv::game

#pragma once
// The crystals: coloured octahedra built at run time as engine models, each with four
// effect bodies standing on its ring vertices; the ring of four crystals that orbits a
// point while it rises, spreads, closes in and fades; and the level-event module that runs
// the game's one ring with its light, the pickups and the rising spin body.

#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/bodies/image_data.h"
#include "game/common/exception_frame.h"
#include "game/records/crystal.h"
#include "runtime/guest.h"

namespace qv::game {

struct CrystalRing : GuestRecord<928> {
  Guest<Crystal> CrystalAt(u32 k) const { return {Address() + Crystal::kSize * k}; }
  auto colours() const { return Field<u32[4], 832>(); }
  auto param848() const { return Field<f32, 848>(); }
  auto start_radius() const { return Field<f32, 852>(); }
  auto param856() const { return Field<f32, 856>(); }
  auto rise_limit() const { return Field<f32, 860>(); }
  auto centre() const { return Field<f32[3], 864>(); }
  auto crystal_size() const { return Field<f32, 876>(); }
  auto phases() const { return Field<f32[4], 880>(); }
  auto speed() const { return Field<f32, 896>(); }
  auto radius_step() const { return Field<f32, 900>(); }
  auto rise_speed() const { return Field<f32, 904>(); }
  auto radius() const { return Field<f32, 908>(); }
  auto previous_radius() const { return Field<f32, 912>(); }
  auto height() const { return Field<f32, 916>(); }
  auto time() const { return Field<f32, 920>(); }
  auto alpha() const { return Field<s16, 924>(); }

  static constexpr u32 kCrystals = 4;
  static constexpr u32 kDescription = 832;
  static constexpr u32 kDescriptionSize = 44;
};

// The crystal: its life, model and effect bodies.
u32 CrystalCreate(Env& g, Guest<Crystal> self, u32 world);
void CrystalSetWorld(Env& g, Guest<Crystal> self, u32 world);
void CrystalDestruct(Env& g, Guest<Crystal> self);
u32 CrystalDelete(Env& g, Guest<Crystal> self, u32 flags);
u32 CrystalDeleteCopy(Env& g, Guest<Crystal> self, u32 flags);
u32 CrystalAssign(Env& g, Guest<Crystal> self, u32 source);
u32 CrystalBuildModel(Env& g, Guest<Crystal> self);
u32 CrystalAttachEffects(Env& g, Guest<Crystal> self);
void CrystalFillEffectTemplate(Env& g, Guest<Crystal> self, u32 body);
void CrystalRelease(Env& g, Guest<Crystal> self);
void CrystalRender(Env& g, Guest<Crystal> self);
void CrystalSetAlpha(Env& g, const kernel::Args& args, Guest<Crystal> self, u32 alpha);
u32 CrystalSetAlphaCallback(Env& g, u32 part, u32 alpha);
void CrystalStopEffects(Env& g, Guest<Crystal> self);
u32 CrystalSetup(Env& g, Guest<Crystal> self, u32 colour, f32 x, f32 y, f32 z, f32 size);

// Placement and the frame accessors. The frame operations hand the frame routines the
// address of their own stacked vector, so callers reach them at their entries.
void CrystalPlace(Env& g, Guest<Crystal> self, f32 dx, f32 dy, f32 dz, f32 ax, f32 ay, f32 az,
                  f32 sx, f32 sy, f32 sz);
u32 CrystalGetMatrix(Env& g, Guest<Crystal> self, u32 out);
u32 CrystalGetWorldMatrix(Env& g, Guest<Crystal> self, u32 out);
u32 CrystalGetPosition(Env& g, Guest<Crystal> self, u32 out);
void CrystalRotate(Env& g, const kernel::Args& args, Guest<Crystal> self, f32 x, f32 y, f32 z,
                   f32 angle, u32 mode);
void CrystalTranslate(Env& g, const kernel::Args& args, Guest<Crystal> self, f32 x, f32 y, f32 z,
                      u32 mode);
void CrystalScale(Env& g, const kernel::Args& args, Guest<Crystal> self, f32 x, f32 y, f32 z,
                  u32 mode);
void CrystalMoveTo(Env& g, const kernel::Args& args, Guest<Crystal> self, f32 x, f32 y, f32 z);

// The ring.
u32 CrystalRingConstruct(Env& g, Guest<CrystalRing> self);
u32 CrystalRingConstructFrom(Env& g, Guest<CrystalRing> self, u32 description, f32 size);
u32 CrystalRingConstructWith(Env& g, Guest<CrystalRing> self, u32 description, f32 a848, f32 a860,
                             f32 x, f32 y, f32 z, f32 a852, f32 size, f32 a856);
void CrystalRingDestruct(Env& g, Guest<CrystalRing> self);
u32 CrystalRingDelete(Env& g, Guest<CrystalRing> self, u32 flags);
u32 CrystalRingCreate(Env& g, Guest<CrystalRing> self, u32 world);
u32 CrystalRingCreateAt(Env& g, Guest<CrystalRing> self, u32 world, f32 x, f32 y, f32 z);
u32 CrystalRingCreateWith(Env& g, Guest<CrystalRing> self, u32 world, u32 description);
void CrystalRingRender(Env& g, Guest<CrystalRing> self);
void CrystalRingMoveTo(Env& g, Guest<CrystalRing> self, f32 x, f32 y, f32 z);
void CrystalRingStopEffects(Env& g, Guest<CrystalRing> self);
void CrystalRingSetAlpha(Env& g, Guest<CrystalRing> self);
u32 CrystalRingUpdate(Env& g, Guest<CrystalRing> self);
f32 SinF(Env& g, f32 x);
f32 CosF(Env& g, f32 x);

// The level-event module.
void EffectSlotsReset(Env& g);
void CrystalRingStart(Env& g, f32 x, f32 y, f32 z);
inline constexpr auto& CrystalRingStartUnwind = ExceptionFrameHandler<FreeBlock>;
void CrystalRingTick(Env& g);
void CrystalRingDraw(Env& g);
void PickupsSpawn(Env& g, u32 ignored, u32 position);
void SimBodySetRecordImpactsThunk(Env& g, u32 node, u32 value);
void PickupImpactsSpawn(Env& g);
void SpinBodyUpdate(Env& g);

}  // namespace qv::game

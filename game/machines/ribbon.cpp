/*
 * Steps a ribbon through idle, start, growing and finish, one state a call, and owns the guiding
 * curve along which the mesh code places its rings. The start step makes the curve and puts the
 * model in the world, each growing step moves the control points and advances the frame counter,
 * and the finish step destroys the curve and takes the model out. The counter drives both the lift
 * of the start point and the length reached, through tables read modulo their length.
 */
#include "game/machines/ribbon.h"

#include <array>

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/models.h"
#include "game/common/guest_frame.h"
#include "game/machines/image_data.h"
#include "game/machines/ribbon_mesh.h"
#include "game/records/world_root.h"
#include "runtime/cpu.h"
#include "symbols/engine/patches.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// RibbonStep moves on by adding 1 to the state, so start, growing and finish must keep consecutive
// values in this order.
constexpr u32 kIdle = 0;
constexpr u32 kStart = 1;
constexpr u32 kGrowing = 2;
constexpr u32 kFinish = 3;
constexpr u32 kFrameMs = 33;
constexpr s32 kCurvePoints = 4;
constexpr s32 kOpenCurve = 1;
constexpr s32 kQueryMode = 10;
constexpr u32 kTranslateReplace = 0;
constexpr u32 kTipFrameSize = Matrix::kSize + Vec3::kSize;

u32 FrameOfModel(Env& g, u32 model) {
  return g[Guest<Model>{model}].frame().Get().address;
}

// The frame's entry of a table of Ribbon::kLastFrame floats, counted modulo its length.
Real FrameEntry(Env& g, Guest<Ribbon> self, u32 table, u32 entry) {
  // The remainder keeps the index inside the table once the counter has reached its limit: counter
  // 73 reads entry 73, counter 74 reads entry 0.
  const u32 i =
      cpu::Divide<u32>(g.ctx, g.mem, u64{g[self].frame_counter()}, Ribbon::kLastFrame, entry)
          .remainder;
  return Load(g, g.Load<f32>(table + 4 * i));
}

Vec3Value Vector(Env& g, u32 at) {
  return LoadVec3(g, Guest<Vec3>{at});
}

// P0 is the start point raised by the frame's lift, P1 lies along the start direction, P3 is
// the end point; `second` makes P1 and P2 of P0. The lift lasts only for the computation.
template <class Second>
void BuildControlPoints(Env& g, Guest<Ribbon> self, u32 entry, Second second) {
  const Ribbon r = g[self];
  // Kept as raw words so that the start point gets back its exact bits; subtracting the lift again
  // could round differently.
  const std::array<u32, 3> saved = {g.Load<u32>(r.start_point().Address()),
                                    g.Load<u32>(r.start_point().Address() + 4),
                                    g.Load<u32>(r.start_point().Address() + 8)};
  r.start_point()[1] =
      (Load(g, r.start_point()[1]) + FrameEntry(g, self, kRibbonLiftTable, entry)).Single();
  const Vec3Value p0 = Vector(g, r.start_point().Address());
  const Vec3Value reach = Vector(g, r.start_direction().Address()) * Load(g, g[kPatchWeight5]);
  const Vec3Value p1 = p0 + reach;
  const Vec3Value e = Vector(g, r.end_offset().Address());
  // P1 fills both middle places, so a `second` that sets only P2 leaves P1 at the start point plus
  // its reach.
  std::array<Vec3Value, 4> p = {p0, p1, p1, e};
  second(r, p0, e, p[1], p[2]);
  for (u32 i = 0; i < 4; ++i) {
    StoreVec3(g, Guest<Vec3>{r.control_points().Address() + Vec3::kSize * i}, p[i]);
  }
  for (u32 k = 0; k < 3; ++k) g.Store<u32>(r.start_point().Address() + 4 * k, saved[k]);
}

}  // namespace

// The handles are zeroed, not released, so a model already held must go through RibbonReleaseModel
// first.
void ResetTrackState(Env& g, Guest<Ribbon> self) {
  const Ribbon r = g[self];
  const RibbonModel m = g[r.model_record()];
  m.model() = 0;
  m.first_object() = 0;
  m.second_object() = 0;
  r.state() = kIdle;
  r.curve() = 0;
  RibbonBuildModel(g, r.model_record());
}

void RibbonUpdate(Env& g, Guest<Ribbon> self) {
  RibbonStep(g, self);
}

void RibbonStep(Env& g, Guest<Ribbon> self) {
  const Ribbon r = g[self];
  const RibbonModel m = g[r.model_record()];
  // A model whose build was refused (no model, or no geometry and so no part) is never
  // shaped, placed or put in the world: its frame and part would be read through 0. The
  // ribbon still runs its states and its curve.
  const bool shown = m.model() != 0 && m.part() != 0;
  switch (u32{r.state()}) {
    case kStart:
      // The lift is looked up by the counter, so this must come before the curve is made; the
      // curve in turn must exist before RibbonDeform, which places no rings without one.
      r.frame_counter() = 0;
      RibbonCreateCurve(g, self);
      if (shown) {
        RibbonDeform(g, self, m.first_object(), 0);
        g.Call(sym::game::FrameTranslate, FrameOfModel(g, m.model()), r.model_position().Address(),
               kTranslateReplace);
        g.Call(sym::game::WorldAddModel, CurrentEngineWorldUnchecked(g).address, u32{m.model()});
      }
      r.state() = r.state() + 1;
      break;
    case kGrowing: {
      // The control points use the counter of the step before, while RibbonDeform below uses the
      // advanced one.
      RibbonUpdateCurve(g, self);
      const u32 elapsed = g[CurrentWorldRoot(g)].time() - r.time_base();
      // Only whole frames count: an elapsed time of 32 adds 0 and one of 66 adds 2. The clamp
      // stops a long gap from carrying the counter past its limit.
      r.frame_counter() = r.frame_counter() + elapsed / kFrameMs;
      if (r.frame_counter() >= Ribbon::kLastFrame) r.frame_counter() = Ribbon::kLastFrame;
      if (shown) {
        RibbonDeform(g, self, m.first_object(), 0);
        g.Call(sym::game::FrameTranslate, FrameOfModel(g, m.model()), r.model_position().Address(),
               kTranslateReplace);
      }
      if (r.frame_counter() >= Ribbon::kLastFrame) r.state() = r.state() + 1;
      break;
    }
    case kFinish:
      // Needed even when nothing is shown, since the curve is made in either case. The model only
      // leaves the world and stays built for the next start.
      RibbonDestroyCurve(g, self);
      if (shown)
        g.Call(sym::game::WorldRemoveModel, CurrentEngineWorldUnchecked(g).address, u32{m.model()});
      r.state() = kIdle;
      break;
    default:
      break;
  }
}

// P2 is chosen axis by axis from the signed distance between the lifted start and the end. Above
// `hi` it lies `step` beyond P1, below `lo` it lies `step` before it. Both tests are strict, so a
// distance equal to a bound takes the last case.
void RibbonCreateCurve(Env& g, Guest<Ribbon> self) {
  BuildControlPoints(
      g, self, sym::game::RibbonCreateCurve.address,
      [&](const Ribbon&, const Vec3Value& s, const Vec3Value& e, Vec3Value& p1, Vec3Value& p2) {
        const Real step = Load(g, g[kCameraOffsetDivisor]);
        const Real hi{g.ctx, g[kEntryHighY]};
        const Real lo{g.ctx, g[kShuttleTurnBehind]};
        const Real w = Load(g, g[kGridPitchMargin]);
        const auto axis = [&](Real sa, Real ea, Real p1a) {
          const Real d = ea - sa;
          if (d.value() > hi.value()) return p1a + step;
          if (d.value() < lo.value()) return p1a - step;
          return (ea - p1a) / w;
        };
        p2 = {axis(s.x, e.x, p1.x), axis(s.y, e.y, p1.y), axis(s.z, e.z, p1.z)};
      });
  const Ribbon r = g[self];
  // Written over the old handle, so the field should be 0 on entry, as ResetTrackState and
  // RibbonDestroyCurve leave it.
  r.curve() =
      g.Call(sym::game::PrimitiveCreate, kCurvePoints, kOpenCurve, r.control_points().Address());
}

// Moves the four vertices of the existing curve instead of making a new one, so the handle stays
// the same while the ribbon grows.
void RibbonUpdateCurve(Env& g, Guest<Ribbon> self) {
  BuildControlPoints(
      g, self, sym::game::RibbonUpdateCurve.address,
      [&](const Ribbon& r, const Vec3Value&, const Vec3Value& e, Vec3Value& p1, Vec3Value& p2) {
        const Vec3Value d = Vector(g, r.start_direction().Address());
        p1.y = p1.y + Load(g, g[kPatchFactorThree]);
        Vec3Value q = p1 + d * Load(g, g[kActionFallMargin]);
        q.y = q.y + Load(g, g[kPatchWeight5]);
        p2 = (q + e) * Load(g, g[kFloatHalf]);
      });
  const Ribbon r = g[self];
  for (s32 i = 0; i < kCurvePoints; ++i) {
    g.Call(sym::game::PrimitiveSetVertex, u32{r.curve()}, i,
           r.control_points().Address() + Vec3::kSize * static_cast<u32>(i));
  }
}

void RibbonDestroyCurve(Env& g, Guest<Ribbon> self) {
  const Ribbon r = g[self];
  g.Call(sym::game::DestroyPrimitive, u32{r.curve()});
  // With the handle at 0, a later RibbonDeform leaves the ring table as it is.
  r.curve() = 0;
}

u32 RibbonCurvePoint(Env& g, Guest<Ribbon> self, u32 out) {
  const Ribbon r = g[self];
  const Vec3Value m = Vector(g, r.model_position().Address());
  // Outside the growing state there may be no curve to query.
  if (r.state() != kGrowing) {
    StoreVec3(g, Guest<Vec3>{out}, m);
    return out;
  }
  GuestFrame frame(g, self.address, kTipFrameSize);
  const u32 tip = frame.Local(4 + Matrix::kSize, Matrix::kSize);
  const u32 up = frame.Local(4 + kTipFrameSize, Vec3::kSize);
  const Vec3 u = g[Guest<Vec3>{up}];
  u.x() = 0.0f;
  u.y() = 1.0f;
  u.z() = 0.0f;
  // Same table and index as LengthFactor in the mesh code, so this point and the rings advance
  // together.
  const Real s = FrameEntry(g, self, kCycledFloats, sym::game::RibbonCurvePoint.address) *
                 Load(g, g[kFloatOne]);
  g.Call(sym::game::PrimitiveQueryB, u32{r.curve()}, kQueryMode, s.Single(), up, tip);
  const Vec3Value p = Vector(g, tip + Matrix::kPosition);
  Vec3Value v = m + p;
  v.y = v.y - Load(g, g[kAssemblyFrameExtent]);
  StoreVec3(g, Guest<Vec3>{out}, v);
  return out;
}

void TrackShutdown(Env& g, Guest<Ribbon> self) {
  const Ribbon r = g[self];
  const u32 model = g[r.model_record()].model();
  // The model may be out of the world, as before the start step or after the finish step, and is
  // then only released.
  if (model != 0 && g.Call(sym::game::ModelGetWorld, model) != 0) {
    g.Call(sym::game::WorldRemoveModel, CurrentEngineWorldUnchecked(g).address, model);
  }
  RibbonReleaseModel(g, self, r.model_record());
}

// Each handle is cleared once its object is destroyed, so a second call destroys nothing twice.
void RibbonReleaseModel(Env& g, Guest<Ribbon>, Guest<RibbonModel> r) {
  const RibbonModel m = g[r];
  const u32 model = m.model();
  const u32 first = m.first_object();
  const u32 second = m.second_object();
  if (model != 0) {
    g.Call(sym::game::ModelDestroy, model);
    m.model() = 0;
  }
  if (first != 0) {
    g.Call(sym::game::PatchMeshDestroy, first);
    m.first_object() = 0;
  }
  if (second != 0) {
    g.Call(sym::game::PatchMeshDestroy, second);
    m.second_object() = 0;
  }
}

u32 RibbonDtor(Env& g, Guest<Ribbon> self) {
  g[self].vtable() = kRibbonVtable.address;
  return self.address;
}

u32 RibbonDelete(Env& g, Guest<Ribbon> self, u32 flags) {
  RibbonDtor(g, self);
  // Bit 0 asks for the memory to be freed: flags 1 or 3 free it, 0 or 2 do not.
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

u32 RibbonDeleteCopy(Env& g, Guest<Ribbon> self, u32 flags) {
  return RibbonDelete(g, self, flags);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ResetTrackState),
    QV_SYMBOL_ROW(Thiscall, game::RibbonUpdate),
    QV_SYMBOL_ROW(Thiscall, game::RibbonStep),
    QV_SYMBOL_ROW(Thiscall, game::RibbonCreateCurve),
    QV_SYMBOL_ROW(Thiscall, game::RibbonUpdateCurve),
    QV_SYMBOL_ROW(Thiscall, game::RibbonDestroyCurve),
    QV_SYMBOL_ROW(Thiscall, game::RibbonCurvePoint),
    QV_SYMBOL_ROW(Thiscall, game::TrackShutdown),
    QV_SYMBOL_ROW(Thiscall, game::RibbonReleaseModel),
    QV_SYMBOL_ROW(Thiscall, game::RibbonDtor),
    QV_SYMBOL_ROW(Thiscall, game::RibbonDelete),
    QV_SYMBOL_ROW(Thiscall, game::RibbonDeleteCopy),
};

}  // namespace
}  // namespace qv::game

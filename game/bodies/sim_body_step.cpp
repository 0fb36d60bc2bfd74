/*
 * Takes one element of a body through one frame. A live element widens the body's box, moves and
 * is then tested for death; a dead one fades outside the emit window and may be started inside it.
 * The motion step ends by calling the alpha step or the colour step, so both run before the kill
 * test. The routines pass each other the body and an index, and their state lives in guest memory.
 * Patch hooks can replace the growth and the fade amounts, and the pulse hold uses one global
 * counter shared by all bodies.
 */
#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "engine/worlds/memory_functions.h"
#include "game/bodies/sim_body.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/common/patch_hooks.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/bodies.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kStepEntry = sym::game::SimBodyStep.address;
constexpr u32 kStepAEntry = sym::game::SimBodyStepA.address;
constexpr u32 kAlphaTop = 255;
constexpr s32 kAmountScale = 20;

s32 Rand(Env& g) {
  return static_cast<s32>(g.Call(sym::game::CrtRand));
}

// The divisor must not be zero; the wander passes 5 to 9 when its draw is not negative.
s32 Mod(Env& g, s32 a, s32 b, u32 at) {
  return cpu::Divide<s32>(g.ctx, g.mem, s64{a}, b, at).remainder;
}

// scale + rate x (dt x ((growth - neutral) x scale)): the console's linear growth.
void Grow(const Env& g, Ref<f32> scale, f32 growth, Real dt) {
  const Real s = Load(g, scale);
  const Real rate = Load(g, g[kSplitBucketNumerator]);
  // The nesting is part of the result: at single precision each product is rounded, so regrouping
  // the factors can change the last bit.
  scale = (s + rate * (dt * ((Load(g, growth) - Load(g, g[kFloatOne])) * s))).Single();
}

// 20 x (dt x step) as the x87 computes it, before any truncation.
Real ConsoleAmount(const Env& g, const SimBody& b, const SimBodyElement& e) {
  // The step is signed: a negative one gives a negative amount, and subtracting that raises the
  // alpha.
  return Real(g.ctx, kAmountScale) * (Load(g, b.frame_time()) * Real(g.ctx, s32{e.fade_step()}));
}

// The alpha amount of a step: the slot's hook leaves it in eax, sign-extended from 16 bits.
s16 StepAmount(Env& g, PatchSite site, const SimBody& b, const SimBodyElement& e) {
  if (RunReplacingHook(g, site)) return static_cast<s16>(g.ctx.eax);
  // The fraction is cut off, not rounded: an amount of 4.2 takes 4 from the alpha.
  return static_cast<s16>(static_cast<u64>(Ftol(ConsoleAmount(g, b, e).value())));
}

void Kill(const SimBodyElement& e) {
  e.alive() = 0;
  e.alpha() = 0;
  e.position_x() = 0.0f;
  e.position_y() = 0.0f;
  e.position_z() = 0.0f;
  e.scale_x() = 0.0f;
  e.scale_y() = 0.0f;
}

bool Within(Real value, Real half) {
  // Both ends count as inside, and a NaN fails the comparisons and is outside.
  return -half.value() <= value.value() && value.value() <= half.value();
}

}  // namespace

void SimBodyStepElement(Env& g, Guest<SimBody> body, u32 index) {
  const SimBody b = g[body];
  const SimBodyElement e = b.Element(g, index);
  const s32 d = static_cast<s32>(index - b.emit_cursor());
  if (e.alive() != 0) {
    // The box takes in the position from before this frame's move, while the kill test judges the
    // one after it.
    SimBodyGrowBounds(g, index, body);
    g.Call(sym::game::SimBodyStep, body.address, index);
    SimBodyKillTest(g, index, body);
    return;
  }
  // The window is emit_per_frame elements from the cursor: cursor 1 with 2 per frame covers
  // indices 1 and 2. A dead element inside it gets no alpha step, even when it is not started.
  if (d < 0 || static_cast<u32>(d) >= b.emit_per_frame()) {
    g.Call(sym::game::SimBodyStepA, body.address, index);
    return;
  }
  // A one-shot body stops starting elements once its cursor has reached the element count.
  if ((b.emit_cursor() != b.element_count() || b.one_shot() == 0) && b.emitting() == 1) {
    SimBodySpawnElement(g, body, index);
  }
}

void SimBodyStep(Env& g, Guest<SimBody> body, u32 index) {
  GuestFrame locals(g, 0, Vec3::kSize);
  const Guest<Vec3> move{locals.Local(4 + Vec3::kSize, Vec3::kSize)};
  const SimBody b = g[body];
  const SimBodyElement e = b.Element(g, index);
  const Real dt = Load(g, b.frame_time());
  const Real time_factor = Load(g, g[kFloatHalf]);

  if (b.wander() != 0) {
    // Two statements fix the order of the draws. With r1 = 8 and r2 = 7 the divisor is 7 mod 5 + 5
    // = 7, and 8 mod 7 = 1 makes the element turn.
    const s32 r1 = Rand(g);
    const s32 r2 = Rand(g);
    if (Mod(g, r1, Mod(g, r2, 5, kStepEntry) + 5, kStepEntry) == 1) {
      const Real sign(g.ctx, (Rand(g) & 1) != 0 ? -1.0 : 1.0);
      e.elevation() = (Load(g, e.elevation()) + sign * Load(g, g[kBodyElevationJitter])).Single();
      // The result is dropped, but the draw still moves the shared random sequence on, so later
      // draws depend on it.
      Rand(g);
      const Real elevation = Load(g, e.elevation());
      // A turn rebuilds speeds and accelerations from the body's start values, which discards the
      // gravity gathered so far.
      e.speed_h() = (Load(g, b.start_speed()) * Sin(elevation)).Single();
      e.speed_v() = (Load(g, b.start_speed()) * Cos(elevation)).Single();
      e.accel_h() = (Load(g, b.acceleration()) * Sin(elevation)).Single();
      e.accel_v() = (Load(g, b.acceleration()) * Cos(elevation)).Single();
    }
  }

  if (!RunReplacingHook(g, PatchSite::kScaleFrameTime)) {
    Grow(g, e.scale_y(), b.height_growth(), dt);
    Grow(g, e.scale_x(), b.width_growth(), dt);
  }

  e.speed_h() = (Load(g, e.speed_h()) + dt * (Load(g, e.accel_h()) * time_factor)).Single();
  const Real h = dt * Load(g, e.speed_h());
  const Real azimuth = Load(g, e.azimuth());
  // The drift uses the height before this move and is not scaled by the frame time: at height 2
  // with a shear of 10 and a divisor of 100 it adds 0.2 on each call.
  const Real drift = Load(g, e.position_y()) * Load(g, b.shear()) / Load(g, g[kPvsPercentScale]);
  const Real dx = h * Cos(azimuth) + drift;
  const Real dz = h * Sin(azimuth);
  // Gravity adds up in the stored acceleration on every call: with gravity 3, an acceleration of 1
  // becomes -2, then -5.
  e.accel_v() = (Load(g, e.accel_v()) - Load(g, b.gravity())).Single();
  e.speed_v() = (Load(g, e.speed_v()) + (dt * time_factor) * Load(g, e.accel_v())).Single();
  const Real dy = Load(g, e.speed_v()) * dt;
  // The move goes through guest memory because the transform takes addresses; it writes its result
  // over its input.
  StoreVec3(g, move, {dx, dy, dz});
  g.Call(sym::game::Vec3TransformVectors, move.address, move.address, u32{1},
         b.ElementMatrix(index).address);
  const Vec3Value turned = LoadVec3(g, move);
  e.position_x() = (Load(g, e.position_x()) + turned.x).Single();
  e.position_y() = (Load(g, e.position_y()) + turned.y).Single();
  e.position_z() = (Load(g, e.position_z()) + turned.z).Single();

  // Resting exactly on the floor is no contact. A bounce of 0.5 turns a speed of 2 into -1 and
  // puts the element back on the floor; with no bounce it stays below.
  if (e.position_y() < b.origin_y()) {
    if (b.bounce() != g[kFloatZero]) {
      const Real back = -Load(g, b.bounce());
      e.speed_v() = (Load(g, e.speed_v()) * back).Single();
      e.accel_v() = (Load(g, e.accel_v()) * back).Single();
      e.position_y() = f32{b.origin_y()};
    }
    // An element already in the list is not recorded again. The record is made after the clamp, so
    // for a bouncing element it holds the floor height.
    if (b.record_impacts() != 0 && SimBodyFindImpact(g, body, index) != static_cast<s32>(index)) {
      const GuestFn<u32(u32)> allocate = EngineMemory(g).allocate();
      const u32 block = g.Call(allocate, u32{SimBodyImpact::kSize});
      // A refused block leaves the list as it was, and a later contact of the same element tries
      // again.
      if (block != 0) {
        const SimBodyImpact impact = g[Guest<SimBodyImpact>{block}];
        impact.x() = f32{e.position_x()};
        impact.y() = f32{e.position_y()};
        impact.z() = f32{e.position_z()};
        impact.one() = 1;
        impact.index() = index;
        impact.next() = b.impacts().Get();
        b.impacts() = Guest<SimBodyImpact>{block};
      }
    }
  }

  g.Call(b.colour_fade() != 0 ? sym::game::SimBodyStepB.fn() : sym::game::SimBodyStepA.fn(),
         body.address, index);
}

u32 SimBodyKillTest(Env& g, u32 index, Guest<SimBody> body) {
  const SimBody b = g[body];
  const SimBodyElement e = b.Element(g, index);
  // With fade out set, the alpha alone decides; the box and the floor are not looked at.
  if (b.fade_out() != 0) {
    if (e.alpha() > 0) return 0;
    Kill(e);
    return 1;
  }
  const Real y = Load(g, e.position_y());
  const Real floor = Load(g, b.origin_y());
  const Real h = y - floor;
  // Without wander this upper limit is the sole test, so an element below the floor or far to the
  // side lives on.
  bool lives = h.value() <= b.box_height();
  if (b.wander() != 0) {
    const Real half = Load(g, g[kGridPitchMargin]);
    lives =
        lives && y.value() >= floor.value() &&
        Within(Load(g, e.position_x()) - Load(g, b.origin_x()), Load(g, b.box_width()) / half) &&
        Within(Load(g, e.position_z()) - Load(g, b.origin_z()), Load(g, b.box_depth()) / half);
  }
  if (lives) return 0;
  // A bouncing element below the floor is spared even if it is outside the box as well.
  if (b.bounce() > g[kFloatZero] && e.position_y() < b.origin_y()) return 0;
  Kill(e);
  return 1;
}

void SimBodyGrowBounds(Env& g, u32 index, Guest<SimBody> body) {
  constexpr u32 kPoints = 3 * Vec3::kSize;
  GuestFrame locals(g, 0, kPoints + Vec3::kSize);
  const u32 points = locals.Local(4 + kPoints + Vec3::kSize, kPoints);
  const Guest<Vec3> span{locals.Local(4 + Vec3::kSize, Vec3::kSize)};
  const SimBody b = g[body];
  const u32 bounds = body.address + SimBody::kBounds;
  const u32 position = b.Element(g, index).Address() + SimBodyElement::kPosition;
  // The old corners are copied out first because the box routine writes its result over them. The
  // greatest corner comes first, the least second, then the element's position.
  for (u32 i = 0; i < 3; ++i) {
    g.Store<u32>(points + 4 * i, g.Load<u32>(bounds + 4 * i));
    g.Store<u32>(points + 12 + 4 * i, g.Load<u32>(bounds + 12 + 4 * i));
    g.Store<u32>(points + 24 + 4 * i, g.Load<u32>(position + 4 * i));
  }
  g.Call(sym::game::BoxFromPoints, bounds, points, s32{3});
  const Vec3Value most = LoadVec3(g, Guest<Vec3>{bounds});
  const Vec3Value least = LoadVec3(g, Guest<Vec3>{bounds + Vec3::kSize});
  StoreVec3(g, span, {most.x - least.x, most.y - least.y, most.z - least.z});
  const Real length = Load(g, g.Call(sym::game::Vec3Length, span.address));
  // For a span of 3, 2, 1 the length is the root of 14; its half plus a margin scaled by the start
  // width gives the radius.
  b.bound_radius() = (length / Load(g, g[kGridPitchMargin]) +
                      Load(g, g[kPatchFactorThree]) * Load(g, b.start_width()))
                         .Single();
}

s32 SimBodyFindImpact(Env& g, Guest<SimBody> body, u32 index) {
  for (Guest<SimBodyImpact> at = g[body].impacts(); at.address != 0; at = g[at].next()) {
    if (g[at].index() == index) return static_cast<s32>(index);
  }
  return -1;
}

void SimBodyStepA(Env& g, Guest<SimBody> body, u32 index) {
  GuestFrame locals(g, 0, 0);
  const SimBody b = g[body];
  const SimBodyElement e = b.Element(g, index);
  const s8 step = e.fade_step();
  if (b.volume() != 0 && e.alive() != 0) {
    // A positive step holds the alpha near the top: with step 10, anything above 245 is held. The
    // counter is global, so every held element moves it on.
    if (s32{e.alpha()} - (s32{kAlphaTop} - step) > 0) {
      const Ref<s32> hold = g[kBodyPulseHold];
      hold = static_cast<s32>(static_cast<u32>(s32{hold}) + 1);
      // A stored record may hold an alpha past the top with a zero step.
      if (step == 0) return;
      // With step 10 the quotient is 25, so the 25th counted call resets the counter and lets the
      // alpha fall.
      const s16 q = cpu::Divide<s16>(g.ctx, g.mem, s32{kAlphaTop}, s16{step}, kStepAEntry).quotient;
      if (hold < q) return;
      hold = 0;
    }
    const s16 amount = StepAmount(g, PatchSite::kScaledStepA, b, e);
    s16 alpha = static_cast<s16>(static_cast<u16>(e.alpha()) - static_cast<u16>(amount));
    // At either end the step changes sign, so the next calls move the alpha the other way.
    if (alpha < 0) {
      alpha = 0;
      e.fade_step() = static_cast<s8>(-step);
    } else if (alpha >= 256) {
      alpha = kAlphaTop;
      e.fade_step() = static_cast<s8>(-step);
    }
    e.alpha() = alpha;
    return;
  }
  // Past this line the element is dead or its body fades out; the alpha then runs down and stops
  // at 0.
  if (e.alive() != 0 && b.fade_out() == 0) return;
  const s16 amount = StepAmount(g, PatchSite::kScaledStepB, b, e);
  const s16 alpha = static_cast<s16>(static_cast<u16>(e.alpha()) - static_cast<u16>(amount));
  e.alpha() = alpha < 0 ? s16{0} : alpha;
}

void SimBodyStepB(Env& g, Guest<SimBody> body, u32 index) {
  GuestFrame locals(g, 0, 4);
  // The amount sits in the guest frame so that a hook can write it there in place of the step's
  // own.
  const Ref<f32> amount{g.mem, locals.Local(8, 4)};
  const SimBody b = g[body];
  const SimBodyElement e = b.Element(g, index);
  if (b.fade_out() == 0) return;
  s16 channels[3] = {e.red(), e.green(), e.blue()};
  if (!RunReplacingHook(g, PatchSite::kScaledStepC)) amount = ConsoleAmount(g, b, e).Single();
  // Only the low byte is kept, as a signed value from -128 to 127.
  const s32 t = static_cast<s8>(static_cast<u8>(Ftol(f32{amount})));
  e.alpha() = static_cast<s16>(static_cast<u16>(e.alpha()) - static_cast<u16>(t));
  const Real fade = Load(g, g[kBodyColourFade]) * Real(g.ctx, t);
  auto faded = [&](s32 channel) { return Ftol((Real(g.ctx, channel) - fade).value()); };
  const bool grey = e.red() == e.green() && e.green() == e.blue();
  if (grey) {
    e.red() = static_cast<u8>(faded(e.red()));
    e.green() = static_cast<u8>(faded(e.green()));
    e.blue() = static_cast<u8>(faded(e.blue()));
    if (e.blue() == 0) {
      e.red() = 0;
      e.green() = 0;
    }
  } else {
    const s16 r = channels[0], gr = channels[1], bl = channels[2];
    // Picks the index of the smallest channel: 200, 120, 40 gives 2 and 30, 90, 60 gives 0.
    const u32 least = r > gr ? (gr > bl ? 2 : 1) : (r > bl ? 2 : 0);
    for (u32 i = 0; i < 3; ++i) {
      if (i == least) continue;
      channels[i] = static_cast<s16>(faded(channels[i]));
      // The larger channels stop at the smallest: 45 less 10 would be 35 but ends at 40 if that is
      // the smallest. Once all three are equal, the grey branch takes over.
      if (channels[i] < channels[least]) channels[i] = channels[least];
    }
  }
  if (e.alpha() <= 0) e.alpha() = 0;
  // The grey branch has stored its colours already; writing the copies here would bring back the
  // old ones.
  if (!grey) {
    e.red() = static_cast<u8>(channels[0]);
    e.green() = static_cast<u8>(channels[1]);
    e.blue() = static_cast<u8>(channels[2]);
  }
}

// Binds the routines to their symbols as cdecl calls, so a signature here must keep to the
// argument order that guest callers push.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SimBodyStepElement), QV_SYMBOL_ROW(Cdecl, game::SimBodyStep),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyKillTest),    QV_SYMBOL_ROW(Cdecl, game::SimBodyGrowBounds),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyFindImpact),  QV_SYMBOL_ROW(Cdecl, game::SimBodyStepA),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyStepB),
};

}  // namespace qv::game

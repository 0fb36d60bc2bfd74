/*
 * Decides whether two guest objects hold equal state, and supplies the equality tests for the
 * records inside them. ObjectEquals first runs its clip, slot and layer comparisons to the end,
 * remembering any difference, and only if none was found enters MembersEqual, which stops at the
 * first mismatch. Vectors, boxes and transforms compare exactly, whereas sphere radii and
 * scroll-layer floats go through Near.
 */
#include "game/objects/object_compare.h"

#include "engine/core/string_functions.h"
#include "engine/transforms/engine_float.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

constexpr u32 kClipChannels = 3;
constexpr u32 kNamedSlots = 7;
constexpr u32 kScrollLayers = 2;

// Only the low byte of the guest result carries the answer, hence the mask. Nearness does not
// chain: with a tolerance of 0.01, 0 is near 0.009 and 0.009 is near 0.018, yet 0 is not near
// 0.018.
bool Near(Env& g, f32 x, f32 y) {
  return (g.Call(sym::game::FloatWithinRange, x, y, f32{g[kObjectCompareTolerance]}) & 0xFF) != 0;
}

bool ClipsEqual(Env& g, u32 a, u32 b) {
  return (g.Call(sym::game::ClipEntryEquals, a, b) & 0xFF) != 0;
}

bool NamesEqual(Env& g, u32 a, u32 b) {
  return g.Call(EngineStrings(g).compare(), a, b) == 0;
}

// Step 6: the members tested in order, the first difference ending the test.
bool MembersEqual(Env& g, Guest<Object> self, u32 other) {
  const Object a = g[self];
  const Object b = g[Guest<Object>{other}];
  // Guest calls sit inside this && chain, so moving a term changes which calls still run before a
  // mismatch. Handles 0x2000002 and 0x2000004, for example, end it before any call is made.
  return a.handle() == b.handle() && a.in_world() == b.in_world() &&
         TransformEqual(g, a.block908().Address(), b.block908().Address()) != 0 &&
         TransformEqual(g, a.block948().Address(), b.block948().Address()) != 0 &&
         a.model() == b.model() && a.anim_state() == b.anim_state() &&
         ClipsEqual(g, a.clip_record_b().Address(), b.clip_record_b().Address()) &&
         ClipsEqual(g, a.clip_record_a().Address(), b.clip_record_a().Address()) &&
         a.kind() == b.kind() &&
         g.Call(sym::game::ObjectCurrentSlot, self.address) ==
             g.Call(sym::game::ObjectCurrentSlot, other) &&
         a.play_flags() == b.play_flags() && a.play_state() == b.play_state() &&
         Vec3PairEqual(g, a.box496().Address(), b.box496().Address()) != 0 &&
         Vec3PairEqual(g, a.box100().Address(), b.box100().Address()) != 0 &&
         Vec3PairEqual(g, a.box76().Address(), b.box76().Address()) != 0 &&
         Vec3PairEqual(g, a.box52().Address(), b.box52().Address()) != 0 &&
         SphereEqual13CF1(g, a.sphere_a().Address(), b.sphere_a().Address()) != 0 &&
         SphereEqual13CF1(g, a.sphere_b().Address(), b.sphere_b().Address()) != 0 &&
         a.end_mark() == b.end_mark() && a.flags() == b.flags() &&
         NamesEqual(g, a.model_name().Address(), b.model_name().Address()) &&
         NamesEqual(g, a.second_name().Address(), b.second_name().Address());
}

}  // namespace

// There is no shortcut for self and other being one address, so an object with a NaN in one of its
// boxes is unequal even to itself.
u32 ObjectEquals(Env& g, Guest<Object> self, u32 other) {
  const Object a = g[self];
  const Object b = g[Guest<Object>{other}];
  bool equal = true;
  // The loop carries on after a difference, so every channel's clips are compared; a slot mode is
  // looked at only when its clips match.
  for (u32 i = 0; i < kClipChannels; ++i) {
    if (!ClipsEqual(g, a.clips()[i].Address(), b.clips()[i].Address())) {
      equal = false;
    } else if (a.slot_modes()[i] != b.slot_modes()[i]) {
      equal = false;
    }
  }
  if (!ClipsEqual(g, a.builtin_clip().Address(), b.builtin_clip().Address())) equal = false;
  for (u32 k = 0; k < kNamedSlots; ++k) {
    const u32 offset = k * NamedSlot::kSize;
    if (NamedSlotEqual(g, a.timing_records().Address() + offset,
                       b.timing_records().Address() + offset) == 0) {
      equal = false;
    }
  }
  for (u32 i = 0; i < kScrollLayers; ++i) {
    if (UvScrollLayerEqual(g, Guest<ChannelRecord>{a.channels()[i].Address()},
                           b.channels()[i].Address()) == 0) {
      equal = false;
    }
  }
  return equal && MembersEqual(g, self, other) ? 1 : 0;
}

// Compares as floats, not bits: 0.0 equals -0.0, and NaN fails even when both addresses are the
// same.
u32 Vec3Equal(Env& g, u32 a, u32 b) {
  for (u32 i = 0; i < 3; ++i) {
    if (!(g.Load<f32>(a + 4 * i) == g.Load<f32>(b + 4 * i))) return 0;
  }
  return 1;
}

// The second vector starts at byte 12, so each side covers 24 bytes.
u32 Vec3PairEqual(Env& g, u32 a, u32 b) {
  return Vec3Equal(g, a, b) != 0 && Vec3Equal(g, a + 12, b + 12) != 0 ? 1 : 0;
}

u32 SphereEqual13CF1(Env& g, u32 a, u32 b) {
  const Sphere x = g[Guest<Sphere>{a}];
  const Sphere y = g[Guest<Sphere>{b}];
  if (Vec3Equal(g, x.centre().address, y.centre().address) == 0) return 0;
  return Near(g, x.radius(), y.radius()) ? 1 : 0;
}

u32 TransformEqual(Env& g, u32 a, u32 b) {
  // Identical addresses answer before any read, so a transform holding NaN equals itself here,
  // though Vec3Equal on the same memory returns 0.
  if (a == b) return 1;
  const Transform x = g[Guest<Transform>{a}];
  const Transform y = g[Guest<Transform>{b}];
  return Vec3Equal(g, x.axis().Address(), y.axis().Address()) != 0 &&
                 f32{x.angle()} == f32{y.angle()} &&
                 Vec3Equal(g, x.position().Address(), y.position().Address()) != 0 &&
                 Vec3Equal(g, x.scale().Address(), y.scale().Address()) != 0
             ? 1
             : 0;
}

u32 NamedSlotEqual(Env& g, u32 a, u32 b) {
  if (a == b) return 1;
  const NamedSlot x = g[Guest<NamedSlot>{a}];
  const NamedSlot y = g[Guest<NamedSlot>{b}];
  // The two plain comparisons come first, so the guest string compare runs only when id and value
  // agree.
  return x.id() == y.id() && x.value() == y.value() &&
                 NamesEqual(g, x.name().Address(), y.name().Address())
             ? 1
             : 0;
}

u32 UvScrollLayerEqual(Env& g, Guest<ChannelRecord> self, u32 other) {
  const ChannelRecord a = g[self];
  const ChannelRecord b = g[Guest<ChannelRecord>{other}];
  // Flags are compared exactly, and a mismatch there skips the guest float calls.
  return a.flags() == b.flags() && Near(g, a.last_dt(), b.last_dt()) &&
                 Near(g, a.step_a(), b.step_a()) && Near(g, a.step_b(), b.step_b())
             ? 1
             : 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ObjectEquals),       QV_SYMBOL_ROW(Cdecl, game::Vec3Equal),
    QV_SYMBOL_ROW(Cdecl, game::Vec3PairEqual),         QV_SYMBOL_ROW(Cdecl, game::SphereEqual13CF1),
    QV_SYMBOL_ROW(Cdecl, game::TransformEqual),        QV_SYMBOL_ROW(Cdecl, game::NamedSlotEqual),
    QV_SYMBOL_ROW(Thiscall, game::UvScrollLayerEqual),
};

}  // namespace
}  // namespace qv::game

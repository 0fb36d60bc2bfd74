#pragma once
// Ripple and mirror texture effects behind one holder: the ripples run a damped wave
// equation over an integer height field and displace a copy of the level texture's pixels
// by its gradient; the mirror renders the world from a reflected camera.

#include "game/shell/texture_effects.h"
#include "runtime/guest.h"

namespace qv::game {

// The shared holder: the sub-kind (0 ripple variant 0, 1 ripple variant 1, 2 mirror) and
// the sub-kind's object.
struct ProcTextureHolder : GuestRecord<8> {
  auto sub_kind() const { return Field<u32, 0>(); }
  auto object() const { return Field<u32, 4>(); }
};

struct RippleHolder : GuestRecord<8> {
  auto created() const { return Field<u32, 0>(); }
  auto state() const { return Field<u32, 4>(); }
};

struct RippleState : GuestRecord<36> {
  auto texture() const { return Field<u32, 0>(); }
  auto source() const { return Field<u32, 4>(); }
  auto output() const { return Field<u32, 8>(); }
  auto now() const { return Field<u32, 12>(); }
  auto last_step() const { return Field<u32, 16>(); }
  auto counter() const { return Field<u32, 20>(); }
  auto current() const { return Field<u32, 24>(); }
  auto previous() const { return Field<u32, 28>(); }
  auto period() const { return Field<u32, 32>(); }
};

// Engine images: width, height, depth, stride and pixels.
struct EngineImage : GuestRecord<24> {
  auto width() const { return Field<s32, 4>(); }
  auto height() const { return Field<s32, 8>(); }
  auto depth() const { return Field<s32, 12>(); }
  auto stride() const { return Field<s32, 16>(); }
  auto pixels() const { return Field<u32, 20>(); }
};

u32 ProcTextureCreateFromEntry(Env& g, Guest<TextureEffectTable> self, u32 sub_kind, u32 entry);
u32 ProcTextureCreate(Env& g, Guest<TextureEffectTable> self, u32 sub_kind, u32 slot, u32 texture);
void ProcTextureUpdate(Env& g, Guest<TextureEffectTable> self, u32 sub_kind, u32 slot);
void ProcTextureUpdateEntry(Env& g, Guest<TextureEffectTable> self, u32 sub_kind, u32 entry);
void ProcTextureDestroy(Env& g, Guest<TextureEffectTable> self, u32 sub_kind, u32 slot);
void ProcTextureDestroyEntry(Env& g, Guest<TextureEffectTable> self, u32 sub_kind, u32 entry);
u32 RippleCreate(Env& g, Guest<TextureEffectTable> self, u32 texture, u32 holder);
u32 RippleStep(Env& g, Guest<TextureEffectTable> self, u32 variant, u32 holder);
void RipplePropagate(Env& g, Guest<TextureEffectTable> self, u32 state);
void RippleRender(Env& g, Guest<TextureEffectTable> self, u32 state);
void RippleDrop(Env& g, Guest<TextureEffectTable> self, s32 x, s32 y, s32 radius, s32 depth,
                u32 state);
void RippleRain(Env& g, Guest<TextureEffectTable> self, s32 x, s32 y, u32 unused1, u32 unused2,
                u32 state);
u32 RippleDestroy(Env& g, Guest<TextureEffectTable> self, u32 holder);

}  // namespace qv::game

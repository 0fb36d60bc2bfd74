#pragma once
// Animated texture effects: a shown texture whose raster is swapped for the raster of the
// current frame, stepped at a fixed rate in step with the scene clock, forwards or
// backwards.

#include "game/shell/texture_effects.h"
#include "runtime/guest.h"

namespace qv::game {

struct AnimTextureHolder : GuestRecord<8> {
  auto created() const { return Field<u32, 0>(); }
  auto state() const { return Field<u32, 4>(); }
};

// A frame of the list: its texture (one reference owned) and the next frame.
struct AnimTextureFrame : GuestRecord<8> {
  auto texture() const { return Field<u32, 0>(); }
  auto next() const { return Field<u32, 4>(); }
};

struct AnimTextureState : GuestRecord<48> {
  auto frames() const { return Field<u32, 0>(); }
  auto frame_index() const { return Field<u32, 4>(); }
  auto count() const { return Field<u32, 8>(); }
  auto rate() const { return Field<u32, 12>(); }
  auto mode() const { return Field<u32, 16>(); }
  auto start() const { return Field<u32, 20>(); }
  auto current() const { return Field<u32, 24>(); }
  auto boundary() const { return Field<u32, 28>(); }
  auto updated() const { return Field<u32, 32>(); }
  auto own_raster() const { return Field<u32, 36>(); }
  auto shown() const { return Field<u32, 40>(); }
  auto play() const { return Field<u32, 44>(); }
};

// A copy of the texture's raster under a new texture of the same name; 0 for a texture
// without a raster (or none), or when the copy cannot be made.
u32 CopyTextureRaster(Env& g, u32 texture);

u32 AnimTextureCreateFromEntry(Env& g, Guest<TextureEffectTable> self, u32 entry);
u32 AnimTextureCreate(Env& g, Guest<TextureEffectTable> self, u32 slot, u32 frames, u32 frame_index,
                      u32 count, u32 rate, u32 mode, u32 start, u32 unused);
u32 AnimTextureStep(Env& g, Guest<TextureEffectTable> self, u32 holder);
u32 AnimTextureTick(Env& g, Guest<TextureEffectTable> self, u32 slot);
u32 AnimTextureTickEntry(Env& g, Guest<TextureEffectTable> self, u32 entry);
u32 AnimTextureStart(Env& g, Guest<TextureEffectTable> self, u32 unused, u32 holder);
u32 AnimTextureStop(Env& g, Guest<TextureEffectTable> self, u32 unused, u32 holder);
u32 AnimTextureDestroy(Env& g, Guest<TextureEffectTable> self, u32 slot);
u32 AnimTextureDestroyEntry(Env& g, Guest<TextureEffectTable> self, u32 entry);

}  // namespace qv::game

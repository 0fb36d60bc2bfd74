/*
 * Plays a texture animation by swapping rasters on one shown texture, whose address therefore
 * stays the same from frame to frame. A slot word points to a small holder, which points to the
 * state with the frame list, the table from step to frame, the rate and the clock marks. Creation
 * fills the slot, a tick advances a playing animation by the scene clock, and destruction frees
 * everything and clears the slot. The entry forms do the same for the slot at +16 of a table
 * entry.
 */
#include "game/shell/anim_textures.h"

#include "engine/pictures/raster.h"
#include "engine/worlds/memory_functions.h"
#include "game/common/guest_text.h"
#include "game/shell/texture_effects.h"
#include "symbols/engine/pictures.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

constexpr u32 kLockRead = 2;
constexpr u32 kLockWrite = 1;
constexpr u32 kTextureName = 16;
// Rates are steps per second, so 20 is one step every 50 ms.
constexpr u32 kDefaultRate = 20;
constexpr u32 kMaxRate = 120;
constexpr u32 kPlaying = 0;
constexpr u32 kStopped = 2;

u32 Allocate(Env& g, u32 size) {
  return g.Call(EngineMemory(g).allocate(), size);
}
void Free(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

// A new texture raster of the raster's size, depth and format.
u32 RasterLike(Env& g, u32 raster) {
  const Raster r = g[Guest<Raster>{raster}];
  return g.Call(sym::game::RasterCreate, static_cast<u32>(s32{r.width()}),
                static_cast<u32>(s32{r.height()}), static_cast<u32>(s32{r.depth()}),
                (u32{r.format()} << 8) + 4);
}

// Follows the holder without a test, so callers first check that the holder exists and is marked
// created.
AnimTextureState State(Env& g, u32 holder) {
  return g[Guest<AnimTextureState>{g[Guest<AnimTextureHolder>{holder}].state()}];
}

// Puts the raster of the current step's frame on the shown texture; a frame without a
// texture, a step past the list or an animation without a shown texture or steps shows
// nothing new.
void ShowCurrent(Env& g, AnimTextureState s) {
  if (s.count() == 0 || s.shown() == 0 || s.frame_index() == 0) return;
  // The table turns a step into a frame number, which is then counted along the linked list: with
  // a table of 0, 2, 1, step 1 shows the third node.
  const u32 frame = g.Load<u32>(s.frame_index() + 4 * s.current());
  u32 node = s.frames();
  for (u32 i = 0; i < frame && node != 0; ++i) node = g[Guest<AnimTextureFrame>{node}].next();
  if (node == 0) return;
  const u32 texture = g[Guest<AnimTextureFrame>{node}].texture();
  if (texture == 0) return;
  g.Call(sym::game::TextureSetRaster, u32{s.shown()}, g.Load<u32>(texture));
}

}  // namespace

// Makes an independent texture with the same name, or returns 0 when there is no raster to copy or
// something cannot be made. The caller owns the result.
u32 CopyTextureRaster(Env& g, u32 texture) {
  const u32 raster = texture != 0 ? g.Load<u32>(texture) : 0;
  if (raster == 0) return 0;
  const u32 copy = RasterLike(g, raster);
  if (copy == 0) return 0;
  const u32 source = g.Call(sym::game::RasterLock, raster, 0u, kLockRead);
  const u32 target = g.Call(sym::game::RasterLock, copy, 0u, kLockWrite);
  const Raster r = g[Guest<Raster>{raster}];
  // The byte count comes from the source's stride, which relies on the new raster having the same
  // row layout.
  if (source != 0 && target != 0)
    GuestMemcpy(g, target, source,
                static_cast<u32>(s32{r.stride()}) * static_cast<u32>(s32{r.height()}));
  g.Call(sym::game::RasterUnlock, copy);
  g.Call(sym::game::RasterUnlock, raster);
  const u32 made = g.Call(sym::game::TextureCreate, copy);
  // No texture has taken over the new raster at this point, so it has to be destroyed here.
  if (made == 0) {
    g.Call(sym::game::RasterDestroy, copy);
    return 0;
  }
  g.Call(sym::game::TextureSetName, made, texture + kTextureName);
  return made;
}

// Builds a one-frame animation from a copy of the entry's own texture. If the copy fails, the
// animation is still created with an empty frame list; it then has no shown texture and stepping
// does nothing.
u32 AnimTextureCreateFromEntry(Env& g, Guest<TextureEffectTable> self, u32 entry) {
  const TextureEffect e = g[Guest<TextureEffect>{entry}];
  u32 node = 0;
  if (const u32 copy = CopyTextureRaster(g, e.texture()); copy != 0) {
    node = Allocate(g, 8);
    if (node == 0) {
      g.Call(sym::game::TextureRelease, copy);
    } else {
      g[Guest<AnimTextureFrame>{node}].texture() = copy;
      g[Guest<AnimTextureFrame>{node}].next() = 0;
    }
  }
  const u32 index = Allocate(g, 4);
  if (index != 0) g.Store<u32>(index, 0);
  const u32 created = AnimTextureCreate(g, self, entry + 16, node, index, 1, kDefaultRate, 0, 0, 0);
  if (created == 0) {
    // No animation owns the frame and the table made for it.
    if (node != 0) {
      g.Call(sym::game::TextureRelease, u32{g[Guest<AnimTextureFrame>{node}].texture()});
      Free(g, node);
    }
    EngineFreeIfSet(g, self, index);
  }
  return created;
}

// On success the animation owns the frame list and the step table, and AnimTextureDestroy frees
// them. On a return of 0 they still belong to the caller and the slot holds 0.
u32 AnimTextureCreate(Env& g, Guest<TextureEffectTable>, u32 slot, u32 frames, u32 frame_index,
                      u32 count, u32 rate, u32 mode, u32 start, u32) {
  const u32 holder = Allocate(g, 8);
  g.Store<u32>(slot, holder);
  if (holder == 0) return 0;
  const AnimTextureHolder h = g[Guest<AnimTextureHolder>{holder}];
  h.created() = 0;
  const u32 state = Allocate(g, 48);
  h.state() = state;
  if (state == 0) {
    // A holder without its state could never be destroyed.
    Free(g, holder);
    g.Store<u32>(slot, 0);
    return 0;
  }
  h.created() = 1;
  // Clearing matters because shown and own_raster may never be set below, and stepping and
  // destruction test them against 0.
  GuestMemset(g, state, 0, 48);
  const AnimTextureState s = g[Guest<AnimTextureState>{state}];
  s.frames() = frames;
  s.frame_index() = frame_index;
  s.count() = count;
  // Anything outside 1 to 120 falls back to the default, so 0 and 121 both give 20.
  s.rate() = rate >= 1 && rate <= kMaxRate ? rate : kDefaultRate;
  s.mode() = mode;
  s.start() = start;
  s.current() = start;
  const u32 now = SceneClockMs(g);
  s.boundary() = now;
  s.updated() = now;
  s.play() = kPlaying;
  const u32 first = frames != 0 ? u32{g[Guest<AnimTextureFrame>{frames}].texture()} : 0;
  const u32 raster = first != 0 ? g.Load<u32>(first) : 0;
  // The shown texture gets a raster of its own, shaped like the first frame's. Without that
  // raster, creation still returns 1 and shown stays 0.
  if (raster != 0) {
    s.own_raster() = RasterLike(g, raster);
    if (s.own_raster() != 0) s.shown() = g.Call(sym::game::TextureCreate, u32{s.own_raster()});
  }
  return 1;
}

u32 AnimTextureStep(Env& g, Guest<TextureEffectTable>, u32 holder) {
  if (holder == 0 || g[Guest<AnimTextureHolder>{holder}].created() == 0) return 0;
  const AnimTextureState s = State(g, holder);
  const u32 count = s.count();
  // Without frames to count or a texture to show there is nothing to step.
  if (count == 0 || s.shown() == 0) return 1;
  const u32 now = SceneClockMs(g);
  s.updated() = now;
  // The boundary moves only once a step is taken, so short frames add up: at rate 20 with a tick
  // every 16 ms, 48 ms gives 960 / 1000 = 0 steps and 64 ms gives 1.
  const u32 steps = (now - s.boundary()) * s.rate() / 1000;
  const u32 current = s.current();
  // Mode 0 runs forward and wraps: step 3 of 4 plus 2 gives 1. Modes other than 0 and 1 keep the
  // current step.
  if (s.mode() == 0) {
    s.current() = (current + steps) % count;
  } else if (s.mode() == 1) {
    // Runs backward and wraps below 0: from step 1 of 4, 3 steps back give (4 - 2) % 4 = 2. The
    // outer remainder turns 4 into 0 when the steps land exactly on 0.
    s.current() = steps < current ? current - steps : (count - (steps - current) % count) % count;
  }
  // Runs even when no step has passed, so the first tick after creation already shows the starting
  // frame.
  ShowCurrent(g, s);
  if (steps != 0) s.boundary() = u32{s.updated()};
  return 1;
}

// Takes the slot, where AnimTextureStep takes the holder. A stopped animation still returns 1; 0
// means there is none.
u32 AnimTextureTick(Env& g, Guest<TextureEffectTable> self, u32 slot) {
  const u32 holder = g.Load<u32>(slot);
  if (holder == 0 || g[Guest<AnimTextureHolder>{holder}].created() == 0) return 0;
  if (State(g, holder).play() == kPlaying) AnimTextureStep(g, self, holder);
  return 1;
}
u32 AnimTextureTickEntry(Env& g, Guest<TextureEffectTable> self, u32 entry) {
  return AnimTextureTick(g, self, entry + 16);
}

u32 AnimTextureStart(Env& g, Guest<TextureEffectTable>, u32, u32 holder) {
  if (holder == 0 || g[Guest<AnimTextureHolder>{holder}].created() == 0) return 0;
  const AnimTextureState s = State(g, holder);
  s.play() = kPlaying;
  const u32 now = SceneClockMs(g);
  // Restarting the count here keeps the time spent stopped from being played as one large jump.
  s.boundary() = now;
  s.updated() = now;
  return 1;
}

u32 AnimTextureStop(Env& g, Guest<TextureEffectTable>, u32, u32 holder) {
  if (holder == 0 || g[Guest<AnimTextureHolder>{holder}].created() == 0) return 0;
  const AnimTextureState s = State(g, holder);
  s.play() = kStopped;
  s.current() = u32{s.start()};
  // Shown at once, because ticks skip a stopped animation and would leave the old frame up.
  ShowCurrent(g, s);
  return 1;
}

u32 AnimTextureDestroy(Env& g, Guest<TextureEffectTable> self, u32 slot) {
  const u32 holder = g.Load<u32>(slot);
  if (holder == 0 || g[Guest<AnimTextureHolder>{holder}].created() == 0) return 0;
  const AnimTextureHolder h = g[Guest<AnimTextureHolder>{holder}];
  const AnimTextureState s = State(g, holder);
  s.count() = 0;
  s.boundary() = 0;
  if (s.shown() != 0) {
    // The texture gets its own raster back before its release. Otherwise it would go with a
    // frame's raster still attached, which belongs to that frame and is released with it below.
    g.Call(sym::game::TextureSetRaster, u32{s.shown()}, u32{s.own_raster()});
    g.Call(sym::game::TextureRelease, u32{s.shown()});
  } else if (s.own_raster() != 0) {
    // Reached when the raster was made but the texture around it was not.
    g.Call(sym::game::RasterDestroy, u32{s.own_raster()});
  }
  s.shown() = 0;
  s.own_raster() = 0;
  s.updated() = 0;
  s.current() = 0;
  EngineFreeIfSet(g, self, s.frame_index());
  s.frame_index() = 0;
  for (u32 node = s.frames(); node != 0;) {
    const AnimTextureFrame f = g[Guest<AnimTextureFrame>{node}];
    // The link must be read before the node is freed.
    const u32 next = f.next();
    TextureReleaseIfSet(g, self, f.texture());
    Free(g, node);
    node = next;
  }
  s.frames() = 0;
  s.rate() = 0;
  s.start() = 0;
  Free(g, h.state());
  h.created() = 0;
  Free(g, holder);
  // With the slot at 0, a later tick or a second destroy returns 0 instead of reaching freed
  // memory.
  g.Store<u32>(slot, 0);
  return 1;
}
u32 AnimTextureDestroyEntry(Env& g, Guest<TextureEffectTable> self, u32 entry) {
  return AnimTextureDestroy(g, self, entry + 16);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::AnimTextureCreateFromEntry),
    QV_SYMBOL_ROW(Thiscall, game::AnimTextureCreate),
    QV_SYMBOL_ROW(Thiscall, game::AnimTextureStep),
    QV_SYMBOL_ROW(Thiscall, game::AnimTextureTick),
    QV_SYMBOL_ROW(Thiscall, game::AnimTextureTickEntry),
    QV_SYMBOL_ROW(Thiscall, game::AnimTextureStart),
    QV_SYMBOL_ROW(Thiscall, game::AnimTextureStop),
    QV_SYMBOL_ROW(Thiscall, game::AnimTextureDestroy),
    QV_SYMBOL_ROW(Thiscall, game::AnimTextureDestroyEntry),
};

}  // namespace
}  // namespace qv::game

/*
 * Creates, advances and frees texture effects that hang from a slot in guest memory. The slot
 * points to a holder, and the holder to an object: mirror state handed to the mirror functions, or
 * a small ripple record that leads to the ripple's own state. A ripple step may disturb the height
 * field, moves the wave on, redraws the output image from an unchanged source image and copies the
 * result to the texture's raster. The blocks come from the engine's allocator, so the matching
 * destroy call has to give them back.
 */
#include "game/shell/proc_textures.h"

#include <algorithm>

#include "engine/pictures/raster.h"
#include "engine/pictures/textures.h"
#include "engine/worlds/memory_functions.h"
#include "game/common/guest_text.h"
#include "game/shell/anim_textures.h"
#include "game/shell/texture_effects.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

constexpr u32 kSubKindMirror = 2;
constexpr u32 kMirrorStateSize = 96;
constexpr u8 kFilterLinear = 2;
// Least clock distance between two steps of a variant. Late calls are not caught up: one call
// makes at most one step.
constexpr u32 kDropInterval = 17;
constexpr u32 kRainInterval = 34;
// 15 steps of at least 34 ms put 510 ms or more between showers; a period of 30 at 17 ms gives the
// drops the same spacing.
constexpr s32 kRainEvery = 15;
constexpr u32 kInitialPeriod = 30;
constexpr s32 kDropRadius = 5;
constexpr s32 kDropDepth = 128;
constexpr s32 kRainRadius = 300;

u32 Allocate(Env& g, u32 size) {
  return g.Call(EngineMemory(g).allocate(), size);
}
void Free(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

// A coordinate wrapped into 0..size-1, the way the displacement and the drops wrap.
s32 Wrap(s64 v, s32 size) {
  // With a size of 64, 70 becomes 6 and -3 becomes 61. The size must be above 0.
  if (v >= size) return static_cast<s32>(v % size);
  if (v < 0) {
    // For an exact negative multiple such as -64 the remainder is 0 and this yields 64, one past
    // the end, so it is turned into 0.
    const s64 wrapped = size - (-v % size);
    return wrapped == size ? 0 : static_cast<s32>(wrapped);
  }
  return static_cast<s32>(v);
}

s32 Rand(Env& g) {
  return static_cast<s32>(g.Call(sym::game::Random));
}

// Both images and both height buffers: what a step needs.
bool Ready(RippleState s) {
  return s.source() != 0 && s.output() != 0 && s.current() != 0 && s.previous() != 0;
}

}  // namespace

// The effect draws into the copy rather than the texture named by the entry. The slot is the word
// 16 bytes into the entry.
u32 ProcTextureCreateFromEntry(Env& g, Guest<TextureEffectTable> self, u32 sub_kind, u32 entry) {
  const u32 copy = CopyTextureRaster(g, g[Guest<TextureEffect>{entry}].texture());
  if (copy != 0) g[Guest<Texture>{copy}].filter() = kFilterLinear;
  return ProcTextureCreate(g, self, sub_kind, entry + 16, copy);
}

// A result of 1 means that the sub-kind is known, not that the effect exists: failed allocations
// return 1 too. What was really built shows in the slot and the holder.
u32 ProcTextureCreate(Env& g, Guest<TextureEffectTable> self, u32 sub_kind, u32 slot, u32 texture) {
  if (sub_kind > kSubKindMirror) return 0;
  const u32 holder = Allocate(g, 8);
  // Stored before the check, so a failed allocation leaves 0 in the slot and later updates and
  // destroys return at once.
  g.Store<u32>(slot, holder);
  if (holder == 0) return 1;
  const ProcTextureHolder h = g[Guest<ProcTextureHolder>{holder}];
  h.sub_kind() = sub_kind;
  // Stays 0 if the object's allocation fails, which updates and destroys test for.
  h.object() = 0;
  if (sub_kind == kSubKindMirror) {
    const u32 mirror = Allocate(g, kMirrorStateSize);
    h.object() = mirror;
    if (mirror != 0) {
      GuestMemset(g, mirror, 0, kMirrorStateSize);
      g.Call(sym::game::MirrorTextureCreate, self.address, mirror);
    }
    return 1;
  }
  const u32 ripple = Allocate(g, 8);
  h.object() = ripple;
  if (ripple == 0) return 1;
  // RippleCreate refuses a record already marked as created, so the flag must be 0 beforehand.
  // Without a texture it stays 0 and steps do nothing.
  g[Guest<RippleHolder>{ripple}].created() = 0;
  g[Guest<RippleHolder>{ripple}].state() = 0;
  if (texture != 0) RippleCreate(g, self, texture, ripple);
  return 1;
}

// The sub-kind comes from the caller and is not compared with the one in the holder, so it must be
// the value used at creation; otherwise the object would be read as the wrong type.
void ProcTextureUpdate(Env& g, Guest<TextureEffectTable> self, u32 sub_kind, u32 slot) {
  const u32 holder = g.Load<u32>(slot);
  if (holder == 0) return;
  const u32 object = g[Guest<ProcTextureHolder>{holder}].object();
  if (object == 0) return;
  if (sub_kind == kSubKindMirror) {
    g.Call(sym::game::MirrorTextureRender, self.address, object);
  } else if (sub_kind < kSubKindMirror) {
    // Sub-kinds 0 and 1 double as the ripple variant.
    RippleStep(g, self, sub_kind, object);
  }
}
void ProcTextureUpdateEntry(Env& g, Guest<TextureEffectTable> self, u32 sub_kind, u32 entry) {
  ProcTextureUpdate(g, self, sub_kind, entry + 16);
}

// Works from the inside out: the object's contents, the object, then the holder. The slot is
// zeroed last, so a second call finds nothing to free.
void ProcTextureDestroy(Env& g, Guest<TextureEffectTable> self, u32 sub_kind, u32 slot) {
  const u32 holder = g.Load<u32>(slot);
  if (holder == 0) return;
  const ProcTextureHolder h = g[Guest<ProcTextureHolder>{holder}];
  if (sub_kind <= kSubKindMirror && h.object() != 0) {
    if (sub_kind == kSubKindMirror) {
      g.Call(sym::game::MirrorTextureDestroy, self.address, u32{h.object()});
    } else {
      RippleDestroy(g, self, h.object());
    }
    Free(g, h.object());
    h.object() = 0;
  }
  Free(g, holder);
  g.Store<u32>(slot, 0);
}
void ProcTextureDestroyEntry(Env& g, Guest<TextureEffectTable> self, u32 sub_kind, u32 entry) {
  ProcTextureDestroy(g, self, sub_kind, entry + 16);
}

// Returns 1 once the state block exists, even if the texture has no raster or an image could not
// be made; such a ripple is kept but does not move. A second creation on the same record is
// refused, as it would lose the first state.
u32 RippleCreate(Env& g, Guest<TextureEffectTable>, u32 texture, u32 holder) {
  const RippleHolder h = g[Guest<RippleHolder>{holder}];
  if (h.created() != 0) return 0;
  const u32 state = Allocate(g, 36);
  if (state == 0) return 0;
  GuestMemset(g, state, 0, 36);
  const RippleState s = g[Guest<RippleState>{state}];
  s.texture() = texture;
  const u32 raster = texture != 0 ? g.Load<u32>(texture) : 0;
  if (raster != 0) {
    const Raster r = g[Guest<Raster>{raster}];
    const u32 width = static_cast<u32>(s32{r.width()});
    const u32 height = static_cast<u32>(s32{r.height()});
    const u32 source = g.Call(sym::game::ImageCreate, width, height, 32u);
    const u32 output = source != 0 ? g.Call(sym::game::ImageCreate, width, height, 32u) : 0;
    if (output != 0) {
      g.Call(sym::game::ImageAllocatePixels, source);
      g.Call(sym::game::ImageAllocatePixels, output);
      // Both images start as the raster's picture. The source keeps it for sampling, while the
      // output is redrawn as the waves move.
      g.Call(sym::game::ImageFromRaster, source, raster);
      g.Call(sym::game::ImageFromRaster, output, raster);
      g.Call(sym::game::RasterFromImage, raster, output);
      s.source() = source;
      s.output() = output;
      // One 32-bit height per pixel: a 64 by 64 texture needs 16384 bytes for each buffer.
      const u32 bytes = width * height * 4;
      s.current() = Allocate(g, bytes);
      s.previous() = Allocate(g, bytes);
      // Zero heights are still water. If either buffer is missing, Ready keeps steps from running.
      if (s.current() != 0) GuestMemset(g, s.current(), 0, bytes);
      if (s.previous() != 0) GuestMemset(g, s.previous(), 0, bytes);
    } else if (source != 0) {
      // The second image failed, so the first is given back and the state's image fields stay 0.
      g.Call(sym::game::ImageDestroy, source);
    }
  }
  const u32 now = SceneClockMs(g);
  s.now() = now;
  // Starting from the present makes the first step wait a full interval.
  s.last_step() = now;
  s.counter() = 0;
  h.state() = state;
  h.created() = 1;
  s.period() = kInitialPeriod;
  return 1;
}

// Returns 0 only for a ripple that was not created; a call with no step due still returns 1.
u32 RippleStep(Env& g, Guest<TextureEffectTable> self, u32 variant, u32 holder) {
  const RippleHolder h = g[Guest<RippleHolder>{holder}];
  if (h.created() == 0) return 0;
  const u32 state = h.state();
  const RippleState s = g[Guest<RippleState>{state}];
  const u32 now = SceneClockMs(g);
  s.now() = now;
  if (!Ready(s)) return 1;
  const EngineImage source = g[Guest<EngineImage>{s.source()}];
  const s32 width = source.width();
  const s32 height = source.height();
  const u32 raster = g.Load<u32>(s.texture());
  if (raster != 0 && width > 0 && height > 0) {
    const s32 counter = static_cast<s32>(u32{s.counter()});
    // The unsigned difference survives a wrap of the clock: from 0xFFFFFFF8 to 0x10 it is 24,
    // enough for a step.
    if (variant == 0 && now - s.last_step() >= kDropInterval) {
      // A period of -1 drops on each step, while 30 drops at counts 0, 30 and 60. The count is
      // tested before it is raised, so the first step already drops. The test against 0 must come
      // first, as it guards the remainder.
      const s32 period = static_cast<s32>(u32{s.period()});
      // A period of 0 (only a stream gives one) drops nothing.
      if (period != 0 && (period == -1 || counter % period == 0)) {
        const s32 x = Rand(g) % width;
        const s32 y = Rand(g) % height;
        RippleDrop(g, self, x, y, kDropRadius, kDropDepth, state);
      }
      s.counter() = s.counter() + 1;
      s.last_step() = now;
      RipplePropagate(g, self, state);
      // The count has just been raised, so drawing happens on steps 1, 3, 5 and so on, while the
      // wave moves on each one.
      if ((s.counter() & 1) != 0) RippleRender(g, self, state);
    } else if (variant == 1 && now - s.last_step() >= kRainInterval) {
      if (counter % kRainEvery == 0) {
        g.Call(sym::game::SeedRandom, SceneClockMs(g));
        const s32 x = Rand(g) % width;
        const s32 y = Rand(g) % height;
        // RippleRain ignores the 10 and the 128 and uses its own radius.
        RippleRain(g, self, x, y, 10, 128, state);
      }
      s.counter() = s.counter() + 1;
      s.last_step() = now;
      RipplePropagate(g, self, state);
      RippleRender(g, self, state);
    }
  }
  // Runs even when no step was due, so the raster receives the last drawn output on such calls
  // too.
  if (raster != 0) g.Call(sym::game::RasterFromImage, raster, u32{s.output()});
  return 1;
}

// The new height is half the sum of the four neighbours minus the cell's height one step earlier,
// then reduced by a 32nd. Beside a lone cell of -128 in still water that gives -64, damped to -62;
// the lone cell itself becomes 0.
void RipplePropagate(Env& g, Guest<TextureEffectTable>, u32 state) {
  const RippleState s = g[Guest<RippleState>{state}];
  const EngineImage image = g[Guest<EngineImage>{s.source()}];
  const s32 width = image.width();
  const s32 height = image.height();
  const u32 current = s.current();
  const u32 previous = s.previous();
  const u32 row_bytes = 4 * static_cast<u32>(width);
  for (s32 y = 0; y < height; ++y) {
    const u32 row = current + static_cast<u32>(y) * row_bytes;
    // Edges join up: row 0 takes the last row as its upper neighbour, so waves leaving one side
    // enter at the other.
    const u32 up = current + static_cast<u32>(y == 0 ? height - 1 : y - 1) * row_bytes;
    const u32 down = current + static_cast<u32>(y == height - 1 ? 0 : y + 1) * row_bytes;
    const u32 out = previous + static_cast<u32>(y) * row_bytes;
    for (s32 x = 0; x < width; ++x) {
      const u32 at = 4 * static_cast<u32>(x);
      const u32 left = 4 * static_cast<u32>(x == 0 ? width - 1 : x - 1);
      const u32 right = 4 * static_cast<u32>(x == width - 1 ? 0 : x + 1);
      const u32 sum = g.Load<u32>(row + left) + g.Load<u32>(row + right) + g.Load<u32>(up + at) +
                      g.Load<u32>(down + at);
      // The sum wraps as unsigned, then is shifted as signed so that negative heights stay
      // negative.
      const s32 v =
          static_cast<s32>(static_cast<u32>(static_cast<s32>(sum) >> 1) - g.Load<u32>(out + at));
      // Writing over the older buffer is possible because a cell needs just its own old value from
      // there; neighbours come from the current one. Heights from 0 to 31 lose nothing, since v >>
      // 5 is 0.
      g.Store<u32>(out + at, static_cast<u32>(v) - static_cast<u32>(v >> 5));
    }
  }
  // Swapping the addresses makes the new heights current without copying them.
  s.current() = previous;
  s.previous() = current;
}

// Each output pixel is fetched from a source position shifted by the height difference across it.
// Reading from the unchanged source keeps the distortion from building up between frames.
void RippleRender(Env& g, Guest<TextureEffectTable>, u32 state) {
  const RippleState s = g[Guest<RippleState>{state}];
  const EngineImage source = g[Guest<EngineImage>{s.source()}];
  const EngineImage output = g[Guest<EngineImage>{s.output()}];
  const s32 width = source.width();
  const s32 height = source.height();
  const u32 bytes = static_cast<u32>(source.depth() / 8);
  // The source's stride and pixel size serve for the output too, as RippleCreate makes both images
  // with the same dimensions and depth.
  const u32 stride = static_cast<u32>(s32{source.stride()});
  const u32 from = source.pixels();
  const u32 to = output.pixels();
  const u32 heights = s.current();
  const auto h = [&](s32 x, s32 y) {
    return static_cast<s32>(g.Load<u32>(
        heights + 4 * (static_cast<u32>(y) * static_cast<u32>(width) + static_cast<u32>(x))));
  };
  for (s32 y = 0; y < height; ++y) {
    const s32 up = y == 0 ? height - 1 : y - 1;
    const s32 down = y == height - 1 ? 0 : y + 1;
    for (s32 x = 0; x < width; ++x) {
      const s32 left = x == 0 ? width - 1 : x - 1;
      const s32 right = x == width - 1 ? 0 : x + 1;
      // Still water gives 0 and the pixel stays in place. With 0 on the left and -62 on the right,
      // x = 10 in a width of 64 moves to 72 and wraps to 8.
      const s64 dx = s64{h(left, y)} - h(right, y);
      const s64 dy = s64{h(x, up)} - h(x, down);
      const u32 sx = static_cast<u32>(Wrap(x + static_cast<s32>(dx), width));
      const u32 sy = static_cast<u32>(Wrap(y + static_cast<s32>(dy), height));
      GuestMemcpy(g, to + static_cast<u32>(y) * stride + static_cast<u32>(x) * bytes,
                  from + sy * stride + sx * bytes, bytes);
    }
  }
}

// Sets a disc of cells to -depth, replacing their heights instead of adding to them. Parts beyond
// an edge wrap to the opposite side.
void RippleDrop(Env& g, Guest<TextureEffectTable>, s32 x, s32 y, s32 radius, s32 depth, u32 state) {
  const RippleState s = g[Guest<RippleState>{state}];
  const EngineImage image = g[Guest<EngineImage>{s.source()}];
  const s32 width = image.width();
  const s32 height = image.height();
  const s64 r2 = s64{radius} * radius;
  for (s64 i = s64{x} - radius; i < s64{x} + radius; ++i) {
    for (s64 j = s64{y} - radius; j < s64{y} + radius; ++j) {
      // Cells exactly at the radius are left out, which also keeps the disc symmetric although the
      // loops start at -radius and stop before +radius.
      if ((i - x) * (i - x) + (y - j) * (y - j) >= r2) continue;
      const u32 cell = static_cast<u32>(Wrap(j, height)) * static_cast<u32>(width) +
                       static_cast<u32>(Wrap(i, width));
      g.Store<u32>(s.current() + 4 * cell, static_cast<u32>(-depth));
    }
  }
}

// Lowers the cells around the point by small random amounts, adding to the waves already there.
void RippleRain(Env& g, Guest<TextureEffectTable>, s32 x, s32 y, u32, u32, u32 state) {
  const RippleState s = g[Guest<RippleState>{state}];
  const EngineImage image = g[Guest<EngineImage>{s.source()}];
  const s64 width = image.width();
  const s64 height = image.height();
  g.Call(sym::game::SeedRandom, SceneClockMs(g));
  // Two numbers are drawn and dropped, which shifts the sequence the cells receive. If the clock
  // has not moved since RippleStep seeded, they repeat the draws for x and y.
  g.Call(sym::game::Random);
  g.Call(sym::game::Random);
  const s64 r2 = s64{kRainRadius} * kRainRadius;
  // Clipped at the image's edges, unlike a drop, which wraps. Around (0, 0) in a 256 by 256 image
  // the far corner stays untouched: 130050 is above 90000.
  for (s64 i = std::max<s64>(s64{x} - kRainRadius, 0); i < std::min(s64{x} + kRainRadius, width);
       ++i) {
    for (s64 j = std::max<s64>(s64{y} - kRainRadius, 0); j < std::min(s64{y} + kRainRadius, height);
         ++j) {
      if ((i - x) * (i - x) + (j - y) * (j - y) >= r2) continue;
      const u32 cell = s.current() + 4 * static_cast<u32>(j * width + i);
      g.Store<u32>(cell, g.Load<u32>(cell) - static_cast<u32>(Rand(g) % 7));
    }
  }
}

// Frees what the state refers to before the state itself, including the texture given at creation,
// which the ripple therefore owns. The record passed in stays allocated for the caller to free.
u32 RippleDestroy(Env& g, Guest<TextureEffectTable> self, u32 holder) {
  const RippleHolder h = g[Guest<RippleHolder>{holder}];
  if (h.created() == 0) return 0;
  const u32 state = h.state();
  const RippleState s = g[Guest<RippleState>{state}];
  EngineFreeIfSet(g, self, s.current());
  EngineFreeIfSet(g, self, s.previous());
  if (s.source() != 0) g.Call(sym::game::ImageDestroy, u32{s.source()});
  if (s.output() != 0) g.Call(sym::game::ImageDestroy, u32{s.output()});
  TextureReleaseIfSet(g, self, s.texture());
  Free(g, state);
  // Marks the record empty, so later steps or a second destroy return 0 without using the freed
  // state.
  h.created() = 0;
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ProcTextureCreateFromEntry),
    QV_SYMBOL_ROW(Thiscall, game::ProcTextureCreate),
    QV_SYMBOL_ROW(Thiscall, game::ProcTextureUpdate),
    QV_SYMBOL_ROW(Thiscall, game::ProcTextureUpdateEntry),
    QV_SYMBOL_ROW(Thiscall, game::ProcTextureDestroy),
    QV_SYMBOL_ROW(Thiscall, game::ProcTextureDestroyEntry),
    QV_SYMBOL_ROW(Thiscall, game::RippleCreate),
    QV_SYMBOL_ROW(Thiscall, game::RippleStep),
    QV_SYMBOL_ROW(Thiscall, game::RipplePropagate),
    QV_SYMBOL_ROW(Thiscall, game::RippleRender),
    QV_SYMBOL_ROW(Thiscall, game::RippleDrop),
    QV_SYMBOL_ROW(Thiscall, game::RippleRain),
    QV_SYMBOL_ROW(Thiscall, game::RippleDestroy),
};

}  // namespace
}  // namespace qv::game

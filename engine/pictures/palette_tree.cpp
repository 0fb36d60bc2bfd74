/*
 * Gathers the colours of guest images in a sparse five-level tree and maps pixels to palette
 * indices through it. PaletteTreeOpen has to run first, since it fills the spread table that
 * PaletteKey reads and makes the pool and the root. Adding an image turns each pixel into a key,
 * descends by one nibble a level and adds to the leaf it reaches. Once the leaves have been given
 * an index byte, mapping walks the same key down again and reads that byte.
 */
#include "engine/pictures/palette_tree.h"

#include "engine/core/image_data.h"
#include "engine/worlds/fixed_pool.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/pictures.h"

namespace qv::game {
namespace {

constexpr u32 kLeafWords = 6;  // weight, four channel sums, sum of squares

f32 ChannelScale(const Env& g) {
  return g.Load<f32>(kPaletteChannelScale);
}

u32 Child(const Env& g, u32 node, u32 r) {
  return g.Load<u32>(node + 4 * r);
}

// The colour of a pixel: its own four bytes at depth 32, its palette entry at depth 4 or 8
// (one index a byte for both), none at other depths.
bool PixelColour(const Env& g, const Image& image, s32 x, s32 y, u32& colour) {
  const u32 row = image.pixels() + static_cast<u32>(y * s32{image.stride()});
  const s32 depth = image.depth();
  if (depth == 32) {
    colour = row + 4 * static_cast<u32>(x);
    return true;
  }
  if (depth == 4 || depth == 8) {
    colour = image.palette() + 4u * g.Load<u8>(row + static_cast<u32>(x));
    return true;
  }
  return false;
}

// Must accept the same depths as PixelColour: callers test this once per image and then ignore
// that function's result, so a depth let through by mistake would read a colour at address 0.
bool Palettised(s32 depth) {
  return depth == 32 || depth == 4 || depth == 8;
}

// Only the first 25 bytes of the slot mean anything in a leaf. The index starts at 255, which is
// what mapping returns for a leaf that has not been given an entry yet.
void ClearAsLeaf(Env& g, u32 slot) {
  for (u32 i = 0; i < kLeafWords; ++i) g.Store<u32>(slot + 4 * i, 0);
  g.Store<u8>(slot + 24, kPaletteNoIndex);
}

// All sixteen words have to be zeroed because a zero word is how the walks recognise a missing
// child; a leftover value would be followed as an address.
void ClearAsInner(Env& g, u32 slot) {
  for (u32 r = 0; r < 16; ++r) g.Store<u32>(slot + 4 * r, 0);
}

}  // namespace

// Takes the address of four colour bytes. For 200, 16, 40, 255 the five-bit values are 25, 2, 5
// and 31, their spreads 0x10011, 0x1000, 0x10100 and 0x11111, and the key is 0xB5399. The low
// nibble holds the top bit of each channel, so the root splits on the coarsest difference.
u32 PaletteKey(Env& g, u32 colour) {
  const auto spread = [&](u32 k) {
    return g.Load<u32>(kPaletteSpreadTable + 4 * (u32{g.Load<u8>(colour + k)} >> 3));
  };
  return spread(0) << 3 | spread(1) << 2 | spread(2) << 1 | spread(3);
}

u32 PaletteTreeAllocNode(Env& g, u32 pool) {
  return g.Call(EngineMemory(g).pool_allocate(), Guest<FixedPool>{pool});
}

// Stops at a slot the pool could not give: the caller gets 0 and writes nothing.
u32 PaletteTreeDescend(Env& g, u32 node, u32 key, Guest<PaletteTree> tree, s32 levels) {
  for (s32 level = levels; level > 0 && node != 0; --level) {
    u32 child = Child(g, node, key & 15);
    if (child == 0) {
      child = PaletteTreeAllocNode(g, g[tree].pool());
      // Inner nodes made earlier in this walk stay linked to their parents, so closing the tree
      // still finds and frees them.
      if (child == 0) return 0;
      if (level == 1) {
        ClearAsLeaf(g, child);
      } else {
        ClearAsInner(g, child);
      }
      g.Store<u32>(node + 4 * (key & 15), child);
    }
    node = child;
    key >>= 4;
  }
  return node;
}

// Answers 1 even when an allocation was refused. The refusal shows only as a zero field, which the
// other functions test for.
u32 PaletteTreeOpen(Env& g, Guest<PaletteTree> tree) {
  for (u32 v = 0; v < 32; ++v) {
    // Reverses the five bits and puts one in each nibble: 16 becomes 1, 1 becomes 0x10000 and 31
    // becomes 0x11111. The gaps leave room for the other three channels.
    const u32 spread =
        (v >> 4 & 1) | (v >> 3 & 1) << 4 | (v >> 2 & 1) << 8 | (v >> 1 & 1) << 12 | (v & 1) << 16;
    g.Store<u32>(kPaletteSpreadTable + 4 * v, spread);
  }
  const PaletteTree t = g[tree];
  t.boxes() = g.Call(EngineMemory(g).zero_allocate(), kPaletteBoxCount, kPaletteBoxSize);
  t.variances() = g.Call(EngineMemory(g).zero_allocate(), kPaletteBoxCount, 4u);
  const Guest<FixedPool> pool = FixedPoolCreate(g, kPaletteNodeSize, kPaletteNodesPerBlock, 0);
  t.pool() = pool.address;
  // Cleared before the pool is tested, so a tree without a pool has a zero root and adding images
  // to it does nothing.
  t.root() = 0;
  if (pool.address != 0) {
    const u32 root = PaletteTreeAllocNode(g, pool.address);
    if (root != 0) ClearAsInner(g, root);
    t.root() = root;
  }
  return 1;
}

void PaletteTreeAddImage(Env& g, Guest<PaletteTree> tree, Guest<Image> image_ptr, f32 weight) {
  const Image image = g[image_ptr];
  const u32 root = g[tree].root();
  if (!Palettised(image.depth()) || root == 0) return;
  const f32 scale = ChannelScale(g);
  for (s32 y = 0; y < image.height(); ++y) {
    for (s32 x = 0; x < image.width(); ++x) {
      u32 colour = 0;
      PixelColour(g, image, x, y, colour);
      const u32 key = PaletteKey(g, colour);
      const u32 leaf = PaletteTreeDescend(g, root, key, tree, 5);
      // A refused node ends the whole image; what the earlier pixels added stays in the tree.
      if (leaf == 0) return;
      f32 c[4];
      for (u32 k = 0; k < 4; ++k) c[k] = static_cast<f32>(g.Load<u8>(colour + k)) * scale * weight;
      g.Store<f32>(leaf, g.Load<f32>(leaf) + weight);
      for (u32 k = 0; k < 4; ++k)
        g.Store<f32>(leaf + 4 + 4 * k, g.Load<f32>(leaf + 4 + 4 * k) + c[k]);
      // Single-precision sums round at each step, so changing the order of these additions can
      // change the stored value.
      const f32 squares = ((c[2] * c[2] + c[3] * c[3]) + c[1] * c[1]) + c[0] * c[0];
      g.Store<f32>(leaf + 20, g.Load<f32>(leaf + 20) + weight * squares);
    }
  }
}

// The levels argument is the number of steps left down to the leaves: 5 from the root, 4 from one
// of its children. A node reached with none left is a leaf.
u32 PaletteTreeCountLeaves(Env& g, u32 node, s32 levels) {
  if (node == 0) return 0;
  if (levels <= 0) return 1;
  u32 count = 0;
  for (u32 r = 0; r < 16; ++r) count += PaletteTreeCountLeaves(g, Child(g, node, r), levels - 1);
  return count;
}

// Walks depth first in child order and hands the next free entry number from call to call. The
// palette needs room for four bytes per leaf, and the index byte can tell at most 256 leaves
// apart.
u32 PaletteTreeEmitLeaves(Env& g, u32 node, u32 palette, u32 next, s32 levels) {
  if (node == 0) return next;
  if (levels > 0) {
    for (u32 r = 0; r < 16; ++r) {
      next = PaletteTreeEmitLeaves(g, Child(g, node, r), palette, next, levels - 1);
    }
    return next;
  }
  const f32 threshold = g.Load<f32>(kPaletteWeightThreshold);
  const f32 weight = g.Load<f32>(node);
  // Above the threshold this gives the mean: a sum of 407 at weight 2 and scale 1 comes to 203.5
  // and is cut to 203. At or below it the sums are multiplied by the threshold, which avoids
  // dividing by a weight near zero.
  const f32 f = weight > threshold ? g.Load<f32>(kPalettePaletteScale) / weight : threshold;
  for (u32 k = 0; k < 4; ++k) {
    const f32 value = g.Load<f32>(node + 4 + 4 * k) * f;
    g.Store<u8>(palette + 4 * next + k, static_cast<u8>(cpu::TruncateToInt<s32>(value)));
  }
  g.Store<u8>(node + 24, static_cast<u8>(next));
  return next + 1;
}

// A missing child gives index 0: only colours that were added have leaves.
u32 PaletteTreeLookup(Env& g, u32 node, u32 key, s32 levels) {
  for (s32 level = levels; level > 0 && node != 0; --level) {
    node = Child(g, node, key & 15);
    key >>= 4;
  }
  return node == 0 ? 0 : g.Load<u8>(node + 24);
}

void PaletteTreeMapImage(Env& g, u32 pixels, s32 stride, s32 depth, u32 pack,
                         Guest<PaletteTree> tree, Guest<Image> image_ptr) {
  const Image image = g[image_ptr];
  const u32 root = g[tree].root();
  if (!Palettised(image.depth())) return;
  // The depth argument describes the output and is separate from the image's own depth.
  const bool packed = depth == 4 && pack != 0;
  for (s32 y = 0; y < image.height(); ++y) {
    const u32 row = pixels + static_cast<u32>(y * stride);
    for (s32 x = 0; x < image.width(); ++x) {
      u32 colour = 0;
      PixelColour(g, image, x, y, colour);
      const u32 key = PaletteKey(g, colour);
      // The first step is taken here, so the lookup gets the remaining four nibbles and four
      // levels. Without a root every pixel gets index 0.
      const u32 child = root == 0 ? 0 : Child(g, root, key & 15);
      const u8 index = static_cast<u8>(PaletteTreeLookup(g, child, key >> 4, 4));
      if (packed) {
        const u32 at = row + static_cast<u32>(x / 2);
        const u8 held = g.Load<u8>(at);
        // Even pixels take the low nibble and odd ones the high nibble. Indices 3 and 5 written
        // over 0x00 give 0x03 and then 0x53; only the low four bits of an index survive.
        g.Store<u8>(at, (x & 1) != 0 ? static_cast<u8>((held & 0x0F) | index << 4)
                                     : static_cast<u8>((held & 0xF0) | (index & 0x0F)));
      } else {
        g.Store<u8>(row + static_cast<u32>(x), index);
      }
    }
  }
}

// Children go first because their addresses are read from the node itself. The level count must be
// exact: a leaf holds float sums where an inner node holds addresses, and one level too many would
// free those as nodes.
void PaletteTreeFreeSubtree(Env& g, Guest<PaletteTree> tree, u32 node, s32 levels) {
  if (node == 0) return;
  if (levels > 0) {
    for (u32 r = 0; r < 16; ++r) PaletteTreeFreeSubtree(g, tree, Child(g, node, r), levels - 1);
  }
  g.Call(EngineMemory(g).pool_free(), Guest<FixedPool>{g[tree].pool()}, node);
}

void PaletteTreeClose(Env& g, Guest<PaletteTree> tree) {
  const PaletteTree t = g[tree];
  const u32 root = t.root();
  if (root != 0) {
    for (u32 r = 0; r < 16; ++r) PaletteTreeFreeSubtree(g, tree, Child(g, root, r), 4);
    g.Call(EngineMemory(g).pool_free(), Guest<FixedPool>{t.pool()}, root);
  }
  // The pool goes after its nodes, since each node is handed back to it.
  if (t.pool() != 0) FixedPoolDestroy(g, Guest<FixedPool>{t.pool()});
  t.root() = 0;
  if (t.variances() != 0) g.Call(EngineMemory(g).free(), u32{t.variances()});
  if (t.boxes() != 0) g.Call(EngineMemory(g).free(), u32{t.boxes()});
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PaletteTreeOpen),
    QV_SYMBOL_ROW(Cdecl, game::PaletteTreeAddImage),
    QV_SYMBOL_ROW(Cdecl, game::PaletteTreeMapImage),
    QV_SYMBOL_ROW(Cdecl, game::PaletteTreeClose),
    QV_SYMBOL_ROW(Cdecl, game::PaletteTreeCountLeaves),
    QV_SYMBOL_ROW(Cdecl, game::PaletteTreeEmitLeaves),
    QV_SYMBOL_ROW(Cdecl, game::PaletteTreeLookup),
    QV_SYMBOL_ROW(Cdecl, game::PaletteTreeFreeSubtree),
    QV_SYMBOL_ROW(Cdecl, game::PaletteKey),
    QV_SYMBOL_ROW(Cdecl, game::PaletteTreeDescend),
    QV_SYMBOL_ROW(Cdecl, game::PaletteTreeAllocNode),
};

}  // namespace
}  // namespace qv::game

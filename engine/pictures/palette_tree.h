#pragma once
// The colour tree: a sparse 16-way tree over four 5-bit channels whose leaves gather
// weighted colour statistics, from which a palette is chosen and pixels are mapped to
// palette indices. Its arithmetic is single precision at every step, whatever the
// precision control says.

#include "engine/core/image_data.h"
#include "engine/pictures/image.h"
#include "runtime/guest.h"

namespace qv::game {

struct PaletteTree : GuestRecord<16> {
  auto boxes() const { return Field<u32, 0>(); }
  auto variances() const { return Field<u32, 4>(); }
  auto root() const { return Field<u32, 8>(); }
  auto pool() const { return Field<u32, 12>(); }
};

// A leaf slot of the node pool; inner nodes hold 16 child addresses instead.
struct PaletteLeaf : GuestRecord<64> {
  auto weight() const { return Field<f32, 0>(); }
  // Channel sums 0 to 3 follow at +4, +8, +12 and +16.
  auto squares() const { return Field<f32, 20>(); }
  auto index() const { return Field<u8, 24>(); }
};

constexpr u32 kPaletteNodeSize = 64;
constexpr u32 kPaletteNodesPerBlock = 64;
constexpr u32 kPaletteBoxCount = 256;
constexpr u32 kPaletteBoxSize = 8;
constexpr u32 kPaletteNoIndex = 255;

u32 PaletteTreeOpen(Env& g, Guest<PaletteTree> tree);
void PaletteTreeAddImage(Env& g, Guest<PaletteTree> tree, Guest<Image> image, f32 weight);
void PaletteTreeMapImage(Env& g, u32 pixels, s32 stride, s32 depth, u32 pack,
                         Guest<PaletteTree> tree, Guest<Image> image);
void PaletteTreeClose(Env& g, Guest<PaletteTree> tree);
u32 PaletteTreeCountLeaves(Env& g, u32 node, s32 levels);
u32 PaletteTreeEmitLeaves(Env& g, u32 node, u32 palette, u32 next, s32 levels);
u32 PaletteTreeLookup(Env& g, u32 node, u32 key, s32 levels);
void PaletteTreeFreeSubtree(Env& g, Guest<PaletteTree> tree, u32 node, s32 levels);
u32 PaletteKey(Env& g, u32 colour);
u32 PaletteTreeDescend(Env& g, u32 node, u32 key, Guest<PaletteTree> tree, s32 levels);
u32 PaletteTreeAllocNode(Env& g, u32 pool);

// Box sums, laid out like a leaf; +24 is set to 255 when they are cleared.
struct PaletteBoxSums : GuestRecord<28> {
  auto weight() const { return Field<f32, 0>(); }
  auto squares() const { return Field<f32, 20>(); }
  auto index() const { return Field<u8, 24>(); }
};

// Boxes are 8 bytes: the low corner, then the exclusive high corner, one byte a channel,
// in grid units 0 to 32. A cell's corner travels as its four bytes packed in a word.
void PaletteBuild(Env& g, u32 palette, u32 count, Guest<PaletteTree> tree);
void PaletteBoxAssignIndex(Env& g, u32 node, u32 corner, s32 level, u32 box, u32 index);
void PaletteBoxSum(Env& g, u32 node, u32 corner, s32 level, u32 box, Guest<PaletteBoxSums> sums);
void PaletteBoxAssignIndexAll(Env& g, u32 box, u32 index, u32 root);
Guest<PaletteBoxSums> PaletteBoxSumAll(Env& g, u32 root, Guest<PaletteBoxSums> sums, u32 box);
f32 PaletteBoxVariance(Env& g, u32 box, u32 root);
f32 PaletteBoxMaximize(Env& g, u32 box, s32 axis, u32 cut, Guest<PaletteBoxSums> whole, u32 root);
u32 PaletteBoxCut(Env& g, u32 root, u32 box, u32 second);

}  // namespace qv::game

/*
 * Fills a palette of a given size from a colour tree whose leaves carry weights, channel sums and
 * squares. If the leaves fit, they become entries directly; otherwise a box around the whole
 * four-channel space is cut repeatedly, the one with the largest variance first, until there are
 * enough boxes or none qualifies. Box totals are not cached: a sum, a variance or a trial cut
 * walks the tree again from the root. Finally the leaves in a box receive its index, and the box's
 * mean colour becomes the entry.
 */
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/pictures/palette_tree.h"
#include "symbols/engine/pictures.h"

namespace qv::game {
namespace {

// One past the last coordinate, 32, in each channel: a box's low corner is inclusive and its high
// corner exclusive.
constexpr u32 kWholeSpaceHigh = 0x20202020;

f32 Threshold(const Env& g) {
  return g.Load<f32>(kPaletteWeightThreshold);
}

u32 Byte(u32 word, u32 k) {
  return word >> (8 * k) & 0xFF;
}

// Matches the six floats at the start of both a leaf and a PaletteBoxSums record; a leaf's index
// byte follows at offset 24.
struct Sums {
  f32 weight, s[4], squares;
};

Sums LoadSums(const Env& g, u32 at) {
  Sums r{};
  r.weight = g.Load<f32>(at);
  for (u32 k = 0; k < 4; ++k) r.s[k] = g.Load<f32>(at + 4 + 4 * k);
  r.squares = g.Load<f32>(at + 20);
  return r;
}

// Calls act on each leaf of the tree below node that lies inside the box.
template <class Act>
void VisitBox(const Env& g, u32 node, u32 corner, s32 level, u32 box, const Act& act) {
  if (node == 0) return;
  const u32 low = g.Load<u32>(box), high = g.Load<u32>(box + 4);
  const u32 side = 1u << level;
  bool inside = true;
  for (u32 k = 0; k < 4; ++k) {
    const u32 p = Byte(corner, k);
    // With half-open ranges, a box ending at 8 does not touch a node starting at 8, so that
    // subtree is skipped.
    if (p >= Byte(high, k) || Byte(low, k) >= p + side) return;
    if (p + side > Byte(high, k) || Byte(low, k) > p) inside = false;
  }
  // At level 0 the side is 1, so a node that passed the overlap test is inside. The walk therefore
  // ends at leaves and never takes their floats for children.
  if (inside && level == 0) {
    act(node);
    return;
  }
  const u32 half = level > 0 ? 1u << (level - 1) : 0;
  for (u32 r = 0; r < 16; ++r) {
    u32 child_corner = corner;
    for (u32 k = 0; k < 4; ++k) {
      // Bit 3 of r moves channel 0 and bit 0 moves channel 3: at level 5, r = 8 adds 16 to channel
      // 0.
      if ((r >> (3 - k) & 1) != 0) child_corner += half << (8 * k);
    }
    VisitBox(g, g.Load<u32>(node + 4 * r), child_corner, level - 1, box, act);
  }
}

// The parentheses fix the rounding, since float addition is not associative; regrouping could
// change which of two close scores wins.
f32 SquaredLength(const Sums& x) {
  return ((x.s[2] * x.s[2] + x.s[3] * x.s[3]) + x.s[1] * x.s[1]) + x.s[0] * x.s[0];
}

}  // namespace

void PaletteBoxAssignIndex(Env& g, u32 node, u32 corner, s32 level, u32 box, u32 index) {
  VisitBox(g, node, corner, level, box,
           [&](u32 leaf) { g.Store<u8>(leaf + 24, static_cast<u8>(index)); });
}

// Adds to what sums already holds, so the record must be zeroed first, as PaletteBoxSumAll does.
void PaletteBoxSum(Env& g, u32 node, u32 corner, s32 level, u32 box, Guest<PaletteBoxSums> sums) {
  VisitBox(g, node, corner, level, box, [&](u32 leaf) {
    for (u32 i = 0; i < 6; ++i) {
      const u32 at = sums.address + 4 * i;
      g.Store<f32>(at, g.Load<f32>(at) + g.Load<f32>(leaf + 4 * i));
    }
  });
}

void PaletteBoxAssignIndexAll(Env& g, u32 box, u32 index, u32 root) {
  PaletteBoxAssignIndex(g, root, 0, 5, box, index);
}

Guest<PaletteBoxSums> PaletteBoxSumAll(Env& g, u32 root, Guest<PaletteBoxSums> sums, u32 box) {
  for (u32 i = 0; i < 6; ++i) g.Store<f32>(sums.address + 4 * i, 0.0f);
  g[sums].index() = 255;
  PaletteBoxSum(g, root, 0, 5, box, sums);
  return sums;
}

// Squares minus the squared length of the sums over the weight: unit weights at 0 and 2 in one
// channel give 4 - 4 / 2 = 2.
f32 PaletteBoxVariance(Env& g, u32 box, u32 root) {
  StackLocal local(g, PaletteBoxSums::kSize);
  const Sums s = LoadSums(g, PaletteBoxSumAll(g, root, {local.Address()}, box).address);
  local.Release();
  const f32 mean_part = ((s.s[3] * s.s[3] + s.s[2] * s.s[2]) + s.s[1] * s.s[1]) + s.s[0] * s.s[0];
  return s.squares - mean_part / s.weight;
}

f32 PaletteBoxMaximize(Env& g, u32 box, s32 axis, u32 cut, Guest<PaletteBoxSums> whole, u32 root) {
  if (axis < 1 || axis > 4) return 0.0f;
  const u32 k = static_cast<u32>(axis - 1);
  g.Store<s32>(cut, -1);
  const f32 threshold = Threshold(g);
  const Sums w = LoadSums(g, whole.address);
  StackLocal local(g, PaletteBoxSums::kSize + 8);
  const u32 half = local.Address() + PaletteBoxSums::kSize;
  f32 best = 0.0f, previous = 0.0f;
  const u32 low = g.Load<u8>(box + k), high = g.Load<u8>(box + 4 + k);
  for (u32 c = low; c < high; ++c) {
    CopyGuest(g, half, box, 8);
    g.Store<u8>(half + 4 + k, static_cast<u8>(c));
    const Sums h = LoadSums(g, PaletteBoxSumAll(g, root, {local.Address()}, half).address);
    Sums o{};
    o.weight = w.weight - h.weight;
    for (u32 j = 0; j < 4; ++j) o.s[j] = w.s[j] - h.s[j];
    if (!(h.weight > threshold && o.weight > threshold)) continue;
    // The total of the squares is the same for any cut, so a higher score means less variance left
    // in the halves.
    const f32 score = SquaredLength(h) / h.weight + SquaredLength(o) / o.weight;
    if (score > best) {
      best = score;
      g.Store<s32>(cut, static_cast<s32>(c));
      previous = score;
    } else if (score < previous) {
      // Stops at the first fall: scores of 5, 7, 6 keep the cut that gave 7, and later cuts go
      // untried.
      break;
    } else {
      previous = score;
    }
  }
  local.Release();
  return best;
}

u32 PaletteBoxCut(Env& g, u32 root, u32 box, u32 second) {
  StackLocal local(g, PaletteBoxSums::kSize + 16);
  const Guest<PaletteBoxSums> whole = PaletteBoxSumAll(g, root, {local.Address()}, box);
  const u32 cuts = local.Address() + PaletteBoxSums::kSize;
  f32 best = 0.0f;
  s32 axis = 0;
  const f32 threshold = Threshold(g);
  f32 scores[4];
  for (s32 a = 1; a <= 4; ++a) {
    scores[a - 1] = PaletteBoxMaximize(g, box, a, cuts + 4 * static_cast<u32>(a - 1), whole, root);
  }
  for (s32 a = 1; a <= 4; ++a) {
    // Axis 0 means that none is accepted yet; on equal scores the lower axis stays.
    if (scores[a - 1] > threshold && (axis == 0 || scores[a - 1] > best)) {
      best = scores[a - 1];
      axis = a;
    }
  }
  const s32 at = axis == 0 ? -1 : g.Load<s32>(cuts + 4 * static_cast<u32>(axis - 1));
  local.Release();
  if (axis == 0 || at < 0) return 0;
  const u32 k = static_cast<u32>(axis - 1);
  // Copied before box shrinks. A range of 0 to 32 cut at 12 leaves 0 to 12 in box and 12 to 32 in
  // second.
  CopyGuest(g, second, box, 8);
  g.Store<u8>(box + 4 + k, static_cast<u8>(at));
  g.Store<u8>(second + k, static_cast<u8>(at));
  return 1;
}

// Without the arrays (a refused allocation at open) there are no boxes to cut: the
// entries are left black and the leaves without an index.
void PaletteBuild(Env& g, u32 palette, u32 count, Guest<PaletteTree> tree) {
  const PaletteTree t = g[tree];
  const u32 root = t.root();
  u32 leaves = 0;
  if (root != 0) {
    for (u32 r = 0; r < 16; ++r) leaves += PaletteTreeCountLeaves(g, g.Load<u32>(root + 4 * r), 4);
  }
  if (count >= leaves) {
    const u32 n = PaletteTreeEmitLeaves(g, root, palette, 0, 5);
    for (u32 j = n; j < count; ++j) g.Store<u32>(palette + 4 * j, 0);
    return;
  }
  const u32 boxes = t.boxes(), variances = t.variances();
  if (boxes == 0 || variances == 0) {
    for (u32 j = 0; j < count; ++j) g.Store<u32>(palette + 4 * j, 0);
    return;
  }
  const f32 threshold = Threshold(g);
  g.Store<u32>(boxes, 0);
  g.Store<u32>(boxes + 4, kWholeSpaceHigh);
  g.Store<f32>(variances, PaletteBoxVariance(g, boxes, root));
  u32 n = 1;
  if (count >= 2) {
    while (n < count) {
      s32 next = -1;
      f32 largest = 0.0f;
      for (u32 i = 0; i < n; ++i) {
        const f32 v = g.Load<f32>(variances + 4 * i);
        if (v > threshold && (next < 0 || v > largest)) {
          next = static_cast<s32>(i);
          largest = v;
        }
      }
      if (next < 0) break;
      const u32 chosen = boxes + kPaletteBoxSize * static_cast<u32>(next);
      const u32 fresh = boxes + kPaletteBoxSize * n;
      if (PaletteBoxCut(g, root, chosen, fresh) != 0) {
        g.Store<f32>(variances + 4 * static_cast<u32>(next), PaletteBoxVariance(g, chosen, root));
        g.Store<f32>(variances + 4 * n, PaletteBoxVariance(g, fresh, root));
        ++n;
      } else {
        // Nothing was cut and n did not grow; with its old variance this box would be picked again
        // without end.
        g.Store<f32>(variances + 4 * static_cast<u32>(next), 0.0f);
      }
    }
  }
  const f32 scale = g.Load<f32>(kPalettePaletteScale);
  StackLocal local(g, PaletteBoxSums::kSize);
  for (u32 j = 0; j < count; ++j) {
    const u32 box = boxes + kPaletteBoxSize * j;
    PaletteBoxAssignIndexAll(g, box, j, root);
    const Sums s = LoadSums(g, PaletteBoxSumAll(g, root, {local.Address()}, box).address);
    const f32 f = s.weight > threshold ? scale / s.weight : threshold;
    for (u32 c = 0; c < 4; ++c) {
      // Truncates toward zero, so a channel of 99.9 is stored as 99.
      g.Store<u8>(palette + 4 * j + c, static_cast<u8>(cpu::TruncateToInt<s32>(s.s[c] * f)));
    }
  }
  local.Release();
}

namespace {

// Ties the functions above to their symbols; helpers in the unnamed namespace, such as VisitBox,
// have no row.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PaletteBuild),
    QV_SYMBOL_ROW(Cdecl, game::PaletteBoxAssignIndex),
    QV_SYMBOL_ROW(Cdecl, game::PaletteBoxSum),
    QV_SYMBOL_ROW(Cdecl, game::PaletteBoxAssignIndexAll),
    QV_SYMBOL_ROW(Cdecl, game::PaletteBoxSumAll),
    QV_SYMBOL_ROW(Cdecl, game::PaletteBoxVariance),
    QV_SYMBOL_ROW(Cdecl, game::PaletteBoxMaximize),
    QV_SYMBOL_ROW(Cdecl, game::PaletteBoxCut),
};

}  // namespace
}  // namespace qv::game

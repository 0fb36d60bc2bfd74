/*
 * Turns item choices into calls on marker objects and measures the angle between two directions.
 * For items 0 to 6 a jump table picks a group of four stage flags, and each set flag stands for a
 * pair of marker ids that are looked up in S's child list and resolved to object handles. Item 7
 * bypasses the table and has one flag and one pair. Selecting and deselecting walk the same flags
 * and pairs, so the two tables of first flags must agree. The rows at the end bind the functions
 * to their symbols as cdecl.
 */
#include "game/levels/selection_markers.h"

#include <array>
#include <cmath>

#include "engine/transforms/engine_float.h"
#include "game/commands/child_list_owner.h"
#include "game/commands/child_records.h"
#include "game/common/guest_calls.h"
#include "game/levels/image_data.h"
#include "game/records/shell.h"
#include "runtime/math/math.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/levels.h"

namespace qv::game {
namespace {

constexpr u32 kLastItem = 7;
constexpr u32 kFlagsPerItem = 4;
constexpr u32 kLastItemFlag = 30;
constexpr u32 kLastItemCue = 0x200000D;
constexpr u32 kPairBytes = 8;
// Four pairs of 8 bytes fill one item's block, so this must change together with kFlagsPerItem and
// kPairBytes.
constexpr u32 kItemPairBytes = 32;
constexpr u32 kNoCue = 0xFFFFFFFF;

// Each item's first flag and cue, in the order the routines list their handlers.
struct ItemCase {
  u32 first_flag;
  u32 cue;
};
constexpr std::array<u32, 7> kSelectedLabels = {0xAACD2, 0xAACEC, 0xAAD03, 0xAAD1A,
                                                0xAAD31, 0xAAD48, 0xAAD5F};
// Indexed by the jump table's case, not by the item. The runs of four cover flags 2 to 29 without
// overlap, which leaves flag 30 to item 7.
constexpr std::array<ItemCase, 7> kSelectedCases = {{{14, 0x2000006},
                                                     {18, 0x2000007},
                                                     {22, 0x2000008},
                                                     {6, 0x2000009},
                                                     {10, 0x200000A},
                                                     {26, 0x200000B},
                                                     {2, 0x200000C}}};
constexpr std::array<u32, 7> kDeselectedLabels = {0xAAF11, 0xAAF21, 0xAAF31, 0xAAF41,
                                                  0xAAF51, 0xAAF61, 0xAAF71};
// Must match the first flags in kSelectedCases, or leaving an item would resume other markers than
// choosing it paused.
constexpr std::array<u32, 7> kDeselectedFirstFlags = {14, 18, 22, 6, 10, 26, 2};

constexpr f32 kRightAngle = 90.0f;

// A component counts as zero below the threshold; its magnitude is taken by a sign test.
bool Small(Env& g, f32 v) {
  const f32 magnitude = v < g[kFloatZero] ? -v : v;
  return magnitude < g[kPvsVisibleArea];
}

// The unsigned angle of (x, y) from the x axis in degrees, 90 for a small x; the quotient
// is rounded to single precision before its arc tangent.
f32 HalfPlaneAngle(Env& g, f32 x, f32 y) {
  // Keeps the division below away from a zero or tiny divisor.
  if (Small(g, x)) return kRightAngle;
  const f32 slope = (Load(g, y) / Load(g, x)).Single();
  const Real radians = Load(g, slope).Constant(math::Atan(slope));
  const Real degrees =
      radians / Real{g.ctx, g[kCameraRadiansDivisor]} * Real{g.ctx, g[kCameraDegreesFactor]};
  // The sign is dropped here because InQuadrant restores it from x and y: (1, -1) gives 45 here
  // and -45 there.
  return static_cast<f32>(std::fabs(degrees.value()));
}

// Places the unsigned angle by the signs of x and y. The three conditions exclude each other, so
// at most one adjustment applies, and results run from -90 to 270: (-1, -1) gives 45 + 180 = 225.
f32 InQuadrant(Env& g, f32 angle, f32 x, f32 y) {
  const f32 z = g[kFloatZero];
  const Real half = Load(g, g[kCameraHalfTurn]);
  if (x >= z && y < z) angle = -angle;
  if (x < z && y <= z) angle = (Load(g, angle) + half).Single();
  if (x < z && y > z) angle = (half - Load(g, angle)).Single();
  return angle;
}

bool FlagSet(Env& g, u32 flag) {
  return g[Guest<u32>{g[CurrentShell(g)].state().stage_flags().Address()}.At(flag)] != 0;
}

// The marker's node in S's child list, 0 for the no-marker id or an id no node has.
u32 MarkerNode(Env& g, Guest<WorldRoot> s, u32 id) {
  if (id == kFirstChildId) return 0;
  return g.Call(sym::game::ChildListFindById, g[s].child_list_owner().Get().address, id);
}

// The node must not be 0; the callers return before this when the lookup fails.
u32 HandleOf(Env& g, u32 node) {
  return g[Guest<ChildListNode>{node}].target();
}

// Visits both markers of each set flag of the item's group; true when a flag was set.
template <class Visit>
bool ForSetFlags(Env& g, u32 item, u32 first, Visit visit) {
  bool any = false;
  for (u32 k = first; k < first + kFlagsPerItem; ++k) {
    if (!FlagSet(g, k)) continue;
    // For item 1, whose flags start at 18, flag 21 gives offset 32 + 8 * 3 = 56 from kMarkerPairs.
    const u32 pair = kMarkerPairs + kItemPairBytes * item + kPairBytes * (k - first);
    visit(g.Load<u32>(pair));
    visit(g.Load<u32>(pair + 4));
    // Depends on the flag alone, so it holds even when neither marker id has a node.
    any = true;
  }
  return any;
}

}  // namespace

f64 AngleDifferenceDegrees(Env& g, f32 x1, f32 y1, f32 x2, f32 y2) {
  const f32 zero = g[kFloatZero];
  if (Small(g, x1) && Small(g, y1)) return zero;
  if (Small(g, x2) && Small(g, y2)) return zero;
  const f32 a1 = InQuadrant(g, HalfPlaneAngle(g, x1, y1), x1, y1);
  const f32 a2 = InQuadrant(g, HalfPlaneAngle(g, x2, y2), x2, y2);
  // From (-1, -1) to (1, -1) this is -45 - 225 = -270, not 90.
  return (Load(g, a2) - Load(g, a1)).value();
}

void SetItemMarkerInWorld(Env& g, Guest<WorldRoot> s, u32 item, u32 attach) {
  // Only the low byte counts, and it is sign-extended: 0xFFFFFF02 selects entry 2. The caller must
  // pass an index within the table.
  const u32 index = static_cast<u32>(static_cast<s32>(static_cast<s8>(item)));
  const u32 id = g.Load<u32>(kItemMarkerIds + 4 * index);
  const u32 node = g.Call(sym::game::ChildListFindById, g[s].child_list_owner().Get().address, id);
  if (node == 0) return;
  // The node comes from S's child list, but the handle is applied to the global world's object
  // table.
  g.Call(sym::game::HandleSetInWorld, g[CurrentWorldRoot(g)].object_table().Get().address,
         HandleOf(g, node), attach, 0u);
}

void MarkItemSelected(Env& g, Guest<WorldRoot> s, u32 item) {
  const u32 i = item & 0xFF;
  if (i > kLastItem) return;
  if (i == kLastItem) {
    if (!FlagSet(g, kLastItemFlag)) return;
    // Item 7 plays its cue before touching its markers; the other items play theirs afterwards,
    // once a set flag has been found.
    g.Call(sym::game::PlaySoundCue, kLastItemCue, 0u);
    HighlightMarker(g, s, g.Load<u32>(kLastItemMarkerA));
    HighlightMarker(g, s, g.Load<u32>(kLastItemMarkerB));
    return;
  }
  const u32 c = JumpTableCase(g, kMarkSelectedTable, i, kSelectedLabels);
  if (c == kJumpedAway) return;
  const ItemCase chosen = kSelectedCases[c];
  // The case supplies the flags and the cue, while the item itself still selects the block of
  // marker pairs.
  const bool any = ForSetFlags(g, i, chosen.first_flag, [&](u32 id) { HighlightMarker(g, s, id); });
  if (chosen.cue != kNoCue && any) g.Call(sym::game::PlaySoundCue, chosen.cue, 0u);
}

void MarkItemDeselected(Env& g, Guest<WorldRoot> s, u32 item) {
  const u32 i = item & 0xFF;
  if (i > kLastItem) return;
  if (i == kLastItem) {
    if (!FlagSet(g, kLastItemFlag)) return;
    UnhighlightMarker(g, s, g.Load<u32>(kLastItemMarkerA));
    UnhighlightMarker(g, s, g.Load<u32>(kLastItemMarkerB));
    return;
  }
  const u32 c = JumpTableCase(g, kMarkDeselectedTable, i, kDeselectedLabels);
  if (c == kJumpedAway) return;
  ForSetFlags(g, i, kDeselectedFirstFlags[c], [&](u32 id) { UnhighlightMarker(g, s, id); });
}

void HighlightMarker(Env& g, Guest<WorldRoot> s, u32 id) {
  const u32 node = MarkerNode(g, s, id);
  if (node == 0) return;
  const u32 h = HandleOf(g, node);
  const WorldRoot global = g[CurrentWorldRoot(g)];
  g.Call(sym::game::HandleSetTimedMode, global.object_table().Get().address, h, 0u, 2u, 1u);
  g.Call(sym::game::HandlePauseAnimation, global.object_table().Get().address, h);
  // The position is looked up in S's object table, unlike the two calls above, and is handed on as
  // an address.
  const u32 position = g.Call(sym::game::HandleGetPosition, g[s].object_table().Get().address, h);
  const u32 world = CurrentEngineWorldUnchecked(g).address;
  g.Call(sym::game::BodyBurstSpawn, world, position);
}

void UnhighlightMarker(Env& g, Guest<WorldRoot> s, u32 id) {
  const u32 node = MarkerNode(g, s, id);
  if (node == 0) return;
  g.Call(sym::game::HandleResumeAnimation, g[CurrentWorldRoot(g)].object_table().Get().address,
         HandleOf(g, node), 1u);
  // This takes the engine world of S, whereas the burst in HighlightMarker goes to the current
  // one.
  g.Call(sym::game::ForEachSlotOfTen, EngineWorldOf(g, s).address);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::AngleDifferenceDegrees),
    QV_SYMBOL_ROW(Cdecl, game::SetItemMarkerInWorld),
    QV_SYMBOL_ROW(Cdecl, game::MarkItemSelected),
    QV_SYMBOL_ROW(Cdecl, game::MarkItemDeselected),
    QV_SYMBOL_ROW(Cdecl, game::HighlightMarker),
    QV_SYMBOL_ROW(Cdecl, game::UnhighlightMarker),
};

}  // namespace
}  // namespace qv::game

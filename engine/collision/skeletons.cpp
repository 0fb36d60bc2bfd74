/*
 * Creates, copies and destroys skeletons, and keeps the table of keyframe kinds whose functions
 * they use. A full skeleton owns its record, with the key blocks in the same allocation, and
 * separate arrays of nodes and matrices. A sub-skeleton owns only a record and points into its
 * parent's arrays, so the parent must outlive it. A new skeleton has no kind functions until a
 * registered kind is set on it. Failed allocations come back as null, with whatever was already
 * allocated freed again.
 */
#include "engine/collision/skeletons.h"

#include <cstdint>

#include "engine/collision/frame_links.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/guest.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

// Below 0, where play starts, so a newly cleared player has no callback time within its animation.
constexpr f32 kNoCallbackTime = -1.0f;
constexpr u32 kSubStackRoom = 31;
// Must be a power of two, since the alignment is done with a mask.
constexpr u32 kMatrixArrayAlignment = 16;

// Computed in 64 bits so that a huge count gives a size KeyframeAllocate refuses, not a small
// wrapped one. The extra 15 bytes leave room to move the start up to an aligned address.
u64 MatrixBytes(s32 nodes) {
  return static_cast<u64>(static_cast<s64>(nodes)) * Matrix::kSize + (kMatrixArrayAlignment - 1);
}
u64 NodeBytes(s32 nodes) {
  return static_cast<u64>(static_cast<s64>(nodes)) * SkeletonNode::kSize;
}
// The size of a record with key blocks, or one no allocation takes for negative counts.
u64 RecordBytes(s32 nodes, s32 max_keyframe_size) {
  // Above UINT32_MAX, so KeyframeAllocate returns null without calling the allocator.
  if (nodes < 0 || max_keyframe_size < 0) return UINT64_MAX;
  return SkeletonBytes(nodes, max_keyframe_size);
}

void ClearPlayer(const Skeleton& s) {
  s.animation() = 0;
  s.time() = 0.0f;
  s.next_keyframe() = 0;
  s.time_callback() = SkeletonCallback{};
  s.time_callback_data() = 0;
  s.callback_time() = kNoCallbackTime;
  s.loop_callback() = SkeletonCallback{};
  s.loop_callback_data() = 0;
}

// Takes the address of the word that holds the pool, not the pool itself. Clearing the word makes
// a second close do nothing.
void DestroyPool(Env& g, u32 word) {
  const u32 pool = g.Load<u32>(word);
  if (pool == 0) return;
  g.Call(sym::game::FixedPoolDestroy, pool);
  g.Store<u32>(word, 0);
}

}  // namespace

u32 KeyframeAllocate(Env& g, u64 size) {
  if (size > UINT32_MAX) return 0;
  return g.Call(EngineMemory(g).allocate(), static_cast<u32>(size));
}

void KeyframeFree(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

// The table is checked for room before duplicates, so a known id offered to a full table raises
// the table-full error. The record is copied into its slot, and the count is raised last.
u32 KeyframeKindRegister(Env& g, Guest<KeyframeKind> kind) {
  const u32 count = g.Load<u32>(kKeyframeKindCount);
  if (count >= kKeyframeKindSlots) {
    RaiseError(g, kKeyframePlugin, kErrorKindTableFull);
    return 0;
  }
  const u32 id = g[kind].id();
  for (u32 i = 0; i < count; ++i) {
    if (g[KindSlot(i)].id() == id) {
      RaiseError(g, kKeyframePlugin, kErrorKindExists);
      return 0;
    }
  }
  CopyGuest(g, KindSlot(count).address, kind.address, KeyframeKind::kSize);
  g.Store<u32>(kKeyframeKindCount, count + 1);
  return 1;
}

// The loop is bounded by the table size as well as by the stored count, so a count that is too
// large cannot lead it past the last slot.
Guest<KeyframeKind> KeyframeKindFind(Env& g, u32 id) {
  const u32 count = g.Load<u32>(kKeyframeKindCount);
  for (u32 i = 0; i < count && i < kKeyframeKindSlots; ++i) {
    if (g[KindSlot(i)].id() == id) return KindSlot(i);
  }
  RaiseError(g, kKeyframePlugin, kErrorKindMissing);
  return {};
}

// Copies the four functions into the skeleton, so playing needs no table lookup. An unknown id
// leaves the skeleton unchanged, and the keyframe size is not touched in either case.
u32 SkeletonSetKeyframeKind(Env& g, Guest<Skeleton> skeleton, u32 id) {
  const Guest<KeyframeKind> kind = KeyframeKindFind(g, id);
  if (!kind) return 0;
  const KeyframeKind k = g[kind];
  const Skeleton s = g[skeleton];
  s.to_matrix() = k.to_matrix().Get();
  s.blend() = k.blend().Get();
  s.interpolate() = k.interpolate().Get();
  s.add() = k.add().Get();
  return 1;
}

// Reads the node count and flags from the record, so both must be stored before the call. Either
// both arrays are left allocated or neither.
bool SkeletonAllocateArrays(Env& g, Guest<Skeleton> skeleton) {
  const Skeleton s = g[skeleton];
  const s32 n = s.node_count();
  const bool matrices = (s.flags() & kSkeletonNoMatrices) == 0;
  u32 raw = 0;
  if (matrices) {
    raw = n < 0 ? 0 : KeyframeAllocate(g, MatrixBytes(n));
    if (raw == 0) return false;
    // An allocation at 0x1004 gives 0x1013 & ~15 = 0x1010. The unaligned address is kept beside it
    // because that is the one to free.
    s.matrices() = (raw + (kMatrixArrayAlignment - 1)) & ~(kMatrixArrayAlignment - 1);
    s.matrix_allocation() = raw;
  }
  const u32 nodes = n < 0 ? 0 : KeyframeAllocate(g, NodeBytes(n));
  if (nodes == 0) {
    if (matrices) KeyframeFree(g, raw);
    return false;
  }
  s.nodes() = nodes;
  return true;
}

Guest<Skeleton> SkeletonCreate(Env& g, s32 node_count, u32 node_flags, u32 node_ids, u32 flags,
                               s32 max_keyframe_size) {
  const Guest<Skeleton> skeleton{KeyframeAllocate(g, RecordBytes(node_count, max_keyframe_size))};
  if (!skeleton) return {};
  const Skeleton s = g[skeleton];
  s.flags() = flags;
  s.node_count() = node_count;
  ClearPlayer(s);
  s.root_frame() = 0;
  if (!SkeletonAllocateArrays(g, skeleton)) {
    KeyframeFree(g, skeleton.address);
    return {};
  }
  for (u32 k = 0; k < static_cast<u32>(node_count); ++k) {
    const SkeletonNode node = g[Guest<SkeletonNode>{NodeAt(s, k)}];
    node.frame() = 0;
    node.index() = static_cast<s32>(k);
    // Null lists leave the ids and flags unwritten; SkeletonCopy passes none and fills them in
    // itself.
    if (node_ids != 0) node.id() = g.Load<s32>(node_ids + 4 * k);
    if (node_flags != 0) node.flags() = g.Load<u32>(node_flags + 4 * k);
  }
  s.to_matrix() = KeyframeToMatrixFn{};
  s.blend() = KeyframeBlendFn{};
  s.interpolate() = KeyframeBlendFn{};
  s.add() = KeyframeAddFn{};
  s.first_node() = 0;
  s.keyframe_size() = max_keyframe_size;
  s.max_keyframe_size() = max_keyframe_size;
  // A full skeleton is its own parent, while a sub-skeleton names the one it was cut from.
  s.parent() = skeleton.address;
  return skeleton;
}

// Makes a skeleton of the given node and its descendants, with its own key blocks and player. The
// node must be a valid index of the parent, as it is read before any check.
Guest<Skeleton> SkeletonCreateSub(Env& g, Guest<Skeleton> parent, s32 node, s32 keyframe_size) {
  const Skeleton p = g[parent];
  const u32 e = static_cast<u32>(node);
  const u32 total = static_cast<u32>(s32{p.node_count()});
  const auto flags_of = [&](u32 k) { return g[Guest<SkeletonNode>{NodeAt(p, k)}].flags().Get(); };
  // The subtree's nodes; the walk stays inside the parent's nodes.
  u32 count = 1;
  // A node that pops has no children, so the count stays 1. Otherwise the walk ends when the depth
  // returns to 0: followers with push, pop, pop take it through 2, 1, 0 and give 4 nodes in all.
  if ((flags_of(e) & kNodePop) == 0) {
    s32 depth = 1;
    for (u32 k = e + 1; k < total && depth > 0; ++k) {
      const u32 f = flags_of(k);
      if ((f & kNodePush) != 0) ++depth;
      if ((f & kNodePop) != 0) --depth;
      ++count;
    }
  }
  s32 max_size = keyframe_size;
  s32 size = keyframe_size;
  // With -1 both sizes come from the parent; any other value serves as both the current and the
  // largest size.
  if (keyframe_size == -1) {
    max_size = p.max_keyframe_size();
    size = p.keyframe_size();
  }
  const Guest<Skeleton> sub{KeyframeAllocate(g, RecordBytes(static_cast<s32>(count), max_size))};
  if (!sub) return {};
  const Skeleton s = g[sub];
  s.flags() = p.flags() | kSkeletonSub;
  s.node_count() = static_cast<s32>(count);
  ClearPlayer(s);
  s.max_keyframe_size() = max_size;
  s.keyframe_size() = size;
  // The parent node: the nesting of the nodes before e, replayed. A push past the stack's
  // room is dropped and a pop of an empty stack gives the root, -1.
  s32 stack[kSubStackRoom];
  u32 depth = 0;
  s32 current = -1;
  for (u32 k = 0; k < e; ++k) {
    const SkeletonNode n = g[Guest<SkeletonNode>{NodeAt(p, k)}];
    const u32 f = n.flags();
    // The push must save the current node before it is replaced, and the pop must come after. With
    // flags push, none, pop on nodes 0 to 2, node 0 saves -1 and node 2 restores it, so node 3
    // gets the root as parent.
    if ((f & kNodePush) != 0 && depth < kSubStackRoom) stack[depth++] = current;
    current = n.index();
    if ((f & kNodePop) != 0) current = depth > 0 ? stack[--depth] : -1;
  }
  s.parent_node() = current;
  s.root_frame() = g[Guest<SkeletonNode>{NodeAt(p, e)}].frame().Get();
  s.matrices() = p.matrices() + e * Matrix::kSize;
  s.matrix_allocation() = 0;
  // The shared nodes keep their numbering from the parent: the first one still has index e, not 0.
  s.nodes() = NodeAt(p, e);
  s.first_node() = node;
  s.parent() = parent.address;
  return sub;
}

// Copies the flags, indices and ids of the nodes, but no pose, animation, frames or kind
// functions. The skeleton flags and keyframe size come from the arguments, not from the source.
Guest<Skeleton> SkeletonCopy(Env& g, Guest<Skeleton> skeleton, u32 flags, s32 max_keyframe_size) {
  const Skeleton from = g[skeleton];
  const s32 n = from.node_count();
  const Guest<Skeleton> copy = SkeletonCreate(g, n, 0, 0, flags, max_keyframe_size);
  if (!copy) return {};
  const Skeleton to = g[copy];
  for (u32 k = 0; k < static_cast<u32>(n); ++k) {
    const SkeletonNode a = g[Guest<SkeletonNode>{NodeAt(from, k)}];
    const SkeletonNode b = g[Guest<SkeletonNode>{NodeAt(to, k)}];
    b.frame() = 0;
    b.flags() = a.flags().Get();
    b.index() = a.index().Get();
    b.id() = a.id().Get();
  }
  return copy;
}

u32 SkeletonDestroy(Env& g, Guest<Skeleton> skeleton) {
  const Skeleton s = g[skeleton];
  const u32 flags = s.flags();
  // A sub-skeleton's arrays belong to its parent, so freeing them here would free them twice.
  if ((flags & kSkeletonSub) == 0) {
    if ((flags & kSkeletonNoMatrices) == 0) KeyframeFree(g, s.matrix_allocation());
    KeyframeFree(g, s.nodes());
  }
  s.matrices() = 0;
  s.matrix_allocation() = 0;
  s.nodes() = 0;
  // Read before the record is freed, then used to clear the frame's link so that it does not point
  // to freed memory.
  const u32 root = s.root_frame();
  KeyframeFree(g, skeleton.address);
  if (root != 0) LinkOf(g, root).skeleton() = 0;
  return 0;
}

// Leaves the root frame alone. On a sub-skeleton it clears the frames of the parent's nodes too,
// since the array is shared.
Guest<Skeleton> SkeletonClearNodeFrames(Env& g, Guest<Skeleton> skeleton) {
  const Skeleton s = g[skeleton];
  const u32 n = static_cast<u32>(s32{s.node_count()});
  for (u32 k = 0; k < n; ++k) g[Guest<SkeletonNode>{NodeAt(s, k)}].frame() = 0;
  return skeleton;
}

// The node is counted from the skeleton's own first node and must be within its count.
Guest<Skeleton> SkeletonClearNodeFrame(Env& g, Guest<Skeleton> skeleton, s32 node) {
  const Skeleton s = g[skeleton];
  g[Guest<SkeletonNode>{NodeAt(s, static_cast<u32>(node))}].frame() = 0;
  return skeleton;
}

u32 SkeletonGetMatrices(Env& g, Guest<Skeleton> skeleton) {
  return g[skeleton].matrices();
}

// Setting the count to 0 is enough to empty the kind table; the old slots are overwritten by later
// registrations.
u32 KeyframeModuleClose(Env& g, u32 object, u32 /*offset*/, u32 /*size*/) {
  g.Store<u32>(kKeyframeKindCount, 0);
  DestroyPool(g, kAnimationPool);
  DestroyPool(g, kKeyframeSparePool);
  return object;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::KeyframeKindRegister),
    QV_SYMBOL_ROW(Cdecl, game::KeyframeKindFind),
    QV_SYMBOL_ROW(Cdecl, game::SkeletonSetKeyframeKind),
    QV_SYMBOL_ROW(Cdecl, game::SkeletonCreate),
    QV_SYMBOL_ROW(Cdecl, game::SkeletonCreateSub),
    QV_SYMBOL_ROW(Cdecl, game::SkeletonCopy),
    QV_SYMBOL_ROW(Cdecl, game::SkeletonDestroy),
    QV_SYMBOL_ROW(Cdecl, game::SkeletonClearNodeFrames),
    QV_SYMBOL_ROW(Cdecl, game::SkeletonClearNodeFrame),
    QV_SYMBOL_ROW(Cdecl, game::SkeletonGetMatrices),
    QV_SYMBOL_ROW(Cdecl, game::KeyframeModuleClose),
};

}  // namespace
}  // namespace qv::game

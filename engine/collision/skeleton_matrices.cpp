/*
 * Rebuilds a skeleton's node matrices in one pass over its nodes in array order, with the scratch
 * matrices on the guest stack because the guest functions it calls take guest addresses.
 * RootMatrix gives the first parent; from then on a node's product becomes the parent of the next
 * node, unless its pop flag brings back an earlier one. The skeleton's flags choose where results
 * go: its matrix array, the frames' modelling matrices or the frames' world matrices.
 */
#include "engine/collision/skeleton_matrices.h"

#include <cstring>

#include "engine/collision/rot_trans_keyframes.h"
#include "engine/core/guest_locals.h"
#include "engine/transforms/frames.h"
#include "runtime/guest.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/transforms.h"

namespace qv::game {
namespace {

constexpr Guest<ListLink> kDirtyList{kDirtyFrames};

// The walk's matrices on the guest stack: the parent stack (the root and 31 more), the
// node's local matrix, its product and the current parent.
struct WalkFrame : GuestRecord<(kNodeStackRoom + 4) * 64> {
  // Slots 0 to 31 are the parent stack with the root in slot 0; the local matrix, the product and
  // the current parent take slots 32, 33 and 34, which makes the 35 matrices of the record.
  u32 stack(u32 i) const { return Address() + i * Matrix::kSize; }
  u32 local() const { return stack(kNodeStackRoom + 1); }
  u32 product() const { return stack(kNodeStackRoom + 2); }
  u32 parent() const { return stack(kNodeStackRoom + 3); }
};

void CopyMatrix(Env& g, u32 to, u32 from) {
  CopyGuest(g, to, from, Matrix::kSize);
}

void RootMatrix(Env& g, const Skeleton& s, u32 root) {
  const u32 flags = s.flags();
  if ((flags & kSkeletonSub) != 0) {
    const Skeleton p = g[Guest<Skeleton>{s.parent()}];
    const s32 node = s.parent_node();
    // A sub-skeleton whose parent keeps no matrices, or which hangs on no parent node, falls
    // through to the frames below.
    if ((p.flags() & kSkeletonNoMatrices) == 0 && node != -1) {
      CopyMatrix(g, root, MatrixAt(p, static_cast<u32>(node)));
      return;
    }
  }
  const u32 frame = s.root_frame();
  // The root frame's own matrix takes no part: the product starts at the frame above it.
  const u32 above = frame == 0 ? 0 : g[Guest<Frame>{frame}].parent().Get().address;
  if ((flags & kSkeletonIdentityRoot) != 0 || above == 0) {
    std::memset(g.mem + root, 0, Matrix::kSize);
    StoreMatrix(g, Guest<Matrix>{root}, IdentityValue(g));
    g[Guest<Matrix>{root}].flags() = kMatrixTypeBits;
    return;
  }
  // The modelling matrices up the hierarchy, nearest first; world matrices are not read.
  CopyMatrix(g, root, g[Guest<Frame>{above}].modelling().address);
  for (u32 f = g[Guest<Frame>{above}].parent().Get().address; f != 0;
       f = g[Guest<Frame>{f}].parent().Get().address) {
    // Each further ancestor is multiplied on the right, so for root -> a -> b with the skeleton at
    // b the result is a times root.
    g.Call(sym::game::MatrixMultiply, root, root, g[Guest<Frame>{f}].modelling().address);
  }
}

// The hierarchy's root goes on the dirty-frame list with the queued bit alone.
void QueueRoot(Env& g, u32 frame) {
  if (frame == 0) return;
  const Frame root = g[g[Guest<Frame>{frame}].root().Get()];
  // A root that already has one of these bits is left alone; inserting its link a second time
  // would break the list.
  if ((root.private_flags() & kFrameRootBits) != 0) return;
  ListInsertHead(g, kDirtyList, root.dirty_link());
  root.private_flags() |= kFrameQueued;
}

}  // namespace

u32 SkeletonUpdateMatrices(Env& g, Guest<Skeleton> skeleton) {
  const Skeleton s = g[skeleton];
  const u32 flags = s.flags();
  StackLocal local(g, WalkFrame::kSize);
  const WalkFrame w = g[Guest<WalkFrame>{local.Address()}];
  RootMatrix(g, s, w.stack(0));
  if ((flags & kSkeletonFrameWorlds) != 0) QueueRoot(g, s.root_frame());
  CopyMatrix(g, w.parent(), w.stack(0));
  const KeyframeToMatrixFn to_matrix = s.to_matrix();
  const bool in_place = to_matrix == sym::game::RotTransToMatrix;
  const u32 n = static_cast<u32>(s32{s.node_count()});
  u32 depth = 0;
  for (u32 i = 0; i < n; ++i) {
    const SkeletonNode node = g[Guest<SkeletonNode>{NodeAt(s, i)}];
    const u32 node_flags = node.flags();
    // A push onto the full stack is dropped; a pop of the empty one gives the root.
    if ((node_flags & kNodePush) != 0 && depth < kNodeStackRoom) {
      // Pushes fill slots 1 to 31, so the root in slot 0 is never overwritten.
      CopyMatrix(g, w.stack(++depth), w.parent());
    }
    const u32 pose = KeyEntry(s, kPoseBlock, i);
    if (in_place) {
      RotTransMatrix(g, Guest<Matrix>{w.local()}, Guest<RotTransKeyframe>{pose});
    } else {
      g.Call(to_matrix, w.local(), pose);
    }
    const u32 frame = node.frame();
    if (frame != 0 && (flags & kSkeletonFrameLocals) != 0) {
      CopyMatrix(g, g[Guest<Frame>{frame}].modelling().address, w.local());
      // When world matrices are written as well, the frame is not marked, as its world matrix is
      // set a few lines below.
      if ((flags & kSkeletonFrameWorlds) == 0) g.Call(sym::game::FrameMarkDirty, frame);
    }
    g.Call(sym::game::MatrixMultiply, w.product(), w.local(), w.parent());
    if (frame != 0 && (flags & kSkeletonFrameWorlds) != 0) {
      const Frame f = g[Guest<Frame>{frame}];
      CopyMatrix(g, f.world().address, w.product());
      f.private_flags() |= kFrameObjectsPending;
    }
    if ((flags & kSkeletonNoMatrices) == 0) CopyMatrix(g, MatrixAt(s, i), w.product());
    if ((node_flags & kNodePop) != 0) {
      // The top is read before depth drops. A node with both flags gets back the parent it has
      // just pushed, so the next node becomes its sibling.
      CopyMatrix(g, w.parent(), w.stack(depth));
      if (depth > 0) --depth;
    } else {
      CopyMatrix(g, w.parent(), w.product());
    }
  }
  local.Release();
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SkeletonUpdateMatrices),
};

}  // namespace
}  // namespace qv::game

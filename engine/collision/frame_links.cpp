/*
 * Maintains a small record inside each frame that holds a node id and the address of a skeleton.
 * The construct, destroy, copy and stream functions find it through the offset they are passed,
 * while the accessors and the linking walks use the stored plugin offset. A skeleton's root_frame
 * points back at the frame that owns it, and that back pointer decides which frame's destruction
 * takes the skeleton along. Streaming carries node ids, indices and flags but no frame addresses,
 * so a skeleton that was read or copied needs SkeletonAttach before its nodes point at frames.
 */
#include "engine/collision/frame_links.h"

#include <cstdint>
#include <cstring>

#include "engine/core/guest_locals.h"
#include "runtime/guest.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/core.h"
#include "symbols/engine/transforms.h"

namespace qv::game {
namespace {

constexpr u32 kNodeFieldBytes = 12;  // id, index and flags
// The format, the node id and the node count, which is 0 when no skeleton follows.
constexpr u32 kLinkHeaderBytes = 12;
// The skeleton's flags and its largest keyframe size, present only with a skeleton.
constexpr u32 kSkeletonHeaderBytes = 8;

SkeletonNode Node(const Env& g, const Skeleton& s, u32 i) {
  return g[Guest<SkeletonNode>{NodeAt(s, i)}];
}

// The stream call takes the guest address of the four bytes, so a plain value has to be stored in
// a guest word before it can be written.
bool WriteWord(Env& g, u32 stream, u32 address) {
  return g.Call(sym::game::StreamWritePlain, stream, address, 4) != 0;
}
bool ReadWord(Env& g, u32 stream, u32 address) {
  return g.Call(sym::game::StreamReadPlain, stream, address, 4) != 0;
}

// The skeleton of a payload, zeroed, with its arrays; NULL when an allocation fails, with
// nothing of it left allocated.
Guest<Skeleton> NewStreamedSkeleton(Env& g, u32 frame, s32 count, u32 flags, s32 max_size) {
  // The count and size come from the stream. A negative size becomes a request for UINT64_MAX
  // bytes, which cannot be met and so ends in the NULL return before the memset.
  const u64 bytes = max_size < 0 ? UINT64_MAX : SkeletonBytes(count, max_size);
  const Guest<Skeleton> skeleton{KeyframeAllocate(g, bytes)};
  if (!skeleton) return {};
  std::memset(g.mem + skeleton.address, 0, static_cast<size_t>(bytes));
  const Skeleton s = g[skeleton];
  s.flags() = flags;
  s.root_frame() = frame;
  s.node_count() = count;
  s.keyframe_size() = max_size;
  s.max_keyframe_size() = max_size;
  // A whole skeleton is its own parent.
  s.parent() = skeleton.address;
  s.first_node() = 0;
  // The array allocation is handed nothing but the record, so the fields above are filled in
  // first. On failure only the record remains to be freed here.
  if (!SkeletonAllocateArrays(g, skeleton)) {
    KeyframeFree(g, skeleton.address);
    return {};
  }
  return skeleton;
}

}  // namespace

u32 FrameSetSkeleton(Env& g, u32 frame, Guest<Skeleton> skeleton) {
  const FrameNodeLink link = LinkOf(g, frame);
  // The old skeleton is unrooted but not destroyed, so it is then the caller's to free. Clearing
  // comes before the new root is set, which keeps the result right when the same skeleton is
  // passed again.
  if (link.skeleton() != 0) g[Guest<Skeleton>{link.skeleton()}].root_frame() = 0;
  link.skeleton() = skeleton.address;
  if (skeleton) g[skeleton].root_frame() = frame;
  return 1;
}

u32 FrameGetSkeleton(Env& g, u32 frame) {
  return LinkOf(g, frame).skeleton();
}

u32 FrameSetNodeId(Env& g, u32 frame, s32 id) {
  LinkOf(g, frame).node_id() = id;
  return 1;
}

s32 FrameGetNodeId(Env& g, u32 frame) {
  return LinkOf(g, frame).node_id();
}

u32 FrameNodeLinkConstruct(Env& g, u32 frame, u32 offset, u32 /*size*/) {
  const FrameNodeLink link = g[Guest<FrameNodeLink>{frame + offset}];
  link.node_id() = kNoNodeId;
  link.skeleton() = 0;
  return frame;
}

u32 FrameNodeLinkDestroy(Env& g, u32 frame, u32 offset, u32 /*size*/) {
  const FrameNodeLink link = g[Guest<FrameNodeLink>{frame + offset}];
  const Guest<Skeleton> skeleton{link.skeleton()};
  if (skeleton) {
    // This runs even if another frame roots the skeleton, so its nodes do not go on pointing at
    // the frame being destroyed. It has to precede the destruction, after which the nodes are
    // gone.
    SkeletonClearNodeFrames(g, skeleton);
    if (g[skeleton].root_frame() == frame) SkeletonDestroy(g, skeleton);
    link.skeleton() = 0;
  }
  link.node_id() = kNoNodeId;
  return frame;
}

u32 FrameNodeLinkCopy(Env& g, u32 destination, u32 source, u32 offset, u32 /*size*/) {
  const FrameNodeLink to = g[Guest<FrameNodeLink>{destination + offset}];
  const FrameNodeLink from = g[Guest<FrameNodeLink>{source + offset}];
  to.node_id() = from.node_id().Get();
  const Guest<Skeleton> skeleton{from.skeleton()};
  // A sub-skeleton is not copied. The destination then keeps the skeleton field it already had,
  // which is 0 in a freshly constructed link.
  if (!skeleton || (g[skeleton].flags() & kSkeletonSub) != 0) return destination;
  const Skeleton s = g[skeleton];
  const Guest<Skeleton> copy = SkeletonCopy(g, skeleton, s.flags(), s.max_keyframe_size());
  // A failed copy is not reported: the frame is still returned, just without a skeleton of its
  // own.
  if (!copy) return destination;
  to.skeleton() = copy.address;
  g[copy].root_frame() = destination;
  return destination;
}

// The result has to match what FrameNodeLinkStreamWrite emits: 12 bytes with no skeleton or a
// sub-skeleton, otherwise 20 plus 12 per node, so 56 for three nodes.
s32 FrameNodeLinkStreamSize(Env& g, u32 frame, u32 offset, u32 /*size*/) {
  const u32 skeleton = g[Guest<FrameNodeLink>{frame + offset}].skeleton();
  if (skeleton == 0) return static_cast<s32>(kLinkHeaderBytes);
  const Skeleton s = g[Guest<Skeleton>{skeleton}];
  if ((s.flags() & kSkeletonSub) != 0) return static_cast<s32>(kLinkHeaderBytes);
  return static_cast<s32>(kLinkHeaderBytes + kSkeletonHeaderBytes +
                          kNodeFieldBytes * static_cast<u32>(s32{s.node_count()}));
}

u32 FrameNodeLinkStreamWrite(Env& g, u32 stream, u32 /*length*/, u32 frame, u32 offset,
                             u32 /*size*/) {
  const FrameNodeLink link = g[Guest<FrameNodeLink>{frame + offset}];
  StackLocal local(g, 4);
  const u32 word = local.Address();
  g.Store<u32>(word, kFrameLinkFormat);
  bool ok = WriteWord(g, stream, word) && WriteWord(g, stream, link.node_id().Address());
  const u32 skeleton = link.skeleton();
  const Skeleton s = g[Guest<Skeleton>{skeleton}];
  // The order of the test matters: with no skeleton, s stands on address 0 and its flags must not
  // be read.
  if (ok && (skeleton == 0 || (s.flags() & kSkeletonSub) != 0)) {
    g.Store<u32>(word, 0);
    ok = WriteWord(g, stream, word);
  } else if (ok) {
    ok = WriteWord(g, stream, s.node_count().Address()) &&
         WriteWord(g, stream, s.flags().Address()) &&
         WriteWord(g, stream, s.max_keyframe_size().Address());
    const u32 n = static_cast<u32>(s32{s.node_count()});
    for (u32 i = 0; ok && i < n; ++i) {
      const SkeletonNode node = Node(g, s, i);
      ok = WriteWord(g, stream, node.id().Address()) &&
           WriteWord(g, stream, node.index().Address()) &&
           WriteWord(g, stream, node.flags().Address());
    }
  }
  local.Release();
  return ok ? stream : 0;
}

u32 FrameNodeLinkStreamRead(Env& g, u32 stream, u32 /*length*/, u32 frame, u32 offset,
                            u32 /*size*/) {
  const FrameNodeLink link = g[Guest<FrameNodeLink>{frame + offset}];
  // The three words hold the node count, the flags and the largest keyframe size.
  StackLocal local(g, 12);
  const u32 word = local.Address();
  const auto finish = [&](u32 result) {
    local.Release();
    return result;
  };
  if (!ReadWord(g, stream, word) || g.Load<u32>(word) != kFrameLinkFormat) return finish(0);
  // The node id is read straight into the link, so it stays changed even if a later part of the
  // payload fails.
  if (!ReadWord(g, stream, link.node_id().Address()) || !ReadWord(g, stream, word)) {
    return finish(0);
  }
  const s32 count = g.Load<s32>(word);
  // A count of zero or less ends the payload successfully and leaves the skeleton field alone.
  if (count <= 0) return finish(stream);
  if (!ReadWord(g, stream, word + 4) || !ReadWord(g, stream, word + 8)) return finish(0);
  const Guest<Skeleton> skeleton =
      NewStreamedSkeleton(g, frame, count, g.Load<u32>(word + 4), g.Load<s32>(word + 8));
  if (!skeleton) {
    // The node bytes are skipped, so that the next sub-chunk is read from its header.
    link.skeleton() = 0;
    // The product is formed in 64 bits: 0x40000000 nodes need 0x300000000 bytes, which would wrap
    // to 0 in 32 bits and leave the stream standing at the node data.
    const u64 skip = u64{kNodeFieldBytes} * static_cast<u64>(count);
    if (skip > UINT32_MAX || g.Call(sym::game::StreamSkip, stream, static_cast<u32>(skip)) == 0) {
      return finish(0);
    }
    return finish(stream);
  }
  const Skeleton s = g[skeleton];
  for (u32 i = 0; i < static_cast<u32>(count); ++i) {
    const SkeletonNode node = Node(g, s, i);
    if (!ReadWord(g, stream, node.id().Address()) || !ReadWord(g, stream, node.index().Address()) ||
        !ReadWord(g, stream, node.flags().Address())) {
      // A skeleton that never reached the link is not left behind.
      s.root_frame() = 0;
      SkeletonDestroy(g, skeleton);
      return finish(0);
    }
    node.frame() = 0;
  }
  // The link is set only once all nodes have been read, so a short payload never leaves it
  // pointing at a destroyed skeleton.
  link.skeleton() = skeleton.address;
  return finish(stream);
}

// Handles one frame and has the child walk call it again by its guest address for the frames
// below. When several frames share an id, the one visited last stays in the node. Several nodes
// with the same id all receive the frame.
u32 FrameLinkSkeleton(Env& g, u32 frame, Guest<Skeleton> skeleton) {
  const s32 id = LinkOf(g, frame).node_id();
  const Skeleton s = g[skeleton];
  const u32 n = static_cast<u32>(s32{s.node_count()});
  for (u32 i = 0; i < n; ++i) {
    const SkeletonNode node = Node(g, s, i);
    if (node.id() == id) node.frame() = frame;
  }
  // The frame is marked whether or not a node matched.
  g.Call(sym::game::FrameMarkDirty, frame);
  g.Call(sym::game::FrameForAllChildren, frame, sym::game::FrameLinkSkeleton.address,
         skeleton.address);
  return frame;
}

// The child walk passes on a single data word, so the skeleton and the id travel together as the
// address of a pair.
u32 FrameLinkNodeById(Env& g, u32 frame, Guest<NodeIdPair> pair) {
  const NodeIdPair p = g[pair];
  const s32 id = p.id();
  if (LinkOf(g, frame).node_id() == id) {
    const Skeleton s = g[Guest<Skeleton>{p.skeleton()}];
    const u32 n = static_cast<u32>(s32{s.node_count()});
    for (u32 i = 0; i < n; ++i) {
      const SkeletonNode node = Node(g, s, i);
      if (node.id() == id) node.frame() = frame;
    }
  }
  g.Call(sym::game::FrameMarkDirty, frame);
  g.Call(sym::game::FrameForAllChildren, frame, sym::game::FrameLinkNodeById.address, pair.address);
  return frame;
}

// The walk starts at root_frame, so the skeleton must already have been given to a frame, as
// FrameSetSkeleton does.
Guest<Skeleton> SkeletonAttach(Env& g, Guest<Skeleton> skeleton) {
  FrameLinkSkeleton(g, g[skeleton].root_frame(), skeleton);
  return skeleton;
}

// node is an index that must lie below node_count, not an id; the id is looked up from it, and
// other nodes sharing that id are linked too.
Guest<Skeleton> SkeletonAttachNode(Env& g, Guest<Skeleton> skeleton, s32 node) {
  const Skeleton s = g[skeleton];
  StackLocal local(g, NodeIdPair::kSize);
  const Guest<NodeIdPair> pair{local.Address()};
  g[pair].skeleton() = skeleton.address;
  g[pair].id() = Node(g, s, static_cast<u32>(node)).id().Get();
  FrameLinkNodeById(g, s.root_frame(), pair);
  // The pair is in use until the whole walk has returned, so it is released only now.
  local.Release();
  return skeleton;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::FrameSetSkeleton),
    QV_SYMBOL_ROW(Cdecl, game::FrameGetSkeleton),
    QV_SYMBOL_ROW(Cdecl, game::FrameSetNodeId),
    QV_SYMBOL_ROW(Cdecl, game::FrameGetNodeId),
    QV_SYMBOL_ROW(Cdecl, game::FrameNodeLinkConstruct),
    QV_SYMBOL_ROW(Cdecl, game::FrameNodeLinkDestroy),
    QV_SYMBOL_ROW(Cdecl, game::FrameNodeLinkCopy),
    QV_SYMBOL_ROW(Cdecl, game::FrameNodeLinkStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::FrameNodeLinkStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::FrameNodeLinkStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::FrameLinkSkeleton),
    QV_SYMBOL_ROW(Cdecl, game::FrameLinkNodeById),
    QV_SYMBOL_ROW(Cdecl, game::SkeletonAttach),
    QV_SYMBOL_ROW(Cdecl, game::SkeletonAttachNode),
};

}  // namespace
}  // namespace qv::game

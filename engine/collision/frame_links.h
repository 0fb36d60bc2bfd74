#pragma once
// The frame plugin of the keyframe module: a node id on every frame and, on the frame that
// roots a skeleton, the skeleton itself; its constructor, destructor, copy and stream
// payload, and the walks that link a skeleton's nodes to the frames with their ids.

#include "engine/collision/skeletons.h"
#include "runtime/guest.h"

namespace qv::game {

struct FrameNodeLink : GuestRecord<8> {
  auto node_id() const { return Field<s32, 0>(); }
  auto skeleton() const { return Field<u32, 4>(); }
};
constexpr u32 kFrameNodeLinkSize = FrameNodeLink::kSize;
constexpr u32 kFrameLinkFormat = 256;
constexpr s32 kNoNodeId = -1;

// The link of a frame, at the plugin offset the attach stored.
inline FrameNodeLink LinkOf(const Env& g, u32 frame) {
  return g[Guest<FrameNodeLink>{frame + g.Load<u32>(kFrameNodeLinkOffset)}];
}

// The pair FrameLinkNodeById walks with.
struct NodeIdPair : GuestRecord<8> {
  auto skeleton() const { return Field<u32, 0>(); }
  auto id() const { return Field<s32, 4>(); }
};

u32 FrameSetSkeleton(Env& g, u32 frame, Guest<Skeleton> skeleton);
u32 FrameGetSkeleton(Env& g, u32 frame);
u32 FrameSetNodeId(Env& g, u32 frame, s32 id);
s32 FrameGetNodeId(Env& g, u32 frame);

u32 FrameNodeLinkConstruct(Env& g, u32 frame, u32 offset, u32 size);
u32 FrameNodeLinkDestroy(Env& g, u32 frame, u32 offset, u32 size);
u32 FrameNodeLinkCopy(Env& g, u32 destination, u32 source, u32 offset, u32 size);
u32 FrameNodeLinkStreamRead(Env& g, u32 stream, u32 length, u32 frame, u32 offset, u32 size);
u32 FrameNodeLinkStreamWrite(Env& g, u32 stream, u32 length, u32 frame, u32 offset, u32 size);
s32 FrameNodeLinkStreamSize(Env& g, u32 frame, u32 offset, u32 size);

u32 FrameLinkSkeleton(Env& g, u32 frame, Guest<Skeleton> skeleton);
u32 FrameLinkNodeById(Env& g, u32 frame, Guest<NodeIdPair> pair);
Guest<Skeleton> SkeletonAttach(Env& g, Guest<Skeleton> skeleton);
Guest<Skeleton> SkeletonAttachNode(Env& g, Guest<Skeleton> skeleton, s32 node);

}  // namespace qv::game

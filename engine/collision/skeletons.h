#pragma once
// The keyframe-animation module's shared records: the registry of keyframe kinds, whose
// functions give an animation's keyframes their meaning; skeletons, node hierarchies with
// a keyframe player, a pose and one matrix per node, with their sub-skeletons, copies and
// destruction; and the module's words.

#include "engine/core/image_data.h"
#include "engine/transforms/matrix.h"
#include "runtime/guest.h"

namespace qv::game {

struct FixedPool;

constexpr u32 kKeyframePlugin = 0x11E;
constexpr u32 kKeyframeKindSlots = 16;
constexpr u32 kErrorKindExists = 0;
constexpr u32 kErrorKindTableFull = 1;
constexpr u32 kErrorKindMissing = 2;

using KeyframeToMatrixFn = GuestFn<u32(u32, u32)>;
using KeyframeBlendFn = GuestFn<u32(u32, u32, u32, f32)>;
using KeyframeAddFn = GuestFn<u32(u32, u32, u32)>;
using KeyframeRelativeFn = GuestFn<u32(u32, u32)>;
using KeyframeReadFn = GuestFn<u32(u32, u32)>;
using KeyframeWriteFn = GuestFn<u32(u32, u32)>;
using KeyframeSizeFn = GuestFn<s32(u32)>;

struct KeyframeKind : GuestRecord<40> {
  auto id() const { return Field<u32, 0>(); }
  auto keyframe_size() const { return Field<s32, 4>(); }
  auto to_matrix() const { return Field<KeyframeToMatrixFn, 8>(); }
  auto blend() const { return Field<KeyframeBlendFn, 12>(); }
  auto interpolate() const { return Field<KeyframeBlendFn, 16>(); }
  auto add() const { return Field<KeyframeAddFn, 20>(); }
  auto make_relative() const { return Field<KeyframeRelativeFn, 24>(); }
  auto stream_read() const { return Field<KeyframeReadFn, 28>(); }
  auto stream_write() const { return Field<KeyframeWriteFn, 32>(); }
  auto stream_size() const { return Field<KeyframeSizeFn, 36>(); }
};

// What every keyframe begins with.
struct Keyframe : GuestRecord<8> {
  auto previous() const { return Field<u32, 0>(); }
  auto time() const { return Field<f32, 4>(); }
};

struct SkeletonNode : GuestRecord<16> {
  auto id() const { return Field<s32, 0>(); }
  auto index() const { return Field<s32, 4>(); }
  auto flags() const { return Field<u32, 8>(); }
  auto frame() const { return Field<u32, 12>(); }
};
// Node flags: the depth-first encoding of the hierarchy.
constexpr u32 kNodePop = 0x1;
constexpr u32 kNodePush = 0x2;

using SkeletonCallback = GuestFn<u32(u32, u32)>;

struct Skeleton : GuestRecord<92> {
  auto flags() const { return Field<u32, 0>(); }
  auto node_count() const { return Field<s32, 4>(); }
  auto animation() const { return Field<u32, 8>(); }
  auto time() const { return Field<f32, 12>(); }
  auto next_keyframe() const { return Field<u32, 16>(); }
  auto time_callback() const { return Field<SkeletonCallback, 20>(); }
  auto time_callback_data() const { return Field<u32, 24>(); }
  auto callback_time() const { return Field<f32, 28>(); }
  auto loop_callback() const { return Field<SkeletonCallback, 32>(); }
  auto loop_callback_data() const { return Field<u32, 36>(); }
  auto matrices() const { return Field<u32, 40>(); }
  auto matrix_allocation() const { return Field<u32, 44>(); }
  auto nodes() const { return Field<u32, 48>(); }
  auto root_frame() const { return Field<u32, 52>(); }
  auto max_keyframe_size() const { return Field<s32, 56>(); }
  auto keyframe_size() const { return Field<s32, 60>(); }
  auto to_matrix() const { return Field<KeyframeToMatrixFn, 64>(); }
  auto blend() const { return Field<KeyframeBlendFn, 68>(); }
  auto interpolate() const { return Field<KeyframeBlendFn, 72>(); }
  auto add() const { return Field<KeyframeAddFn, 76>(); }
  auto parent() const { return Field<u32, 80>(); }
  auto first_node() const { return Field<s32, 84>(); }
  auto parent_node() const { return Field<s32, 88>(); }
  u32 key_blocks() const { return Address() + kSize; }
};
// Skeleton flags.
constexpr u32 kSkeletonSub = 0x1;
constexpr u32 kSkeletonNoMatrices = 0x2;
constexpr u32 kSkeletonFrameLocals = 0x1000;
constexpr u32 kSkeletonFrameWorlds = 0x2000;
constexpr u32 kSkeletonIdentityRoot = 0x4000;

// The key blocks after the record: the pose, the previous keys and the next keys.
enum KeyBlock : u32 { kPoseBlock = 0, kPreviousBlock = 1, kNextBlock = 2 };
// Entry i of a block, for the skeleton's node count and keyframe size.
inline u32 KeyEntry(const Skeleton& s, u32 block, u32 i) {
  const u32 n = static_cast<u32>(s32{s.node_count()});
  const u32 size = static_cast<u32>(s32{s.keyframe_size()});
  return s.key_blocks() + (block * n + i) * size;
}
inline u32 NodeAt(const Skeleton& s, u32 i) {
  return s.nodes() + i * SkeletonNode::kSize;
}
inline u32 MatrixAt(const Skeleton& s, u32 i) {
  return s.matrices() + i * Matrix::kSize;
}
// The record and its key blocks in 64 bits; beyond 32 bits no allocation can hold them.
inline u64 SkeletonBytes(s64 nodes, s64 max_keyframe_size) {
  return Skeleton::kSize + 3 * static_cast<u64>(nodes) * static_cast<u64>(max_keyframe_size);
}

inline Guest<KeyframeKind> KindSlot(u32 i) {
  return {kKeyframeKindTable + i * KeyframeKind::kSize};
}

// Engine memory through the allocate and free entries of the memory functions; a size
// that does not fit 32 bits is refused as the allocation's failure.
u32 KeyframeAllocate(Env& g, u64 size);
void KeyframeFree(Env& g, u32 block);

u32 KeyframeKindRegister(Env& g, Guest<KeyframeKind> kind);
Guest<KeyframeKind> KeyframeKindFind(Env& g, u32 id);
u32 SkeletonSetKeyframeKind(Env& g, Guest<Skeleton> skeleton, u32 id);

Guest<Skeleton> SkeletonCreate(Env& g, s32 node_count, u32 node_flags, u32 node_ids, u32 flags,
                               s32 max_keyframe_size);
Guest<Skeleton> SkeletonCreateSub(Env& g, Guest<Skeleton> parent, s32 node, s32 keyframe_size);
Guest<Skeleton> SkeletonCopy(Env& g, Guest<Skeleton> skeleton, u32 flags, s32 max_keyframe_size);
u32 SkeletonDestroy(Env& g, Guest<Skeleton> skeleton);
Guest<Skeleton> SkeletonClearNodeFrames(Env& g, Guest<Skeleton> skeleton);
Guest<Skeleton> SkeletonClearNodeFrame(Env& g, Guest<Skeleton> skeleton, s32 node);
u32 SkeletonGetMatrices(Env& g, Guest<Skeleton> skeleton);
// The matrix array of a new full skeleton (unless its flags have 0x2) and its node array;
// false, with nothing of them left allocated, when an allocation fails.
bool SkeletonAllocateArrays(Env& g, Guest<Skeleton> skeleton);

u32 KeyframeModuleClose(Env& g, u32 object, u32 offset, u32 size);

}  // namespace qv::game

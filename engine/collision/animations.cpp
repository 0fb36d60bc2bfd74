/*
 * Creates, frees, streams and rebases keyframe animations held in guest memory. The record comes
 * from the animation pool through the engine's replaceable memory hooks, and the keyframe array is
 * a separate allocation that belongs to the record. Whatever depends on the keyframe layout (size,
 * stream payload, conversion to deltas) goes through the functions of the animation's kind.
 * Loading finds the chunk and hands the stream over at its payload, while writing puts out the
 * chunk header itself, so the two stream functions are not mirror images.
 */
#include "engine/collision/animations.h"

#include <cstdint>

#include "engine/collision/skeleton_playback.h"
#include "engine/core/chunks.h"
#include "engine/core/guest_locals.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/guest.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/core.h"

namespace qv::game {
namespace {

// The pool's address is read from guest memory on each use, so it must be set up before the first
// animation is created.
Guest<FixedPool> PoolOfAnimations(const Env& g) {
  return {g.Load<u32>(kAnimationPool)};
}

u32 TakeRecord(Env& g) {
  return g.Call(EngineMemory(g).pool_allocate(), PoolOfAnimations(g));
}

void GiveBack(Env& g, Guest<Animation> animation) {
  g.Call(EngineMemory(g).pool_free(), PoolOfAnimations(g), animation.address);
}

// Moves one 4-byte word between the stream and guest memory; a result of 0 from the stream
// function counts as failure.
bool Plain(Env& g, GuestFn<u32(u32, u32, u32)> fn, u32 stream, u32 address) {
  return g.Call(fn, stream, address, 4) != 0;
}

// The first later keyframe whose previous-keyframe word names the one at `index`, or -1
// when the array holds none.
s64 Successor(const Env& g, u32 array, u32 size, s64 index, s64 count) {
  // The links are guest addresses, not indices. The search starts behind `index`, so a keyframe
  // whose link names itself is not found as its own successor.
  const u32 key = array + static_cast<u32>(index) * size;
  for (s64 j = index + 1; j < count; ++j) {
    if (g[Guest<Keyframe>{array + static_cast<u32>(j) * size}].previous() == key) return j;
  }
  return -1;
}

}  // namespace

// Returns null for an unknown kind or an empty pool. If just the array cannot be allocated, the
// record still comes back with keyframes() at 0, which the caller has to check. The keyframes'
// contents are left for the caller to fill in.
Guest<Animation> AnimationCreate(Env& g, u32 kind_id, s32 keyframe_count, u32 flags, f32 duration) {
  const Guest<KeyframeKind> kind = KeyframeKindFind(g, kind_id);
  if (!kind) return {};
  const Guest<Animation> animation{TakeRecord(g)};
  if (!animation) return {};
  const Animation a = g[animation];
  a.kind() = kind;
  a.keyframe_count() = keyframe_count;
  a.flags() = flags;
  a.duration() = duration;
  const s32 size = g[kind].keyframe_size();
  // A negative count or size asks for more than a 32-bit guest can hold instead of turning into a
  // plausible number. The product needs 64 bits: 0x10000000 keyframes of 36 bytes would wrap to
  // 0x40000000 in 32.
  const u64 bytes = keyframe_count < 0 || size < 0
                        ? UINT64_MAX
                        : static_cast<u64>(keyframe_count) * static_cast<u64>(size);
  a.keyframes() = KeyframeAllocate(g, bytes);
  return animation;
}

u32 AnimationDestroy(Env& g, Guest<Animation> animation) {
  const Animation a = g[animation];
  // 0 when the allocation failed or a read broke off before the array existed. The array goes
  // first, since its address is stored in the record that is given back below.
  if (a.keyframes() != 0) KeyframeFree(g, a.keyframes());
  a.keyframes() = 0;
  GiveBack(g, animation);
  return 1;
}

s32 AnimationStreamSize(Env& g, Guest<Animation> animation) {
  // The 20 header bytes are five words: format, kind id, keyframe count, flags and duration. Five
  // keyframes of 36 bytes give 180 + 20 = 200.
  const KeyframeKind kind = g[g[animation].kind().Get()];
  return static_cast<s32>(static_cast<u32>(g.Call(kind.stream_size(), animation.address)) +
                          kAnimationHeaderBytes);
}

// Expects the stream just behind the chunk header, at the format word.
Guest<Animation> AnimationStreamRead(Env& g, Guest<Stream> stream) {
  // The guest stream functions need a guest address to write to, so the scratch word lives on the
  // guest stack. Each return goes through `finish`, which releases it.
  StackLocal local(g, 4);
  const u32 word = local.Address();
  const auto finish = [&](Guest<Animation> result) {
    local.Release();
    return result;
  };
  const u32 s = stream.address;
  if (!Plain(g, sym::game::StreamReadPlain, s, word) || g.Load<u32>(word) != kAnimationFormat) {
    return finish({});
  }
  if (!Plain(g, sym::game::StreamReadPlain, s, word)) return finish({});
  const Guest<KeyframeKind> kind = KeyframeKindFind(g, g.Load<u32>(word));
  if (!kind) return finish({});
  const Guest<Animation> animation{TakeRecord(g)};
  if (!animation) return finish({});
  const Animation a = g[animation];
  a.kind() = kind;
  // A pool record may hold old contents. Without this, a failure before the kind's reader sets the
  // array would make AnimationDestroy free a stray address.
  a.keyframes() = 0;
  // A failed read gives the record and any keyframes back.
  const bool read = Plain(g, sym::game::StreamReadPlain, s, a.keyframe_count().Address()) &&
                    Plain(g, sym::game::StreamReadPlain, s, a.flags().Address()) &&
                    Plain(g, sym::game::StreamReadInt32s, s, a.duration().Address()) &&
                    g.Call(g[kind].stream_read(), s, animation.address) != 0;
  // The kind's reader runs last because it is handed the record and finds the keyframe count
  // there.
  if (!read) {
    AnimationDestroy(g, animation);
    return finish({});
  }
  return finish(animation);
}

u32 AnimationStreamWrite(Env& g, Guest<Animation> animation, Guest<Stream> stream) {
  const Animation a = g[animation];
  const u32 s = stream.address;
  // The chunk header carries the payload size, so it has to be known before the first byte is
  // written.
  const u32 size = static_cast<u32>(AnimationStreamSize(g, animation));
  if (g.Call(sym::game::StreamWriteChunkHeader, s, kAnimationChunk, size, kEngineVersion,
             kEngineBuild) == 0) {
    return 0;
  }
  StackLocal local(g, 4);
  g.Store<u32>(local.Address(), kAnimationFormat);
  // The second word is copied from the start of the kind's record, where its id must therefore
  // stay; reading looks the kind up again by that id. A failure midway leaves what was already
  // written in the stream.
  const bool ok = Plain(g, sym::game::StreamWritePlain, s, local.Address()) &&
                  Plain(g, sym::game::StreamWritePlain, s, a.kind().Get().address) &&
                  Plain(g, sym::game::StreamWritePlain, s, a.keyframe_count().Address()) &&
                  Plain(g, sym::game::StreamWritePlain, s, a.flags().Address()) &&
                  Plain(g, sym::game::StreamWriteInt32s, s, a.duration().Address()) &&
                  g.Call(g[a.kind().Get()].stream_write(), animation.address, s) != 0;
  local.Release();
  return ok ? 1 : 0;
}

Guest<Animation> AnimationLoad(Env& g, u32 name) {
  const u32 stream = g.Call(sym::game::StreamOpen, kStreamFileName, kStreamRead, name);
  if (stream == 0) return {};
  Guest<Animation> animation{};
  if (g.Call(sym::game::StreamFindChunk, stream, kAnimationChunk, 0, 0) != 0) {
    animation = AnimationStreamRead(g, Guest<Stream>{stream});
  }
  // Closed whether the chunk was missing, refused or read; the animation does not depend on the
  // open stream.
  g.Call(sym::game::StreamClose, stream, 0);
  return animation;
}

u32 AnimationSave(Env& g, Guest<Animation> animation, u32 name) {
  const u32 stream = g.Call(sym::game::StreamOpen, kStreamFileName, kStreamWrite, name);
  if (stream == 0) return 0;
  AnimationStreamWrite(g, animation, Guest<Stream>{stream});
  g.Call(sym::game::StreamClose, stream, 0);
  return 1;
}

// Rewrites the keyframes in place as deltas against the pose at `time`, which a temporary skeleton
// works out. The array must begin with one keyframe for each node, in node order. Returns 0, with
// the keyframes untouched, if no skeleton can be made.
u32 AnimationMakeRelative(Env& g, Guest<Animation> animation, s32 node_count, f32 time) {
  const Animation a = g[animation];
  const KeyframeKind kind = g[a.kind().Get()];
  const Guest<Skeleton> skeleton = SkeletonCreate(g, node_count, 0, 0, 0, kind.keyframe_size());
  if (!skeleton) return 0;
  SkeletonSetAnimation(g, skeleton, animation);
  SkeletonSetTime(g, skeleton, time);
  const Skeleton s = g[skeleton];
  const u32 array = a.keyframes();
  const u32 size = static_cast<u32>(s32{kind.keyframe_size()});
  const s64 count = a.keyframe_count();
  const f32 duration = a.duration();
  for (u32 i = 0; i < static_cast<u32>(node_count); ++i) {
    // The pose lies in the skeleton's own block and was computed before the loop, so converting
    // keyframes does not change what later ones are measured against.
    const u32 pose = KeyEntry(s, kPoseBlock, i);
    s64 key = i;
    g.Call(kind.make_relative(), array + i * size, pose);
    // Along the node's chain to its keyframe at the duration; a chain that breaks off
    // inside the array ends the walk.
    while (g[Guest<Keyframe>{array + static_cast<u32>(key) * size}].time() != duration) {
      // The index strictly grows, so the walk ends. It relies on the conversion leaving times and
      // links alone. With links as in node 1 of a two-node animation it goes 1, 3, 4 and stops
      // where the time equals the duration exactly.
      key = Successor(g, array, size, key, count);
      if (key < 0) break;
      g.Call(kind.make_relative(), array + static_cast<u32>(key) * size, pose);
    }
  }
  SkeletonDestroy(g, skeleton);
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::AnimationCreate),
    QV_SYMBOL_ROW(Cdecl, game::AnimationDestroy),
    QV_SYMBOL_ROW(Cdecl, game::AnimationStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::AnimationStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::AnimationStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::AnimationLoad),
    QV_SYMBOL_ROW(Cdecl, game::AnimationSave),
    QV_SYMBOL_ROW(Cdecl, game::AnimationMakeRelative),
};

}  // namespace
}  // namespace qv::game

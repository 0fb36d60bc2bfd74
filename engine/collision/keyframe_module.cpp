/*
 * Brings keyframe animation into the engine in two stages. Attach hands the engine the open and
 * close functions, then registers the node link carried by frames and the functions that stream
 * it. Open makes the animation pool and describes the rotation-and-translation keyframes in a
 * temporary record passed to KeyframeKindRegister. The stages share state through guest globals:
 * the frame offset and the two pool slots.
 */
#include "engine/collision/keyframe_module.h"

#include "engine/collision/frame_links.h"
#include "engine/collision/rot_trans_keyframes.h"
#include "engine/collision/skeletons.h"
#include "engine/core/guest_locals.h"
#include "runtime/guest.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"

namespace qv::game {

u32 KeyframeModuleAttach(Env& g) {
  // This comes first so that a refused plugin returns 0 before the frame registration is touched.
  if (g.Call(sym::game::EngineRegisterPlugin, 0, kKeyframePlugin,
             sym::game::KeyframeModuleOpen.address, sym::game::KeyframeModuleClose.address) < 0) {
    return 0;
  }
  const s32 offset =
      g.Call(sym::game::FrameRegisterPlugin, static_cast<s32>(kFrameNodeLinkSize), kKeyframePlugin,
             sym::game::FrameNodeLinkConstruct.address, sym::game::FrameNodeLinkDestroy.address,
             sym::game::FrameNodeLinkCopy.address);
  // The offset is stored unchecked, so a failed registration leaves a negative value in the slot;
  // the stream functions are still set, and the return line tests both results.
  g.Store<s32>(kFrameNodeLinkOffset, offset);
  const s32 streams = g.Call(sym::game::FrameSetPluginStreamFns, kKeyframePlugin,
                             sym::game::FrameNodeLinkStreamRead.address,
                             sym::game::FrameNodeLinkStreamWrite.address,
                             sym::game::FrameNodeLinkStreamSize.address);
  return streams >= 0 && g.Load<s32>(kFrameNodeLinkOffset) >= 0 ? 1 : 0;
}

u32 KeyframeModuleOpen(Env& g, u32 object, u32 /*offset*/, u32 /*size*/) {
  g.Store<u32>(kKeyframeSparePool, 0);
  const u32 pool = g.Call(sym::game::FixedPoolCreate, kAnimationRecordSize, kAnimationsPerBlock, 0);
  g.Store<u32>(kAnimationPool, pool);
  // Kind 1 is registered whether or not the pool was made.
  StackLocal local(g, KeyframeKind::kSize);
  // The record lies on the guest stack because the registration takes a guest address, and it must
  // stay there until that call returns.
  const Guest<KeyframeKind> kind{local.Address()};
  const KeyframeKind k = g[kind];
  k.id() = kRotTransKind;
  k.keyframe_size() = static_cast<s32>(kRotTransSize);
  k.to_matrix() = sym::game::RotTransToMatrix;
  k.blend() = sym::game::RotTransBlend;
  k.interpolate() = sym::game::RotTransInterpolate;
  k.add() = sym::game::RotTransAdd;
  k.make_relative() = sym::game::RotTransMakeRelative;
  k.stream_read() = sym::game::RotTransStreamRead;
  k.stream_write() = sym::game::RotTransStreamWrite;
  k.stream_size() = sym::game::RotTransStreamSize;
  KeyframeKindRegister(g, kind);
  local.Release();
  // Returning 0 reports the missing pool; otherwise the caller gets its own object back.
  return pool != 0 ? object : 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::KeyframeModuleAttach),
    QV_SYMBOL_ROW(Cdecl, game::KeyframeModuleOpen),
};

}  // namespace
}  // namespace qv::game

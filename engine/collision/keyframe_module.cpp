#include "engine/collision/keyframe_module.h"

#include "engine/collision/frame_links.h"
#include "engine/collision/keyframe_calls.h"
#include "engine/collision/rot_trans_keyframes.h"
#include "engine/collision/skeletons.h"
#include "engine/core/guest_locals.h"
#include "engine/symbols.h"

namespace qv::game {

u32 KeyframeModuleAttach(Env& g) {
  if (g.Call(kKeyframeEngineRegister, 0, kKeyframePlugin, SymbolAddress("game::KeyframeModuleOpen"),
             SymbolAddress("game::KeyframeModuleClose")) < 0) {
    return 0;
  }
  const s32 offset =
      g.Call(kKeyframeFrameRegister, static_cast<s32>(kFrameNodeLinkSize), kKeyframePlugin,
             SymbolAddress("game::FrameNodeLinkConstruct"),
             SymbolAddress("game::FrameNodeLinkDestroy"), SymbolAddress("game::FrameNodeLinkCopy"));
  g.Store<s32>(kFrameNodeLinkOffset, offset);
  const s32 streams = g.Call(kKeyframeFrameStreamFns, kKeyframePlugin,
                             SymbolAddress("game::FrameNodeLinkStreamRead"),
                             SymbolAddress("game::FrameNodeLinkStreamWrite"),
                             SymbolAddress("game::FrameNodeLinkStreamSize"));
  return streams >= 0 && g.Load<s32>(kFrameNodeLinkOffset) >= 0 ? 1 : 0;
}

u32 KeyframeModuleOpen(Env& g, u32 object, u32 /*offset*/, u32 /*size*/) {
  g.Store<u32>(kKeyframeSparePool, 0);
  const u32 pool = g.Call(kKeyframePoolCreate, kAnimationRecordSize, kAnimationsPerBlock, 0);
  g.Store<u32>(kAnimationPool, pool);
  // Kind 1 is registered whether or not the pool was made.
  StackLocal local(g, KeyframeKind::kSize);
  const Guest<KeyframeKind> kind{local.Address()};
  const KeyframeKind k = g[kind];
  k.id() = kRotTransKind;
  k.keyframe_size() = static_cast<s32>(kRotTransSize);
  k.to_matrix() = KeyframeToMatrixFn{SymbolAddress("game::RotTransToMatrix")};
  k.blend() = KeyframeBlendFn{SymbolAddress("game::RotTransBlend")};
  k.interpolate() = KeyframeBlendFn{SymbolAddress("game::RotTransInterpolate")};
  k.add() = KeyframeAddFn{SymbolAddress("game::RotTransAdd")};
  k.make_relative() = KeyframeRelativeFn{SymbolAddress("game::RotTransMakeRelative")};
  k.stream_read() = KeyframeReadFn{SymbolAddress("game::RotTransStreamRead")};
  k.stream_write() = KeyframeWriteFn{SymbolAddress("game::RotTransStreamWrite")};
  k.stream_size() = KeyframeSizeFn{SymbolAddress("game::RotTransStreamSize")};
  KeyframeKindRegister(g, kind);
  local.Release();
  return pool != 0 ? object : 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::KeyframeModuleAttach),
    QV_SYMBOL_ROW(Cdecl, game::KeyframeModuleOpen),
};

}  // namespace
}  // namespace qv::game

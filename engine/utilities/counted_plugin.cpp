#include "engine/utilities/counted_plugin.h"

#include "engine/symbols.h"

namespace qv::game {

u32 CountedPluginOpen(Env& g, u32 object, u32 /*offset*/, u32 /*size*/) {
  g.Store<u32>(kCountedPluginCount, g.Load<u32>(kCountedPluginCount) + 1);
  return object;
}

u32 CountedPluginClose(Env& g, u32 object, u32 /*offset*/, u32 /*size*/) {
  g.Store<u32>(kCountedPluginCount, g.Load<u32>(kCountedPluginCount) - 1);
  return object;
}

s32 FloatToIntTruncatedCopy(f32 value) {
  return cpu::TruncateToInt<s32>(value);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::CountedPluginOpen),
    QV_SYMBOL_ROW(Cdecl, game::CountedPluginClose),
    QV_SYMBOL_ROW(Cdecl, game::FloatToIntTruncatedCopy),
};

}  // namespace
}  // namespace qv::game

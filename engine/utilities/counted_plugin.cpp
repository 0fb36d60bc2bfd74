/*
 * Keeps a count in one guest word: opening adds one and closing takes one away, both through a
 * shared step that hands back the object it was given.
 */
#include "engine/utilities/counted_plugin.h"

#include "engine/utilities/effects_render.h"
#include "symbols/engine/utilities.h"

namespace qv::game {

u32 CountPluginStep(Env& g, u32 count_word, u32 object, s32 step) {
  // The step is added as an unsigned word: -1 becomes 0xFFFFFFFF and the sum wraps, so 3 goes to
  // 2.
  g.Store<u32>(count_word, g.Load<u32>(count_word) + static_cast<u32>(step));
  return object;
}

u32 CountedPluginOpen(Env& g, u32 object, u32 /*offset*/, u32 /*size*/) {
  return CountPluginStep(g, kCountedPluginCount, object, 1);
}

u32 CountedPluginClose(Env& g, u32 object, u32 /*offset*/, u32 /*size*/) {
  return CountPluginStep(g, kCountedPluginCount, object, -1);
}

s32 FloatToIntTruncatedCopy(f32 value) {
  return FloatToIntTruncated(value);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::CountedPluginOpen),
    QV_SYMBOL_ROW(Cdecl, game::CountedPluginClose),
    QV_SYMBOL_ROW(Cdecl, game::FloatToIntTruncatedCopy),
};

}  // namespace
}  // namespace qv::game

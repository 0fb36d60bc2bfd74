#include "engine/pipelines/module_hooks.h"

#include "engine/pipelines/pipeline_records.h"
#include "engine/utilities/counted_plugin.h"
#include "symbols/engine/pipelines.h"

namespace qv::game {
namespace {}  // namespace

u32 CountingPluginOpen(Env& g, u32 object, u32 /*offset*/, u32 /*size*/) {
  return CountPluginStep(g, kCountingPluginCount, object, 1);
}

u32 CountingPluginClose(Env& g, u32 object, u32 /*offset*/, u32 /*size*/) {
  return CountPluginStep(g, kCountingPluginCount, object, -1);
}

// The offset is stored before the open, which finds the module's block through it.
u32 PipelinePluginOpen(Env& g, u32 object, u32 offset, u32 /*size*/) {
  g.Store<u32>(kPipelineModuleOffset, offset);
  return g.Call(sym::game::PipelineModuleOpen) != 0 ? object : 0;
}

u32 PipelinePluginClose(Env& g, u32 object, u32 /*offset*/, u32 /*size*/) {
  g.Call(sym::game::PipelineModuleClose);
  return object;
}

u32 PipelineModuleAttach() {
  return 1;
}

u32 ReturnTrue() {
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::CountingPluginOpen),
    QV_SYMBOL_ROW(Cdecl, game::CountingPluginClose),
    QV_SYMBOL_ROW(Cdecl, game::PipelinePluginOpen),
    QV_SYMBOL_ROW(Cdecl, game::PipelinePluginClose),
    QV_SYMBOL_ROW(Cdecl, game::PipelineModuleAttach),
    QV_SYMBOL_ROW(Cdecl, game::ReturnTrue),
};

}  // namespace
}  // namespace qv::game

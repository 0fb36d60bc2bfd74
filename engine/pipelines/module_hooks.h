#pragma once
// The small hooks of the engine's set-up: the engine-globals plugin 0x40D, which counts its
// constructions not yet matched by a destruction, the pipeline module's plugin 0x409, which
// opens and closes the module at engine start and stop, and two steps that always succeed.

#include "engine/pipelines/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kCountingPlugin = 0x40D;
constexpr u32 kPipelinePlugin = 0x409;

u32 CountingPluginOpen(Env& g, u32 object, u32 offset, u32 size);
u32 CountingPluginClose(Env& g, u32 object, u32 offset, u32 size);
u32 PipelinePluginOpen(Env& g, u32 object, u32 offset, u32 size);
u32 PipelinePluginClose(Env& g, u32 object, u32 offset, u32 size);
u32 PipelineModuleAttach();
u32 ReturnTrue();

}  // namespace qv::game

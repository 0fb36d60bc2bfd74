#pragma once
// Render-state sets: the 48-byte snapshot of engine render states that immediate-mode
// geometry draws with, either captured from the engine's current states or copied from the
// pipeline module's default set, whose built-in values the module writes when it opens.

#include "engine/pipelines/pipeline_records.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kErrorEngineNotStarted = 0x80000018;

Guest<RenderStateBlock> RenderStateSetCreate(Env& g, u32 capture);
void RenderStateSetDestroy(Env& g, Guest<RenderStateBlock> set);
Guest<RenderStateBlock> RenderStateSetCapture(Env& g, Guest<RenderStateBlock> set);
Guest<RenderStateBlock> RenderStateSetGetDefault(Env& g, Guest<RenderStateBlock> set);
Guest<RenderStateBlock> RenderStateSetDefaultRecord(Env& g);

}  // namespace qv::game

/*
 * A set is twelve words in guest memory, filled either from the device by RenderStateSetCapture or
 * from the module's default block by Copy. The default block must get its built-in values through
 * RenderStateSetGetDefault before the engine starts, because afterwards that call only copies from
 * the block. Failures raise an error and give a null set.
 */
#include "engine/utilities/render_state_sets.h"

#include "engine/core/engine_lifecycle.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"
#include "symbols/engine/utilities.h"

namespace qv::game {
namespace {

// One word for each field, in block order. The first is the flags word: 7 means states 5, 6 and 8
// are on, by the bits in RenderStateSetCapture.
constexpr u32 kBuiltInDefaults[12] = {7, 2, 5, 6, 0, 1, 1, 2, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0};

bool Started(const Env& g) {
  return g.Load<u32>(kEngineState) == kEngineStarted;
}

void Copy(const Env& g, u32 to, u32 from) {
  for (u32 i = 0; i < RenderStateBlock::kSize; i += 4) g.Store<u32>(to + i, g.Load<u32>(from + i));
}

// A state the device does not report records 0, whatever the refused read left.
bool Read(Env& g, u32 state, u32 into) {
  g.Store<u32>(into, 0);
  const bool read = g.Call(sym::game::EngineGetRenderState, state, into) != 0;
  if (!read) g.Store<u32>(into, 0);
  return read;
}

}  // namespace

// The caller owns the result and gives it back through RenderStateSetDestroy. The engine is
// checked before allocating, so that refusal leaves nothing to free.
Guest<RenderStateBlock> RenderStateSetCreate(Env& g, u32 capture) {
  if (!Started(g)) {
    RaiseError(g, kBaseModule, kErrorEngineNotStarted);
    return {};
  }
  const Guest<RenderStateBlock> set{g.Call(EngineMemory(g).allocate(), RenderStateBlock::kSize)};
  if (!set) {
    RaiseError(g, kBaseModule, kErrorOutOfMemory);
    return {};
  }
  if (capture != 0) {
    RenderStateSetCapture(g, set);
  } else {
    Copy(g, set.address, g[PipelineModuleBlock(g)].default_block().address);
  }
  return set;
}

void RenderStateSetDestroy(Env& g, Guest<RenderStateBlock> set) {
  if (!set) {
    RaiseError(g, kBaseModule, kErrorNullArgument);
    return;
  }
  g.Call(EngineMemory(g).free(), set.address);
}

// Overwrites all twelve words of an existing set. It does not check that the engine has started;
// RenderStateSetCreate does that for its own call.
Guest<RenderStateBlock> RenderStateSetCapture(Env& g, Guest<RenderStateBlock> set) {
  if (!set) {
    RaiseError(g, kBaseModule, kErrorNullArgument);
    return {};
  }
  const RenderStateBlock s = g[set];
  StackLocal scratch(g, 4);
  u32 flags = 0;
  const struct {
    u32 state, bit;
  } flag_states[] = {{5, 0x1}, {6, 0x2}, {8, 0x4}, {19, 0x20}, {12, 0x8}};
  for (const auto& f : flag_states) {
    Read(g, f.state, scratch.Address());
    // Any value but 0 counts as on: state 8 reading 3 sets bit 0x4.
    if (g.Load<u32>(scratch.Address()) != 0) flags |= f.bit;
  }
  scratch.Release();
  s.flags() = flags;
  Read(g, 7, s.shade_mode().Address());
  Read(g, 10, s.source_blend().Address());
  Read(g, 11, s.destination_blend().Address());
  Read(g, 1, s.texture_raster().Address());
  // State 2 stands for both address fields when it can be read, even if its value is 0. Only a
  // refused read falls back to states 3 and 4, which overwrite the 0 that Read left.
  if (Read(g, 2, s.address_u().Address())) {
    s.address_v() = u32{s.address_u()};
  } else {
    Read(g, 3, s.address_u().Address());
    Read(g, 4, s.address_v().Address());
  }
  Read(g, 9, s.filter().Address());
  Read(g, 13, s.colour().Address());
  Read(g, 16, s.word_24().Address());
  Read(g, 15, s.second_colour().Address());
  Read(g, 18, s.word_2c().Address());
  return set;
}

Guest<RenderStateBlock> RenderStateSetGetDefault(Env& g, Guest<RenderStateBlock> set) {
  if (!set) {
    RaiseError(g, kBaseModule, kErrorNullArgument);
    return {};
  }
  const u32 module_default = g[PipelineModuleBlock(g)].default_block().address;
  if (Started(g)) {
    Copy(g, set.address, module_default);
    return set;
  }
  // Before the start only the module's own block is accepted, as there may be no defaults to copy
  // yet.
  if (set.address == module_default) {
    for (u32 i = 0; i < 12; ++i) g.Store<u32>(set.address + 4 * i, kBuiltInDefaults[i]);
    return set;
  }
  RaiseError(g, kBaseModule, kErrorEngineNotStarted);
  return {};
}

// Gives the shared block itself, not a copy, so a change made through it shows in sets created
// later with capture 0.
Guest<RenderStateBlock> RenderStateSetDefaultRecord(Env& g) {
  if (!Started(g)) {
    RaiseError(g, kBaseModule, kErrorEngineNotStarted);
    return {};
  }
  return g[PipelineModuleBlock(g)].default_block();
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::RenderStateSetCreate),
    QV_SYMBOL_ROW(Cdecl, game::RenderStateSetDestroy),
    QV_SYMBOL_ROW(Cdecl, game::RenderStateSetCapture),
    QV_SYMBOL_ROW(Cdecl, game::RenderStateSetGetDefault),
    QV_SYMBOL_ROW(Cdecl, game::RenderStateSetDefaultRecord),
};

}  // namespace
}  // namespace qv::game

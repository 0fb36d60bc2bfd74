/*
 * Keeps one pending {module, code} pair in guest memory at the engine globals base plus a stored
 * offset word. RaiseError builds a temporary record and hands it to ErrorSet, which fills the pair
 * only while it is empty; ErrorGet copies the pair out and empties it. Opening the module moves
 * the pair by rewriting the offset word.
 */
#include "engine/core/errors.h"

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "symbols/engine/core.h"

namespace qv::game {
namespace {

// Before the module first opens, its offset word holds the image's value, as in the game.
Guest<EngineError> PendingError(Env& g) {
  return {kEngineGlobals + g.Load<u32>(kErrorModuleOffset)};
}

void Clear(EngineError error) {
  error.module() = 0;
  error.code() = kNoError;
}

}  // namespace

u32 ErrorCodePassThrough(u32 code) {
  return code;
}

Guest<EngineError> ErrorSet(Env& g, Guest<EngineError> record) {
  const EngineError pending = g[PendingError(g)];
  if (pending.module() == 0 && pending.code() == kNoError) {
    const EngineError raised = g[record];
    const u32 code = raised.code();
    // Core codes lose their module id: {1, 0x80000013} is kept as {0, 0x80000013}, still distinct
    // from the empty pair because the code differs.
    pending.module() = (code & kCoreCodeBit) != 0 ? 0 : u32{raised.module()};
    pending.code() = code;
  }
  return record;
}

Guest<EngineError> ErrorGet(Env& g, Guest<EngineError> out) {
  const EngineError pending = g[PendingError(g)];
  const EngineError copy = g[out];
  copy.module() = u32{pending.module()};
  copy.code() = u32{pending.code()};
  Clear(pending);
  return out;
}

u32 ErrorModuleOpen(Env& g, u32 globals, u32 offset, u32 /*size*/) {
  g.Store<u32>(kErrorModuleOffset, offset);
  // Must follow the offset store, since PendingError reads that word to find the pair to clear.
  Clear(g[PendingError(g)]);
  g.Store<u32>(kErrorModuleOpenCount, g.Load<u32>(kErrorModuleOpenCount) + 1);
  return globals;
}

u32 ErrorModuleClose(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  g.Store<u32>(kErrorModuleOpenCount, g.Load<u32>(kErrorModuleOpenCount) - 1);
  return globals;
}

void RaiseError(Env& g, u32 module, u32 code, std::initializer_list<u32> /*parameters*/) {
  StackLocal local(g, EngineError::kSize);
  const Guest<EngineError> record{local.Address()};
  const EngineError error = g[record];
  error.module() = module;
  error.code() = ErrorCodePassThrough(code);
  ErrorSet(g, record);
  // StackLocal has no destructor that restores esp, so without this call the caller's stack would
  // stay lowered.
  local.Release();
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ErrorCodePassThrough),
    QV_SYMBOL_ROW(Cdecl, game::ErrorSet),
    QV_SYMBOL_ROW(Cdecl, game::ErrorGet),
    QV_SYMBOL_ROW(Cdecl, game::ErrorModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::ErrorModuleClose),
};

}  // namespace
}  // namespace qv::game

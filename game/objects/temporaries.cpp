#include "game/objects/temporaries.h"

#include <exception>

#include "engine/symbols.h"
#include "game/objects/object_records.h"

namespace qv::game {
namespace {

using Method0 = Temporary::Method;

constexpr Method0 kResourceConstruct{SymbolAddress("game::ClipResourceInit")};
constexpr Method0 kResourceDestroy{SymbolAddress("game::ResourceDestroy")};
constexpr Method0 kObjectConstruct{SymbolAddress("game::ObjectConstruct")};
constexpr Method0 kObjectDestroy{SymbolAddress("game::ObjectDestroy")};

constexpr u32 kTemporaryLive = 0;
constexpr u32 kTemporaryGone = 0xFFFFFFFF;

template <Method0 kDestroy>
void DestroyTemporary(Env& g, u32 state, u32 temporary) {
  if (state == kTemporaryLive) g.Call(kDestroy, temporary);
}

}  // namespace

Temporary::Temporary(Env& g, u32 self, u32 size, u32 handler, Method construct, Method destroy)
    : g_(g),
      frame_(g, self, size),
      address_(frame_.Local(4 + size, size)),
      unwind_(g, handler, address_, kTemporaryGone),
      destroy_(destroy),
      uncaught_(std::uncaught_exceptions()) {
  g.Call(construct, address_);
  unwind_.SetState(kTemporaryLive);
}

Temporary::~Temporary() {
  if (std::uncaught_exceptions() > uncaught_) return;
  unwind_.SetState(kTemporaryGone);
  g_.Call(destroy_, address_);
}

Temporary TemporaryResource(Env& g, u32 self) {
  return {g,
          self,
          Resource::kSize,
          SymbolAddress("game::TemporaryResourceUnwind"),
          kResourceConstruct,
          kResourceDestroy};
}

Temporary TemporaryObject(Env& g, u32 self) {
  return {g,
          self,
          Object::kSize,
          SymbolAddress("game::TemporaryObjectUnwind"),
          kObjectConstruct,
          kObjectDestroy};
}

u32 TemporaryResourceUnwind(Env& g, Guest<kernel::ExceptionRecord> record,
                            Guest<ExceptionFrameRecord> frame, u32 context, u32 dispatcher) {
  return ExceptionFrameHandler<DestroyTemporary<kResourceDestroy>>(g, record, frame, context,
                                                                   dispatcher);
}

u32 TemporaryObjectUnwind(Env& g, Guest<kernel::ExceptionRecord> record,
                          Guest<ExceptionFrameRecord> frame, u32 context, u32 dispatcher) {
  return ExceptionFrameHandler<DestroyTemporary<kObjectDestroy>>(g, record, frame, context,
                                                                 dispatcher);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::TemporaryResourceUnwind),
    QV_SYMBOL_ROW(Cdecl, game::TemporaryObjectUnwind),
};

}  // namespace
}  // namespace qv::game

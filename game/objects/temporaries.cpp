/*
 * Ties a guest record's life to a host scope: the constructor reserves stack space, opens the
 * exception frame and runs the guest constructor, and the destructor runs the guest destructor.
 * The frame's state tells the unwind handler whether there is a record to destroy, so exactly one
 * side does it. The two factories differ in size, handler and routines.
 */
#include "game/objects/temporaries.h"

#include "game/objects/object_records.h"
#include "runtime/uncaught.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

using Method0 = Temporary::Method;

constexpr u32 kTemporaryGone = 0xFFFFFFFF;

}  // namespace

Temporary::Temporary(Env& g, u32 self, u32 size, u32 handler, Method construct, Method destroy)
    : g_(g),
      frame_(g, self, size),
      address_(frame_.Local(4 + size, size)),
      unwind_(g, handler, address_, kTemporaryGone),
      destroy_(destroy),
      uncaught_(UncaughtExceptions()) {
  g.Call(construct, address_);
  // Set only after the guest constructor returns, so an exception inside it does not destroy a
  // half-built record.
  unwind_.SetState(kTemporaryLive);
}

Temporary::~Temporary() {
  // More uncaught exceptions than at construction mean the scope is being unwound; the frame's
  // handler destroys the record then, and doing it here too would destroy it twice.
  if (UncaughtExceptions() > uncaught_) return;
  // Marked gone before the call, so an exception from the destructor does not make the handler
  // destroy the record again.
  unwind_.SetState(kTemporaryGone);
  g_.Call(destroy_, address_);
}

Temporary TemporaryResource(Env& g, u32 self) {
  return {g,
          self,
          Resource::kSize,
          sym::game::TemporaryResourceUnwind.address,
          sym::game::ClipResourceInit,
          sym::game::ResourceDestroy};
}

Temporary TemporaryObject(Env& g, u32 self) {
  return {g,
          self,
          Object::kSize,
          sym::game::TemporaryObjectUnwind.address,
          sym::game::ObjectConstruct,
          sym::game::ObjectDestroy};
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::TemporaryResourceUnwind),
    QV_SYMBOL_ROW(Cdecl, game::TemporaryObjectUnwind),
};

}  // namespace
}  // namespace qv::game

/*
 * Reserves stack space in guest memory by lowering esp, and copies between guest ranges after
 * bounds checks.
 */
#include "engine/core/guest_locals.h"

#include <cstring>

#include "runtime/trap.h"

namespace qv::game {

// The address is rounded down to a multiple of 4: esp 0x1006 with size 8 gives 0xFFC.
StackLocal::StackLocal(Env& g, u32 size)
    : g_(g), saved_esp_(g.ctx.esp), address_((g.ctx.esp - size) & ~3u) {
  g.ctx.esp = address_;
}

void StackLocal::Release() {
  g_.ctx.esp = saved_esp_;
}

void CopyGuest(Env& g, u32 destination, u32 source, u32 size) {
  if (size == 0) return;
  if (!InSpace(destination, size) || !InSpace(source, size)) {
    dispatch::GuestTrap(g.ctx, g.mem, InSpace(source, size) ? destination : source,
                        "copy past the top of the guest space");
  }
  std::memmove(g.mem + destination, g.mem + source, size);
}

}  // namespace qv::game

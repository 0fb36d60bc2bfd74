#pragma once
// A guest stack frame for game code whose locals are passed by address, and for the
// routines that hook sites read (HookFrame): the caller's ebp pushed, ebp = esp, the object
// at [ebp - 4] and the locals below it. Returning restores esp and ebp; a frame left by an
// X86Resume leaves them to the resume.

#include "runtime/guest.h"
#include "runtime/uncaught.h"

namespace qv::game {

class GuestFrame {
 public:
  // Inline, with the context, memory and registers kept in locals: every routine with
  // locals opens one, and a store into guest memory would otherwise make the compiler read
  // them back after each push. The context is written in the order of the pushes, so a
  // fault on the guest stack reports the registers as before.
  GuestFrame(Env& g, u32 self, u32 local_bytes)
      : g_(g), ebp_(g.ctx.esp - 4), local_bytes_(local_bytes), uncaught_(UncaughtExceptions()) {
    X86Context& ctx = g.ctx;
    uint8_t* const mem = g.mem;
    const u32 ebp = ebp_;
    const u32 caller_ebp = ctx.ebp;
    ctx.esp = ebp;
    qv::Store(mem, ebp, caller_ebp);
    ctx.ebp = ebp;
    ctx.esp = ebp - 4;
    qv::Store(mem, ebp - 4, self);
    ctx.esp = ebp - 4 - local_bytes;
  }
  GuestFrame(const GuestFrame&) = delete;
  GuestFrame& operator=(const GuestFrame&) = delete;
  ~GuestFrame() {
    if (UncaughtExceptions() > uncaught_) return;
    X86Context& ctx = g_.ctx;
    const u32 ebp = ebp_;
    ctx.esp = ebp;
    const u32 caller_ebp = qv::Load<u32>(g_.mem, ebp);
    ctx.esp = ebp + 4;
    ctx.ebp = caller_ebp;
  }

  u32 Ebp() const { return ebp_; }
  // The address of the local of `size` bytes at ebp - offset. In debug and test builds a
  // local that reaches the object word, or lies past the frame's locals, aborts.
  u32 Local(u32 offset, [[maybe_unused]] u32 size) const {
#ifndef NDEBUG
    CheckLocal(offset, size);
#endif
    return ebp_ - offset;
  }

 private:
  void CheckLocal(u32 offset, u32 size) const;

  Env& g_;
  u32 ebp_;
  u32 local_bytes_;
  int uncaught_;
};

}  // namespace qv::game

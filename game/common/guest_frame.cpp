#include "game/common/guest_frame.h"

#include <cstdio>
#include <cstdlib>

namespace qv::game {
namespace {

// The object word at [ebp - 4] and the locals below it.
constexpr u32 kObjectWord = 4;

#ifdef NDEBUG
constexpr bool kCheckLocals = false;
#else
constexpr bool kCheckLocals = true;
#endif

}  // namespace

GuestFrame::GuestFrame(Env& g, u32 self, u32 local_bytes)
    : g_(g), ebp_(0), local_bytes_(local_bytes), uncaught_(std::uncaught_exceptions()) {
  cpu::Push(g.ctx, g.mem, g.ctx.ebp);
  ebp_ = g.ctx.esp;
  g.ctx.ebp = ebp_;
  cpu::Push(g.ctx, g.mem, self);
  g.ctx.esp -= local_bytes;
}

GuestFrame::~GuestFrame() {
  if (std::uncaught_exceptions() > uncaught_) return;
  g_.ctx.esp = ebp_;
  g_.ctx.ebp = cpu::Pop(g_.ctx, g_.mem);
}

u32 GuestFrame::Local(u32 offset, u32 size) const {
  if constexpr (kCheckLocals) {
    if (u64{offset} < u64{size} + kObjectWord || offset > kObjectWord + local_bytes_) {
      std::fprintf(stderr,
                   "guest frame local of %u bytes at ebp - %u is outside the %u bytes of locals "
                   "below the object word\n",
                   size, offset, local_bytes_);
      std::abort();
    }
  }
  return ebp_ - offset;
}

}  // namespace qv::game

#include "game/common/guest_frame.h"

namespace qv::game {

GuestFrame::GuestFrame(Env& g, u32 self, u32 local_bytes)
    : g_(g), ebp_(0), uncaught_(std::uncaught_exceptions()) {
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

}  // namespace qv::game

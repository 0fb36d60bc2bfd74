/*
 * Links a cleanup record into the handler chain at fs:[0] and takes it out again on a normal exit;
 * each frame restores the chain head and esp it found, so nested frames must end in reverse order.
 */
#include "game/common/exception_frame.h"

namespace qv::game {

ExceptionFrame::ExceptionFrame(Env& g, u32 handler, u32 object, u32 state)
    : g_(g), record_(0), esp_(g.ctx.esp), uncaught_(UncaughtExceptions()) {
  record_ = esp_ - ExceptionFrameRecord::kSize;
  g.ctx.esp = record_;
  const ExceptionFrameRecord r = Record();
  r.next() = g.Load<u32>(g.ctx.fs_base);
  r.handler() = handler;
  r.state() = state;
  r.object() = object;
  // Published last, so a walk of the chain finds the record already filled in.
  g.Store<u32>(g.ctx.fs_base, record_);
}

ExceptionFrame::~ExceptionFrame() {
  if (UncaughtExceptions() > uncaught_) return;
  g_.Store<u32>(g_.ctx.fs_base, Record().next());
  g_.ctx.esp = esp_;
}

void FreeBlock(Env& g, u32 /*state*/, u32 block) {
  g.Call(sym::game::CrtOperatorDelete, block);
}

}  // namespace qv::game

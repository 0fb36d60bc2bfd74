#pragma once
// Steps that run inside a guest exception frame: a record linked into the thread's handler
// chain (fs:[0]) on the guest stack, whose handler runs the cleanup its state selects when
// a guest exception unwinds past it. Each frame kind has its handler at a stand-in of its
// own, registered as a row of ExceptionFrameHandler<Cleanup>.

#include "runtime/guest.h"
#include "runtime/kernel/exceptions.h"
#include "runtime/uncaught.h"
#include "symbols/image.h"

namespace qv::game {

// {next, handler} as the chain walks it, then the state and the object of the cleanup.
struct ExceptionFrameRecord : GuestRecord<16> {
  auto next() const { return Field<u32, 0>(); }
  auto handler() const { return Field<u32, 4>(); }
  auto state() const { return Field<u32, 8>(); }
  auto object() const { return Field<u32, 12>(); }
};

// What a frame handler answers the dispatch: go on with the next record.
inline constexpr u32 kContinueSearch = 1;

// Links the record below the caller's esp on construction. A normal exit unlinks it and
// gives the stack back; a frame left by a host exception (an X86Resume to a handler
// further out) leaves fs:[0] and esp as the guest unwind set them.
class ExceptionFrame {
 public:
  ExceptionFrame(Env& g, u32 handler, u32 object, u32 state);
  ExceptionFrame(const ExceptionFrame&) = delete;
  ExceptionFrame& operator=(const ExceptionFrame&) = delete;
  ~ExceptionFrame();

  void SetState(u32 state) const { Record().state() = state; }
  ExceptionFrameRecord Record() const { return g_[Guest<ExceptionFrameRecord>{record_}]; }

 private:
  Env& g_;
  u32 record_;
  u32 esp_;
  int uncaught_;
};

// The handler of a frame kind, called by the guest dispatch as (exception record, frame
// record, context, dispatcher context): while unwinding it runs Cleanup(g, state, object)
// of the frame; it always lets the search go on.
template <auto Cleanup>
u32 ExceptionFrameHandler(Env& g, Guest<kernel::ExceptionRecord> record,
                          Guest<ExceptionFrameRecord> frame, u32 /*context*/,
                          u32 /*dispatcher_context*/) {
  const u32 flags = g[record].flags();
  if ((flags & (kernel::kExceptionUnwinding | kernel::kExceptionExitUnwind)) != 0) {
    const ExceptionFrameRecord f = g[frame];
    Cleanup(g, u32{f.state()}, u32{f.object()});
  }
  return kContinueSearch;
}

// The cleanup of a frame around a constructor: the block it was building goes back to the
// heap, whatever the state.
void FreeBlock(Env& g, u32 state, u32 block);

// Allocates size bytes and runs construct(block) inside a frame of the handler (a row of
// ExceptionFrameHandler<FreeBlock>, holding the block in state 0), so that a guest exception
// leaving the constructor frees the block; then gives what the constructor returned, or 0
// when the allocation is refused.
template <class Construct>
u32 CreateInFrame(Env& g, u32 size, u32 handler, Construct construct) {
  const u32 block = g.Call(sym::game::CrtOperatorNew, size);
  u32 result = 0;
  if (block != 0) {
    ExceptionFrame frame(g, handler, block, 0);
    result = construct(block);
  }
  return result;
}
// The same, storing the result in slot too.
template <class Construct>
u32 CreateInFrame(Env& g, u32 size, u32 handler, Guest<u32> slot, Construct construct) {
  const u32 result = CreateInFrame(g, size, handler, construct);
  g[slot] = result;
  return result;
}

}  // namespace qv::game

#pragma once
// A game throw raised in guest code, for the tests of the guest exception frames that unwind
// or catch it.

#include "runtime/guest.h"
#include "runtime/kernel/exceptions.h"

namespace qv::game::testing {

// Raises the game's C++ exception with its record below the caller's stack.
void RaiseGameThrow(Env& g);

// Where CatchAndResume resumes.
inline constexpr u32 kCaughtResume = 0x12345;
// A frame handler (exception record, frame record, context, dispatcher context) that catches
// every game throw: it unwinds the frames inside its own, then resumes at kCaughtResume with
// esp at its frame record.
u32 CatchAndResume(Env& g, Guest<kernel::ExceptionRecord> record, u32 frame, u32 context,
                   u32 dispatcher_context);

}  // namespace qv::game::testing

#pragma once
// The end of a stream packet's life: completion as done or aborted, reported through the
// stream's guest callback (queued, delivered later on a guest context) or a kernel event
// (signalled at once), and the flush that aborts everything a stream holds.

#include "audio/dsound_state.h"
#include "runtime/guest.h"

namespace qv::dsound {

// The packet's words are written, then its completion queued or its event signalled. The
// caller holds StateMutex and has taken the packet out of the queue (or empties it).
void CompletePacket(u8* mem, const Voice& voice, const Packet& packet, u32 status);

// Aborts every queued packet and moves this stream's queued completions, in order, to the
// calling thread's deferred list. The caller holds StateMutex and delivers that list after
// releasing it.
void FlushStream(u8* mem, Voice& voice);

// Takes the calling thread's deferred completions and calls each callback on this guest
// thread. The caller holds no sound lock.
void DeliverDeferred(Env& g);

// Calls the completions' callbacks in order on the context (no lock held).
void CallCompletions(Env& g, const std::vector<Completion>& completions);

}  // namespace qv::dsound

/*
 * Reports finished packets to the guest and runs the callbacks that follow. CompletePacket queues
 * under StateMutex; FlushStream moves a stream's entries on to the deferred list, and
 * CallCompletions runs them once the lock is released.
 */
#include "audio/packets.h"

#include <utility>

#include "runtime/kernel/objects.h"
#include "runtime/kernel/wait.h"

namespace qv::dsound {
namespace {

using CompletionCallback = GuestFn<void(u32, u32, u32), Convention::kStdcall>;

}  // namespace

void CompletePacket(u8* mem, const Voice& voice, const Packet& packet, u32 status) {
  if (packet.completed_size_address != 0) {
    // An aborted packet of 64 bytes with 20 consumed reports 20; a done one reports 64.
    Store<u32>(mem, packet.completed_size_address,
               status == kPacketDone ? packet.size : packet.consumed);
  }
  if (packet.status_address != 0) Store<u32>(mem, packet.status_address, status);
  if (voice.callback != 0) {
    Finished& finished = FinishedQueue();
    finished.entries.push_back(
        {voice.handle, voice.callback, voice.callback_context, packet.context, status});
    // Queued under StateMutex, the lock the watchdog waits with.
    finished.wake.notify_one();
    return;
  }
  if (packet.context == 0) return;
  if (const auto object = kernel::LookupHandle(packet.context)) kernel::SignalObject(*object);
}

void FlushStream(u8* mem, Voice& voice) {
  // With a callback set, these aborts join the finished queue behind the stream's earlier
  // completions, so the sweep below gathers both in order.
  for (const Packet& packet : voice.packets) CompletePacket(mem, voice, packet, kPacketAborted);
  std::deque<Packet>().swap(voice.packets);
  voice.position = 0;
  std::deque<Completion>& queue = FinishedQueue().entries;
  std::vector<Completion>& deferred = DeferredCallbacks();
  std::deque<Completion> others;
  for (Completion& c : queue) {
    if (c.voice == voice.handle) {
      deferred.push_back(c);
    } else {
      others.push_back(c);
    }
  }
  queue.swap(others);
  voice.held = 0;
  // A stream that was not active keeps its pause.
  if (voice.stream_active != 0) {
    voice.paused = 0;
    voice.stream_active = 0;
    voice.stream_ending = 0;
  }
}

void CallCompletions(Env& g, const std::vector<Completion>& completions) {
  for (const Completion& c : completions) {
    g.Call<CallContract::kRestoreGeneral>(CompletionCallback{c.callback}, c.callback_context,
                                          c.packet_context, c.status);
  }
}

void DeliverDeferred(Env& g) {
  std::vector<Completion> taken;
  // Emptied before the calls, so a callback that flushes a stream adds to a fresh list and not to
  // the one being walked.
  taken.swap(DeferredCallbacks());
  CallCompletions(g, taken);
}

}  // namespace qv::dsound

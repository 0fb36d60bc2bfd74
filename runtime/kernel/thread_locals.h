#pragma once
// The state every host thread keeps for the kernel without a lock: its kernel thread,
// its standing with the one-thread gate and the lockstep scheduler, and its
// statistics tags.

#include <cstdint>
#include <memory>

namespace qv::kernel {

class Thread;
class LockstepParticipant;

struct ThreadLocals {
  std::shared_ptr<Thread> current_thread;  // empty on host threads that run no guest code
  uint8_t service_thread = 0;
  uint8_t gate_held = 0;
  int32_t gate_priority = 0;
  int32_t d3d_depth = 0;  // while not 0 the thread neither yields nor gives the gate up
  // Set by the first draw: from then on the thread's Direct3D entries count as state
  // changes.
  uint8_t thread_draws = 0;
  LockstepParticipant* participant = nullptr;
  uint64_t performance_tag = 0;
  uint8_t performance_tag_computed = 0;
  uint32_t time_trace_mask = 0;
  // Set when the thread has begun to end: clean-ups on the unwinding frames leave the
  // gate alone.
  uint8_t exiting = 0;
};

inline ThreadLocals& Locals() {
  thread_local ThreadLocals locals;
  return locals;
}

}  // namespace qv::kernel

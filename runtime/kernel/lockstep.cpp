#include "runtime/kernel/lockstep.h"

#include <mutex>
#include <vector>

#include "platform/host_thread.h"
#include "runtime/kernel/thread_locals.h"

namespace qv::kernel {
namespace {

struct Scheduler {
  std::mutex mutex;
  std::vector<LockstepParticipant*> participants;
};

Scheduler& GetScheduler() {
  static auto* scheduler = new Scheduler();
  return *scheduler;
}

std::atomic<bool> g_lockstep_mode{false};
std::atomic<int64_t> g_virtual_time{0};

}  // namespace

bool LockstepMode() {
  return g_lockstep_mode.load(std::memory_order_relaxed);
}

bool IsLockstepParticipant() {
  return Locals().participant != nullptr;
}

LockstepParticipant* LockstepRegister(const char* name) {
  auto* participant = new LockstepParticipant();
  participant->name = name;
  Scheduler& s = GetScheduler();
  std::lock_guard<std::mutex> lock(s.mutex);
  participant->index = s.participants.size();
  s.participants.push_back(participant);
  return participant;
}

void LockstepEnter(LockstepParticipant* participant) {
  Locals().participant = participant;
}

void LockstepLeave() {
  ThreadLocals& locals = Locals();
  if (locals.participant == nullptr) return;
  locals.participant->active.store(0);
  locals.participant = nullptr;
}

int64_t LockstepNow() {
  return g_virtual_time.load();
}

void LockstepYield() {
  const ThreadLocals& locals = Locals();
  if (locals.participant == nullptr || locals.d3d_depth != 0) return;
  g_virtual_time.fetch_add(20'000);
}

bool LockstepWait(const std::function<bool()>& predicate, int64_t deadline) {
  for (;;) {
    if (predicate()) return true;
    if (LockstepNow() >= deadline) return predicate();
    platform::SleepNanoseconds(1'000'000);
  }
}

void SetLockstepModeForTest(bool on) {
  g_lockstep_mode.store(on);
}

}  // namespace qv::kernel

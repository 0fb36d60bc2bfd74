// The proxy's render and prep threads, and its shutdown.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "base/fatal_exit.h"
#include "base/log.h"
#include "gpu/core/render_thread.h"
#include "platform/host_thread.h"
#include "platform/process.h"
#include "runtime/allocators.h"

namespace qv::gpu {
namespace {

// Replays recorded packets of render commands against the inner backend on a thread of its own,
// and stops that work at close. With prep enabled, a packet first passes through the prep thread,
// which assembles the vertices of its draws and pushes it onto the render queue. The render thread
// then replays it, empties it, puts it on the free list and publishes its number as retired. Each
// queue has its own mutex, and each thread builds its own device state from the State commands in
// packet order. As one thread feeds the other, a normal shutdown ends the prep thread first.
constexpr auto kStopLimit = std::chrono::seconds(6);
constexpr int64_t kLongestWaitMs = 86'400'000;
constexpr auto kSpinTime = std::chrono::microseconds(50);

// Waits until `done` or the deadline, in waits of whole milliseconds; true when done.
template <typename Done>
bool WaitUntil(std::condition_variable& signal, std::unique_lock<std::mutex>& lock,
               std::chrono::steady_clock::time_point deadline, Done done) {
  // The condition is tested before the clock, so work that finished right at the deadline still
  // counts as done. The caller holds `lock`, which guards whatever `done` reads.
  while (!done()) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return false;
    // Rounded up: with 0.3 ms left this waits 1 ms, where rounding down would give waits of 0 ms
    // and a busy loop. A deadline beyond the cap is reached over several rounds.
    const int64_t ms =
        std::min(std::chrono::ceil<std::chrono::milliseconds>(left).count(), kLongestWaitMs);
    signal.wait_for(lock, std::chrono::milliseconds(ms));
  }
  return true;
}

// A thread that ran out of work looks again for a little while before it sleeps: the next
// packet usually comes within microseconds, and then neither side makes a system call.
// Between looks it yields: woken on the game thread's processor, it would otherwise take
// that processor from the game thread until the scheduler moves one of them.
template <typename Ready>
void SpinBriefly(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kSpinTime;
  while (!ready()) {
    for (int i = 0; i < 64; ++i) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (ready()) return;
    platform::YieldThread();
    if (std::chrono::steady_clock::now() > until) return;
  }
}

[[noreturn]] void EndProcessStuck(const char* line) {
  log::Write(log::Severity::kError, "%s", line);
  log::Flush();
  platform::ExitProcessNow(1);
}

template <typename T>
T FromInline(const RenderCommand& command, size_t at) {
  T value;
  // Copied out because the inline bytes need not be aligned for T. T must be trivially copyable,
  // and `at + sizeof(T)` must lie within the inline data.
  std::memcpy(&value, command.inline_data.data() + at, sizeof(T));
  return value;
}

}  // namespace

void Threaded::Replay(Shared& s, FramePacket& packet) {
  Backend& inner = *s.inner;
  const uint8_t* data = packet.data.data();
  for (size_t i = 0; i < packet.commands.size(); ++i) {
    // Looked at before each command, so a shutdown waits for at most the backend call in progress;
    // the rest of the packet is dropped.
    if (s.abort_replay.load()) return;
    const RenderCommand& c = packet.commands[i];
    // Leans on the enum's order: a kind from kClear upwards makes the next draw report same_state
    // as false, even if no State command came between.
    if (c.kind >= RenderCommandKind::kClear) s.replay_state_changed = true;
    const auto& a = c.args;
    switch (c.kind) {
      case RenderCommandKind::kState:
        if (StateRecorder::Apply(packet, c, s.replay_state)) s.replay_state_changed = true;
        break;
      case RenderCommandKind::kDraw: {
        DrawCall call{.primitive = a[0],
                      .start = a[1],
                      .count = a[2],
                      .index_address = a[4],
                      .index_copy = a[3] == 1 ? data + c.data_offset : nullptr,
                      .same_state = !s.replay_state_changed};
        // A result is 0 for a command that is not a draw, 1 for assembled vertices and 2 for a
        // failed assembly. A failure is passed on too, with prepared_ok false.
        if (packet.is_prepared && packet.prep_results[i] != 0) {
          call.prepared = &packet.prepared_draws[i];
          call.prepared_ok = packet.prep_results[i] == 1;
        }
        inner.Draw(&s.replay_state, call);
        s.replay_state_changed = false;
        break;
      }
      case RenderCommandKind::kClear: {
        float depth;
        // The depth travels as the bits of a float in an integer argument; a plain conversion
        // would change its value.
        std::memcpy(&depth, &a[4], 4);
        const ClearRects rects{a[0], 0, c.data_size != 0 ? data + c.data_offset : nullptr};
        inner.Clear(&s.replay_state, rects, a[1], a[2], depth, a[3]);
        break;
      }
      case RenderCommandKind::kCopyRects: {
        const auto from = FromInline<SurfaceRef>(c, 0);
        const auto to = FromInline<SurfaceRef>(c, sizeof(SurfaceRef));
        inner.CopyRects(&from, &to, a[0], a[1], a[2]);
        break;
      }
      case RenderCommandKind::kPresent: {
        const auto info = FromInline<PresentInfo>(c, 0);
        inner.Present(&info);
        break;
      }
      case RenderCommandKind::kReadBack:
        inner.ReadBack(a[0], a[1]);
        break;
      case RenderCommandKind::kFinishLateReadBack:
        inner.FinishLateReadBack(a[0]);
        break;
      case RenderCommandKind::kFlush:
        inner.Flush();
        break;
      case RenderCommandKind::kGamma:
        inner.SetGammaRamp(data + c.data_offset);
        break;
      case RenderCommandKind::kVisibilityTest:
        if (a[1] == 1) {
          inner.BeginVisibilityTest();
        } else {
          inner.EndVisibilityTest(a[0]);
        }
        break;
    }
  }
}

void Threaded::RenderThreadBody(Shared* s) {
  platform::SetCurrentThreadName("render");
  for (;;) {
    // Only a hint, read without the mutex; the wait below decides under the lock.
    SpinBriefly([s] { return s->render_queued.load() != 0; });
    PacketPtr packet;
    {
      std::unique_lock lock(s->render_mutex);
      s->work_available.wait(lock, [s] { return !s->render_queue.empty() || s->stop_render; });
      // Reached with an empty queue only when stopping, so packets still queued at a stop are
      // taken and retired first.
      if (s->render_queue.empty()) {
        s->render_exited = true;
        s->packet_retired.notify_all();
        return;
      }
      packet = std::move(s->render_queue.front());
      s->render_queue.pop_front();
      s->render_queued.fetch_sub(1);
    }
    Replay(*s, *packet);
    packet->is_prepared = false;
    packet->commands.clear();
    packet->data.clear();
    packet->vertex_shaders.clear();
    packet->pixel_shaders.clear();
    // Read now, because the packet is moved away before its number is published.
    const uint64_t number = packet->number;
    bool awaited = false;
    {
      const std::lock_guard lock(s->render_mutex);
      s->free_packets.push_back(std::move(packet));
      s->retired.exchange(number);
      // Wakes waiters only once the packet they need is retired: with awaited_packet at 5, packets
      // 3 and 4 pass silently and 5 notifies.
      awaited = s->retire_waiters != 0 && number >= s->awaited_packet;
    }
    if (awaited) s->packet_retired.notify_all();
  }
}

void Threaded::PrepThreadBody(Shared* s) {
  platform::SetCurrentThreadName("render prep");
  for (;;) {
    SpinBriefly([s] { return s->prep_queued.load() != 0; });
    PacketPtr packet;
    {
      std::unique_lock lock(s->prep_mutex);
      s->prep_signal.wait(lock, [s] { return !s->prep_queue.empty() || s->stop_prep; });
      if (s->prep_queue.empty()) {
        s->prep_exited = true;
        s->prep_signal.notify_all();
        return;
      }
      packet = std::move(s->prep_queue.front());
      s->prep_queue.pop_front();
      s->prep_queued.fetch_sub(1);
    }
    const size_t count = packet->commands.size();
    // Grows but never shrinks, so a reused packet can hold old draws past or between the new ones.
    // The results reset to 0 below keep Replay from picking those up.
    if (packet->prepared_draws.size() < count) packet->prepared_draws.resize(count);
    packet->prep_results.assign(count, 0);
    for (size_t i = 0; i < count; ++i) {
      const RenderCommand& c = packet->commands[i];
      if (c.kind == RenderCommandKind::kDraw) {
        const uint8_t* indices = c.args[3] == 1 ? packet->data.data() + c.data_offset : nullptr;
        packet->prep_results[i] = AssembleVertices(s->mem, s->prep_state, c.args[0], c.args[1],
                                                   c.args[2], indices, packet->prepared_draws[i])
                                      ? 1
                                      : 2;
      } else if (c.kind == RenderCommandKind::kState) {
        // Applied in command order, so each draw is assembled with the state recorded before it,
        // however far behind the render thread is.
        StateRecorder::Apply(*packet, c, s->prep_state);
      }
    }
    packet->is_prepared = true;
    {
      const std::lock_guard lock(s->render_mutex);
      s->render_queue.push_back(std::move(packet));
      s->render_queued.fetch_add(1);
    }
    s->work_available.notify_one();
  }
}

Threaded::~Threaded() {
  // A failed exchange overwrites its expected value, hence the local copy. The pointer is cleared
  // only if it still names this proxy.
  Threaded* self = this;
  presenting_proxy.compare_exchange_strong(self, nullptr);
  Shutdown();
}

void Threaded::Shutdown() {
  Shared& s = *shared;
  // A fatal exit is ending the process: nothing to wait for.
  const bool ending = app::FatalExitCode() >= 0;
  // The prep thread empties its queue into the render queue before it exits. Were the render
  // thread stopped first, it could find its queue empty and leave while packets were still on
  // their way.
  if (s.prep_enabled && !ending) {
    std::unique_lock lock(s.prep_mutex);
    s.stop_prep = true;
    s.prep_signal.notify_all();
    if (!WaitUntil(s.prep_signal, lock, std::chrono::steady_clock::now() + kStopLimit,
                   [&s] { return s.prep_exited; })) {
      EndProcessStuck(
          "render prep: still busy 6 s after the renderer was closed; ending the "
          "process");
    }
  }
  {
    // Set under the mutex: otherwise the flag could change between the thread's check and its
    // sleep, and the wake-up would be lost.
    const std::lock_guard lock(s.render_mutex);
    s.stop_render = true;
  }
  {
    const std::lock_guard lock(s.prep_mutex);
    s.stop_prep = true;
  }
  s.prep_signal.notify_all();
  s.work_available.notify_all();
  // Raised only after the prep thread is done; from here the remaining packets are retired without
  // being replayed further.
  s.abort_replay.exchange(true);
  if (ending) {
    // The threads may still run: what they use stays.
    if (s.render_thread.joinable()) s.render_thread.detach();
    if (s.prep_thread.joinable()) s.prep_thread.detach();
    // Kept reachable, so that it does not count as a leak.
    static auto* abandoned = new std::vector<Shared*>;
    // Giving up ownership keeps the proxy's destructor from freeing what the detached threads use.
    abandoned->push_back(shared.release());
    return;
  }
  {
    std::unique_lock lock(s.render_mutex);
    // A join has no time limit, so the exit flag is awaited first and the join then has little
    // left to wait for.
    if (!WaitUntil(s.packet_retired, lock, std::chrono::steady_clock::now() + kStopLimit,
                   [&s] { return s.render_exited; })) {
      EndProcessStuck(
          "render thread: still busy 6 s after the renderer was closed; ending the "
          "process");
    }
  }
  s.render_thread.join();
  if (s.prep_thread.joinable()) s.prep_thread.join();
  ring.Free();
  current.reset();
  resource_use.clear();
  written_surfaces.clear();
  logged_read_backs.clear();
  recorder.Reset();
  // Taken out so that the backend outlives Shared and the packets and states in it; `s` must not
  // be used after the reset.
  std::unique_ptr<Backend> inner = std::move(s.inner);
  shared.reset();
  inner.reset();
}

}  // namespace qv::gpu

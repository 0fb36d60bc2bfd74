// Run with XBE_PREP_THREAD=1, XBE_FULL_STATE set to nothing and XBE_PERF=1.

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "gpu/core/render_thread.h"
#include "gpu/state/null_backend.h"
#include "runtime/allocators.h"
#include "runtime/memory.h"

namespace qv::gpu::render_thread_switches_env_test {
namespace {

// Slow enough that the game thread is still waiting when the read-back ends.
class SlowReadBack final : public NullBackend {
 public:
  void ReadBack(uint32_t, uint32_t) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
};

TEST(RenderThreadSwitches, PrepThreadFullStateAndTiming) {
  ASSERT_TRUE(memory::Reserve());
  memory::InitRegions();
  app::testing::LogCapture log(1);
  EXPECT_TRUE(perfTiming);
  std::unique_ptr<Backend> backend = MakeThreaded(std::make_unique<SlowReadBack>());
  EXPECT_TRUE(log.Has("render thread: with a prep thread (vertices assembled on a third core)"));
  auto& proxy = dynamic_cast<Threaded&>(*backend);

  // Every draw diffs the whole table, even one that claims the same state.
  DeviceState state;
  const DrawCall same{.primitive = 5, .count = 3, .same_state = true};
  proxy.Draw(&state, same);
  state.render_states[3] = 1;
  proxy.Draw(&state, same);
  ASSERT_EQ(proxy.OpenPacket().commands.size(), 3u);
  EXPECT_EQ(proxy.OpenPacket().commands[1].kind, RenderCommandKind::kState);
  EXPECT_GT(renderWaitStats.recording_ns.load(), 0u);

  // A colour target drawn to and then read back: both lines.
  state.color_target = {0x1000, 0x2000, 0, 0};
  proxy.Draw(&state, same);
  proxy.ReadBack(memory::PhysicalToVirtual(0x2000), 16);
  EXPECT_TRUE(log.Has("render thread: read-back of 80002000 for a lock / BlockOnResource"));
  EXPECT_TRUE(log.Has("ms for a read-back"));
  EXPECT_EQ(renderWaitStats.lock_read_backs.load(), 1u);
  EXPECT_EQ(renderWaitStats.waits.load(), 1u);
}

}  // namespace
}  // namespace qv::gpu::render_thread_switches_env_test

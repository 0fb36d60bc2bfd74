/*
 * Checks what the Backend base class answers when nothing overrides it, and which backend the
 * factory functions hand out. The first test calls the defaults directly through NullBackend. The
 * others go through MakeBackend and its two siblings, whose choice depends on process-wide factory
 * pointers and settings, so their fixture restores both after each test.
 */
#include "gpu/state/backend.h"

#include <memory>

#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "gpu/state/backend_factory.h"
#include "gpu/state/null_backend.h"
#include "gpu/state/testing/recording_backend.h"

namespace qv::gpu::backend_test {
namespace {

TEST(BackendTest, BaseAnswersAsABackendThatFinishesAtOnce) {
  NullBackend backend;  // supplies only the pure slots and Start
  EXPECT_EQ(backend.StartError(), nullptr);
  EXPECT_EQ(backend.InsertFence(), 1u);
  EXPECT_EQ(backend.InsertFence(), 2u);
  EXPECT_EQ(backend.InsertFence(), 3u);
  // 4 and 0xFFFFFFFF have not been handed out yet; the base does not look at the number, so they
  // are not pending either.
  for (uint32_t fence : {1u, 3u, 4u, 0xFFFFFFFFu}) EXPECT_FALSE(backend.IsFencePending(fence));
  backend.WaitFence(4);
  EXPECT_FALSE(backend.IsResourceBusy(0x80010000));
  backend.WaitResource(0x80010000);
  EXPECT_FALSE(backend.OcclusionAvailable());
  backend.BeginVisibilityTest();
  backend.EndVisibilityTest(7);
  uint32_t pixels = 1234;
  EXPECT_FALSE(backend.VisibilityResult(7, &pixels));
  // A refused query leaves the caller's variable as it was.
  EXPECT_EQ(pixels, 1234u);
  EXPECT_FALSE(backend.LateReadBackReady(0x10000));
  // The fences go on counting after the waits.
  EXPECT_EQ(backend.InsertFence(), 4u);
}

// StandInsNeverStart installs nothing and relies on finding null factories, so what another test
// installed must be gone by then.
class BackendFactoryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    InstallD3D12Factory(nullptr);
    InstallVkFactory(nullptr);
    settings::ResetForTest();
  }
};

TEST_F(BackendFactoryTest, StandInsNeverStart) {
  std::unique_ptr<Backend> d3d12 = MakeD3D12Backend();
  EXPECT_FALSE(d3d12->Start(640, 480));
  EXPECT_EQ(d3d12->StartError(), nullptr);

  std::unique_ptr<Backend> vk = MakeVkBackend();
  EXPECT_FALSE(vk->Start(640, 480));
  ASSERT_NE(vk->StartError(), nullptr);
  EXPECT_STREQ(vk->StartError(), "Vulkan backend not installed");
}

TEST_F(BackendFactoryTest, RendererSettingPicksTheFactoryWithoutStarting) {
  // Static because a BackendFactory is a plain function pointer: only a lambda without captures
  // converts to one, and such a lambda can still reach static variables.
  static testing::Recording* made_by_d3d12 = nullptr;
  static testing::Recording* made_by_vk = nullptr;
  InstallD3D12Factory([]() -> std::unique_ptr<Backend> {
    auto backend = std::make_unique<testing::RecordingBackend>();
    made_by_d3d12 = backend->recording().get();
    return backend;
  });
  InstallVkFactory([]() -> std::unique_ptr<Backend> {
    auto backend = std::make_unique<testing::RecordingBackend>();
    made_by_vk = backend->recording().get();
    return backend;
  });

  struct Case {
    int32_t renderer;
    bool vulkan;
  };
  for (Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{-1, false}}) {
    SCOPED_TRACE(c.renderer);
    // Cleared each round: the pointer left by renderer 0 would otherwise fail the null check of
    // renderer 1.
    made_by_d3d12 = made_by_vk = nullptr;
    settings::Get().graphics_renderer = c.renderer;
    std::unique_ptr<Backend> backend = MakeBackend();
    // The cast holds because both installed factories make a RecordingBackend.
    auto* recording = static_cast<testing::RecordingBackend*>(backend.get())->recording().get();
    EXPECT_EQ(recording, c.vulkan ? made_by_vk : made_by_d3d12);
    EXPECT_EQ(c.vulkan ? made_by_d3d12 : made_by_vk, nullptr);
    EXPECT_TRUE(recording->Calls().empty());
  }
}

}  // namespace
}  // namespace qv::gpu::backend_test

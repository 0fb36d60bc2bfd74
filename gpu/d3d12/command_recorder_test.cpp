// The command recorder with worker threads: the worker count from "XBE_D3D12_WORKERS" and, with
// four workers, the chunks, their hand-over and order, the switch to direct recording, the
// failures of a worker's list and the private view heaps. Each switch value runs in a process
// of its own.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/testing/backend_fixture.h"

namespace qv::gpu::command_recorder_test {
namespace {

using testing::D3D12Fixture;

// Without the switch the recorder is direct.
TEST_F(D3D12Fixture, WithoutTheWorkerSwitchCommandsAreRecordedDirectly) {
  ASSERT_TRUE(StartBackend());
  EXPECT_EQ(Backend().Recorder().WorkerCount(), 0u);
  EXPECT_FALSE(Backend().Recorder().Deferred());
  EXPECT_TRUE(log_->Has("d3d12: commands recorded on 0 worker threads"));
}

// Run with XBE_D3D12_WORKERS set to each value of the table.
class D3D12WorkerSwitch : public D3D12Fixture {
 protected:
  void SetUp() override {
    D3D12Fixture::SetUp();
    own_views_ = true;
  }
};

TEST_F(D3D12WorkerSwitch, TheStartLineGivesTheWorkersTheValueAsks) {
  const char* value = std::getenv("XBE_D3D12_WORKERS");
  ASSERT_NE(value, nullptr);
  struct Case {
    const char* value;
    uint32_t workers;
    const char* line;
  };
  const Case cases[] = {
      {"0", 0, "d3d12: commands recorded on 0 worker threads"},
      {"-3", 0, "d3d12: commands recorded on 0 worker threads"},
      {"x", 0, "d3d12: commands recorded on 0 worker threads"},
      {"1", 1, "d3d12: commands recorded on 1 worker thread"},
      {"12", 8, "d3d12: commands recorded on 8 worker threads"},
      {"9", 8, "d3d12: commands recorded on 8 worker threads"},
      {"99999999999999999999", 8, "d3d12: commands recorded on 8 worker threads"},
  };
  const Case* found = nullptr;
  for (const Case& c : cases) {
    if (std::string(c.value) == value) found = &c;
  }
  ASSERT_NE(found, nullptr) << value;
  ASSERT_TRUE(StartBackend());
  EXPECT_EQ(Backend().Recorder().WorkerCount(), found->workers);
  EXPECT_EQ(Backend().Recorder().Deferred(), found->workers != 0);
  EXPECT_TRUE(log_->Has(found->line)) << log_->Text();
  EXPECT_EQ(log_->Has("1 worker threads"), false);
}

// Run with XBE_D3D12_WORKERS=4: targets of their own, cleared through the recorder and read
// back.
class D3D12Deferred : public D3D12Fixture {
 protected:
  static constexpr uint32_t kTargets = 12;

  // The test's objects go before the device.
  void TearDown() override {
    queries_.Reset();
    heap_.Reset();
    for (Com<ID3D12Resource>& target : targets_) target.Reset();
    D3D12Fixture::TearDown();
  }

  bool Start() {
    own_views_ = true;
    if (!StartBackend()) return false;
    ID3D12Device* device = Backend().Device();
    D3D12_DESCRIPTOR_HEAP_DESC desc{};
    desc.Type = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
    desc.NumDescriptors = kTargets;
    device->CreateDescriptorHeap(&desc, __uuidof(ID3D12DescriptorHeap), heap_.PutVoid());
    for (uint32_t i = 0; i < kTargets; ++i) {
      targets_[i] = testing::MakeTarget(device, 4, 4);
      states_[i] = D3D12_RESOURCE_STATE_RENDER_TARGET;
      device->CreateRenderTargetView(targets_[i].Get(), nullptr, Rtv(i));
    }
    return Backend().Recorder().Deferred();
  }
  D3D12_CPU_DESCRIPTOR_HANDLE Rtv(uint32_t i) const {
    D3D12_CPU_DESCRIPTOR_HANDLE handle = heap_->GetCPUDescriptorHandleForHeapStart();
    handle.ptr += static_cast<SIZE_T>(i) * Backend().Device()->GetDescriptorHandleIncrementSize(
                                               D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    return handle;
  }
  D3D12Backend& Backend() const {
    return *static_cast<D3D12Backend*>(const_cast<D3D12Deferred*>(this)->backend_.get());
  }
  // A clear recorded as the draw path records it: in a chunk while deferred.
  void Clear(uint32_t i, uint8_t red) {
    const float colour[4] = {red / 255.0f, 0.0f, 0.0f, 1.0f};
    Transition(i, D3D12_RESOURCE_STATE_RENDER_TARGET);
    Backend().Recorder().ClearRenderTargetView(Rtv(i), colour);
  }
  void Transition(uint32_t i, uint32_t state) {
    Backend().Transition(targets_[i].Get(), &states_[i], state);
  }
  // The red byte of the target's first pixel (R8G8B8A8).
  uint8_t Red(uint32_t i) {
    const std::vector<uint8_t> pixels =
        testing::ReadPixels(Backend(), targets_[i].Get(), &states_[i]);
    return pixels.empty() ? 0xEE : pixels[0];
  }
  // Commands that change nothing the tests read.
  void Filler(size_t count) {
    for (size_t i = 0; i < count; ++i) Backend().Recorder().OMSetStencilRef(0);
  }

  // Kept past the backend, as the backend keeps its own.
  Com<ID3D12QueryHeap> queries_;
  Com<ID3D12DescriptorHeap> heap_;
  std::array<Com<ID3D12Resource>, kTargets> targets_;
  std::array<uint32_t, kTargets> states_{};
};

TEST_F(D3D12Deferred, TheSixThousandthCommandHandsTheChunkOverUnlessAQueryIsOpen) {
  ASSERT_TRUE(Start()) << log_->Text();
  CommandRecorder& recorder = Backend().Recorder();
  EXPECT_TRUE(log_->Has("d3d12: commands recorded on 4 worker threads"));
  const uint64_t before = recorder.ChunksHandedOver();
  Filler(kChunkCommands - 1 - recorder.CurrentChunkCommands());
  EXPECT_EQ(recorder.CurrentChunkCommands(), kChunkCommands - 1);
  EXPECT_EQ(recorder.ChunksHandedOver(), before);
  Filler(1);
  EXPECT_EQ(recorder.ChunksHandedOver(), before + 1);
  EXPECT_EQ(recorder.CurrentChunkCommands(), 0u);

  // An empty chunk is not queued.
  recorder.QueueChunk();
  EXPECT_EQ(recorder.ChunksHandedOver(), before + 1);

  // A query holds the chunk together past 6,000; its end hands it over at once.
  Com<ID3D12QueryHeap>& queries = queries_;
  D3D12_QUERY_HEAP_DESC desc{};
  desc.Type = D3D12_QUERY_HEAP_TYPE_OCCLUSION;
  desc.Count = 1;
  ASSERT_TRUE(SUCCEEDED(
      Backend().Device()->CreateQueryHeap(&desc, __uuidof(ID3D12QueryHeap), queries.PutVoid())));
  recorder.BeginQuery(queries.Get(), D3D12_QUERY_TYPE_OCCLUSION, 0);
  Filler(kChunkCommands + 100);
  EXPECT_EQ(recorder.ChunksHandedOver(), before + 1);
  EXPECT_EQ(recorder.CurrentChunkCommands(), kChunkCommands + 101);
  recorder.EndQuery(queries.Get(), D3D12_QUERY_TYPE_OCCLUSION, 0);
  EXPECT_EQ(recorder.ChunksHandedOver(), before + 2);
  EXPECT_EQ(recorder.CurrentChunkCommands(), 0u);
  Backend().Flush();
  EXPECT_FALSE(log_->Has("error"));
}

TEST_F(D3D12Deferred, ChunksExecuteInRecordingOrderWithDirectCommandsAfterThem) {
  ASSERT_TRUE(Start()) << log_->Text();
  CommandRecorder& recorder = Backend().Recorder();
  // Several chunks of one frame: each later clear wins, whichever worker finished first.
  for (uint8_t round = 1; round <= 5; ++round) {
    Clear(0, round * 10);
    recorder.QueueChunk();
  }
  Clear(1, 30);
  // Direct from here on: the same list twice without a second reset.
  ID3D12GraphicsCommandList* list = Backend().CommandList();
  EXPECT_FALSE(recorder.Deferred());
  const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  list->ClearRenderTargetView(Rtv(1), green, 0, nullptr);
  EXPECT_EQ(Backend().CommandList(), list);
  const float red[4] = {200 / 255.0f, 0.0f, 0.0f, 1.0f};
  list->ClearRenderTargetView(Rtv(2), red, 0, nullptr);
  EXPECT_EQ(Red(0), 50);
  EXPECT_EQ(Red(1), 0);
  EXPECT_EQ(Red(2), 200);
  // The submission that waited began a deferred frame again.
  EXPECT_TRUE(recorder.Deferred());
}

TEST_F(D3D12Deferred, AChunkWhoseListCannotBeResetIsLeftOutAndSaidOnce) {
  ASSERT_TRUE(Start()) << log_->Text();
  CommandRecorder& recorder = Backend().Recorder();
  Clear(0, 40);
  Clear(1, 40);
  Backend().Flush();
  for (int run = 0; run < 2; ++run) {
    Clear(0, 90);
    recorder.QueueChunk();
    recorder.FailNextWorkerResetForTest();
    Clear(1, 90);
    recorder.QueueChunk();
    // Both chunks are taken before the frame closes; the second one is the one that fails
    // when a worker takes them in order, so the first worker to take one may be either.
    const uint64_t fence = Backend().LastFenceValue();
    Backend().Flush();
    EXPECT_GT(Backend().LastFenceValue(), fence);
  }
  const uint8_t first = Red(0), second = Red(1);
  // One clear of each run was left out: its target kept its colour.
  EXPECT_TRUE((first == 90 && second == 40) || (first == 40 && second == 90) ||
              (first == 90 && second == 90))
      << int{first} << " " << int{second};
  EXPECT_EQ(log_->Count("could not be replayed on a worker and were left out"), 1u);
  EXPECT_TRUE(log_->Has("error: d3d12: "));
  EXPECT_FALSE(log_->Has("could not be closed"));
}

TEST_F(D3D12Deferred, AListWhoseCloseFailedIsNotExecuted) {
  ASSERT_TRUE(Start()) << log_->Text();
  CommandRecorder& recorder = Backend().Recorder();
  Clear(0, 40);
  Backend().Flush();
  recorder.FailNextWorkerCloseForTest(E_INVALIDARG);
  Clear(0, 90);
  Backend().Flush();
  EXPECT_EQ(Red(0), 40);
  EXPECT_TRUE(log_->Has("d3d12: a command list could not be closed (80070057)")) << log_->Text();
  Clear(0, 90);
  Backend().Flush();
  EXPECT_EQ(Red(0), 90);
}

// Private heaps of eight render-target views: the ninth view of a frame makes room first.
class D3D12DeferredSmallHeaps : public D3D12Deferred {
 protected:
  void SetUp() override {
    D3D12Deferred::SetUp();
    private_rtv_views_ = 8;
    private_dsv_views_ = 4;
  }
};

TEST_F(D3D12DeferredSmallHeaps, AFullPrivateHeapMakesRoomAndOverwritesNoEarlierView) {
  ASSERT_TRUE(Start()) << log_->Text();
  const uint64_t fence = Backend().LastFenceValue();
  for (uint32_t i = 0; i < kTargets; ++i) Clear(i, static_cast<uint8_t>(10 + i));
  // Workers that record the backend's own views (Wine's) copy nothing to make room for.
  if (Backend().Recorder().CopiesViews()) {
    EXPECT_GT(Backend().LastFenceValue(), fence) << "the full heap made room";
  }
  for (uint32_t i = 0; i < kTargets; ++i) EXPECT_EQ(Red(i), 10 + i) << i;
}

// Run with two workers and no test seam: the workers start only where a view copied between
// heaps keeps its texture once the original is pointed at another; elsewhere (Wine) the
// recorder stays direct with its line, and still records.
class D3D12TwoWorkersCopies : public D3D12Fixture {};

TEST_F(D3D12TwoWorkersCopies, WorkersRunOnlyWhereACopiedViewKeepsItsTexture) {
  ASSERT_TRUE(StartBackend());
  CommandRecorder& recorder = Backend().Recorder();
  const bool direct = log_->Has(
      "d3d12: a render-target view copied between heaps does not keep its texture here: "
      "commands are recorded directly, without workers");
  EXPECT_EQ(recorder.WorkerCount(), direct ? 0u : 2u);
  EXPECT_EQ(recorder.Deferred(), !direct);
  EXPECT_NE(recorder.CopiesViews(), direct);
  EXPECT_TRUE(log_->Has(direct ? "d3d12: commands recorded on 0 worker threads"
                               : "d3d12: commands recorded on 2 worker threads"))
      << log_->Text();
  Com<ID3D12Resource> target = testing::MakeTarget(Backend().Device(), 4, 4);
  uint32_t state = D3D12_RESOURCE_STATE_RENDER_TARGET;
  const float colour[4] = {0.5f, 0.25f, 1.0f, 1.0f};
  testing::ClearTarget(Backend(), target.Get(), colour);
  const std::vector<uint8_t> pixels = testing::ReadPixels(Backend(), target.Get(), &state);
  ASSERT_EQ(pixels.size(), 64u);
  EXPECT_EQ(pixels[0], 128);
  EXPECT_EQ(pixels[2], 255);
}

}  // namespace
}  // namespace qv::gpu::command_recorder_test

#pragma once
// A host sound library for tests: each step answers the code the test set, the device's
// speaker mask is the test's, and every buffer handed over is recorded. A buffer counts as
// queued until the test drains the fake. The state is made once and never destroyed, since
// the output thread outlives the test; Park() stops that thread in its next state query.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "audio/output_channels.h"
#include "platform/host_audio.h"

namespace qv::audio::testing {

// How long a wait for the output thread may take before the test fails: only a thread that
// never comes reaches it, so it is wide enough for a loaded machine.
constexpr std::chrono::seconds kWait{60};

struct FakeDevice {
  std::mutex mutex;
  std::condition_variable changed;
  uint32_t engine_code = 0;
  uint32_t master_code = 0;
  uint32_t mask_code = 0;
  uint32_t source_code = 0;
  uint32_t start_code = 0;
  uint32_t submit_code = 0;  // answered while refusals remain
  uint32_t refusals = 0;
  uint32_t mask = 0x3;
  uint32_t engines = 0;
  uint32_t masters_destroyed = 0;
  uint32_t engines_released = 0;
  std::vector<uint8_t> format;
  float max_frequency_ratio = 0;
  std::vector<std::vector<float>> blocks;  // accepted, in order
  std::vector<const void*> addresses;      // of every buffer handed over, refused ones too
  size_t played = 0;
  bool started = false;
  size_t queued_at_start = 0;  // blocks accepted and not played when the voice started
  bool queried = false;        // an output thread has asked for the state
  uint64_t queries = 0;        // of the state, by every output thread
  bool parked = false;
  bool park = false;

  // Every buffer accepted so far counts as played. A device plays only a started voice,
  // so this waits (kWait at most) for the start first.
  void Drain() {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, kWait, [&] { return started; });
    played = blocks.size();
  }
  // Waits (kWait at most) until the condition holds under the fake's mutex.
  template <class Condition>
  bool WaitFor(Condition condition) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kWait, [&] { return condition(*this); });
  }
  // Waits (kWait at most) until the output thread has asked for the state twice more: one
  // whole turn of its loop lies between.
  bool PolledTwice() {
    std::unique_lock lock(mutex);
    const uint64_t until = queries + 2;
    return changed.wait_for(lock, kWait, [&] { return queries >= until; });
  }
  // The output thread stops for good in its next state query; waits for that when one
  // is running.
  void Park() {
    std::unique_lock lock(mutex);
    park = true;
    if (queried) changed.wait_for(lock, kWait, [&] { return parked; });
  }
};

inline FakeDevice& Device() {
  static auto* device = new FakeDevice();
  return *device;
}

class FakeHostAudio final : public platform::HostAudio {
 public:
  uint32_t CreateEngine() override {
    const std::lock_guard lock(Device().mutex);
    ++Device().engines;
    Device().changed.notify_all();
    return Device().engine_code;
  }
  uint32_t CreateMasteringVoice() override { return Device().master_code; }
  uint32_t MasteringChannelMask(uint32_t& mask) override {
    mask = Device().mask;
    return Device().mask_code;
  }
  void MasteringDetails(uint32_t& channels, uint32_t& rate) override {
    channels = 2;
    rate = 48000;
  }
  uint32_t CreateSourceVoice(std::span<const uint8_t> format, float ratio) override {
    FakeDevice& d = Device();
    const std::lock_guard lock(d.mutex);
    d.format.assign(format.begin(), format.end());
    d.max_frequency_ratio = ratio;
    d.changed.notify_all();
    return d.source_code;
  }
  uint32_t StartSourceVoice() override {
    FakeDevice& d = Device();
    const std::lock_guard lock(d.mutex);
    d.started = true;
    d.queued_at_start = d.blocks.size() - d.played;
    d.changed.notify_all();
    return d.start_code;
  }
  uint32_t QueuedBuffers() override {
    FakeDevice& d = Device();
    std::unique_lock lock(d.mutex);
    d.queried = true;
    ++d.queries;
    d.changed.notify_all();
    if (d.park) {
      d.parked = true;
      d.changed.notify_all();
      d.changed.wait(lock, [] { return false; });
    }
    return static_cast<uint32_t>(d.blocks.size() - d.played);
  }
  uint32_t SubmitBuffer(const void* audio, uint32_t bytes) override {
    FakeDevice& d = Device();
    const std::lock_guard lock(d.mutex);
    d.addresses.push_back(audio);
    d.changed.notify_all();
    if (d.refusals > 0) {
      --d.refusals;
      return d.submit_code;
    }
    std::vector<float> block(bytes / sizeof(float));
    std::memcpy(block.data(), audio, bytes);
    d.blocks.push_back(std::move(block));
    return 0;
  }
  void DestroyMasteringVoice() override {
    const std::lock_guard lock(Device().mutex);
    ++Device().masters_destroyed;
  }
  void ReleaseEngine() override {
    const std::lock_guard lock(Device().mutex);
    ++Device().engines_released;
  }
};

inline void InstallFakeHostAudio() {
  SetHostAudioFactoryForTest([] { return std::make_unique<FakeHostAudio>(); });
}

}  // namespace qv::audio::testing

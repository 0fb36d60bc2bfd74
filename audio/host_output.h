#pragma once
// The host sound output: one thread that owns the source voice, pulls 10 ms blocks of
// 48 kHz float frames through a callback into an 11-block ring and keeps a few of them
// queued, raising the queue only when the device ran dry.

#include <cstdint>
#include <functional>
#include <vector>

namespace qv::audio {

constexpr uint32_t kOutputRate = 48000;
constexpr uint32_t kBlockFrames = 480;
constexpr uint32_t kRingBlocks = 11;
constexpr uint32_t kFirstQueueTarget = 3;
constexpr uint32_t kMaxQueueTarget = 10;

// Fills frames x channels interleaved floats.
using PullCallback = std::function<void(float* block, uint32_t frames)>;

// The source voice's wave format record: plain float for 2 channels (18 bytes), the
// extensible form with mask 0x3F for 6 (40 bytes).
std::vector<uint8_t> OutputFormat(uint32_t channels);

// Moves the callback into a new detached thread running OutputThread; returns at once.
void StartOutput(PullCallback pull);

// Returns only when the host sound library cannot be used.
void OutputThread(PullCallback pull);

}  // namespace qv::audio

/*
 * Feeds an XAudio2 source voice from a thread of its own. StartOutput hands the callback to
 * OutputThread, which settles the channel count, opens engine, mastering voice and source voice in
 * that order, then tops the queue up to a target block by block and sleeps while it is full. The
 * ring, the submission count and the target are locals of that thread and need no lock; the game's
 * waiting and mute states come in through hooks loaded anew as blocks are filled.
 */
#include "audio/host_output.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "audio/output_channels.h"
#include "base/hooks/menu_sound.h"
#include "base/log.h"
#include "base/log_limit.h"

namespace qv::audio {
namespace {

constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint16_t kExtensionBytes = 22;
constexpr uint32_t kSurroundMask = 0x3F;
// The IEEE float sub-format, 00000003-0000-0010-8000-00aa00389b71, as stored.
constexpr std::array<uint8_t, 16> kFloatSubFormat = {
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr float kMaxFrequencyRatio = 2.0f;
constexpr auto kPoll = std::chrono::milliseconds(2);
constexpr auto kRetry = std::chrono::milliseconds(10);

template <class T>
void Put(std::vector<uint8_t>& out, T value) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

bool Waiting() {
  return hooks::GameWaiting.load()();
}

bool Muted() {
  return hooks::SoundMuted.load()();
}

}  // namespace

// For 6 channels the byte rate is 6 * 48000 * 4 = 1,152,000 and a frame is 24 bytes. The extension
// size of 22 counts what follows it: 2 + 4 + 16.
std::vector<uint8_t> OutputFormat(uint32_t channels) {
  const bool surround = channels == 6;
  std::vector<uint8_t> out;
  Put<uint16_t>(out, surround ? kFormatExtensible : kFormatFloat);
  Put<uint16_t>(out, static_cast<uint16_t>(channels));
  Put<uint32_t>(out, kOutputRate);
  Put<uint32_t>(out, channels * kOutputRate * 4);
  Put<uint16_t>(out, static_cast<uint16_t>(channels * 4));
  Put<uint16_t>(out, 32);
  Put<uint16_t>(out, surround ? kExtensionBytes : 0);
  if (surround) {
    Put<uint16_t>(out, 32);
    Put<uint32_t>(out, kSurroundMask);
    out.insert(out.end(), kFloatSubFormat.begin(), kFloatSubFormat.end());
  }
  return out;
}

void StartOutput(PullCallback pull) {
  std::thread(&OutputThread, std::move(pull)).detach();
}

void OutputThread(PullCallback pull) {
  const uint32_t channels = OutputChannels();
  const std::vector<uint8_t> format = OutputFormat(channels);
  std::unique_ptr<platform::HostAudio> host = OpenHostAudio();
  uint32_t code = host->CreateEngine();
  if (code == 0) code = host->CreateMasteringVoice();
  if (code == 0) code = host->CreateSourceVoice(format, kMaxFrequencyRatio);
  if (code != 0) {
    log::Write(log::Severity::kError, "audio: XAudio2 unavailable (%08X), no sound", code);
    pull = nullptr;
    return;
  }
  log::Write(log::Severity::kAlways, "audio: output %u channels", channels);

  const uint32_t block_floats = channels * kBlockFrames;
  const uint32_t block_bytes = block_floats * 4;
  // A slot comes round again after 11 submissions while at most 10 blocks are queued, so filling
  // it can't overwrite a block still waiting to play. Raising kMaxQueueTarget needs a larger ring
  // too.
  std::vector<float> ring(size_t{block_floats} * kRingBlocks, 0.0f);
  uint32_t target = kFirstQueueTarget;
  uint64_t submitted = 0;
  // The voice starts once the queue holds its target: started empty, it would play its
  // first blocks while they are still being mixed, with a gap the underrun check may miss.
  bool started = false;
  static log::LineBudget refusal_lines{1};
  for (;;) {
    const uint32_t queued = host->QueuedBuffers();
    // Before the start an empty queue is normal. The line is logged ahead of the increment, hence
    // target + 1: the first underrun reports 40 ms and raises 3 to 4.
    if (started && target < kMaxQueueTarget && submitted > 0 && queued == 0) {
      log::Write(log::Severity::kAlways, "audio: output ran dry, queueing %u ms from now",
                 (target + 1) * 10);
      ++target;
    }
    if (queued >= target) {
      if (!started) {
        // Set whatever the start returns, so a failure is logged once and not tried again, and the
        // loop goes on feeding.
        started = true;
        code = host->StartSourceVoice();
        if (code != 0)
          log::Write(log::Severity::kError, "audio: XAudio2 voice wouldn't start (%08X)", code);
        continue;
      }
      std::this_thread::sleep_for(kPoll);
      continue;
    }
    // The count grows only on success, so after a refusal the same slot is filled again.
    float* block = ring.data() + (submitted % kRingBlocks) * block_floats;
    if (Waiting()) {
      std::fill(block, block + block_floats, 0.0f);
    } else {
      pull(block, kBlockFrames);
      // Silenced after the pull, so the callback's source keeps advancing while muted; while
      // waiting it isn't pulled at all.
      if (Muted()) std::fill(block, block + block_floats, 0.0f);
    }
    code = host->SubmitBuffer(block, block_bytes);
    if (code == 0) {
      ++submitted;
      continue;
    }
    if (refusal_lines.Take()) {
      log::Write(log::Severity::kError, "audio: XAudio2 refused a buffer (%08X)", code);
    }
    std::this_thread::sleep_for(kRetry);
  }
}

}  // namespace qv::audio

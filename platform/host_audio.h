#pragma once
// The host sound device as the sound output drives it: one engine, its mastering voice on
// the default device and one source voice fed with queued buffers. Each step answers 0 or
// the host library's own failure code. The sound output makes one through a factory, so
// tests can put a fake in its place.

#include <cstdint>
#include <memory>
#include <span>

namespace qv::platform {

class HostAudio {
 public:
  virtual ~HostAudio() = default;

  virtual uint32_t CreateEngine() = 0;
  // On the default device, with the device's own channel count and rate.
  virtual uint32_t CreateMasteringVoice() = 0;
  // The device's speaker mask.
  virtual uint32_t MasteringChannelMask(uint32_t& mask) = 0;
  // The mastering voice's channel count and rate.
  virtual void MasteringDetails(uint32_t& channels, uint32_t& rate) = 0;
  // `format` is a wave format record as the device takes it (18 or 40 bytes).
  virtual uint32_t CreateSourceVoice(std::span<const uint8_t> format,
                                     float max_frequency_ratio) = 0;
  virtual uint32_t StartSourceVoice() = 0;
  // Buffers the source voice has not finished playing.
  virtual uint32_t QueuedBuffers() = 0;
  // Queued behind the others; `audio` must stay unchanged until it has been played.
  virtual uint32_t SubmitBuffer(const void* audio, uint32_t bytes) = 0;
  virtual void DestroyMasteringVoice() = 0;
  virtual void ReleaseEngine() = 0;
};

// The host's sound library behind the interface; nothing is opened until CreateEngine.
std::unique_ptr<HostAudio> MakeHostAudio();

}  // namespace qv::platform

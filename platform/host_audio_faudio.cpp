// The host sound device through FAudio, whose SDL back end picks the device (the
// SDL_AUDIODRIVER environment variable chooses the driver).

#include <algorithm>
#include <cstring>
#include <memory>

#include <FAudio.h>

#include "platform/host_audio.h"

namespace qv::platform {
namespace {

// Holds one engine, one mastering voice and one source voice of FAudio's C interface. The order
// matters: the engine first, then the mastering voice, then the source voice, which plays into it
// by default. Most methods pass their pointer on unchecked, so the step that creates it must have
// succeeded.
class FAudioOutput final : public HostAudio {
 public:
  uint32_t CreateEngine() override { return FAudioCreate(&engine_, 0, FAUDIO_DEFAULT_PROCESSOR); }

  uint32_t CreateMasteringVoice() override {
    return FAudio_CreateMasteringVoice(engine_, &master_, FAUDIO_DEFAULT_CHANNELS,
                                       FAUDIO_DEFAULT_SAMPLERATE, 0, 0, nullptr);
  }

  uint32_t MasteringChannelMask(uint32_t& mask) override {
    return FAudioMasteringVoice_GetChannelMask(master_, &mask);
  }

  void MasteringDetails(uint32_t& channels, uint32_t& rate) override {
    FAudioVoiceDetails details{};
    // The voice was created with default channels and rate, so the real values have to be asked
    // for.
    FAudioVoice_GetVoiceDetails(master_, &details);
    channels = details.InputChannels;
    rate = details.InputSampleRate;
  }

  uint32_t CreateSourceVoice(std::span<const uint8_t> format, float max_frequency_ratio) override {
    // The record is read as the packed extensible form it may be.
    FAudioWaveFormatExtensible record{};
    // An 18-byte record fills only the basic format and leaves the extension zero; a longer one is
    // cut at the structure's size.
    std::memcpy(&record, format.data(), std::min(format.size(), sizeof record));
    // The basic format is the first member of the full record, so FAudio can read on into the
    // extension when the format tag announces one.
    return FAudio_CreateSourceVoice(engine_, &source_, &record.Format, 0, max_frequency_ratio,
                                    nullptr, nullptr, nullptr);
  }

  uint32_t StartSourceVoice() override { return FAudioSourceVoice_Start(source_, 0, 0); }

  uint32_t QueuedBuffers() override {
    FAudioVoiceState state{};
    // The flag skips the count of samples played, which is not needed here.
    FAudioSourceVoice_GetState(source_, &state, FAUDIO_VOICE_NOSAMPLESPLAYED);
    return state.BuffersQueued;
  }

  uint32_t SubmitBuffer(const void* audio, uint32_t bytes) override {
    // The zeroed fields mean no loop and no flags, and the whole buffer is played.
    FAudioBuffer buffer{};
    buffer.AudioBytes = bytes;
    buffer.pAudioData = static_cast<const uint8_t*>(audio);
    return FAudioSourceVoice_SubmitSourceBuffer(source_, &buffer, nullptr);
  }

  void DestroyMasteringVoice() override {
    if (master_ != nullptr) FAudioVoice_DestroyVoice(master_);
    // Cleared so that a second call does nothing.
    master_ = nullptr;
  }

  void ReleaseEngine() override {
    // Comes after the mastering voice is destroyed, since the voices belong to the engine.
    if (engine_ != nullptr) FAudio_Release(engine_);
    engine_ = nullptr;
  }

 private:
  FAudio* engine_ = nullptr;
  FAudioMasteringVoice* master_ = nullptr;
  FAudioSourceVoice* source_ = nullptr;
};

}  // namespace

std::unique_ptr<HostAudio> MakeHostAudio() {
  return std::make_unique<FAudioOutput>();
}

}  // namespace qv::platform

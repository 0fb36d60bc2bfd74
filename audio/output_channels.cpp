/*
 * Settles how many channels the output has and hands out the host sound objects. OutputChannels
 * caches what ProbeChannels decides; on the automatic setting that opens a device through the
 * replaceable factory, reads its speaker mask and closes it again. A device that cannot be opened
 * or asked ends up as mask 0, hence stereo.
 */
#include "audio/output_channels.h"

#include <mutex>
#include <utility>

#include "base/hooks/sound_output.h"
#include "base/log.h"
#include "base/settings/settings.h"

namespace qv::audio {
namespace {

// The choices of audio.speakers, in their order.
constexpr int32_t kSpeakersStereo = 1;
constexpr int32_t kSpeakers51 = 2;

constexpr uint32_t kFrontCentre = 0x4;
constexpr uint32_t kBackPair = 0x30;
constexpr uint32_t kSidePair = 0x600;

std::function<std::unique_ptr<platform::HostAudio>()>& Factory() {
  static auto* factory =
      new std::function<std::unique_ptr<platform::HostAudio>()>(&platform::MakeHostAudio);
  return *factory;
}

// Front centre and a surround pair; the low-frequency speaker is not needed.
bool IsSurround(uint32_t mask) {
  // Both bits of one pair must be set: 0x3F passes by the back pair and 0x60F by the side pair,
  // while 0x14 has only half a pair and fails.
  return (mask & kFrontCentre) != 0 &&
         ((mask & kBackPair) == kBackPair || (mask & kSidePair) == kSidePair);
}

uint32_t DeviceMask() {
  const std::unique_ptr<platform::HostAudio> host = OpenHostAudio();
  uint32_t mask = 0;
  if (host->CreateEngine() != 0) return 0;
  if (host->CreateMasteringVoice() == 0) {
    if (host->MasteringChannelMask(mask) != 0) mask = 0;
    // The voice goes before the engine it was made on.
    host->DestroyMasteringVoice();
  }
  host->ReleaseEngine();
  return mask;
}

}  // namespace

uint32_t ProbeChannels() {
  const int32_t speakers = settings::Get().audio_speakers;
  if (speakers == kSpeakers51) {
    log::Write(log::Severity::kAlways, "audio: 5.1 surround (the Speakers setting)");
    return 6;
  }
  if (speakers == kSpeakersStereo) {
    log::Write(log::Severity::kAlways, "audio: stereo (the Speakers setting)");
    return 2;
  }
  const uint32_t mask = DeviceMask();
  const bool surround = IsSurround(mask);
  log::Write(log::Severity::kAlways,
             "audio: Windows' sound device is set up as channel mask %08lX: %s (Speakers: auto)",
             static_cast<unsigned long>(mask), surround ? "5.1 surround" : "stereo");
  return surround ? 6 : 2;
}

uint32_t OutputChannels() {
  static std::once_flag once;
  static uint32_t channels = 2;
  // call_once finishes the write before any caller reads, so a plain integer is enough. Later
  // changes to the setting do not reach it.
  std::call_once(once, [] { channels = ProbeChannels(); });
  return channels;
}

void InstallOutputChannels() {
  hooks::OutputChannels.store(&OutputChannels);
}

std::unique_ptr<platform::HostAudio> OpenHostAudio() {
  return Factory()();
}

void SetHostAudioFactoryForTest(std::function<std::unique_ptr<platform::HostAudio>()> factory) {
  Factory() = std::move(factory);
}

}  // namespace qv::audio

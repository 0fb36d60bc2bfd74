#pragma once
// The host output's channel count, decided once per run from the speaker setting or, on
// "auto", from the default device's speaker mask; and the host sound library the probe
// and the output thread open.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/host_audio.h"

namespace qv::audio {

// 2 or 6 (5.1). The first call probes under a once-only guard; concurrent first callers
// wait for it.
uint32_t OutputChannels();

// The decision itself, with its log line; opens the device only for "auto".
uint32_t ProbeChannels();

// Gives the kernel's audio flags the channel count; at start-up.
void InstallOutputChannels();

// A new host sound library object (the real one unless a test put a fake in its place).
std::unique_ptr<platform::HostAudio> OpenHostAudio();

// Test hook: the factory OpenHostAudio calls; set before any sound thread starts.
void SetHostAudioFactoryForTest(std::function<std::unique_ptr<platform::HostAudio>()> factory);

}  // namespace qv::audio

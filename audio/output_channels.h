#pragma once
// The host sound output as the rest of the program asks about it. A stand-in until the
// sound output exists: it always reports stereo.

#include <cstdint>

namespace qv::audio {

// The host output's channel count, 2 or 6 (5.1), decided once from the speaker setting.
uint32_t OutputChannels();

// Gives the kernel's audio flags the channel count; at start-up.
void InstallOutputChannels();

}  // namespace qv::audio

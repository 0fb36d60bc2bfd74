#pragma once
// How loud each source channel of a voice is heard in each output channel: the mix-bin
// routing and volumes as linear gains, then the 3D model (distance attenuation, left/right
// pan from the listener's orientation, front/back crossfade into the surround pair).

#include <array>

#include "audio/dsound_state.h"
#include "runtime/guest_types.h"

namespace qv::dsound {

// The one listener; guarded by StateMutex.
struct Listener {
  std::array<f32, 3> position{0.0f, 0.0f, 0.0f};
  std::array<f32, 3> front{0.0f, 0.0f, 1.0f};
  std::array<f32, 3> top{0.0f, 1.0f, 0.0f};
};
Listener& TheListener();

constexpr u32 kReverbSendBin = 10;

// 10^(mB / 2000) in single precision, 0 below -9999 mB or when not finite.
f32 BinGain(s32 millibels);

// Front gains: channel 0 left, channel 0 right, channel 1 left, channel 1 right. Surround
// (null when not asked for): per channel centre, LFE, surround left, surround right. Both
// are overwritten. The caller holds StateMutex.
void VoiceGains(const Voice& voice, std::array<f32, 4>& front, std::array<f32, 8>* surround);

// The voice's distance to the listener as the 3D model takes it (from the head for a
// head-relative voice).
f32 ListenerDistance(const Voice& voice);

}  // namespace qv::dsound

#pragma once
// The host sound output's channel count as the kernel asks it (the audio flags). The
// sound library fills the slot at start-up; until then the output counts as stereo.

#include <atomic>
#include <cstdint>

namespace qv::hooks {

// 2 or 6 (5.1). Set once at start-up, before the game's threads start.
extern std::atomic<uint32_t (*)()> OutputChannels;

}  // namespace qv::hooks

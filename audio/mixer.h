#pragma once
// The software mixer: one block of 48 kHz output from every voice the DirectSound
// replacements keep, resampled by linear interpolation, routed through the voice gains,
// fed to the room reverb, metered and soft-clipped. Also the room state the listener
// call sets and the output meters the game reads back.

#include <atomic>

#include "audio/i3dl2_reverb.h"
#include "runtime/guest_types.h"

namespace qv::dsound {

constexpr u32 kMixRate = 48000;

// The one reverb, made at start for 48 kHz. Guarded by StateMutex.
audio::I3dl2Reverb& Reverb();
// Set once the game has given room parameters. Guarded by StateMutex.
bool& RoomSet();
// False when DSOUND_REVERB begins with "0"; read once.
bool ReverbAllowed();

// In full-scale units. Peaks are only raised here (compare-and-swap) and reset by the game's
// read; levels are replaced every block.
struct OutputMeters {
  std::atomic<f32> peak_left{0.0f};
  std::atomic<f32> peak_right{0.0f};
  std::atomic<f32> level_left{0.0f};
  std::atomic<f32> level_right{0.0f};
};
OutputMeters& Meters();

// Overwrites `stereo` (2 x frames, left and right) and, when not null, `surround` (4 x
// frames: centre, LFE, surround left, surround right). Takes StateMutex for the whole
// block; runs with denormals flushed and puts the caller's MXCSR back.
void Mix(float* stereo, float* surround, u32 frames);

// The soft clip of one sample: above 0.8 in magnitude it bends towards 1.0.
f32 SoftClip(f32 x);

}  // namespace qv::dsound

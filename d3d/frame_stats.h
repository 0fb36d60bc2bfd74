#pragma once
// What the game's present publishes for the rest of the program (the last
// frame's number, the measured rate, the recent frame times, the movie flag)
// and its per-frame duties towards the shell. Until the Direct3D replacements
// land, the present is the stand-in OnFramePresented and no frame times are kept.

#include <atomic>
#include <cstdint>
#include <vector>

namespace qv::d3d {

extern std::atomic<uint32_t> PresentedFrameNumber;
extern std::atomic<float> MeasuredFps;
// Set while the game plays a movie.
extern std::atomic<bool> MoviePlaying;

// The shell's part of each presented frame: counts down the snapshot's
// full-logging frames. The game's present calls it after presenting.
void OnFramePresented();

}  // namespace qv::d3d

namespace qv::gpu {

// Milliseconds of the most recent presented frames (at most 4096), oldest
// first; empty before the second presented frame.
std::vector<float> FrameTimes();

}  // namespace qv::gpu

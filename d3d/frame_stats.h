#pragma once
// What the game's present publishes for the rest of the program (the last
// frame's number, the measured rate, the recent frame times, the movie flag)
// and the swap's per-frame records. No frame times are kept yet and no test
// screenshot is taken.

#include <atomic>
#include <cstdint>
#include <vector>

namespace qv::d3d {

extern std::atomic<uint32_t> PresentedFrameNumber;
extern std::atomic<float> MeasuredFps;
// Set while the game plays a movie.
extern std::atomic<bool> MoviePlaying;

}  // namespace qv::d3d

namespace qv::gpu {

// Milliseconds of the most recent presented frames (at most 4096), oldest
// first; empty before the second presented frame.
std::vector<float> FrameTimes();

// The swap, under the device lock: one more frame time; the test screenshots due now.
void RecordFrameTime();
void TestScreenshot();

}  // namespace qv::gpu

#pragma once
// What the game's present publishes for the layers around it: the number of the last
// presented frame and the measured frame rate. The present writes them; the snapshot, the
// menu and the renderers read them from any thread.

#include <atomic>
#include <cstdint>

namespace qv::hooks {

extern std::atomic<uint32_t> PresentedFrameNumber;
extern std::atomic<float> MeasuredFps;

}  // namespace qv::hooks

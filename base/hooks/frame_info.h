#pragma once
// What the game's frames publish for the layers around it: the number of the last
// presented frame and the measured frame rate, which the present writes, and whether a
// movie plays. The snapshot, the menu and the renderers read them from any thread.

#include <atomic>
#include <cstdint>

namespace qv::hooks {

extern std::atomic<uint32_t> PresentedFrameNumber;
extern std::atomic<float> MeasuredFps;
// Set while the game plays a movie; the renderers leave their effects off then.
extern std::atomic<bool> MoviePlaying;

}  // namespace qv::hooks

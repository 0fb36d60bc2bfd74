/*
 * Defines the published atomics at zero or false; the frame-time and screenshot functions keep and
 * do nothing.
 */
#include "d3d/frame_stats.h"

namespace qv::d3d {

std::atomic<uint32_t> PresentedFrameNumber{0};
std::atomic<float> MeasuredFps{0.0f};
std::atomic<bool> MoviePlaying{false};

}  // namespace qv::d3d

namespace qv::gpu {

std::vector<float> FrameTimes() {
  return {};
}

void RecordFrameTime() {}

void TestScreenshot() {}

}  // namespace qv::gpu

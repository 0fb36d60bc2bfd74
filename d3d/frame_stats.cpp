#include "d3d/frame_stats.h"

#include "app/snapshot.h"

namespace qv::d3d {

std::atomic<uint32_t> PresentedFrameNumber{0};
std::atomic<float> MeasuredFps{0.0f};
std::atomic<bool> MoviePlaying{false};

void OnFramePresented() {
  std::atomic<int32_t>& frames = app::SnapshotLogFrames;
  int32_t left = frames.load();
  while (left > 0 && !frames.compare_exchange_weak(left, left - 1)) {
  }
  // Only the frame that took the count from 1 to 0 ends the full logging.
  if (left == 1) app::EndSnapshotLogging();
}

}  // namespace qv::d3d

namespace qv::gpu {

std::vector<float> FrameTimes() {
  return {};
}

}  // namespace qv::gpu

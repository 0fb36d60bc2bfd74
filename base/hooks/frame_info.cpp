/*
 * Each value is atomic alone; reading several gives no matching set.
 */
#include "base/hooks/frame_info.h"

namespace qv::hooks {

std::atomic<uint32_t> PresentedFrameNumber{0};
std::atomic<float> MeasuredFps{0.0f};
std::atomic<bool> MoviePlaying{false};

}  // namespace qv::hooks

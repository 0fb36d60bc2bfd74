#pragma once
// The one-frame width factor of the presented picture: a part of the runtime that wants the
// next frame narrower sets it below 1.0, and the present takes it and puts 1.0 back. Nothing
// in this build sets another value. Any thread.

#include <atomic>

namespace qv::gpu {

extern std::atomic<float> PictureWidthFactor;

}  // namespace qv::gpu

#pragma once
// The picture rules the kernel, the Direct3D swap and the renderers ask of the shell every
// frame: whether the game draws wide and at what aspect, the size of the output and the
// render scale. The shell fills the slots at start-up; until then the widescreen setting
// alone decides, at 16:9, the output is the console's 640x480 and nothing is scaled.

#include <atomic>
#include <cstdint>

namespace qv::hooks {

// Set once at start-up, before the game's threads start; read from game and render threads.
extern std::atomic<bool (*)()> WidescreenActive;
extern std::atomic<float (*)()> GameAspect;
// Width in the low 32 bits, height in the high.
extern std::atomic<uint64_t (*)()> OutputSize;
// The factor by which targets of a guest height are drawn larger.
extern std::atomic<float (*)(uint32_t guest_height)> RenderScale;

}  // namespace qv::hooks

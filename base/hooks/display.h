#pragma once
// The picture rules the kernel and the Direct3D swap ask of the shell every frame:
// whether the game draws wide and at what aspect. The shell fills the slots at start-up;
// until then the widescreen setting alone decides, at 16:9.

#include <atomic>

namespace qv::hooks {

// Set once at start-up, before the game's threads start; read from game and render threads.
extern std::atomic<bool (*)()> WidescreenActive;
extern std::atomic<float (*)()> GameAspect;

}  // namespace qv::hooks

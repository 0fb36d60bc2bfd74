#pragma once
// The variants of a draw's two texts for temporal upscalers and frame generation: the
// vertex shader also gives the current (unjittered) and previous clip positions and moves
// the drawn position by the camera jitter; the pixel shader also writes a motion vector and
// a reactive value into two more targets.

#include <string>

namespace qv::gpu {

// How the previous position is found; 0 runs no pass.
enum class MotionMode {
  kNone = 0,
  kProgram = 1,        // the vertex program again, on the previous frame's constants
  kFixedFunction = 2,  // the previous frame's world-view-projection matrix
  kScreenOverlay = 3,  // no motion; the vertex is marked for the reactive mask
};

// Adds mvc and mvp to VOut and the MV constant buffer (b2) after DC.
std::string AddMotionInterface(std::string text);

// The interface, the previous position and the jitter; runs after the edge unstretch.
std::string AddMotionVectors(std::string text, MotionMode mode);

// The interface and the three outputs of POut in place of the single colour.
std::string AddPixelMotionOutputs(std::string text);

}  // namespace qv::gpu

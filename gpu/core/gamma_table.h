#pragma once
// The game's gamma ramp with the brightness setting on top, as the 256 texels of the lookup
// the final picture of both backends samples.

#include <cstdint>

namespace qv::gpu {

// One ramp level under the brightness: unchanged near 1.0, else 255 x (v / 255)^e with
// e = 1 / brightness, the brightness taken within 0.5 to 2.
uint8_t BrightenedLevel(uint8_t value, float brightness);

// B8G8R8A8 texels (alpha 255) of the ramp (red, green, blue, 256 each) under the
// brightness; true when they differ from the identity.
bool FillGammaTexels(const uint8_t* ramp, float brightness, uint8_t texels[1024]);

}  // namespace qv::gpu

#pragma once
// Enlarges an RGBA8 picture by a whole factor: Catmull-Rom resampling in premultiplied alpha,
// then an unsharp mask against a box blur, all in 32-bit floats.

#include <cstdint>
#include <span>
#include <vector>

namespace qv::gpu {

enum class Axis { kHorizontal, kVertical };

// Writes (width x factor) x (height x factor) RGBA8 pixels.
void Enlarge4x(std::span<const uint8_t> rgba, uint32_t width, uint32_t height, uint32_t factor,
               std::vector<uint8_t>& out);

// One separable cubic pass over a float RGBA picture, along `axis` to `new_length`.
std::vector<float> ResampleAxis(const std::vector<float>& picture, uint32_t width, uint32_t height,
                                Axis axis, uint32_t new_length);

}  // namespace qv::gpu

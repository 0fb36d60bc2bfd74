#pragma once
// The pieces of a full draw that need no Vulkan object: the per-draw constant block, the
// flipped viewport, the scissor in the target's drawn pixels, and the sampling values that
// follow the picture's line count.

#include <cstdint>

#include <vulkan/vulkan.h>

#include "gpu/core/draw_constants.h"
#include "gpu/core/vertex_shader_key.h"
#include "gpu/state/device_state.h"

namespace qv::gpu {

struct VkTarget;

// The vertex constants go up as the state holds them.
constexpr uint32_t kVertexConstantBytes = kVertexConstantCount * 16;

// The whole drawn area, y flipped so that guest y grows downwards.
VkViewport DrawViewport(const VkTarget& target);
// The game's viewport, cut by its scissor when that is on, in the target's drawn pixels;
// false when nothing is left.
bool DrawScissor(const DeviceState& state, const VkTarget& target, VkRect2D* scissor);

// log2(lines / 480) past 480 lines with console textures on, else 0.
float DrawMipBias(uint32_t lines, bool console_textures);
// Past 576 lines enlarged textures are filtered smoothly.
inline bool SmoothEnlargement(uint32_t lines) {
  return lines > 576;
}

// The draw path's once-per-run lines as at start.
void ResetDrawLinesForTest();
void ResetDrawFlowLinesForTest();
void ResetDepthCopyLinesForTest();

}  // namespace qv::gpu

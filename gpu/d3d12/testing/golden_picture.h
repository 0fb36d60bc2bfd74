#pragma once
// Pictures for the backend's tests: a small test pattern uploaded as a texture, and the
// comparison of B8G8R8A8 rows with a golden PNG in gpu/d3d12/golden/.

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/d3d12/d3d12_backend.h"

namespace qv::gpu::testing {

// Blue rising with x, green with y, red in 8-pixel checks, alpha 255.
std::vector<uint8_t> TestPattern(uint32_t width, uint32_t height);
// The pattern as a B8G8R8A8 texture, uploaded through the backend's list and left in the
// pixel-shader-resource state.
bool UploadTestPattern(D3D12Backend& backend, uint32_t width, uint32_t height,
                       Com<ID3D12Resource>* texture, uint32_t* state);
// Equal within the tolerance per channel to golden/<name>.png; QV_GOLDEN_UPDATE=1 writes
// it anew. A mismatch writes <name>.actual.png into the working folder and says so.
bool MatchesGolden(const std::string& name, uint32_t width, uint32_t height,
                   const std::vector<uint8_t>& bgra, int tolerance);
// The same against the Vulkan backend's gpu/vulkan/golden/<name>.png, never written here.
bool MatchesVulkanGolden(const std::string& name, uint32_t width, uint32_t height,
                         const std::vector<uint8_t>& bgra, int tolerance);

}  // namespace qv::gpu::testing

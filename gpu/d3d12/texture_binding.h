#pragma once
// The draw's four texture stages as the texture cache fills them and the view and sampler
// binding reads them, held as parallel arrays.

#include <array>
#include <cstdint>

#include <d3d12.h>

namespace qv::gpu {

// Flag byte 0: 0 none, 1 2D, 2 volume, 3 cube.
constexpr uint8_t kStageNone = 0, kStage2d = 1, kStageVolume = 2, kStageCube = 3;
// Flag byte 3.
constexpr uint8_t kStageAlphaIsOne = 0x80, kStageDownSample = 0x04;

struct TextureBindingSet {
  // Dimension, linear, depth kind (0 colour, 1 24-bit, 2 16-bit depth), bits.
  std::array<std::array<uint8_t, 4>, 4> flags{};
  std::array<D3D12_SHADER_RESOURCE_VIEW_DESC, 4> views{};
  std::array<ID3D12Resource*, 4> resources{};
  std::array<uint8_t, 4> target_sampled{};
  std::array<float, 4> scale{1.0f, 1.0f, 1.0f, 1.0f};
  std::array<float, 4> ratio{};
};

// B8G8R8A8, two-dimensional, the default component mapping, one level.
D3D12_SHADER_RESOURCE_VIEW_DESC DefaultStageView();

}  // namespace qv::gpu

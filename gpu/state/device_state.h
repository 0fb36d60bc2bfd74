#pragma once
// The one host record of the console's graphics state that the Direct3D replacements keep
// and hand to every Clear and Draw. The render thread copies it by byte ranges, so the
// order, widths and offsets of the fields are fixed and checked below.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "gpu/state/shaders.h"
#include "gpu/state/surface_ref.h"

namespace qv::gpu {

constexpr int kRegisterCount = 2048;
constexpr int kRenderStateCount = 166;
constexpr int kTextureStageCount = 4;
constexpr int kTextureStageStateCount = 32;
constexpr int kStreamCount = 16;
constexpr int kVertexConstantCount = 192;
constexpr int kPixelConstantCount = 16;
constexpr int kScissorCount = 8;
constexpr int kTransformCount = 512;
constexpr int kLightCount = 8;

// The vertex constants that carry the viewport scale and offset.
constexpr int kViewportScaleConstant = 58;
constexpr int kViewportOffsetConstant = 59;

constexpr float kDepthScale16 = 65535.0f;
constexpr float kDepthScale24 = 16777215.0f;

// The console's transform numbers (0 view, 1 projection, 2-5 texture, 6-9 world) as
// indices of `transforms`.
constexpr int kViewTransform = 2;
constexpr int kProjectionTransform = 3;
constexpr int kTextureTransform0 = 16;
constexpr int kWorldTransform0 = 256;

using Vec4 = std::array<float, 4>;
using Matrix = std::array<float, 16>;  // row-major, as the console stores it

struct StreamBinding {
  uint32_t address = 0;  // vertex-buffer resource header
  uint32_t stride = 0;
};

struct Viewport {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 640;
  uint32_t height = 480;
  float min_z = 0.0f;
  float max_z = 1.0f;
};

// The Direct3D 8 material layout.
struct Material {
  Vec4 diffuse{};
  Vec4 ambient{};
  Vec4 specular{};
  Vec4 emissive{};
  float power = 0.0f;
};

// The Direct3D 8 light layout.
struct Light {
  uint32_t type = 0;
  Vec4 diffuse{};
  Vec4 specular{};
  Vec4 ambient{};
  std::array<float, 3> position{};
  std::array<float, 3> direction{};
  float range = 0.0f;
  float falloff = 0.0f;
  float attenuation0 = 0.0f;
  float attenuation1 = 0.0f;
  float attenuation2 = 0.0f;
  float theta = 0.0f;
  float phi = 0.0f;
};

struct ScreenSpaceOffset {
  float x = 0.0f;
  float y = 0.0f;
};

// Default-constructed: all zero with both shader references empty, but for the 640 x 480
// viewport with depth 0..1 and the 24-bit depth scale. Each copy holds its own references.
struct DeviceState {
  // Value last written to each GPU method, at (method & 0x1FFC) / 4.
  std::array<uint32_t, kRegisterCount> regs{};
  std::array<uint32_t, kRenderStateCount> render_states{};
  // Stage s, state t at 32s + t.
  std::array<uint32_t, kTextureStageCount * kTextureStageStateCount> texture_stages{};
  std::array<uint32_t, kTextureStageCount> textures{};
  std::array<uint32_t, kTextureStageCount> palettes{};
  std::array<StreamBinding, kStreamCount> streams{};
  uint32_t index_buffer = 0;
  uint32_t index_data = 0;
  uint32_t base_vertex_index = 0;
  // Bit 0 set: a programmable shader's handle; clear: a fixed-function vertex format code.
  uint32_t vertex_shader_handle = 0;
  std::shared_ptr<VertexShader> vertex_shader;
  // Empty: the fixed-function texture stages.
  std::shared_ptr<PixelShader> pixel_shader;
  std::array<Vec4, kVertexConstantCount> vertex_constants{};
  std::array<Vec4, kPixelConstantCount> pixel_constants{};
  Viewport viewport;
  SurfaceRef color_target;
  SurfaceRef depth_target;
  uint32_t scissor_count = 0;
  std::array<Rect, kScissorCount> scissors{};
  std::array<Matrix, kTransformCount> transforms{};
  Material material;
  std::array<Light, kLightCount> lights{};
  uint32_t light_enable_mask = 0;
  ScreenSpaceOffset screen_space_offset;
  float depth_scale = kDepthScale24;
};

static_assert(sizeof(std::shared_ptr<VertexShader>) == 16);
static_assert(sizeof(Light) == 104);
static_assert(sizeof(Material) == 68);
static_assert(sizeof(Viewport) == 24);
static_assert(offsetof(DeviceState, regs) == 0);
static_assert(offsetof(DeviceState, render_states) == 8192);
static_assert(offsetof(DeviceState, texture_stages) == 8856);
static_assert(offsetof(DeviceState, textures) == 9368);
static_assert(offsetof(DeviceState, palettes) == 9384);
static_assert(offsetof(DeviceState, streams) == 9400);
static_assert(offsetof(DeviceState, index_buffer) == 9528);
static_assert(offsetof(DeviceState, index_data) == 9532);
static_assert(offsetof(DeviceState, base_vertex_index) == 9536);
static_assert(offsetof(DeviceState, vertex_shader_handle) == 9540);
static_assert(offsetof(DeviceState, vertex_shader) == 9544);
static_assert(offsetof(DeviceState, pixel_shader) == 9560);
static_assert(offsetof(DeviceState, vertex_constants) == 9576);
static_assert(offsetof(DeviceState, pixel_constants) == 12648);
static_assert(offsetof(DeviceState, viewport) == 12904);
static_assert(offsetof(DeviceState, color_target) == 12928);
static_assert(offsetof(DeviceState, depth_target) == 12944);
static_assert(offsetof(DeviceState, scissor_count) == 12960);
static_assert(offsetof(DeviceState, scissors) == 12964);
static_assert(offsetof(DeviceState, transforms) == 13092);
static_assert(offsetof(DeviceState, material) == 45860);
static_assert(offsetof(DeviceState, lights) == 45928);
static_assert(offsetof(DeviceState, light_enable_mask) == 46760);
static_assert(offsetof(DeviceState, screen_space_offset) == 46764);
static_assert(offsetof(DeviceState, depth_scale) == 46772);
static_assert(sizeof(DeviceState) == 46776);

// The largest depth value of the depth target's format: 65535 for the two 16-bit depth
// formats (format byte 0x2C or 0x30), 16777215 otherwise and with no depth target.
float DepthScaleFor(const SurfaceRef& depth_target);

// Recomputes `depth_scale` and, unless the title owns the reserved constants (bit 4 of the
// shader constant mode), the viewport scale and offset in c[58] and c[59]. The process-wide
// flag lives with the constant-mode entry, which passes it in.
void UpdateViewportConstants(DeviceState& state, bool title_owns_viewport_constants);

}  // namespace qv::gpu

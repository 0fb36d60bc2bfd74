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
  float minZ = 0.0f;
  float maxZ = 1.0f;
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
  std::array<uint32_t, kRenderStateCount> renderStates{};
  // Stage s, state t at 32s + t.
  std::array<uint32_t, kTextureStageCount * kTextureStageStateCount> textureStages{};
  std::array<uint32_t, kTextureStageCount> textures{};
  std::array<uint32_t, kTextureStageCount> palettes{};
  std::array<StreamBinding, kStreamCount> streams{};
  uint32_t indexBuffer = 0;
  uint32_t indexData = 0;
  uint32_t baseVertexIndex = 0;
  // Bit 0 set: a programmable shader's handle; clear: a fixed-function vertex format code.
  uint32_t vertexShaderHandle = 0;
  std::shared_ptr<VertexShader> vertexShader;
  // Empty: the fixed-function texture stages.
  std::shared_ptr<PixelShader> pixelShader;
  std::array<Vec4, kVertexConstantCount> vertexConstants{};
  std::array<Vec4, kPixelConstantCount> pixelConstants{};
  Viewport viewport;
  SurfaceRef colorTarget;
  SurfaceRef depthTarget;
  uint32_t scissorCount = 0;
  std::array<Rect, kScissorCount> scissors{};
  std::array<Matrix, kTransformCount> transforms{};
  Material material;
  std::array<Light, kLightCount> lights{};
  uint32_t lightEnableMask = 0;
  ScreenSpaceOffset screenSpaceOffset;
  float depthScale = kDepthScale24;
};

static_assert(sizeof(std::shared_ptr<VertexShader>) == 16);
static_assert(sizeof(Light) == 104);
static_assert(sizeof(Material) == 68);
static_assert(sizeof(Viewport) == 24);
static_assert(offsetof(DeviceState, regs) == 0);
static_assert(offsetof(DeviceState, renderStates) == 8192);
static_assert(offsetof(DeviceState, textureStages) == 8856);
static_assert(offsetof(DeviceState, textures) == 9368);
static_assert(offsetof(DeviceState, palettes) == 9384);
static_assert(offsetof(DeviceState, streams) == 9400);
static_assert(offsetof(DeviceState, indexBuffer) == 9528);
static_assert(offsetof(DeviceState, indexData) == 9532);
static_assert(offsetof(DeviceState, baseVertexIndex) == 9536);
static_assert(offsetof(DeviceState, vertexShaderHandle) == 9540);
static_assert(offsetof(DeviceState, vertexShader) == 9544);
static_assert(offsetof(DeviceState, pixelShader) == 9560);
static_assert(offsetof(DeviceState, vertexConstants) == 9576);
static_assert(offsetof(DeviceState, pixelConstants) == 12648);
static_assert(offsetof(DeviceState, viewport) == 12904);
static_assert(offsetof(DeviceState, colorTarget) == 12928);
static_assert(offsetof(DeviceState, depthTarget) == 12944);
static_assert(offsetof(DeviceState, scissorCount) == 12960);
static_assert(offsetof(DeviceState, scissors) == 12964);
static_assert(offsetof(DeviceState, transforms) == 13092);
static_assert(offsetof(DeviceState, material) == 45860);
static_assert(offsetof(DeviceState, lights) == 45928);
static_assert(offsetof(DeviceState, lightEnableMask) == 46760);
static_assert(offsetof(DeviceState, screenSpaceOffset) == 46764);
static_assert(offsetof(DeviceState, depthScale) == 46772);
static_assert(sizeof(DeviceState) == 46776);

// The largest depth value of the depth target's format: 65535 for the two 16-bit depth
// formats (format byte 0x2C or 0x30), 16777215 otherwise and with no depth target.
float DepthScaleFor(const SurfaceRef& depth_target);

// Recomputes `depthScale` and, unless the title owns the reserved constants (bit 4 of the
// shader constant mode), the viewport scale and offset in c[58] and c[59]. The process-wide
// flag lives with the constant-mode entry, which passes it in.
void UpdateViewportConstants(DeviceState& state, bool title_owns_viewport_constants);

}  // namespace qv::gpu

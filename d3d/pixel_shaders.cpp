#include "d3d/pixel_shaders.h"

#include <algorithm>

#include "base/log.h"
#include "base/log_limit.h"
#include "d3d/device.h"
#include "d3d/entry.h"
#include "d3d/render_states.h"
#include "d3d/resources.h"
#include "gpu/state/combiner_factors.h"
#include "runtime/allocators.h"

namespace qv::d3d {

std::unordered_map<u32, std::shared_ptr<gpu::PixelShader>>& pixelShaders =
    *new std::unordered_map<u32, std::shared_ptr<gpu::PixelShader>>();

std::unordered_map<u32, std::shared_ptr<gpu::PixelShader>>& guestPixelShaders =
    *new std::unordered_map<u32, std::shared_ptr<gpu::PixelShader>>();

namespace {

constexpr u32 kTextureModesWord = 54;
constexpr u32 kTextureModesState = 136;

// Where each definition word goes in the register mirror: a run of `count` words from
// `word` to the methods from `method` on, 4 apart.
struct WordRun {
  u32 word;
  u32 count;
  u32 method;
};
constexpr WordRun kDefinitionRuns[] = {
    {0, 8, 0x260},    // alpha inputs
    {8, 1, 0x288},    // final combiner inputs A-D
    {9, 1, 0x28C},    // final combiner inputs E-G
    {10, 8, 0xA60},   // stage constants 0
    {18, 8, 0xA80},   // stage constants 1
    {26, 8, 0xAA0},   // alpha outputs
    {34, 8, 0xAC0},   // RGB inputs
    {42, 1, 0x17F8},  // compare mode
    {43, 1, 0x1E20},  // final combiner constant 0
    {44, 1, 0x1E24},  // final combiner constant 1
    {45, 8, 0x1E40},  // RGB outputs
    {53, 1, 0x1E60},  // combiner control
    {55, 1, 0x1E74},  // dot-product mapping
    {56, 1, 0x1E78},  // input texture
};

log::LineBudget no_handle_line{1};

void ReadDefinition(const Env& g, u32 address, gpu::PixelShader& record) {
  CopyFromGuest(g, address, record.definition.data(), kPixelShaderDefinitionBytes);
}

// A game-made object: the same record while its definition stays byte for byte the same.
std::shared_ptr<gpu::PixelShader> GuestObjectShader(const Env& g, u32 object) {
  const u32 definition = g[Guest<GuestPixelShaderObject>{object}].definition();
  gpu::PixelShader current;
  current.handle = object;
  ReadDefinition(g, definition, current);
  std::shared_ptr<gpu::PixelShader>& kept = guestPixelShaders[object];
  if (kept == nullptr || kept->definition != current.definition) {
    kept = std::make_shared<gpu::PixelShader>(current);
  }
  return kept;
}

}  // namespace

u32 hle_D3DDevice_CreatePixelShader(Env& g, u32 definition, u32 handle_out) {
  const DeviceEntry entry(g.mem);
  auto record = std::make_shared<gpu::PixelShader>();
  ReadDefinition(g, definition, *record);
  const u32 handle = memory::AllocateSystem(g.mem, 16, 16);
  if (handle == 0) {
    // Every shader made without memory would share handle 0, which means none; the game's
    // word gets that 0 too, so that setting it later takes no stale value for a shader.
    if (no_handle_line.Take()) {
      log::Write(log::Severity::kError, "d3d: no memory for a pixel shader handle");
    }
    g.Store<u32>(handle_out, 0);
    return 0;
  }
  record->handle = handle;
  pixelShaders[handle] = record;
  g.Store<u32>(handle_out, handle);
  return 0;
}

u32 hle_D3DDevice_DeletePixelShader(Env& g, u32 handle) {
  const DeviceEntry entry(g.mem);
  if (pixelShaders.erase(handle) != 0) memory::FreeSystem(handle);
  return 0;
}

u32 hle_D3DDevice_SetPixelShader(Env& g, u32 handle) {
  const DeviceEntry entry(g.mem);
  gpu::DeviceState& state = *GetDeviceState();
  state.pixel_shader.reset();
  if (handle == 0) return 0;  // the texture stages; the mirror keeps its values
  const auto it = pixelShaders.find(handle);
  state.pixel_shader = it != pixelShaders.end() ? it->second : GuestObjectShader(g, handle);
  const auto& words = state.pixel_shader->definition;
  for (const WordRun& run : kDefinitionRuns) {
    for (u32 i = 0; i < run.count; ++i) {
      state.regs[RegisterIndex(run.method + 4 * i)] = words[run.word + i];
    }
  }
  StoreRenderState(g.mem, kTextureModesState, words[kTextureModesWord]);
  return 0;
}

u32 hle_D3DDevice_SetPixelShaderConstant(Env& g, u32 first, u32 data, u32 count) {
  const DeviceEntry entry(g.mem);
  gpu::DeviceState& state = *GetDeviceState();
  if (first < gpu::kPixelConstantCount && count != 0) {
    const u32 n = std::min<u32>(count, gpu::kPixelConstantCount - first);
    for (u32 i = 0; i < n; ++i) {
      CopyFromGuest(g, data + 16 * i, state.pixel_constants[first + i].data(), 16);
    }
  }
  gpu::UpdateCombinerFactors(state, first, count);
  return 0;
}

void ResetPixelShadersForTest() {
  pixelShaders.clear();
  guestPixelShaders.clear();
  no_handle_line.ResetForTest();
}

}  // namespace qv::d3d

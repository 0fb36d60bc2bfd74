/*
 * Turns the vertices gathered between Begin and End into one user-pointer draw. Begin empties the
 * shared primitive state, and End packs the gathered registers and draws them with a shader record
 * whose layout matches the packing. Begin and End reach this state through a DeviceEntry, so the
 * device lock guards it.
 */
#include "d3d/immediate.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/log_limit.h"
#include "d3d/device.h"
#include "d3d/draws.h"
#include "d3d/entry.h"
#include "d3d/library_data.h"
#include "d3d/push_buffer.h"
#include "d3d/vertex_log.h"

namespace qv::d3d {
namespace {

constexpr u32 kFourFloats = 0x42;
constexpr u32 kRegisterBytes = 16;

// The base record keeps its key's address from being reused while the entry lives.
struct ImmediateShader {
  std::shared_ptr<gpu::VertexShader> base;
  std::shared_ptr<gpu::VertexShader> derived;
};
using ImmediateKey = std::pair<const gpu::VertexShader*, u32>;

std::map<ImmediateKey, ImmediateShader>& immediateShaders() {
  // Allocated once and never freed, so no destructor runs at program exit.
  static auto* const shaders = new std::map<ImmediateKey, ImmediateShader>();
  return *shaders;
}

// The packed vertices of one draw, kept between draws.
std::vector<uint8_t>& PackedVertices() {
  static auto* const bytes = new std::vector<uint8_t>();
  return *bytes;
}

log::LineBudget pretransformed_line{1};
std::atomic<int32_t> immediate_site{0};
constexpr int32_t kImmediateBudget = 48;

const std::shared_ptr<gpu::VertexShader>& DerivedRecord(
    const std::shared_ptr<gpu::VertexShader>& base, u32 mask) {
  ImmediateShader& entry = immediateShaders()[{base.get(), mask}];
  if (!entry.derived) {
    auto derived = std::make_shared<gpu::VertexShader>();
    if (base) {
      derived->program = base->program;
      derived->type = base->type;
    }
    for (u32 r = 0; r < gpu::kVertexRegisterCount; ++r) {
      if ((mask >> r & 1) == 0) continue;
      // The stride so far is the register's offset. With mask 0b1001, register 0 goes to offset 0,
      // register 3 to offset 16, and the stride ends at 32.
      derived->attributes[r] = {0, derived->strides[0], kFourFloats};
      derived->strides[0] += kRegisterBytes;
    }
    // `base` may be null; such draws share one record per mask.
    entry = {base, std::move(derived)};
  }
  return entry.derived;
}

void LogImmediate(u32 primitive, u32 count) {
  if (!VertexLogAllowed(immediate_site, kImmediateBudget)) return;
  std::string v0, v1, v2;
  FormatImmediateVertex(v0, 0);
  // A draw with fewer than three vertices shows vertex 0 again in the places left over.
  FormatImmediateVertex(v1, count > 1 ? 1 : 0);
  FormatImmediateVertex(v2, count > 2 ? 2 : 0);
  log::Write(log::Severity::kAlways,
             "d3d: immediate prim %u count %u handle %X mask %X | v0 %s | v1 %s | v2 %s", primitive,
             count, GetDeviceState()->vertex_shader_handle, primitive_state.attribute_mask,
             v0.c_str(), v1.c_str(), v2.c_str());
}

}  // namespace

void DrawImmediateVertices(uint8_t* mem) {
  PrimitiveState& ps = primitive_state;
  const u32 primitive = ps.primitive;
  // Cleared before the early return, so a second call without a new Begin draws nothing.
  ps.primitive = 0;
  const auto count = static_cast<u32>(ps.vertices.size());
  if (primitive == 0 || count == 0) return;
  gpu::DeviceState& state = *GetDeviceState();
  if ((state.vertex_shader_handle & 0xF) == 4 && pretransformed_line.Take()) {
    log::Write(log::Severity::kInfo,
               "d3d: pretransformed immediate mode vertices are not supported");
  }
  // Only an odd handle refers to a shader. Otherwise the record has a layout but no program from a
  // base.
  const std::shared_ptr<gpu::VertexShader> base =
      (state.vertex_shader_handle & 1) != 0 ? state.vertex_shader : nullptr;
  const std::shared_ptr<gpu::VertexShader> derived = DerivedRecord(base, ps.attribute_mask);

  std::vector<uint8_t>& packed = PackedVertices();
  packed.clear();
  for (const AttributeRegisters& vertex : ps.vertices) {
    // Registers are packed in ascending order, 16 bytes each, just as DerivedRecord assigns the
    // offsets. Changing one loop without the other would feed values to the wrong registers.
    for (u32 r = 0; r < gpu::kVertexRegisterCount; ++r) {
      if ((ps.attribute_mask >> r & 1) == 0) continue;
      const auto* bytes = reinterpret_cast<const uint8_t*>(vertex[r].data());
      packed.insert(packed.end(), bytes, bytes + kRegisterBytes);
    }
  }
  const u32 stride = derived->strides[0];
  LogImmediate(primitive, count);

  std::shared_ptr<gpu::VertexShader> previous = state.vertex_shader;
  const u32 previous_handle = state.vertex_shader_handle;
  state.vertex_shader = derived;
  // The low bit marks the handle as a shader, so that the derived record is used even when the
  // game had set an FVF code. Both fields are put back after the draw.
  state.vertex_shader_handle = previous_handle | 1;
  DrawUserVertices(mem, primitive, count, packed.data(), stride);
  state.vertex_shader = std::move(previous);
  state.vertex_shader_handle = previous_handle;
}

void FormatImmediateVertex(std::string& text, u32 vertex) {
  text.clear();
  const PrimitiveState& ps = primitive_state;
  // A vertex that does not exist leaves the text empty.
  if (vertex >= ps.vertices.size()) return;
  char part[96];
  for (u32 r = 0; r < gpu::kVertexRegisterCount; ++r) {
    if ((ps.attribute_mask >> r & 1) == 0) continue;
    const gpu::Vec4& v = ps.vertices[vertex][r];
    std::snprintf(part, sizeof part, "r%u %g %g %g %g ", r, v[0], v[1], v[2], v[3]);
    text += part;
  }
}

u32 hle_D3DDevice_Begin(Env& g, u32 primitive) {
  // The entry runs pending pushed commands before the lines below empty the vertex list.
  const DeviceEntry entry(g.mem);
  PrimitiveState& ps = primitive_state;
  ps.primitive = primitive;
  ps.attribute_mask = 0;
  ps.vertices.clear();
  g[kLibrary].state_flags() |= kBeginFlag;
  return 0;
}

u32 hle_D3DDevice_End(Env& g) {
  const DeviceEntry entry(g.mem);
  DrawImmediateVertices(g.mem);
  g[kLibrary].state_flags() &= ~kEndClearsFlags;
  return 0;
}

size_t ImmediateShaderCountForTest() {
  return immediateShaders().size();
}

void ResetImmediateForTest() {
  immediateShaders().clear();
  pretransformed_line.ResetForTest();
  immediate_site = 0;
}

}  // namespace qv::d3d

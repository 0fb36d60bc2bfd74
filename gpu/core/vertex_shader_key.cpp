/*
 * Turns device state and assembled vertices into a vertex shader key, a 64-bit cache key and the
 * HLSL text, and finds which texture stages read coordinates inside the unit square. A shader
 * counts as programmable by one shared test, and that choice steers the key, the hash and the text
 * alike. The key is built first and then handed, with the same state and vertices, to the cache
 * key and text functions. Program hashes are kept on the shader, while the scan for copied
 * coordinates is cached per thread.
 */
#include "gpu/core/vertex_shader_key.h"

#include <array>
#include <cstring>
#include <span>

#include "gpu/shadergen/fixed_function_vertex.h"
#include "gpu/shadergen/hash.h"
#include "gpu/shadergen/shader_passes.h"
#include "gpu/shadergen/vertex_program.h"

namespace qv::gpu {
namespace {

constexpr uint32_t kEdgeAntialiasState = 143;
constexpr uint32_t kLastEdgeUnstretchPrimitive = 6;
constexpr uint32_t kTexTransformFlagsState = 21;
constexpr uint32_t kTexCoordIndexState = 28;
constexpr uint8_t kHostFormatTwoFloats = 16;
constexpr uint32_t kMaxUnitTestVertices = 4096;
constexpr int kCoordOutputs = 4;
constexpr uint32_t kFirstCoordOutput = 9;
// Both markers are negative, so a test for >= 0 picks out real register numbers.
constexpr int8_t kNoCopy = -1;
constexpr int8_t kUnwritten = -2;

// Setting bit 0 keeps the result from being 0, which leaves 0 free to mean "not hashed yet" in
// programHash and in the per-thread cache.
uint64_t ProgramHash(const std::vector<uint32_t>& program) {
  return Hash64(program.data(), program.size() * sizeof(uint32_t), kHashSeed) | 1;
}

// For oT0..oT3, the input register a plain copy writes to it, or kNoCopy.
using CoordCopies = std::array<int8_t, kCoordOutputs>;

// Walks the program four words at a time up to the instruction marked last. An incomplete group at
// the end is ignored: 10 words give two instructions.
CoordCopies ScanProgram(const std::vector<uint32_t>& program) {
  CoordCopies copies;
  copies.fill(kUnwritten);
  for (size_t at = 0; at + 4 <= program.size(); at += 4) {
    const uint32_t w1 = program[at + 1];
    const uint32_t w2 = program[at + 2];
    const uint32_t w3 = program[at + 3];
    const uint32_t mask = (w3 >> 12) & 0xF;
    const uint32_t output = (w3 >> 3) & 0xF;
    if ((w3 & (1u << 11)) != 0 && mask != 0 && output >= kFirstCoordOutput &&
        output < kFirstCoordOutput + kCoordOutputs) {
      int8_t& copy = copies[output - kFirstCoordOutput];
      const uint32_t vector_op = (w1 >> 21) & 0xF;
      const bool scalar_write = ((w1 >> 25) & 7) != 0 && (w3 & 4) != 0;
      const bool vector_write = vector_op != 0 && vector_op != 13 && (w3 & 4) == 0;
      // A plain copy is the first write to its output, from an input register, without negation,
      // covering at least x and y (mask bits 0xC). Swizzle 0x1B is 00 01 10 11 in two-bit fields,
      // so the components stay in order.
      const bool plain = !scalar_write && vector_write && copy == kUnwritten && vector_op == 1 &&
                         ((w2 >> 26) & 3) == 2 && (w1 & 0x100) == 0 && (w1 & 0xFF) == 0x1B &&
                         (mask & 0xC) == 0xC;
      // A second write, even an identical copy, ends as kNoCopy, because the entry is no longer
      // kUnwritten.
      copy = plain ? static_cast<int8_t>((w1 >> 9) & 0xF) : kNoCopy;
    }
    // Tested after the write is recorded, so the last instruction still counts and words behind it
    // do not.
    if ((w3 & 1) != 0) break;
  }
  return copies;
}

// One entry per thread: a backend draws many times with one program.
const CoordCopies& CachedScan(const std::vector<uint32_t>& program) {
  // No program hashes to 0, so the first call on a thread scans. The returned reference is
  // overwritten when the same thread scans another program.
  thread_local uint64_t cached_hash = 0;
  thread_local CoordCopies cached{};
  const uint64_t hash = ProgramHash(program);
  if (hash != cached_hash) {
    cached = ScanProgram(program);
    cached_hash = hash;
  }
  return cached;
}

bool TwoFloatInput(const AssembledVertices& v, int reg) {
  return (v.attribute_mask & (1u << reg)) != 0 && v.inputs[reg].format == kHostFormatTwoFloats;
}

// NaN fails both comparisons and so counts as outside.
bool InUnit(float x) {
  return x >= -0.0001f && x <= 1.0001f;
}

}  // namespace

bool ProgrammableVertexShader(const DeviceState& state) {
  return (state.vertex_shader_handle & 1) != 0 && state.vertex_shader != nullptr &&
         !state.vertex_shader->program.empty();
}

VertexShaderKey MakeVertexShaderKey(const DeviceState& state, const AssembledVertices& vertices,
                                    uint32_t primitive) {
  VertexShaderKey key;
  key.programmable = ProgrammableVertexShader(state) ? 1 : 0;
  // Primitive 5 with state 143 at zero sets the flag; primitive 7 leaves it clear whatever the
  // state holds.
  key.edge_unstretch =
      state.render_states[kEdgeAntialiasState] == 0 && primitive <= kLastEdgeUnstretchPrimitive;
  key.transformAndLight = !key.programmable && !vertices.pretransformed;
  if (!key.programmable) MakeFixedFunctionVertexKey(key.fixedFunction, state);
  return key;
}

// The state is const but the shader behind its pointer is not. A program edited in place keeps its
// old hash until programHash is set back to 0.
void HashVertexProgram(const DeviceState& state) {
  VertexShader* shader = state.vertex_shader.get();
  if (shader != nullptr && shader->programHash == 0)
    shader->programHash = ProgramHash(shader->program);
}

// Each Hash64 call is seeded with the result so far, so the order of steps is part of the key.
// Whatever changes the text from VertexShaderHlsl must enter here too, or two different texts
// would share one key.
uint64_t VertexShaderCacheKey(const DeviceState& state, const AssembledVertices& vertices,
                              const VertexShaderKey& key) {
  const uint64_t m = vertices.attribute_mask;
  uint64_t h;
  if (key.programmable) {
    // Computed here too, so that a caller that forgot it never keys every program by 0.
    HashVertexProgram(state);
    h = m ^ state.vertex_shader->programHash;
  } else {
    h = Hash64(&state.vertex_shader_handle, 4, m | 0x10000);
  }
  h = Hash64(&vertices.input_kinds, 8, h);
  // The flag is read from the vertices, not from key.transformAndLight, so both arguments must
  // describe the same draw.
  if (!key.programmable && vertices.pretransformed) h ^= 0x5a5a;
  if (key.edge_unstretch) h ^= 0xc3c30000;
  if (!key.programmable) h = Hash64(&key.fixedFunction, sizeof(key.fixedFunction), h);
  if (vertices.topology == kTopologySquares) h ^= 0x5b7e0000;
  return h;
}

std::string VertexShaderHlsl(const DeviceState& state, const AssembledVertices& vertices,
                             const VertexShaderKey& key) {
  std::string text =
      key.programmable ? VertexProgramHlsl(std::span<const uint32_t>(state.vertex_shader->program),
                                           vertices.attribute_mask, vertices.input_kinds)
                       : FixedFunctionVertexHlsl(vertices.attribute_mask, vertices.pretransformed,
                                                 vertices.input_kinds, key.fixedFunction);
  if (vertices.topology == kTopologySquares) {
    text = VertexShaderMain(std::move(text), key.programmable != 0);
  }
  return text;
}

// Works in two halves. The two-float inputs from register 1 up are read vertex by vertex, and one
// bad value or buffer gives 0 for the whole draw; then the stages that pass such inputs on
// unchanged are collected.
uint32_t StagesWithUnitTexCoords(const DeviceState& state, const AssembledVertices& v) {
  // Refusing a count of 0 also keeps vertex_count - 1 below from wrapping around.
  if (!v.vertex_floats.empty() || v.vertex_count == 0 || v.vertex_count > kMaxUnitTestVertices) {
    return 0;
  }
  bool any = false;
  for (int reg = 1; reg < kVertexRegisterCount; ++reg) {
    if (!TwoFloatInput(v, reg)) continue;
    const AssembledInput& input = v.inputs[reg];
    if (input.buffer >= v.buffers.size()) return 0;
    const VertexBufferView& buffer = v.buffers[input.buffer];
    if (buffer.data == nullptr || buffer.stride == 0) return 0;
    // The last vertex's two floats must lie inside the buffer.
    const uint64_t needed = uint64_t{v.vertex_count - 1} * buffer.stride + input.offset + 8;
    // With 4 vertices, stride 16 and offset 12 this needs 3 x 16 + 12 + 8 = 68 bytes, more than
    // the 64 of count times stride.
    if (buffer.size < needed) return 0;
    for (uint32_t k = 0; k < v.vertex_count; ++k) {
      float uv[2];
      // Copied bytewise because neither offset nor stride has to be a multiple of a float's
      // alignment.
      std::memcpy(uv, buffer.data + input.offset + uint64_t{k} * buffer.stride, sizeof(uv));
      if (!InUnit(uv[0]) || !InUnit(uv[1])) return 0;
    }
    any = true;
  }
  if (!any) return 0;

  uint32_t mask = 0;
  if (ProgrammableVertexShader(state)) {
    const CoordCopies& copies = CachedScan(state.vertex_shader->program);
    for (int s = 0; s < kCoordOutputs; ++s) {
      // Copying a register that is not fed, or is fed in another format, sets no bit.
      if (copies[s] >= 0 && TwoFloatInput(v, copies[s])) mask |= 1u << s;
    }
    return mask;
  }
  if (v.pretransformed) return 0xF;
  for (int s = 0; s < kTextureStageCount; ++s) {
    const uint32_t* stage = &state.texture_stages[s * kTextureStageStateCount];
    // A stage counts when the low three bits of its transform flags and bits 16 to 18 of its
    // coordinate index are zero: flags of 0x100 pass, flags of 2 do not.
    if ((stage[kTexTransformFlagsState] & 7) == 0 &&
        ((stage[kTexCoordIndexState] >> 16) & 7) == 0) {
      mask |= 1u << s;
    }
  }
  return mask;
}

}  // namespace qv::gpu

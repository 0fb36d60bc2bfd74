#pragma once
// The CPU side of every backend draw: a draw's guest vertex streams turned into host
// buffers (straight into guest memory where the host can read them), the host format of
// every input register, and index data in a topology the host draws.

#include <array>
#include <cstdint>
#include <vector>

#include "gpu/state/device_state.h"

namespace qv::gpu {

constexpr uint8_t kTopologyPoints = 0;
constexpr uint8_t kTopologyLines = 1;
constexpr uint8_t kTopologyTriangles = 2;
constexpr uint8_t kTopologySquares = 3;  // points drawn as squares of their point size

// Draws with more vertices or indices than the console's memory could feed are left out.
constexpr uint32_t kMaxDrawCount = 0x1000000;

struct AssembledInput {
  uint8_t format = 0;  // DXGI numbering
  uint8_t buffer = 0;
  uint16_t offset = 0;  // bytes inside the buffer's vertex
};

struct VertexBufferView {
  const uint8_t* data = nullptr;  // the buffer's first vertex
  uint32_t size = 0;
  uint32_t stride = 0;
};

// One per caller, reused from draw to draw: the vectors keep their capacity.
struct AssembledVertices {
  std::vector<float> vertex_floats;  // vertices converted on the CPU
  std::vector<uint32_t> index_list;  // index lists built here
  uint16_t attribute_mask = 0;       // bit r: input register r is fed
  uint32_t vertex_count = 0;         // vertices held in the buffers
  uint8_t topology = kTopologyTriangles;
  bool strip = false;
  bool pretransformed = false;  // positions already in screen space
  uint64_t input_kinds = 0;     // VertexConversion of register r in bits 4r..4r+3
  std::array<AssembledInput, kVertexRegisterCount> inputs{};  // by input register
  std::array<VertexBufferView, kVertexStreamCount> buffers{};
  uint32_t buffer_count = 0;
  const void* indices = nullptr;  // null: a draw without indices
  bool indices16 = false;         // otherwise 32-bit
  uint32_t index_count = 0;
  uint32_t draw_count = 0;  // vertices to draw without indices
  int32_t base_vertex = 0;  // added to every index by the host draw
  std::array<std::vector<uint8_t>, kVertexStreamCount> gathered;  // by buffer index

  // Gives the buffers' memory back, leaving them empty.
  void Clear() {
    for (std::vector<uint8_t>& stream : gathered) std::vector<uint8_t>().swap(stream);
    std::vector<float>().swap(vertex_floats);
    std::vector<uint32_t>().swap(index_list);
  }
};

// `mem` is the guest space; `indices` holds the draw's 16-bit indices at any alignment
// (count of them, start ignored) or is null (count vertices from start). True when the record
// describes a draw to make; false leaves the draw out and the record is not to be used. Takes no
// lock: writes only the record and the message budgets.
bool AssembleVertices(const uint8_t* mem, const DeviceState& state, uint32_t primitive,
                      uint32_t start, uint32_t count, const uint8_t* indices,
                      AssembledVertices& out);

// The message budgets as at start.
void ResetAssemblyLinesForTest();

}  // namespace qv::gpu

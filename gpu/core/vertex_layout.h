#pragma once
// Vertex layouts from FVF codes, in the same attribute table a declaration fills, and the
// host vertex format that reads each console vertex data type.

#include <cstdint>

#include "gpu/state/shaders.h"

namespace qv::gpu {

// How the vertex shader's input stage completes a value the host format read.
enum class VertexConversion : uint8_t {
  kNone = 0,
  kPadW = 1,           // three components read as four; w is 1
  kIntToFloat = 2,     // signed integers to float
  kInt3PadW = 3,       // three signed integers to float; w is 1
  kUnpackNp3 = 4,      // the packed 11:11:10 normal unpacked
  kHomogeneousXY = 5,  // x, y, w become x, y, 0, w
};

struct HostVertexFormat {
  uint8_t dxgiFormat = 0;  // DXGI_FORMAT numbering; 0: no host format
  VertexConversion conversion = VertexConversion::kNone;
  uint8_t hostSize = 0;  // bytes the host format reads
};
static_assert(sizeof(HostVertexFormat) == 3);

// The DXGI formats the table names.
namespace dxgi {
constexpr uint8_t kR32G32B32A32Float = 2;
constexpr uint8_t kR32G32B32Float = 6;
constexpr uint8_t kR16G16B16A16Snorm = 13;
constexpr uint8_t kR16G16B16A16Sint = 14;
constexpr uint8_t kR32G32Float = 16;
constexpr uint8_t kR8G8B8A8Unorm = 28;
constexpr uint8_t kR16G16Snorm = 37;
constexpr uint8_t kR16G16Sint = 38;
constexpr uint8_t kR32Float = 41;
constexpr uint8_t kR32Uint = 42;
constexpr uint8_t kR8G8Unorm = 49;
constexpr uint8_t kR16Snorm = 58;
constexpr uint8_t kR16Sint = 59;
constexpr uint8_t kR8Unorm = 61;
constexpr uint8_t kB8G8R8A8Unorm = 87;
}  // namespace dxgi

// Fills `attributes` and `strides` of the record for the code; nothing else is touched.
void FvfLayout(uint32_t fvf, VertexShader& layout);

// A type outside the table gives format 0, conversion kNone and size 0.
void VertexTypeInfo(uint32_t type, HostVertexFormat& out);
HostVertexFormat VertexTypeInfo(uint32_t type);

}  // namespace qv::gpu

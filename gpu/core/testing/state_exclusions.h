#pragma once
// For the render-thread tests: the parts of the state record that State commands do not
// carry as bytes, written apart from the proxy's copy table. Everything else must reach the
// replay, so a field the table misses fails the tests that compare the rest.

#include <array>
#include <cstddef>
#include <cstdint>

#include "gpu/state/device_state.h"

namespace qv::gpu::testing {

struct StateSpan {
  size_t begin = 0;
  size_t end = 0;
};

constexpr size_t TransformByte(int index) {
  return offsetof(DeviceState, transforms) + sizeof(Matrix) * index;
}

// In order and apart.
constexpr std::array<StateSpan, 7> kNotCarried{{
    // Textures, palettes and streams: sent as ring copies of their headers.
    {offsetof(DeviceState, textures), offsetof(DeviceState, index_buffer)},
    // The shaders: by reference.
    {offsetof(DeviceState, vertex_shader), offsetof(DeviceState, vertex_constants)},
    // The targets: ring copies of their headers.
    {offsetof(DeviceState, color_target), offsetof(DeviceState, scissor_count)},
    // The transforms no draw reads: all but view, projection, the texture transforms and
    // the first world matrix.
    {TransformByte(0), TransformByte(kViewTransform)},
    {TransformByte(kProjectionTransform + 1), TransformByte(kTextureTransform0)},
    {TransformByte(kTextureTransform0 + 4), TransformByte(kWorldTransform0)},
    {TransformByte(kWorldTransform0 + 1), TransformByte(kTransformCount)},
}};

// True when the byte of the record is one a State command carries.
constexpr bool Carried(size_t offset) {
  for (const StateSpan& span : kNotCarried) {
    if (offset >= span.begin && offset < span.end) return false;
  }
  return offset < sizeof(DeviceState);
}

// Calls fn(begin, end) for each stretch of the record that State commands carry.
template <typename Fn>
void ForEachCarried(Fn fn) {
  size_t at = 0;
  for (const StateSpan& span : kNotCarried) {
    if (span.begin > at) fn(at, span.begin);
    at = span.end;
  }
  if (at < sizeof(DeviceState)) fn(at, sizeof(DeviceState));
}

}  // namespace qv::gpu::testing

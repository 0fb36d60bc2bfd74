#pragma once
// The state side of the render-thread proxy: what a draw or clear changed in the state
// record since the last one recorded, as records of a frame packet (with the resources a
// state names as ring copies of their headers), and those records applied again on the
// replay side.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "gpu/core/header_ring.h"
#include "gpu/core/render_packet.h"
#include "gpu/state/device_state.h"

namespace qv::gpu {

struct StateCopyRange {
  uint64_t offset = 0;
  uint64_t size = 0;
};

constexpr StateCopyRange StateBetween(size_t from, size_t to) {
  return {from, to - from};
}
constexpr StateCopyRange StateTransforms(int first, int count) {
  return {offsetof(DeviceState, transforms) + sizeof(Matrix) * first, sizeof(Matrix) * count};
}

static_assert(kProjectionTransform == kViewTransform + 1);

// The byte ranges of DeviceState that State commands carry; the resource fields, targets
// and shader references travel separately, and the other transforms never.
constexpr std::array<StateCopyRange, 8> kStateCopyRanges{{
    // registers, render states, texture stages
    StateBetween(offsetof(DeviceState, regs), offsetof(DeviceState, textures)),
    // index buffer, index data, base vertex index, vertex shader handle
    StateBetween(offsetof(DeviceState, index_buffer), offsetof(DeviceState, vertex_shader)),
    // vertex and pixel constants, viewport
    StateBetween(offsetof(DeviceState, vertex_constants), offsetof(DeviceState, color_target)),
    // scissors
    StateBetween(offsetof(DeviceState, scissor_count), offsetof(DeviceState, transforms)),
    StateTransforms(kViewTransform, 2),
    StateTransforms(kTextureTransform0, 4),
    StateTransforms(kWorldTransform0, 1),
    // material, lights, light mask, screen-space offset, depth scale
    StateBetween(offsetof(DeviceState, material), sizeof(DeviceState)),
}};

class StateRecorder {
 public:
  // The headers a state can name: textures, palettes and streams, then the two targets.
  static constexpr size_t kMostNamedHeaders = 4 + 4 + kStreamCount + 2;

  explicit StateRecorder(HeaderRing& ring) : ring_(ring) {}

  // Appends to the packet the records of what differs from the last recorded state, and a
  // State command when anything does. `full` diffs every copy range; otherwise only the
  // index-buffer words are compared (the caller knows nothing else was set).
  void Record(const DeviceState& state, bool full, FramePacket& packet);

  // The headers the last recorded state named, each once; known only once a state was
  // recorded whose headers were all in memory.
  bool NamedKnown() const { return named_valid_; }
  std::span<const NamedHeader> Named() const { return {named_headers_.data(), named_count_}; }
  // Changes each time the named headers are taken anew.
  uint64_t NamedGeneration() const { return named_generation_; }

  // Forgets what was sent (the proxy's shutdown).
  void Reset() { sent_state_ = DeviceState{}; }

  // Copies the State command's records into `state`; true when one lies outside the
  // streams and index words, or a shader reference changed.
  static bool Apply(const FramePacket& packet, const RenderCommand& command, DeviceState& state);

 private:
  static constexpr size_t kResourceWordBytes =
      offsetof(DeviceState, index_buffer) - offsetof(DeviceState, textures);
  static constexpr size_t kTargetBytes =
      offsetof(DeviceState, scissor_count) - offsetof(DeviceState, color_target);

  // Sends the 64-byte chunks of the range that differ from `sent_state_`.
  void DiffRange(const uint8_t* given, uint32_t offset, uint32_t size, FramePacket& packet);
  template <size_t N>
  void DiffField(uint32_t offset, const void* bytes, FramePacket& packet);
  // True when the state names the same resources as the last recorded one and each of
  // their copies still stands; then nothing needs to be sent for them.
  bool SameResources(const uint8_t* given, uint64_t packet_number);
  // Sends the resource words that differ and notes them for SameResources.
  void RecordResources(const DeviceState& state, FramePacket& packet);

  HeaderRing& ring_;
  std::array<StateCopyRange, 8> copy_ranges_ = kStateCopyRanges;
  DeviceState sent_state_;
  // What SameResources compares with; `named_valid_` is false while a header was not in
  // memory or nothing was recorded yet. The ring marks are made once per packet (the
  // number of the packet they were made for).
  bool named_valid_ = false;
  std::array<uint8_t, kResourceWordBytes + kTargetBytes> named_words_{};
  std::array<NamedHeader, kMostNamedHeaders> named_headers_{};
  size_t named_count_ = 0;
  uint64_t oldest_named_copy_ = 0;
  uint64_t named_ring_marks_ = 0;
  uint64_t named_generation_ = 0;
};

}  // namespace qv::gpu

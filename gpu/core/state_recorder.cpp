/*
 * Turns the difference between a given state and the last one sent into byte records in a packet,
 * and applies such records on the replay side. Record compares plain fields directly, sends
 * resources through RecordResources unless SameResources finds them unchanged, and ends with one
 * command that points at the bytes added. `sent_state_` must mirror what was sent, so each
 * difference is written there as it is recorded. Its resource fields hold ring copies, which is
 * why `named_words_` keeps the given addresses for comparison. Commands carry differences, so
 * Apply must see them in recorded order.
 */
#include "gpu/core/state_recorder.h"

#include <algorithm>
#include <cstring>

#include "gpu/core/same_bytes.h"
#include "runtime/memory.h"

namespace qv::gpu {
namespace {

constexpr uint32_t kTexturesOffset = offsetof(DeviceState, textures);
constexpr uint32_t kPalettesOffset = offsetof(DeviceState, palettes);
constexpr uint32_t kStreamsOffset = offsetof(DeviceState, streams);
constexpr uint32_t kIndexBufferOffset = offsetof(DeviceState, index_buffer);
constexpr uint32_t kColorTargetOffset = offsetof(DeviceState, color_target);
constexpr uint32_t kDepthTargetOffset = offsetof(DeviceState, depth_target);
// Records inside [kStreamsOffset, kIndexWordsEnd) change only what a same-state draw may
// differ in: the streams and the index-buffer words.
constexpr uint32_t kIndexWordsEnd = offsetof(DeviceState, vertex_shader_handle);
constexpr uint32_t kChunk = 64;
// A block is 32 whole chunks, so no chunk straddles two blocks.
constexpr uint32_t kBlock = 2048;

const uint8_t* BytesOf(const DeviceState& state) {
  return reinterpret_cast<const uint8_t*>(&state);
}
uint8_t* BytesOf(DeviceState& state) {
  return reinterpret_cast<uint8_t*>(&state);
}

}  // namespace

void StateRecorder::DiffRange(const uint8_t* given, uint32_t offset, uint32_t size,
                              FramePacket& packet) {
  const uint8_t* from = given + offset;
  uint8_t* sent = BytesOf(sent_state_) + offset;
  // Most of a range is unchanged: found so in blocks, each read once; only a block that
  // differs is walked chunk by chunk.
  for (uint32_t block = 0; block < size; block += kBlock) {
    const uint32_t block_end = std::min(block + kBlock, size);
    if (std::memcmp(sent + block, from + block, block_end - block) == 0) continue;
    for (uint32_t at = block; at < block_end; at += kChunk) {
      const uint32_t chunk = std::min(kChunk, block_end - at);
      // SameBytes needs its size at compile time, so a range's shorter tail goes to memcmp: 100
      // bytes are compared as 64 and 36.
      if (chunk == kChunk ? SameBytes<kChunk>(sent + at, from + at)
                          : std::memcmp(sent + at, from + at, chunk) == 0) {
        continue;
      }
      std::memcpy(sent + at, from + at, chunk);
      AppendRecord(packet, offset + at, chunk, from + at);
    }
  }
}

template <size_t N>
void StateRecorder::DiffField(uint32_t offset, const void* bytes, FramePacket& packet) {
  uint8_t* sent = BytesOf(sent_state_) + offset;
  if (SameBytes<N>(sent, bytes)) return;
  std::memcpy(sent, bytes, N);
  AppendRecord(packet, offset, N, bytes);
}

void StateRecorder::Record(const DeviceState& state, bool full, FramePacket& packet) {
  const size_t start = packet.data.size();
  const uint8_t* given = BytesOf(state);
  if (full) {
    for (const StateCopyRange& range : copy_ranges_) {
      DiffRange(given, static_cast<uint32_t>(range.offset), static_cast<uint32_t>(range.size),
                packet);
    }
  } else {
    // Separate four-byte records stay inside the window that Apply does not count as a change; a
    // 64-byte chunk of the full diff could run on into the vertex shader handle.
    for (uint32_t word = 0; word < 3; ++word) {
      const uint32_t offset = kIndexBufferOffset + 4 * word;
      DiffField<4>(offset, given + offset, packet);
    }
  }
  if (!SameResources(given, packet.number)) RecordResources(state, packet);

  // Shaders travel as indices into the packet's own lists; -1 tells the replay side to keep the
  // one it has.
  int32_t vertex_index = -1;
  int32_t pixel_index = -1;
  if (state.vertex_shader != sent_state_.vertex_shader) {
    sent_state_.vertex_shader = state.vertex_shader;
    vertex_index = static_cast<int32_t>(packet.vertex_shaders.size());
    packet.vertex_shaders.push_back(state.vertex_shader);
  }
  if (state.pixel_shader != sent_state_.pixel_shader) {
    sent_state_.pixel_shader = state.pixel_shader;
    pixel_index = static_cast<int32_t>(packet.pixel_shaders.size());
    packet.pixel_shaders.push_back(state.pixel_shader);
  }
  // A draw with an unchanged state adds no command. The records must be complete by here, because
  // the command's size is the growth since `start`.
  if (packet.data.size() == start && vertex_index < 0 && pixel_index < 0) return;
  RenderCommand& command = AppendCommand(packet, RenderCommandKind::kState);
  command.data_offset = static_cast<uint32_t>(start);
  command.data_size = static_cast<uint32_t>(packet.data.size() - start);
  command.vertex_shader_index = vertex_index;
  command.pixel_shader_index = pixel_index;
}

bool StateRecorder::SameResources(const uint8_t* given, uint64_t packet_number) {
  // The oldest copy answers for all of them: the others sit at the same or later ring positions.
  if (!named_valid_ || !ring_.Fresh(oldest_named_copy_)) return false;
  // This span runs from the textures up to the index buffer, so a changed stream stride counts as
  // a difference too.
  if (!SameBytes<kResourceWordBytes>(given + kTexturesOffset, named_words_.data()) ||
      !SameBytes<kTargetBytes>(given + kColorTargetOffset,
                               named_words_.data() + kResourceWordBytes)) {
    return false;
  }
  const uint8_t* mem = ring_.mem();
  for (size_t i = 0; i < named_count_; ++i) {
    const NamedHeader& h = named_headers_[i];
    // Copied again since (by a copy or a present), freed, or rewritten by the game.
    if (h.record->copy != h.copy || !memory::IsCommitted(h.address) ||
        (h.crosses_page && !memory::IsCommitted(h.address + h.size - 1))) {
      return false;
    }
    // Read after the commit checks above, since the address may no longer be backed by memory.
    const uint8_t* guest = mem + h.address;
    if (h.size == 20 ? !SameBytes<20>(h.record->header.data(), guest)
                     : !SameBytes<12>(h.record->header.data(), guest)) {
      return false;
    }
  }
  // Reused copies are marked once for each packet that uses them: a second draw in packet 7 skips
  // this, the first in packet 8 marks again.
  if (named_ring_marks_ != packet_number) {
    for (size_t i = 0; i < named_count_; ++i) {
      ring_.Mark(named_headers_[i].copy, HeaderRing::kCopySize);
    }
    named_ring_marks_ = packet_number;
  }
  return true;
}

void StateRecorder::RecordResources(const DeviceState& state, FramePacket& packet) {
  // Set before the snapshots, as a header that yields no record clears it, and the next Record
  // then takes them all again.
  named_valid_ = true;
  named_count_ = 0;
  ++named_generation_;
  oldest_named_copy_ = ring_.position();
  // Each header once, however many slots name it.
  const auto snapshot = [&](uint32_t address) -> uint32_t {
    if (address == 0) return 0;
    // With at most one entry per slot, the list cannot outgrow `named_headers_`, which has a place
    // for each slot.
    for (size_t i = 0; i < named_count_; ++i) {
      const NamedHeader& h = named_headers_[i];
      if (h.address == address) return h.copy;
    }
    NamedHeader named;
    const uint32_t copy = ring_.Snapshot(address, &named);
    if (named.record == nullptr) {
      named_valid_ = false;
    } else {
      // A header's copy may be older than this call, so the starting ring position alone would not
      // do.
      oldest_named_copy_ = std::min(oldest_named_copy_, named.record->ring_position);
      named_headers_[named_count_++] = named;
    }
    return copy;
  };
  // Compared as they are made and written into `sent_state_` in place.
  const auto words = [&](const std::array<uint32_t, 4>& given_words,
                         std::array<uint32_t, 4>& sent_words, uint32_t offset) {
    bool differs = false;
    for (int i = 0; i < 4; ++i) {
      // Taken for each slot, even after a difference, because the list of named headers must be
      // complete.
      const uint32_t copy = snapshot(given_words[i]);
      if (copy == sent_words[i]) continue;
      sent_words[i] = copy;
      differs = true;
    }
    // One changed slot sends all four words.
    if (differs) AppendRecord(packet, offset, sizeof(sent_words), sent_words.data());
  };
  words(state.textures, sent_state_.textures, kTexturesOffset);
  words(state.palettes, sent_state_.palettes, kPalettesOffset);
  bool differs = false;
  for (int i = 0; i < kStreamCount; ++i) {
    const uint32_t copy = snapshot(state.streams[i].address);
    const uint32_t stride = state.streams[i].stride;
    StreamBinding& sent = sent_state_.streams[i];
    if (copy == sent.address && stride == sent.stride) continue;
    sent = {copy, stride};
    differs = true;
  }
  if (differs) {
    AppendRecord(packet, kStreamsOffset, sizeof(sent_state_.streams), sent_state_.streams.data());
  }
  const auto target = [&](const SurfaceRef& given_target, SurfaceRef& sent_target,
                          uint32_t offset) {
    const uint32_t copy = snapshot(given_target.surface);
    if (copy == sent_target.surface && given_target.data == sent_target.data &&
        given_target.format == sent_target.format && given_target.size == sent_target.size) {
      return;
    }
    sent_target = given_target;
    // Must follow the whole-struct assignment, which brings in the given address; the other order
    // would send that instead of the copy.
    sent_target.surface = copy;
    AppendRecord(packet, offset, sizeof(sent_target), &sent_target);
  };
  target(state.color_target, sent_state_.color_target, kColorTargetOffset);
  target(state.depth_target, sent_state_.depth_target, kDepthTargetOffset);
  const uint8_t* given = BytesOf(state);
  // Kept as given, since `sent_state_` now holds copies in place of these addresses.
  std::memcpy(named_words_.data(), given + kTexturesOffset, kResourceWordBytes);
  std::memcpy(named_words_.data() + kResourceWordBytes, given + kColorTargetOffset, kTargetBytes);
  named_ring_marks_ = packet.number;
}

bool StateRecorder::Apply(const FramePacket& packet, const RenderCommand& command,
                          DeviceState& state) {
  bool changed = false;
  uint8_t* bytes = BytesOf(state);
  const uint8_t* data = packet.data.data();
  uint64_t at = command.data_offset;
  const uint64_t end = uint64_t{command.data_offset} + command.data_size;
  while (at + 8 <= end) {
    uint32_t offset;
    uint32_t size;
    std::memcpy(&offset, data + at, 4);
    std::memcpy(&size, data + at + 4, 4);
    // The sums are 64-bit so that a large offset or size cannot wrap past the check. A record that
    // does not fit ends the loop, and those before it stay applied.
    if (at + 8 + size > end || uint64_t{offset} + size > sizeof(DeviceState)) break;
    std::memcpy(bytes + offset, data + at + 8, size);
    // A four-byte index word leaves `changed` alone; a texture record starts before the streams
    // and sets it.
    if (offset < kStreamsOffset || offset + size > kIndexWordsEnd) changed = true;
    at += 8 + uint64_t{size};
  }
  // A new shader draws differently even when nothing else changed.
  if (command.vertex_shader_index >= 0) {
    state.vertex_shader = packet.vertex_shaders[command.vertex_shader_index];
    changed = true;
  }
  if (command.pixel_shader_index >= 0) {
    state.pixel_shader = packet.pixel_shaders[command.pixel_shader_index];
    changed = true;
  }
  return changed;
}

}  // namespace qv::gpu

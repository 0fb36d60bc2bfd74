#pragma once
// The frame packets the render-thread proxy fills on the game thread and replays on the
// render thread, and the appends that fill them.

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "gpu/core/vertex_assembly.h"
#include "gpu/state/shaders.h"

namespace qv::gpu {

enum class RenderCommandKind : uint8_t {
  kState,
  kDraw,
  kClear,
  kCopyRects,
  kPresent,
  kReadBack,
  kFinishLateReadBack,
  kFlush,
  kGamma,
  kVisibilityTest,
};

// Unused arguments are 0, unused shader indices -1. The arguments by kind: Draw {primitive,
// start, count, 1 when indices follow, their guest address}; Clear {rectangle count, flags, colour,
// stencil, depth bits}; CopyRects {count, rectangle copy, point copy}; ReadBack {data address, byte
// count}; FinishLateReadBack {data address}; VisibilityTest {index, 1 begin / 0 end}.
struct RenderCommand {
  RenderCommandKind kind = RenderCommandKind::kState;
  std::array<uint32_t, 5> args{};
  uint32_t data_offset = 0;
  uint32_t data_size = 0;
  int32_t vertex_shader_index = -1;
  int32_t pixel_shader_index = -1;
  // CopyRects: source and destination SurfaceRef; Present: the PresentInfo.
  std::array<uint8_t, 32> inline_data{};
};

// Recycled once retired: the arrays keep their capacity.
struct FramePacket {
  uint64_t number = 0;
  std::vector<RenderCommand> commands;
  // State records {u32 offset, u32 bytes, the bytes}; indices, rectangles and gamma ramps
  // at offsets that are multiples of 4.
  std::vector<uint8_t> data;
  std::vector<std::shared_ptr<VertexShader>> vertex_shaders;
  std::vector<std::shared_ptr<PixelShader>> pixel_shaders;
  // The prep thread's: one record and one result per command (0 nothing prepared,
  // 1 assembled, 2 assembly failed).
  std::vector<AssembledVertices> prepared_draws;
  std::vector<uint8_t> prep_results;
  bool is_prepared = false;
};

// Packet storage comes back from the render thread's core with its lines shared there: a
// store to such a line waits for the other core to give it up. Asking for ownership some
// way ahead of the writes lets that happen while the recording goes on.
constexpr size_t kCommandsAhead = 4;
constexpr size_t kDataAhead = 256;

inline void PrefetchForWrite(const void* at) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(at)));
#else
  __builtin_prefetch(at, 1);
#endif
}

// The lines of the element `ahead` places past the end, where the array's capacity has it.
template <typename T>
void PrefetchAhead(const std::vector<T>& array, size_t ahead) {
  const size_t at = array.size() + ahead;
  if (at >= array.capacity()) return;
  const auto* p = reinterpret_cast<const char*>(array.data() + at);
  PrefetchForWrite(p);
  PrefetchForWrite(p + sizeof(T) - 1);
}

// The first lines an empty packet's recording writes.
inline void PrefetchPacket(const FramePacket& packet) {
  for (size_t i = 0; i < kCommandsAhead; ++i) PrefetchAhead(packet.commands, i);
  for (size_t i = 0; i < kDataAhead; i += 64) PrefetchAhead(packet.data, i);
}

inline RenderCommand& AppendCommand(FramePacket& packet, RenderCommandKind kind) {
  PrefetchAhead(packet.commands, kCommandsAhead);
  RenderCommand& command = packet.commands.emplace_back();
  command.kind = kind;
  return command;
}

// A state record: {offset, size, the bytes}.
inline void AppendRecord(FramePacket& packet, uint32_t offset, uint32_t size, const void* bytes) {
  std::vector<uint8_t>& data = packet.data;
  const size_t at = data.size();
  PrefetchAhead(data, kDataAhead);
  data.resize(at + 8 + size);
  std::memcpy(data.data() + at, &offset, 4);
  std::memcpy(data.data() + at + 4, &size, 4);
  std::memcpy(data.data() + at + 8, bytes, size);
}

// Appends `size` bytes at the next multiple of 4; their offset.
inline uint32_t AppendData(FramePacket& packet, const void* bytes, uint64_t size) {
  std::vector<uint8_t>& data = packet.data;
  const size_t at = (data.size() + 3) & ~size_t{3};
  data.resize(at + size);
  std::memcpy(data.data() + at, bytes, size);
  return static_cast<uint32_t>(at);
}

}  // namespace qv::gpu

// A draw's geometry: the vertex streams and indices uploaded and the draw call recorded, or,
// with "XBE_MERGE", runs of small list draws gathered into one indexed draw; and the vertex
// layout the repeat path compares with the draw before.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "gpu/d3d12/d3d12_backend.h"

namespace qv::gpu {
namespace {

// Tested against what is already gathered, before the next draw is added, so a batch can end above
// it by up to one draw of kMergeDrawVerticesMax vertices.
constexpr uint32_t kMergedVerticesMax = 1048576;
// Merged indices are 32-bit, so this is 2097152 of them.
constexpr size_t kMergedIndexBytesMax = 8388608;
constexpr uint32_t kMergeDrawVerticesMax = 65536;

// Only the first character counts: "1" and "10" turn the switch on; unset, empty or "true" leave
// it off.
bool SwitchOn(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '1';
}

// Squares have no case of their own and take the default, since RecordGeometry draws them as six
// vertices an instance.
D3D12_PRIMITIVE_TOPOLOGY Topology(const AssembledVertices& draw) {
  switch (draw.topology) {
    case kTopologyPoints:
      return D3D_PRIMITIVE_TOPOLOGY_POINTLIST;
    case kTopologyLines:
      return draw.strip ? D3D_PRIMITIVE_TOPOLOGY_LINESTRIP : D3D_PRIMITIVE_TOPOLOGY_LINELIST;
    default:
      return draw.strip ? D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP
                        : D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
  }
}

// The vertex count every stream holds alike, or 0 when the draw cannot be merged.
uint32_t MergeableVertices(const AssembledVertices& draw) {
  // A strip appended to another would join up with it, and squares are drawn by instance count,
  // which one indexed draw cannot carry.
  if (draw.strip || draw.buffer_count < 1 || draw.buffer_count > 16 ||
      draw.topology == kTopologySquares) {
    return 0;
  }
  const VertexBufferView& first = draw.buffers[0];
  // The zero test comes first because the remainder would divide by it. A partial vertex at the
  // end would shift every draw appended after it.
  if (first.stride == 0 || first.size % first.stride != 0) return 0;
  const uint32_t count = first.size / first.stride;
  for (uint32_t i = 1; i < draw.buffer_count; ++i) {
    const VertexBufferView& stream = draw.buffers[i];
    // One index reads all streams at once, so they must hold equally many vertices: 48 bytes at
    // stride 12 and 32 bytes at stride 8 both give 4.
    if (stream.stride == 0 || stream.size % stream.stride != 0 ||
        stream.size / stream.stride != count) {
      return 0;
    }
  }
  // 0 also answers for an empty draw, which then takes the direct path.
  return count >= 1 && count <= kMergeDrawVerticesMax ? count : 0;
}

}  // namespace

bool MergeDrawsOn() {
  // Read once, at the first call; a later change of the environment has no effect in this run.
  static const bool on = SwitchOn("XBE_MERGE");
  return on;
}

bool NoRepeatWithUpscaler() {
  static const bool on = SwitchOn("XBE_UP_NO_REPEAT");
  return on;
}

// Compares the draw with what repeat_ holds of the one before. The cheap fields come first, and a
// single difference is enough to refuse the repeat.
bool D3D12Backend::SameVertexLayout(const AssembledVertices& draw, bool small_draw) const {
  const RepeatRecord& r = repeat_;
  if (r.attribute_mask != draw.attribute_mask || r.component_counts != draw.input_kinds ||
      r.screen_space != draw.pretransformed || r.strip != draw.strip ||
      r.primitive_class != draw.topology || r.stream_count != draw.buffer_count ||
      r.edge_unstretch != (small_draw ? 1 : 0)) {
    return false;
  }
  for (uint32_t i = 0; i < r.stream_count && i < 16; ++i) {
    if (r.strides[i] != draw.buffers[i].stride) return false;
  }
  // Compares the bytes of the whole array, so a difference in an entry the draw does not use also
  // counts as another layout.
  return std::memcmp(r.attributes.data(), draw.inputs.data(), sizeof r.attributes) == 0;
}

// Either appends the draw to merged_ and records nothing yet, or flushes what is gathered and
// records this draw at once. A merged draw reaches the command list only with a later
// FlushMergedDraw.
void D3D12Backend::RecordGeometry(const AssembledVertices& draw) {
  const uint32_t streams = std::min<uint32_t>(draw.buffer_count, 16);
  if (MergeDrawsOn()) {
    if (const uint32_t count = MergeableVertices(draw)) {
      const D3D12_PRIMITIVE_TOPOLOGY topology =
          draw.topology == kTopologyPoints  ? D3D_PRIMITIVE_TOPOLOGY_POINTLIST
          : draw.topology == kTopologyLines ? D3D_PRIMITIVE_TOPOLOGY_LINELIST
                                            : D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
      // A batch goes on only with the same topology, stream count and strides, because a single
      // draw call has one of each.
      bool same = merged_.pending && merged_.topology == static_cast<uint32_t>(topology) &&
                  merged_.stream_count == streams && merged_.vertex_count <= kMergedVerticesMax &&
                  merged_.indices.size() * 4 <= kMergedIndexBytesMax;
      for (uint32_t i = 0; same && i < streams; ++i) {
        same = merged_.strides[i] == draw.buffers[i].stride;
      }
      if (!same) {
        // The gathered draws go out while merged_ still describes them; only then is it set up for
        // the new batch.
        FlushMergedDraw();
        merged_.pending = true;
        merged_.topology = static_cast<uint32_t>(topology);
        merged_.stream_count = streams;
        merged_.strides = {};
        for (uint32_t i = 0; i < streams; ++i) merged_.strides[i] = draw.buffers[i].stride;
      }
      for (uint32_t i = 0; i < streams; ++i) {
        const VertexBufferView& stream = draw.buffers[i];
        // The bytes are copied, so the caller's buffers are not needed after this call. Every
        // stream grows by the same `count` vertices, which keeps them in step.
        merged_.vertices[i].insert(merged_.vertices[i].end(), stream.data,
                                   stream.data + stream.size);
      }
      // The draw's vertices start here in the batch: with 4 gathered before, its indices 0, 1, 2
      // become 4, 5, 6.
      const uint32_t first = merged_.vertex_count;
      if (draw.indices != nullptr && draw.index_count != 0) {
        for (uint32_t k = 0; k < draw.index_count; ++k) {
          uint32_t index;
          if (draw.indices16) {
            uint16_t short_index;
            // Copied byte by byte because the untyped pointer may not be aligned for the index
            // type.
            std::memcpy(&short_index, static_cast<const uint8_t*>(draw.indices) + 2 * k, 2);
            index = short_index;
          } else {
            std::memcpy(&index, static_cast<const uint8_t*>(draw.indices) + 4 * k, 4);
          }
          // A negative base vertex works through unsigned wrap-around: first 100, base -4 and
          // index 6 give 102.
          merged_.indices.push_back(first + static_cast<uint32_t>(draw.base_vertex) + index);
        }
      } else {
        // A draw without indices gets consecutive ones, so the batch can stay a single indexed
        // draw.
        for (uint32_t k = 0; k < draw.draw_count; ++k) merged_.indices.push_back(first + k);
      }
      merged_.vertex_count += count;
      ++merged_.merged_draws;
      return;
    }
  }

  // Gathered draws came earlier and must be recorded before this one, or the drawing order would
  // change.
  FlushMergedDraw();
  std::array<D3D12_VERTEX_BUFFER_VIEW, 16> views{};
  for (uint32_t i = 0; i < streams; ++i) {
    const VertexBufferView& stream = draw.buffers[i];
    const UploadAllocation at = AllocUpload(stream.size, 16);
    // Without upload memory the draw is dropped before any of its streams is bound.
    if (at.resource == nullptr) return;
    if (stream.size != 0) std::memcpy(at.cpu, stream.data, stream.size);
    views[i] = {at.gpu, stream.size, stream.stride};
  }
  recorder_.IASetVertexBuffers(streams, views.data());
  const D3D12_PRIMITIVE_TOPOLOGY topology = Topology(draw);
  // The topology is recorded only when it differs from the cached one or the cache is not valid.
  if (!draw_state_.valid || draw_state_.topology != static_cast<uint32_t>(topology)) {
    recorder_.IASetPrimitiveTopology(topology);
    draw_state_.topology = static_cast<uint32_t>(topology);
  }
  if (draw.indices != nullptr && draw.index_count != 0) {
    const uint32_t bytes = draw.index_count * (draw.indices16 ? 2 : 4);
    const UploadAllocation at = AllocUpload(bytes, 4);
    if (at.resource == nullptr) return;
    std::memcpy(at.cpu, draw.indices, bytes);
    recorder_.IASetIndexBuffer(
        {at.gpu, bytes, draw.indices16 ? DXGI_FORMAT_R16_UINT : DXGI_FORMAT_R32_UINT});
    // The base vertex is left to the draw call here, whereas the merged path adds it to each
    // index.
    recorder_.DrawIndexedInstanced(draw.index_count, 1, 0, draw.base_vertex, 0);
  } else if (draw.topology == kTopologySquares) {
    // Each square is an instance of six vertices, so draw_count is the instance count.
    recorder_.DrawInstanced(6, draw.draw_count, 0, 0);
  } else {
    recorder_.DrawInstanced(draw.draw_count, 1, 0, 0);
  }
}

}  // namespace qv::gpu

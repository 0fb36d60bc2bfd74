/*
 * Turns one guest draw into vertex buffers, input descriptions and indices for the host.
 * AssembleVertices picks the layout, finds the range of vertices the draw touches, and checks that
 * each stream's memory is committed before reading it. If the host can fetch every input as it
 * lies, the buffers point into guest memory or hold gathered copies; otherwise every input is
 * converted to four floats in one interleaved buffer. Primitive types the host path does not draw
 * directly become index lists. A false return means the draw is to be left out.
 */
#include "d3d/vertex_assembly.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "d3d/draw_analysis.h"
#include "d3d/resource_writes.h"
#include "d3d/vertex_elements.h"
#include "d3d/vertex_layout.h"
#include "runtime/memory.h"

namespace qv::gpu {
namespace {

// Each kind of message has its own budget, so a flood of one cannot silence the others.
log::LineBudget g_bad_count_lines{4};
log::LineBudget g_no_layout_lines{4};
log::LineBudget g_no_inputs_lines{4};
log::LineBudget g_freed_lines{8};
log::LineBudget g_converted_lines{32};

constexpr uint8_t kFourFloats = 2;  // DXGI R32G32B32A32_FLOAT

// One input register fed by a stream.
struct Input {
  int reg;
  uint32_t stream;
  uint32_t offset;
  uint32_t type;
  HostVertexFormat host;
};

// A stream the inputs use, once checked.
struct Stream {
  uint32_t data = 0;    // guest address of its vertex 0
  uint32_t stride = 0;  // 0 only when the layout has none either
  uint64_t reads = 0;   // bytes past a vertex's start that its inputs read
  // Index into the result's buffers, -1 until the first input of this stream claims one; later
  // inputs of the stream share it.
  int buffer = -1;
};

// The guest address of a vertex buffer's data; the header is only read.
uint32_t DataAddress(const uint8_t* mem, uint32_t header) {
  const auto view = Deref(const_cast<uint8_t*>(mem), Guest<ResourceHeaderStart>{header});
  return memory::PhysicalToVirtual(view.data());
}

uint32_t IndexAt(const uint16_t* indices, uint32_t k) {
  uint16_t v;
  std::memcpy(&v, indices + k, sizeof v);  // guest indices need not be aligned
  return v;
}

// Every 4 KB page of [start, start + length) is committed and the range ends by 4 GB.
bool RangeCommitted(uint64_t start, uint64_t length) {
  // Subtracting instead of adding keeps the test from wrapping. A range that crosses a page edge
  // asks for both pages: start 0x1FFF with length 2 ends at 0x2000, so pages 1 and 2 are checked.
  if (start > memory::kSpaceSize || length > memory::kSpaceSize - start) return false;
  if (length == 0) return true;
  const uint64_t last = start + length - 1;
  for (uint64_t page = start >> 12; page <= last >> 12; ++page) {
    if (!memory::IsCommitted(static_cast<uint32_t>(page << 12))) return false;
  }
  return true;
}

// Expects 1 to 10, which AssembleVertices has checked by then: 2 to 4 are the line types, 5 to 10
// all come out as triangles.
uint8_t TopologyOf(uint32_t primitive) {
  if (primitive == 1) return kTopologyPoints;
  if (primitive <= 4) return kTopologyLines;
  return kTopologyTriangles;
}

// The index list of a primitive type in draw positions, each mapped through `at`.
template <class At>
void BuildIndexList(uint32_t primitive, uint32_t n, At at, std::vector<uint32_t>& list) {
  list.clear();
  // Three entries a vertex cover the largest cases, the strips, which give 3(n - 2). Vertices left
  // over at the end, too few for a whole primitive, are dropped.
  list.reserve(size_t{n} * 3);
  auto put = [&](uint32_t k) { list.push_back(at(k)); };
  switch (primitive) {
    case 1:
      for (uint32_t k = 0; k < n; ++k) put(k);
      break;
    case 2:
      for (uint32_t k = 0; k + 1 < n; k += 2) put(k), put(k + 1);
      break;
    case 3:
      // A closed line: n = 3 gives 0 1, 1 2, 2 0. With n = 2 the closing segment would only repeat
      // the first, and below 2 there is no segment to close.
      if (n < 2) break;
      for (uint32_t k = 0; k + 1 < n; ++k) put(k), put(k + 1);
      if (n != 2) put(n - 1), put(0);
      break;
    case 4:
      for (uint32_t k = 0; k + 1 < n; ++k) put(k), put(k + 1);
      break;
    case 5:
      for (uint32_t k = 0; k + 2 < n; k += 3) put(k), put(k + 1), put(k + 2);
      break;
    case 6:
      for (uint32_t k = 0; k + 2 < n; ++k) {
        // Odd triangles swap their first two vertices to keep the strip's winding: n = 4 gives 0 1
        // 2, then 2 1 3.
        if (k % 2 == 0) {
          put(k), put(k + 1), put(k + 2);
        } else {
          put(k + 1), put(k), put(k + 2);
        }
      }
      break;
    case 7:
    case 10:
      // A fan around vertex 0: n = 5 gives 0 1 2, 0 2 3, 0 3 4.
      for (uint32_t k = 1; k + 1 < n; ++k) put(0), put(k), put(k + 1);
      break;
    case 8:
      for (uint32_t q = 0; q + 3 < n; q += 4) {
        put(q), put(q + 1), put(q + 2);
        put(q), put(q + 2), put(q + 3);
      }
      break;
    case 9:
      // Each step of two shares an edge with the one before. The first quad is 0 1 3 2 around its
      // rim, split into 0 1 2 and 1 3 2 so that both halves wind the same way.
      for (uint32_t k = 0; k + 3 < n; k += 2) {
        put(k), put(k + 1), put(k + 2);
        put(k + 1), put(k + 3), put(k + 2);
      }
      break;
    default:
      break;
  }
}

float S16(const uint8_t* p, uint32_t i) {
  int16_t v;
  std::memcpy(&v, p + 2 * i, sizeof v);
  return static_cast<float>(v);
}

// Bits [shift, shift + width) of a packed normal, sign-extended.
float PackedField(uint32_t word, uint32_t shift, uint32_t width) {
  const uint32_t field = (word >> shift) & ((1u << width) - 1);
  // Moves the field's sign bit to bit 31 and shifts back arithmetically: with width 11, 0x7FF
  // gives -1 and 0x400 gives -1024.
  const int32_t value = static_cast<int32_t>(field << (32 - width)) >> (32 - width);
  return static_cast<float>(value);
}

// One guest element as four floats, starting from (0, 0, 0, 1).
void ConvertElement(uint32_t type, const uint8_t* src, float* v) {
  v[0] = v[1] = v[2] = 0.0f;
  v[3] = 1.0f;
  // Must come before the nibble split, which would cut the 7 to four components and read 16 bytes
  // instead of 12. The third float goes to w; z stays 0.
  if (type == 0x72) {
    std::memcpy(&v[0], src, 8);
    std::memcpy(&v[3], src + 8, 4);
    return;
  }
  // The cap keeps writes inside the four floats of v. Components the type lacks keep their
  // defaults: 0x22 gives (x, y, 0, 1).
  const uint32_t c = std::min<uint32_t>((type >> 4) & 0xF, 4);
  switch (type & 0xF) {
    case 0:
      // The bytes lie in memory as blue, green, red, alpha, so the first and third change places.
      v[0] = src[2] / 255.0f;
      v[1] = src[1] / 255.0f;
      v[2] = src[0] / 255.0f;
      v[3] = src[3] / 255.0f;
      break;
    case 1:
      // -32768 / 32767 falls just below -1, hence the clamp; the packed normal below needs it for
      // the same reason.
      for (uint32_t i = 0; i < c; ++i) v[i] = std::max(S16(src, i) / 32767.0f, -1.0f);
      break;
    case 2:
      std::memcpy(v, src, c * 4);
      break;
    case 4:
      for (uint32_t i = 0; i < c; ++i) v[i] = src[i] / 255.0f;
      break;
    case 5:
      for (uint32_t i = 0; i < c; ++i) v[i] = S16(src, i);
      break;
    case 6: {
      uint32_t word;
      std::memcpy(&word, src, sizeof word);
      v[0] = std::max(PackedField(word, 0, 11) / 1023.0f, -1.0f);
      v[1] = std::max(PackedField(word, 11, 11) / 1023.0f, -1.0f);
      v[2] = std::max(PackedField(word, 22, 10) / 511.0f, -1.0f);
      break;
    }
    default:
      break;  // no data the host knows
  }
}

// Copies `size` bytes per vertex; the common strides get a fixed-size copy.
template <uint32_t kSize>
void GatherFixed(const uint8_t* base, uint64_t stride, uint32_t count, uint8_t* dst,
                 const auto& number) {
  for (uint32_t k = 0; k < count; ++k)
    std::memcpy(dst + k * kSize, base + stride * number(k), kSize);
}

}  // namespace

void ResetAssemblyLinesForTest() {
  g_bad_count_lines.ResetForTest();
  g_no_layout_lines.ResetForTest();
  g_no_inputs_lines.ResetForTest();
  g_freed_lines.ResetForTest();
  g_converted_lines.ResetForTest();
}

bool AssembleVertices(const uint8_t* mem, const DeviceState& state, uint32_t primitive,
                      uint32_t start, uint32_t count, const uint16_t* indices,
                      AssembledVertices& out) {
  // Clearing keeps the vectors' capacity for the next draw. The entries of buffers, inputs and
  // gathered are not cleared, so only those named by bufferCount and attributeMask belong to this
  // draw.
  out.vertexFloats.clear();
  out.indexList.clear();
  out.attributeMask = 0;
  out.vertexCount = 0;
  out.topology = kTopologyTriangles;
  out.strip = false;
  out.inputKinds = 0;
  out.bufferCount = 0;
  out.indices = nullptr;
  out.indices16 = false;
  out.indexCount = 0;
  out.drawCount = 0;
  out.baseVertex = 0;

  // A corrupt count would have the host reserve gigabytes of indices and vertices.
  if (count == 0 || primitive < 1 || primitive > 10 || count > kMaxDrawCount) {
    if (g_bad_count_lines.Take()) {
      log::Write(log::Severity::kAlways, "gpu: draw left out: count %u prim %u", count, primitive);
    }
    return false;
  }

  const uint32_t handle = state.vertexShaderHandle;
  VertexShader fvf_layout;
  const VertexShader* layout = &fvf_layout;
  // Bit 0 tells a vertex shader handle from a plain FVF code, whose layout is worked out here into
  // a local.
  if (handle & 1) {
    layout = state.vertexShader.get();
    if (layout == nullptr) {
      if (g_no_layout_lines.Take()) {
        log::Write(log::Severity::kAlways,
                   "gpu: draw left out: no vertex layout (shader handle %08X)", handle);
      }
      return false;
    }
    out.pretransformed = false;
  } else {
    FvfLayout(handle, fvf_layout);
    // Bits 0xE of an FVF hold the position kind, and 4 is XYZRHW, already in screen space: 0x144
    // passes, 0x142 does not.
    out.pretransformed = (handle & 0xE) == 4;
  }

  // The vertex range, in 64 bits: a base vertex index near 4 G must not wrap.
  uint32_t lo = 0, hi = count - 1;
  uint64_t first = start;
  if (indices != nullptr) {
    lo = 0xFFFF;
    hi = 0;
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t i = IndexAt(indices, k);
      lo = std::min(lo, i);
      hi = std::max(hi, i);
    }
    first = uint64_t{state.baseVertexIndex} + lo;
  }
  // Base 100 with indices 5, 7, 6 gives lo 5, hi 7, first 105 and span 3; number(k) then yields
  // 105, 107, 106. An indexed draw does not use start.
  const uint32_t span = hi - lo + 1;
  auto number = [&](uint32_t k) -> uint64_t {
    return indices != nullptr ? uint64_t{state.baseVertexIndex} + IndexAt(indices, k)
                              : uint64_t{start} + k;
  };

  Input inputs[kVertexRegisterCount];
  int input_count = 0;
  for (int r = 0; r < kVertexRegisterCount; ++r) {
    const VertexAttribute& a = layout->attributes[r];
    if (a.stream < 0 || a.stream >= kVertexStreamCount || a.format == 0 || a.format == 0x02)
      continue;
    // An input whose stream has no buffer set is skipped like an undeclared one, and its mask bit
    // stays clear.
    if (state.streams[a.stream].address == 0) continue;
    out.attributeMask |= static_cast<uint16_t>(1u << r);
    inputs[input_count++] = {r, static_cast<uint32_t>(a.stream), a.offset, a.format,
                             VertexTypeInfo(a.format)};
  }
  if (input_count == 0) {
    if (g_no_inputs_lines.Take()) {
      log::Write(log::Severity::kAlways,
                 "gpu: draw left out: the vertex shader reads no inputs (handle %08X)", handle);
    }
    return false;
  }

  auto freed = [&] {
    if (g_freed_lines.Take()) {
      log::Write(log::Severity::kInfo,
                 "gpu: a draw from a vertex buffer no longer in memory (freed) left out (%u "
                 "vertices)",
                 span);
    }
    return false;
  };

  Stream streams[kVertexStreamCount];
  bool stream_checked[kVertexStreamCount] = {};
  for (int i = 0; i < input_count; ++i) {
    const uint32_t s = inputs[i].stream;
    Stream& st = streams[s];
    // Stands before the skip below so that every input of the stream counts, not just its first:
    // 12 bytes at offset 0 and 4 at offset 12 give 16.
    st.reads = std::max(st.reads, uint64_t{inputs[i].offset} + GuestElementSize(inputs[i].type));
    if (stream_checked[s]) continue;
    stream_checked[s] = true;
    const uint32_t h = state.streams[s].address;
    // The 8 header bytes may straddle two pages, so both ends are checked before DataAddress reads
    // them.
    if (!InSpace(h, 8) || !memory::IsCommitted(h) || !memory::IsCommitted(h + 7)) return freed();
    st.data = DataAddress(mem, h);
    st.stride = state.streams[s].stride != 0 ? state.streams[s].stride : layout->strides[s];
    // With stride 0 the length would be 0, which RangeCommitted passes without looking at a page.
    const uint64_t unit = st.stride != 0 ? st.stride : 1;
    if (!RangeCommitted(uint64_t{st.data} + uint64_t{st.stride} * first, unit * span))
      return freed();
  }

  // One unfit input sends the whole draw to conversion, and the loop stops there, so a draw logs
  // at most one line. Offset 6 fails for a 4-byte element but passes for a 2-byte one; offsets
  // above 0xFFFF would not fit the 16-bit field they are stored in.
  bool direct = true;
  for (int i = 0; i < input_count && direct; ++i) {
    const Input& in = inputs[i];
    const uint32_t stride = streams[in.stream].stride;
    const uint32_t align = std::min<uint32_t>(in.host.hostSize, 4);
    if (in.host.dxgiFormat == 0 || stride == 0 || stride % 4 != 0 || in.offset > 0xFFFF ||
        (align != 0 && in.offset % align != 0)) {
      direct = false;
      if (g_converted_lines.Take()) {
        log::Write(log::Severity::kInfo,
                   "vertex: converted on the CPU: v%d type %02X offset %u stride %u", in.reg,
                   in.type, in.offset, stride);
      }
    }
  }

  if (direct) {
    // The span is used in place unless it is far larger than the draw: 3 indices may spread over
    // 1036 vertices, while at 1037 just the 3 are copied. Without indices span equals count, so
    // nothing is gathered.
    const bool covering = uint64_t{count} * 4 + 1024 >= span;
    for (int i = 0; i < input_count; ++i) {
      const Input& in = inputs[i];
      Stream& st = streams[in.stream];
      if (st.buffer < 0) {
        st.buffer = static_cast<int>(out.bufferCount++);
        VertexBufferView& view = out.buffers[st.buffer];
        view.stride = st.stride;
        const uint8_t* base = mem + st.data;
        if (covering) {
          view.data = base + uint64_t{st.stride} * first;
          view.size = static_cast<uint32_t>(uint64_t{span} * st.stride);
        } else {
          // Gathered vertices lie in draw order, a repeated index copied again, so draw position k
          // is simply vertex k.
          std::vector<uint8_t>& bytes = out.gathered[st.buffer];
          bytes.resize(size_t{count} * st.stride);
          uint8_t* dst = bytes.data();
          switch (st.stride) {
            case 16:
              GatherFixed<16>(base, st.stride, count, dst, number);
              break;
            case 20:
              GatherFixed<20>(base, st.stride, count, dst, number);
              break;
            case 24:
              GatherFixed<24>(base, st.stride, count, dst, number);
              break;
            case 32:
              GatherFixed<32>(base, st.stride, count, dst, number);
              break;
            default:
              for (uint32_t k = 0; k < count; ++k) {
                std::memcpy(dst + size_t{k} * st.stride, base + st.stride * number(k), st.stride);
              }
          }
          view.data = bytes.data();
          view.size = static_cast<uint32_t>(bytes.size());
        }
      }
      out.inputs[in.reg] = {in.host.dxgiFormat, static_cast<uint8_t>(st.buffer),
                            static_cast<uint16_t>(in.offset)};
      // Four bits a register: register 3 takes bits 12 to 15.
      out.inputKinds |= uint64_t{static_cast<uint8_t>(in.host.conversion)} << (4 * in.reg);
    }
    out.vertexCount = covering ? span : count;

    if (primitive == 1 || primitive == 2 || primitive == 4 || primitive == 5 || primitive == 6) {
      out.topology = TopologyOf(primitive);
      out.strip = primitive == 4 || primitive == 6;
      const uint32_t least = out.topology == kTopologyPoints  ? 1
                             : out.topology == kTopologyLines ? 2
                                                              : 3;
      if (count < least) return false;
      if (indices != nullptr && covering) {
        out.indices = indices;
        out.indices16 = true;
        out.indexCount = count;
        // The view starts at the lowest vertex used, so the guest's own indices are shifted down
        // by lo: with lo 5, index 7 reads vertex 2 of the view.
        out.baseVertex = -static_cast<int32_t>(lo);
      } else {
        out.drawCount = count;
      }
    } else {
      out.topology = kTopologyTriangles;
      if (primitive == 3) out.topology = kTopologyLines;
      if (covering) {
        BuildIndexList(
            primitive, count, [&](uint32_t k) { return static_cast<uint32_t>(number(k) - first); },
            out.indexList);
      } else {
        BuildIndexList(
            primitive, count, [](uint32_t k) { return k; }, out.indexList);
      }
      if (out.indexList.empty()) return false;
      out.indices = out.indexList.data();
      out.indexCount = static_cast<uint32_t>(out.indexList.size());
    }
  } else {
    // Converting reads each input's whole element; a stride smaller than the layout must
    // not carry that read past the checked range.
    for (int i = 0; i < input_count; ++i) {
      const Stream& st = streams[inputs[i].stream];
      const uint64_t last = uint64_t{st.data} + uint64_t{st.stride} * (first + span - 1);
      if (!RangeCommitted(last, st.reads)) return freed();
    }

    // A tighter limit than for direct draws, since here every vertex in the span costs a
    // conversion: 3 indices may spread over 70 vertices.
    const bool whole = uint64_t{count} * 2 + 64 >= span;
    out.vertexCount = whole ? span : count;
    const uint32_t floats = static_cast<uint32_t>(input_count) * 4;
    out.vertexFloats.resize(size_t{out.vertexCount} * floats);
    float* dst = out.vertexFloats.data();
    for (uint32_t m = 0; m < out.vertexCount; ++m, dst += floats) {
      const uint64_t vertex = whole ? first + m : number(m);
      for (int i = 0; i < input_count; ++i) {
        const Input& in = inputs[i];
        const Stream& st = streams[in.stream];
        ConvertElement(in.type, mem + st.data + in.offset + uint64_t{st.stride} * vertex,
                       dst + 4 * i);
      }
    }
    for (int i = 0; i < input_count; ++i) {
      // Each input takes 16 bytes of the interleaved vertex, whatever stream it came from; input 2
      // sits at offset 32.
      out.inputs[inputs[i].reg] = {kFourFloats, 0, static_cast<uint16_t>(16 * i)};
    }
    out.bufferCount = 1;
    // Points into vertexFloats, which must not be resized once this is set.
    out.buffers[0] = {reinterpret_cast<const uint8_t*>(out.vertexFloats.data()),
                      static_cast<uint32_t>(out.vertexFloats.size() * sizeof(float)), floats * 4};

    out.topology = TopologyOf(primitive);
    if (whole) {
      BuildIndexList(
          primitive, count, [&](uint32_t k) { return static_cast<uint32_t>(number(k) - first); },
          out.indexList);
    } else {
      BuildIndexList(
          primitive, count, [](uint32_t k) { return k; }, out.indexList);
    }
    if (out.indexList.empty()) return false;
    out.indices = out.indexList.data();
    out.indexCount = static_cast<uint32_t>(out.indexList.size());
  }

  PointsAsSquares(state, out);
  return true;
}

}  // namespace qv::gpu

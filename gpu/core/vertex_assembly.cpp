/*
 * Turns one draw's guest vertex streams and optional 16-bit indices into the buffers, input
 * formats, topology and indices the host draws with. It finds the range of vertices the draw
 * touches, gathers the shader's bound inputs and checks that their memory is committed. If every
 * input suits the host, the guest's bytes are bound in place or gathered per draw position;
 * otherwise all inputs are converted to four floats each. The result can point into guest memory,
 * the caller's indices or its own vectors, so those must outlive its use.
 */
#include "gpu/core/vertex_assembly.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/core/draw_analysis.h"
#include "gpu/core/guest_range.h"
#include "gpu/core/resource_writes.h"
#include "gpu/core/vertex_elements.h"
#include "gpu/core/vertex_layout.h"
#include "gpu/state/backend.h"
#include "runtime/memory.h"

namespace qv::gpu {
namespace {

// Each kind of message has its own budget, so a flood of one does not silence the others.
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
  // The low four bits are the kind and the next four the component count: 0x32 is kind 2 with 3
  // components, three floats.
  uint32_t type;
  HostVertexFormat host;
};

// A stream the inputs use, once checked.
struct Stream {
  uint32_t data = 0;    // guest address of its vertex 0
  uint32_t stride = 0;  // 0 only when the layout has none either
  uint64_t reads = 0;   // bytes past a vertex's start that its inputs read
  // Slot in the output's buffers, or -1 until the direct path meets the stream's first input;
  // later inputs share it.
  int buffer = -1;
};

// The guest address of a vertex buffer's data; the header is only read.
uint32_t DataAddress(const uint8_t* mem, uint32_t header) {
  const auto view = Deref(const_cast<uint8_t*>(mem), Guest<ResourceHeaderStart>{header});
  return memory::PhysicalToVirtual(view.data());
}

uint32_t IndexAt(const uint8_t* indices, uint32_t k) {
  return ListElement<uint16_t>(indices, k);
}

// Relies on the caller having limited the type to 1 to 10.
uint8_t TopologyOf(uint32_t primitive) {
  if (primitive == 1) return kTopologyPoints;
  if (primitive <= 4) return kTopologyLines;
  return kTopologyTriangles;
}

// Entries of the index list below.
size_t IndexListLength(uint32_t primitive, uint32_t n) {
  const size_t m = n;
  switch (primitive) {
    case 1:
      return m;
    case 2:
      return m / 2 * 2;
    case 3:
      // A closed line loop: 4 vertices give 3 segments and the closing one, 8 entries. Two
      // vertices give a single segment, as closing it would draw it twice.
      return m < 2 ? 0 : 2 * (m - 1) + (m != 2 ? 2 : 0);
    case 4:
      return m < 2 ? 0 : 2 * (m - 1);
    case 5:
      return m / 3 * 3;
    case 6:
    case 7:
    case 10:
      return m < 3 ? 0 : 3 * (m - 2);
    case 8:
      return m / 4 * 6;
    case 9:
      // Each pair of vertices after the first pair adds a quad: 7 vertices give (3 / 2 + 1) * 6 =
      // 12 entries, the last vertex unused.
      return m < 4 ? 0 : ((m - 4) / 2 + 1) * 6;
    default:
      return 0;
  }
}

// The index list of a primitive type in draw positions, each mapped through `at`.
template <class At>
void BuildIndexList(uint32_t primitive, uint32_t n, At at, std::vector<uint32_t>& list) {
  // Three entries per position is enough for every type; strips and fans come closest with 3 * (n
  // - 2).
  list.reserve(size_t{n} * 3);
  list.resize(IndexListLength(primitive, n));
  uint32_t* p = list.data();
  auto put = [&p, at](uint32_t k) { *p++ = at(k); };
  switch (primitive) {
    case 1:
      for (uint32_t k = 0; k < n; ++k) put(k);
      break;
    case 2:
      for (uint32_t k = 0; k + 1 < n; k += 2) put(k), put(k + 1);
      break;
    case 3:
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
        // Odd triangles of a strip swap their first two vertices to keep the winding of the even
        // ones: 0 1 2, then 2 1 3.
        if (k % 2 == 0) {
          put(k), put(k + 1), put(k + 2);
        } else {
          put(k + 1), put(k), put(k + 2);
        }
      }
      break;
    case 7:
    case 10:
      // A fan around position 0: five vertices give 0 1 2, 0 2 3, 0 3 4.
      for (uint32_t k = 1; k + 1 < n; ++k) put(0), put(k), put(k + 1);
      break;
    case 8:
      for (uint32_t q = 0; q + 3 < n; q += 4) {
        put(q), put(q + 1), put(q + 2);
        put(q), put(q + 2), put(q + 3);
      }
      break;
    case 9:
      // Quad k, k + 1, k + 3, k + 2 is split along its k + 1 to k + 2 diagonal with one winding: 0
      // 1 2 and 1 3 2, then 2 3 4 and 3 5 4.
      for (uint32_t k = 0; k + 3 < n; k += 2) {
        put(k), put(k + 1), put(k + 2);
        put(k + 1), put(k + 3), put(k + 2);
      }
      break;
    default:
      break;
  }
}

int16_t S16(const uint8_t* p, uint32_t i) {
  int16_t v;
  // Copied rather than read through a cast, as guest elements need not be aligned.
  std::memcpy(&v, p + 2 * i, sizeof v);
  return v;
}

// Bits [shift, shift + width) of a packed normal, sign-extended.
float PackedField(uint32_t word, uint32_t shift, uint32_t width) {
  const uint32_t field = (word >> shift) & ((1u << width) - 1);
  // The field's top bit is moved to bit 31 so that the shift back copies the sign: 0x7FF in 11
  // bits becomes -1.
  const int32_t value = static_cast<int32_t>(field << (32 - width)) >> (32 - width);
  return static_cast<float>(value);
}

// b / 255 for every byte: the exact quotients without a division per component.
constexpr std::array<float, 256> MakeUnitBytes() {
  std::array<float, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<float>(i) / 255.0f;
  return t;
}
constexpr std::array<float, 256> kUnitBytes = MakeUnitBytes();

// Element converters: each fills the components it has of a value that starts as
// (0, 0, 0, 1).
struct ConvertXyw {  // 0x72: x, y, 0, w
  static void Run(const uint8_t* src, float* v) {
    std::memcpy(&v[0], src, 8);
    std::memcpy(&v[3], src + 8, 4);
  }
};
struct ConvertColor {  // B, G, R, A bytes as R, G, B, A
  static void Run(const uint8_t* src, float* v) {
    v[0] = kUnitBytes[src[2]];
    v[1] = kUnitBytes[src[1]];
    v[2] = kUnitBytes[src[0]];
    v[3] = kUnitBytes[src[3]];
  }
};
template <uint32_t kCount>
struct ConvertNorm16 {
  static void Run(const uint8_t* src, float* v) {
    for (uint32_t i = 0; i < kCount; ++i) {
      // -32768 / 32767 falls just below -1, hence the clamp.
      v[i] = std::max(static_cast<float>(S16(src, i)) / 32767.0f, -1.0f);
    }
  }
};
template <uint32_t kCount>
struct ConvertFloats {
  static void Run(const uint8_t* src, float* v) { std::memcpy(v, src, kCount * 4); }
};
template <uint32_t kCount>
struct ConvertUnitBytes {
  static void Run(const uint8_t* src, float* v) {
    for (uint32_t i = 0; i < kCount; ++i) v[i] = kUnitBytes[src[i]];
  }
};
template <uint32_t kCount>
struct ConvertInt16 {
  static void Run(const uint8_t* src, float* v) {
    for (uint32_t i = 0; i < kCount; ++i) v[i] = static_cast<float>(S16(src, i));
  }
};
struct ConvertPackedNormal {  // 11, 11 and 10 signed bits
  static void Run(const uint8_t* src, float* v) {
    uint32_t word;
    std::memcpy(&word, src, sizeof word);
    // The clamp again catches the lowest values, -1024 / 1023 here and -512 / 511 for the last
    // field.
    v[0] = std::max(PackedField(word, 0, 11) / 1023.0f, -1.0f);
    v[1] = std::max(PackedField(word, 11, 11) / 1023.0f, -1.0f);
    v[2] = std::max(PackedField(word, 22, 10) / 511.0f, -1.0f);
  }
};
struct ConvertNothing {  // kinds the host knows no data of
  static void Run(const uint8_t*, float*) {}
};

template <template <uint32_t> class Converter, class Fn>
void WithCount(uint32_t count, Fn&& fn) {
  // The count field can hold up to 15, but a value has room for four floats.
  switch (std::min<uint32_t>(count, 4)) {
    case 0:
      return fn(Converter<0>{});
    case 1:
      return fn(Converter<1>{});
    case 2:
      return fn(Converter<2>{});
    case 3:
      return fn(Converter<3>{});
    default:
      return fn(Converter<4>{});
  }
}

// Chooses the converter of a type once, so the loop over vertices has no switch.
template <class Fn>
void WithConverter(uint32_t type, Fn&& fn) {
  // Must come before the split into kind and count: 0x72 would read as kind 2 with count 7, cut to
  // four floats, and take 16 bytes instead of 12.
  if (type == 0x72) return fn(ConvertXyw{});
  const uint32_t count = (type >> 4) & 0xF;
  switch (type & 0xF) {
    case 0:
      return fn(ConvertColor{});
    case 1:
      return WithCount<ConvertNorm16>(count, fn);
    case 2:
      return WithCount<ConvertFloats>(count, fn);
    case 4:
      return WithCount<ConvertUnitBytes>(count, fn);
    case 5:
      return WithCount<ConvertInt16>(count, fn);
    case 6:
      return fn(ConvertPackedNormal{});
    default:
      return fn(ConvertNothing{});
  }
}

// The vertex numbers of a draw: start + k without indices, base + index k with them.
struct RangeNumber {
  uint64_t first;
  uint64_t operator()(uint32_t k) const { return first + k; }
};
struct IndexNumber {
  const uint8_t* indices;
  uint64_t base;
  uint64_t operator()(uint32_t k) const { return base + IndexAt(indices, k); }
};

// A draw position's vertex less the first vertex held.
template <class Number>
struct HeldNumber {
  Number number;
  uint64_t first;
  // The difference fits 32 bits although the numbers may not: with base 100 and lowest index 5,
  // index 9 is vertex 109, less 105 is 4.
  uint32_t operator()(uint32_t k) const { return static_cast<uint32_t>(number(k) - first); }
};

// For vertices already stored one per draw position, where the position is the vertex.
struct Position {
  uint32_t operator()(uint32_t k) const { return k; }
};

// Every argument by value: with guest memory reinterpreted freely, a store through dst
// could otherwise alias whatever the loop reads through references.
template <class Converter, class Number>
void ConvertLoop(const uint8_t* src, uint64_t stride, uint32_t vertices, Number number, float* dst,
                 uint32_t step) {
  for (uint32_t m = 0; m < vertices; ++m, dst += step) {
    // Set for each vertex before the converter runs, as it writes only the components it has.
    dst[0] = dst[1] = dst[2] = 0.0f;
    dst[3] = 1.0f;
    Converter::Run(src + stride * number(m), dst);
  }
}

// One input of every converted vertex: vertex m is read at src + stride x number(m) and
// written as four floats at dst + m x step.
template <class Number>
void ConvertColumn(uint32_t type, const uint8_t* src, uint64_t stride, uint32_t vertices,
                   Number number, float* dst, uint32_t step) {
  WithConverter(type, [=](auto converter) {
    ConvertLoop<decltype(converter)>(src, stride, vertices, number, dst, step);
  });
}

// Copies vertex base + index k of the draw into slot k; the common strides get a
// fixed-size copy.
template <uint32_t kSize>
void GatherFixed(const uint8_t* base, uint64_t stride, const uint8_t* indices, uint32_t count,
                 uint8_t* dst) {
  for (uint32_t k = 0; k < count; ++k) {
    std::memcpy(dst + size_t{k} * kSize, base + stride * IndexAt(indices, k), kSize);
  }
}

// The base must already point at the draw's base vertex, as only the index is added here. A vertex
// named twice is copied twice, once for each position.
void Gather(const uint8_t* base, uint32_t stride, const uint8_t* indices, uint32_t count,
            uint8_t* dst) {
  switch (stride) {
    case 12:
      return GatherFixed<12>(base, stride, indices, count, dst);
    case 16:
      return GatherFixed<16>(base, stride, indices, count, dst);
    case 20:
      return GatherFixed<20>(base, stride, indices, count, dst);
    case 24:
      return GatherFixed<24>(base, stride, indices, count, dst);
    case 28:
      return GatherFixed<28>(base, stride, indices, count, dst);
    case 32:
      return GatherFixed<32>(base, stride, indices, count, dst);
    case 36:
      return GatherFixed<36>(base, stride, indices, count, dst);
    case 40:
      return GatherFixed<40>(base, stride, indices, count, dst);
    default:
      for (uint32_t k = 0; k < count; ++k) {
        std::memcpy(dst + size_t{k} * stride, base + uint64_t{stride} * IndexAt(indices, k),
                    stride);
      }
  }
}

// The smallest and largest of the indices. Compared as signed 16-bit values moved by
// 0x8000, which the baseline SIMD of every x86-64 has.
void IndexRange(const uint8_t* indices, uint32_t count, uint32_t& lo, uint32_t& hi) {
  // Needs at least one index; none would give lo 0xFFFF and hi 0. Flipping the top bit keeps the
  // order: 5 becomes -32763 and 0xFFFF becomes 32767.
  int16_t mn = INT16_MAX, mx = INT16_MIN;
  for (uint32_t k = 0; k < count; ++k) {
    const uint16_t i = ListElement<uint16_t>(indices, k);
    const int16_t v = static_cast<int16_t>(i ^ 0x8000);
    mn = std::min(mn, v);
    mx = std::max(mx, v);
  }
  lo = static_cast<uint16_t>(mn) ^ 0x8000u;
  hi = static_cast<uint16_t>(mx) ^ 0x8000u;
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
                      uint32_t start, uint32_t count, const uint8_t* indices,
                      AssembledVertices& out) {
  // The output may be reused from draw to draw, so old results go first; clearing keeps the
  // vectors' capacity. Entries of the inputs array stay, and the attribute mask tells which of
  // them count.
  out.vertex_floats.clear();
  out.index_list.clear();
  out.attribute_mask = 0;
  out.vertex_count = 0;
  out.topology = kTopologyTriangles;
  out.strip = false;
  out.input_kinds = 0;
  out.buffer_count = 0;
  out.indices = nullptr;
  out.indices16 = false;
  out.index_count = 0;
  out.draw_count = 0;
  out.base_vertex = 0;

  // A corrupt count would have the host reserve gigabytes of indices and vertices.
  if (count == 0 || primitive < 1 || primitive > 10 || count > kMaxDrawCount) {
    if (g_bad_count_lines.Take()) {
      log::Write(log::Severity::kAlways, "gpu: draw left out: count %u prim %u", count, primitive);
    }
    return false;
  }

  const uint32_t handle = state.vertex_shader_handle;
  VertexShader fvf_layout;
  const VertexShader* layout = &fvf_layout;
  // An odd handle stands for a shader object with its own layout; an even one is itself the FVF
  // code the layout is made from.
  if (handle & 1) {
    layout = state.vertex_shader.get();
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
    // Code 0x144 gives 4 here and counts as pretransformed, 0x142 gives 2 and does not.
    out.pretransformed = (handle & 0xE) == 4;
  }

  // The vertex range, in 64 bits: a base vertex index near 4 G must not wrap.
  uint32_t lo = 0, hi = count - 1;
  uint64_t first = start;
  if (indices != nullptr) {
    IndexRange(indices, count, lo, hi);
    // Indices 7, 5, 9 with base 100 give lo 5, hi 9, first 105 and a span of 5. The start argument
    // plays no part in an indexed draw.
    first = uint64_t{state.base_vertex_index} + lo;
  }
  const uint32_t span = hi - lo + 1;
  // Runs fn with the draw's vertex numbering.
  auto with_numbers = [&](auto&& fn) {
    if (indices != nullptr) return fn(IndexNumber{indices, state.base_vertex_index});
    return fn(RangeNumber{start});
  };
  // An index list of the held vertices: draw position k as its vertex less the first.
  auto list_held = [&] {
    with_numbers([&](auto number) {
      BuildIndexList(primitive, count, HeldNumber<decltype(number)>{number, first}, out.index_list);
    });
  };

  Input inputs[kVertexRegisterCount];
  int input_count = 0;
  for (int r = 0; r < kVertexRegisterCount; ++r) {
    const VertexAttribute& a = layout->attributes[r];
    // Type 0x02 is the float kind with a count of 0, so it has no data to fetch.
    if (a.stream < 0 || a.stream >= kVertexStreamCount || a.format == 0 || a.format == 0x02)
      continue;
    // A register whose stream has no buffer stays out of the mask, and the draw goes on with the
    // others.
    if (state.streams[a.stream].address == 0) continue;
    out.attribute_mask |= static_cast<uint16_t>(1u << r);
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
    // Done before the skip below, so that every input of a stream counts: one at offset 12 that is
    // 8 bytes long raises the reads to 20.
    st.reads = std::max(st.reads, uint64_t{inputs[i].offset} + GuestElementSize(inputs[i].type));
    if (stream_checked[s]) continue;
    stream_checked[s] = true;
    const uint32_t h = state.streams[s].address;
    // Both ends of the 8-byte header are tested, as it can lie across two pages.
    if (!InSpace(h, 8) || !memory::IsCommitted(h) || !memory::IsCommitted(h + 7)) return freed();
    st.data = DataAddress(mem, h);
    // The stride set on the stream wins over the layout's. If both are 0, every vertex reads the
    // same bytes.
    st.stride = state.streams[s].stride != 0 ? state.streams[s].stride : layout->strides[s];
    // Keeps the range from being empty at stride 0; the full element is checked before converting,
    // the only path such a stream can take.
    const uint64_t unit = st.stride != 0 ? st.stride : 1;
    if (!GuestRangeCommitted(uint64_t{st.data} + uint64_t{st.stride} * first, unit * span))
      return freed();
  }

  // One input the host cannot fetch as it lies sends the whole draw through conversion. The loop
  // stops there, so a draw logs one such line at most.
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
    // Binds the whole range unless it is far larger than the draw: indices 0, 1 and 60000 span
    // 60001 vertices against a limit of 3 * 4 + 1024 = 1036, so just three are gathered.
    const bool covering = uint64_t{count} * 4 + 1024 >= span;
    for (int i = 0; i < input_count; ++i) {
      const Input& in = inputs[i];
      Stream& st = streams[in.stream];
      if (st.buffer < 0) {
        st.buffer = static_cast<int>(out.buffer_count++);
        VertexBufferView& view = out.buffers[st.buffer];
        view.stride = st.stride;
        const uint8_t* base = mem + st.data;
        if (covering) {
          // Points straight into guest memory; nothing is copied.
          view.data = base + uint64_t{st.stride} * first;
          view.size = static_cast<uint32_t>(uint64_t{span} * st.stride);
        } else {
          std::vector<uint8_t>& bytes = out.gathered[st.buffer];
          bytes.resize(size_t{count} * st.stride);
          // Only indexed draws gather: without indices the span is the count.
          Gather(base + uint64_t{st.stride} * state.base_vertex_index, st.stride, indices, count,
                 bytes.data());
          view.data = bytes.data();
          view.size = static_cast<uint32_t>(bytes.size());
        }
      }
      out.inputs[in.reg] = {in.host.dxgiFormat, static_cast<uint8_t>(st.buffer),
                            static_cast<uint16_t>(in.offset)};
      // Four bits a register: v3 lands in bits 12 to 15.
      out.input_kinds |= uint64_t{static_cast<uint8_t>(in.host.conversion)} << (4 * in.reg);
    }
    out.vertex_count = covering ? span : count;

    // These types are drawn as plain lists or strips; 3 and 7 to 10 need an index list built for
    // them.
    if (primitive == 1 || primitive == 2 || primitive == 4 || primitive == 5 || primitive == 6) {
      out.topology = TopologyOf(primitive);
      out.strip = primitive == 4 || primitive == 6;
      const uint32_t least = out.topology == kTopologyPoints  ? 1
                             : out.topology == kTopologyLines ? 2
                                                              : 3;
      // Too few vertices for one primitive means nothing to draw, which is no error and logs
      // nothing.
      if (count < least) return false;
      if (indices != nullptr && covering) {
        out.indices = indices;
        out.indices16 = true;
        out.index_count = count;
        // Indices still count from the base vertex while the buffer begins at vertex lo. With lo
        // 5, indices 7, 5, 9 fetch slots 2, 0, 4.
        out.base_vertex = -static_cast<int32_t>(lo);
      } else {
        // Without indices, or with the vertices gathered in draw order, the buffer is read front
        // to back.
        out.draw_count = count;
      }
    } else {
      out.topology = kTopologyTriangles;
      if (primitive == 3) out.topology = kTopologyLines;
      if (covering) {
        list_held();
      } else {
        BuildIndexList(primitive, count, Position{}, out.index_list);
      }
      if (out.index_list.empty()) return false;
      out.indices = out.index_list.data();
      out.index_count = static_cast<uint32_t>(out.index_list.size());
    }
  } else {
    // Converting reads each input's whole element; a stride smaller than the layout must
    // not carry that read past the checked range.
    for (int i = 0; i < input_count; ++i) {
      const Stream& st = streams[inputs[i].stream];
      // With stride 12 and reads of 20 bytes, the last vertex reaches 8 bytes past the range
      // checked above. Earlier vertices end sooner, so testing the last is enough.
      const uint64_t last = uint64_t{st.data} + uint64_t{st.stride} * (first + span - 1);
      if (!GuestRangeCommitted(last, st.reads)) return freed();
    }

    // Tighter than the direct path's limit, as each held vertex costs a conversion: 100 positions
    // allow a span of 264 here and 1424 there.
    const bool whole = uint64_t{count} * 2 + 64 >= span;
    out.vertex_count = whole ? span : count;
    const uint32_t floats = static_cast<uint32_t>(input_count) * 4;
    out.vertex_floats.resize(size_t{out.vertex_count} * floats);
    for (int i = 0; i < input_count; ++i) {
      const Input& in = inputs[i];
      const Stream& st = streams[in.stream];
      // Stays at vertex 0 of the stream, because the numbering passed on already includes the
      // first vertex.
      const uint8_t* src = mem + st.data + in.offset;
      // Inputs are interleaved: with two of them a vertex is 8 floats, and input 1 starts at float
      // 4, the byte offset 16 set below.
      float* dst = out.vertex_floats.data() + 4 * i;
      if (whole) {
        ConvertColumn(in.type, src, st.stride, out.vertex_count, RangeNumber{first}, dst, floats);
      } else {
        with_numbers([&](auto number) {
          ConvertColumn(in.type, src, st.stride, out.vertex_count, number, dst, floats);
        });
      }
    }
    for (int i = 0; i < input_count; ++i) {
      // Input kinds stay 0 on this path, as the floats already hold the final values.
      out.inputs[inputs[i].reg] = {kFourFloats, 0, static_cast<uint16_t>(16 * i)};
    }
    out.buffer_count = 1;
    out.buffers[0] = {reinterpret_cast<const uint8_t*>(out.vertex_floats.data()),
                      static_cast<uint32_t>(out.vertex_floats.size() * sizeof(float)), floats * 4};

    // Strips become lists here too, so the strip flag stays false.
    out.topology = TopologyOf(primitive);
    if (whole) {
      list_held();
    } else {
      BuildIndexList(primitive, count, Position{}, out.index_list);
    }
    if (out.index_list.empty()) return false;
    out.indices = out.index_list.data();
    out.index_count = static_cast<uint32_t>(out.index_list.size());
  }

  // Comes last because it is given the finished output of either path.
  PointsAsSquares(state, out);
  return true;
}

}  // namespace qv::gpu

/*
 * Walks GPU command words in guest memory and turns them into draws, vertex constants and register
 * writes on the device state. Decode splits each command word and checks it against the end of the
 * walk; then one of two interpreters takes the data. RunPushedCommands feeds primitive_state,
 * where a primitive can stay open from one walk to the next, while WalkBlock keeps a BlockWalk
 * that lives for a single block. AllocatePushBuffer first runs what is pending, because it may
 * then replace the buffer, and sends both the library and the reader back to the start.
 */
#include "d3d/push_buffer.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <map>

#include "base/log.h"
#include "base/log_limit.h"
#include "d3d/device.h"
#include "d3d/draws.h"
#include "d3d/entry.h"
#include "d3d/immediate.h"
#include "d3d/library_data.h"
#include "d3d/render_states.h"
#include "gpu/core/vertex_elements.h"
#include "runtime/allocators.h"
#include "runtime/guest_view.h"

namespace qv::d3d {
namespace {

// The threshold given to the library lies this far before the end of the buffer.
constexpr u32 kSparePage = 4096;
constexpr uint64_t kSmallestBuffer = 0x10000;
// A command word with any of these bits set is not runnable and ends the walk.
constexpr u32 kStopBits = 0xA0030003;
constexpr u32 kSameMethodBit = 0x40000000;
constexpr u32 kVertexConstantWords = 4 * gpu::kVertexConstantCount;

// Methods of the walk.
constexpr u32 kBeginEnd = 0x17FC;
constexpr u32 kArrayElements16 = 0x1800;
constexpr u32 kArrayElement32 = 0x1808;
constexpr u32 kDrawArrays = 0x1810;
constexpr u32 kInlineArray = 0x1818;
constexpr u32 kConstantLoad = 0x1EA4;
constexpr u32 kConstantsFirst = 0xB80;
// Exclusive, like kVertexArrayFormatsEnd: the last constant method is 0xBFC.
constexpr u32 kConstantsEnd = 0xC00;
constexpr u32 kVertexArrayFormats = 0x1760;
constexpr u32 kVertexArrayFormatsEnd = 0x17A0;
constexpr u32 kLastRegisterMethod = 0x1FFF;

// Counts every call of RunPushedCommands, also those that return before walking.
uint64_t runs = 0;  // under the device lock
u32 last_request = 0;

// Each message has a budget of its own, so a flood of one kind cannot use up the lines of another.
// A new budget also belongs in the list in ResetPushBufferForTest.
log::LineBudget allocation_failed_line{4};
log::LineBudget inline_shader_dropped_line{8};
log::LineBudget inline_fvf_dropped_line{8};
log::LineBudget end_push_stop_line{8};
log::LineBudget end_push_own_dropped_line{8};
log::LineBudget end_push_dropped_line{8};

// One command word and where its data words lie: `count` of them, for `method` and the
// methods after it, or all for `method` alone.
struct PushCommand {
  u32 word = 0;
  u32 method = 0;
  u32 count = 0;
  bool same_method = false;
  u32 data = 0;
  bool runnable = false;  // no stop bit, and the data ends inside the walk

  // Without the same-method bit the result can pass 0x1FFC: method 0x1FFC with two data words
  // reaches 0x2000, so users of the result must bound it before indexing.
  u32 Method(u32 j) const { return same_method ? method : method + 4 * j; }
  u32 After() const { return data + 4 * count; }
};

// The command at `at`; the walk ends at `end`, 4 bytes or more past `at`.
PushCommand Decode(const uint8_t* mem, u32 at, u32 end) {
  PushCommand c;
  c.word = Load<u32>(mem, at);
  // For example, 0x000C0304 gives method 0x304 and count 3 without the same-method bit, so its
  // data goes to 0x304, 0x308 and 0x30C.
  c.method = c.word & 0x1FFC;
  c.count = (c.word >> 18) & 0x7FF;
  c.same_method = (c.word & kSameMethodBit) != 0;
  c.data = at + 4;
  // The sum is taken in 64 bits because data near the top of the 32-bit address space would
  // otherwise wrap around and seem to end inside the walk.
  c.runnable = (c.word & kStopBits) == 0 && uint64_t{c.data} + 4 * uint64_t{c.count} <= end;
  return c;
}

bool PushLogOn() {
  // Read once, so a later change of the variable has no effect. Its presence alone counts,
  // whatever its value.
  static const bool on = std::getenv("XBE_PUSH_LOG") != nullptr;
  return on;
}

// A shader record with every used attribute packed into stream 0, and the record it was
// made from, held so that its address cannot be reused for another record while the copy
// is kept.
struct PackedShader {
  std::shared_ptr<gpu::VertexShader> key;
  std::shared_ptr<gpu::VertexShader> packed;
};
// Keyed by the record's address, which is why the entry must keep the record alive. The map is
// never deleted, so no record is released by it at exit.
std::map<const gpu::VertexShader*, PackedShader>& packedShaders() {
  static auto* const shaders = new std::map<const gpu::VertexShader*, PackedShader>();
  return *shaders;
}

// Inline words hold one vertex after another with no gaps, so the record's own streams and offsets
// do not fit them. The copy is made on first use and found by address afterwards; the reference
// stays valid because map nodes do not move.
const std::shared_ptr<gpu::VertexShader>& PackedCopy(
    const std::shared_ptr<gpu::VertexShader>& record) {
  PackedShader& entry = packedShaders()[record.get()];
  if (!entry.packed) {
    auto packed = std::make_shared<gpu::VertexShader>(*record);
    packed->strides = {};
    u32 sum = 0;
    for (gpu::VertexAttribute& a : packed->attributes) {
      // Stream -1 marks an unused attribute, which takes no bytes in the vertex.
      if (a.stream == -1) continue;
      a.stream = 0;
      // Offsets follow the attribute order: elements of 12, 4 and 12 bytes get offsets 0, 12 and
      // 16, and the stride becomes 28.
      a.offset = sum;
      sum += gpu::GuestElementSize(a.format);
    }
    packed->strides[0] = sum;
    entry = {record, std::move(packed)};
  }
  return entry.packed;
}

// Draws the list of inline vertex words with a record made current for the draw; the
// previous record and handle come back afterwards.
void DrawWithShader(uint8_t* mem, const std::shared_ptr<gpu::VertexShader>& shader, u32 handle,
                    u32 primitive, const std::vector<u32>& words, u32 stride) {
  gpu::DeviceState& state = *GetDeviceState();
  // A copy of the pointer, so the previous record stays alive while another one takes its place in
  // the state.
  std::shared_ptr<gpu::VertexShader> previous = state.vertex_shader;
  const u32 previous_handle = state.vertex_shader_handle;
  state.vertex_shader = shader;
  state.vertex_shader_handle = handle;
  const u32 bytes = static_cast<u32>(4 * words.size());
  // The division is exact only because callers have checked that the stride is not zero and
  // divides the byte count.
  DrawUserVertices(mem, primitive, bytes / stride, reinterpret_cast<const uint8_t*>(words.data()),
                   stride);
  state.vertex_shader = std::move(previous);
  state.vertex_shader_handle = previous_handle;
}

void DrawInlineWords(uint8_t* mem, u32 primitive, const std::vector<u32>& words) {
  const gpu::DeviceState& state = *GetDeviceState();
  const u32 bytes = static_cast<u32>(4 * words.size());
  // An odd handle together with a record selects the record's layout; otherwise the stride comes
  // from CurrentVertexStride.
  if ((state.vertex_shader_handle & 1) != 0 && state.vertex_shader) {
    const std::shared_ptr<gpu::VertexShader> packed = PackedCopy(state.vertex_shader);
    const u32 stride = packed->strides[0];
    // A list that is not a whole number of vertices is dropped entirely, not cut: 24 bytes with a
    // stride of 28 draw nothing. The zero test comes first because it guards the remainder.
    if (stride != 0 && bytes % stride == 0) {
      DrawWithShader(mem, packed, state.vertex_shader_handle, primitive, words, stride);
    } else if (inline_shader_dropped_line.Take()) {
      log::Write(log::Severity::kInfo,
                 "d3d: pushed inline vertices dropped, %u bytes of vertices of %u (shader %08X)",
                 bytes, stride, state.vertex_shader_handle);
    }
    return;
  }
  const u32 stride = CurrentVertexStride();
  if (stride != 0 && bytes % stride == 0) {
    DrawUserVertices(mem, primitive, bytes / stride, reinterpret_cast<const uint8_t*>(words.data()),
                     stride);
  } else if (inline_fvf_dropped_line.Take()) {
    log::Write(log::Severity::kInfo,
               "d3d: pushed inline vertices dropped, %u bytes of vertices of %u", bytes, stride);
  }
}

// Starts from empty lists even if the previous primitive was never ended. The attribute values
// stay, so a vertex can use a value set before the begin.
void Begin(u32 primitive) {
  PrimitiveState& ps = primitive_state;
  ps.primitive = primitive;
  ps.attribute_mask = 0;
  ps.vertices.clear();
  ps.indices.clear();
  ps.arrays.clear();
  ps.inline_words.clear();
}

void End(uint8_t* mem) {
  PrimitiveState& ps = primitive_state;
  // Nothing was collected as indices, array runs or inline words, so the end is left to the
  // immediate path, which is called while ps.primitive is still set.
  if (ps.indices.empty() && ps.arrays.empty() && ps.inline_words.empty()) {
    DrawImmediateVertices(mem);
    return;
  }
  const u32 primitive = ps.primitive;
  // Closed before drawing. If the return below is taken, the lists keep their contents until the
  // next Begin clears them.
  ps.primitive = 0;
  if (!CurrentBackend() || primitive == 0) return;
  // The flush's first step is left out: this is the walk.
  if (CopyDeferredStates(mem, *GetDeviceState())) {
    stateChangeCount.fetch_add(1, std::memory_order_relaxed);
  }
  // A primitive that mixes the kinds is drawn as indices first, then array runs, then inline
  // words, not in the order they were pushed.
  if (!ps.indices.empty()) {
    Draw(mem, {.primitive = primitive,
               .count = static_cast<u32>(ps.indices.size()),
               .index_copy = reinterpret_cast<const uint8_t*>(ps.indices.data())});
  }
  for (const ArrayRun& run : ps.arrays)
    Draw(mem, {.primitive = primitive, .start = run.first, .count = run.count});
  if (!ps.inline_words.empty()) DrawInlineWords(mem, primitive, ps.inline_words);
  ps.indices.clear();
  ps.arrays.clear();
  ps.inline_words.clear();
}

// A write of vertex data into register r; `completes` when it ends a vertex.
void VertexData(u32 r, bool completes) {
  PrimitiveState& ps = primitive_state;
  // The caller has already stored the value; outside a primitive only the mask and the vertex list
  // are left alone.
  if (ps.primitive == 0) return;
  ps.attribute_mask |= 1u << r;
  // Only register 0 emits a vertex, and it takes a snapshot of all the registers, so the other
  // attributes must be written before it.
  if (completes && r == 0) ps.vertices.push_back(ps.attribute_values);
}

void ConstantWord(u32 d) {
  PrimitiveState& ps = primitive_state;
  if (ps.constant_load < kVertexConstantWords) {
    auto* words = reinterpret_cast<uint8_t*>(GetDeviceState()->vertex_constants.data());
    std::memcpy(words + 4 * ps.constant_load, &d, 4);
  }
  // Counts on even past the last constant, so later words are skipped instead of landing on a
  // constant again.
  ps.constant_load += 1;
}

void UnknownMethod(u32 m, u32 d) {
  if (!PushLogOn()) return;
  // Here auto is the bitset's reference proxy, not a bool, so the assignment below sets the bit in
  // the state. Methods 0x2000 apart share a bit.
  auto flag = primitive_state.logged[(m >> 2) & 0x7FF];
  if (flag) return;
  flag = true;
  log::Write(log::Severity::kInfo, "d3d: pushed method %04X (%08X) not run", m, d);
}

void RunMethod(uint8_t* mem, u32 m, u32 d) {
  PrimitiveState& ps = primitive_state;
  auto& reg = ps.attribute_values;
  // Collecting methods outside a begin and end are ignored.
  const bool open = ps.primitive != 0;
  if (m == kBeginEnd) {
    if (d != 0) {
      Begin(d);
    } else {
      End(mem);
    }
  } else if (m == kArrayElements16) {
    if (open) {
      ps.indices.push_back(static_cast<u16>(d));
      ps.indices.push_back(static_cast<u16>(d >> 16));
    }
  } else if (m == kArrayElement32) {
    // Indices are kept in 16 bits: 0x00012345 becomes 0x2345.
    if (open) ps.indices.push_back(static_cast<u16>(d));
  } else if (m == kDrawArrays) {
    // The low 24 bits are the first vertex and the top byte is the count less one: 0x0300000A
    // draws 4 vertices from vertex 10.
    if (open) ps.arrays.push_back({d & 0xFFFFFF, (d >> 24) + 1});
  } else if (m == kInlineArray) {
    if (open) ps.inline_words.push_back(d);
  } else if (m == kConstantLoad) {
    // The data counts constants of four words each, so 4 makes word 16 the next one filled.
    ps.constant_load = d * 4;
  } else if (m >= kConstantsFirst && m < kConstantsEnd) {
    // The method's place in the range does not matter; constant_load alone decides where the word
    // goes.
    ConstantWord(d);
  } else if (m >= 0x1880 && m <= 0x18FC) {
    // Two floats per register, 8 bytes apart: 0x188C is the second float of register 1. Either
    // write resets the third and fourth components to 0 and 1, and the second float completes the
    // register.
    const u32 r = (m - 0x1880) / 8;
    const bool y = (m & 4) != 0;
    reg[r][y ? 1 : 0] = std::bit_cast<f32>(d);
    reg[r][2] = 0.0f;
    reg[r][3] = 1.0f;
    VertexData(r, y);
  } else if (m >= 0x1940 && m <= 0x197C) {
    const u32 r = (m - 0x1940) / 4;
    // The lowest byte is component 0, and 0 to 255 maps to 0.0 to 1.0. One word fills the whole
    // register, so it also completes it.
    for (int k = 0; k < 4; ++k) reg[r][k] = static_cast<f32>(((d >> (8 * k)) & 0xFF) / 255.0);
    VertexData(r, true);
  } else if (m >= 0x1A00 && m <= 0x1AFC) {
    const u32 r = (m - 0x1A00) / 16;
    // Four floats per register, 16 bytes apart: 0x1A1C gives register 1, component 3, which
    // completes it.
    const u32 k = (m >> 2) & 3;
    reg[r][k] = std::bit_cast<f32>(d);
    VertexData(r, k == 3);
  } else if (m >= 0x1500 && m <= 0x1508) {
    const u32 k = (m - 0x1500) / 4;
    reg[0][k] = std::bit_cast<f32>(d);
    // The three-float form for register 0 has no fourth word, so that component is set to 1.
    reg[0][3] = 1.0f;
    VertexData(0, k == 2);
  } else if (m >= 0x1518 && m <= 0x1524) {
    const u32 k = (m - 0x1518) / 4;
    reg[0][k] = std::bit_cast<f32>(d);
    VertexData(0, k == 3);
  } else {
    UnknownMethod(m, d);
  }
}

// Tested once per command on its first method, so a command with many data words raises the state
// change count by one at most.
bool Uncounted(u32 m) {
  return m == kArrayElements16 || m == kArrayElement32 || m == kDrawArrays || m == kInlineArray ||
         m == kBeginEnd || m == kConstantLoad;
}

// Runs one whole command at once; false when it goes word by word.
bool RunWholeCommand(uint8_t* mem, const PushCommand& c) {
  PrimitiveState& ps = primitive_state;
  const u32 m0 = c.method;
  const u32 n = c.count;
  const u32 data = c.data;
  const bool same_method = c.same_method;
  if (m0 == kInlineArray && same_method) {
    // With no primitive open the data is skipped, but the command still counts as run.
    if (ps.primitive != 0) {
      const size_t at = ps.inline_words.size();
      ps.inline_words.resize(at + n);
      std::memcpy(ps.inline_words.data() + at, mem + data, 4 * uint64_t{n});
    }
    return true;
  }
  if (m0 == kArrayElements16 && same_method) {
    if (ps.primitive != 0) {
      for (u32 j = 0; j < n; ++j) {
        const u32 d = Load<u32>(mem, data + 4 * j);
        ps.indices.push_back(static_cast<u16>(d));
        ps.indices.push_back(static_cast<u16>(d >> 16));
      }
    }
    return true;
  }
  // A command that leaves the constant range goes word by word: 0xBF8 with 4 words would end at
  // 0xC08, so two words are constants and two are unknown methods.
  if (m0 >= kConstantsFirst && m0 < kConstantsEnd && (same_method || m0 + 4 * n <= kConstantsEnd)) {
    if (ps.constant_load < kVertexConstantWords) {
      // Clamped to the room left. The test above keeps the subtraction from wrapping below zero.
      const u32 words = std::min(n, kVertexConstantWords - ps.constant_load);
      auto* constants = reinterpret_cast<uint8_t*>(GetDeviceState()->vertex_constants.data());
      std::memcpy(constants + 4 * ps.constant_load, mem + data, 4 * words);
    }
    ps.constant_load += n;
    return true;
  }
  return false;
}

// EndPush's walk state.
struct BlockWalk {
  std::vector<u32> words;
  // Starts at zero for each block, so formats written by an earlier block do not count, although
  // the register mirror still has them.
  std::array<u32, gpu::kVertexRegisterCount> formats{};
  u32 primitive = 0;
  bool own_formats = false;
};

// A temporary record laid out by the block's own vertex-array formats.
std::shared_ptr<gpu::VertexShader> OwnFormatRecord(const BlockWalk& walk) {
  const gpu::DeviceState& state = *GetDeviceState();
  auto record = std::make_shared<gpu::VertexShader>();
  // The program and type of the current record are kept; only the layout is replaced.
  if ((state.vertex_shader_handle & 1) != 0 && state.vertex_shader) {
    record->program = state.vertex_shader->program;
    record->type = state.vertex_shader->type;
  }
  u32 sum = 0;
  for (u32 r = 0; r < gpu::kVertexRegisterCount; ++r) {
    // Only the low byte is used. A zero high nibble leaves the register unused, with the record's
    // default attribute.
    const u32 format = walk.formats[r] & 0xFF;
    if ((format >> 4) == 0) continue;
    // Stream 0 with packed offsets: formats 0x32 in register 0 and 0x40 in register 3 give offsets
    // 0 and 12 and a stride of 16.
    record->attributes[r] = {0, sum, format};
    sum += gpu::GuestElementSize(format);
  }
  record->strides[0] = sum;
  return record;
}

void DrawBlockPrimitive(uint8_t* mem, const BlockWalk& walk) {
  const u32 bytes = static_cast<u32>(4 * walk.words.size());
  if (walk.own_formats) {
    const std::shared_ptr<gpu::VertexShader> record = OwnFormatRecord(walk);
    const u32 sum = record->strides[0];
    if (sum != 0 && bytes % sum == 0) {
      // The handle is made odd for the draw because an odd handle is what marks a record as
      // current; DrawWithShader puts the old one back.
      DrawWithShader(mem, record, GetDeviceState()->vertex_shader_handle | 1, walk.primitive,
                     walk.words, sum);
    } else if (end_push_own_dropped_line.Take()) {
      log::Write(log::Severity::kInfo,
                 "d3d: EndPush primitive %u dropped, %u bytes of vertices of %u (own formats)",
                 walk.primitive, bytes, sum);
    }
    return;
  }
  const u32 stride = CurrentVertexStride();
  if (stride != 0 && bytes % stride == 0) {
    DrawUserVertices(mem, walk.primitive, bytes / stride,
                     reinterpret_cast<const uint8_t*>(walk.words.data()), stride);
  } else if (end_push_dropped_line.Take()) {
    log::Write(log::Severity::kInfo,
               "d3d: EndPush primitive %u dropped, %u bytes of vertices of %u", walk.primitive,
               bytes, stride);
  }
}

void RunBlockMethod(uint8_t* mem, BlockWalk& walk, u32 m, u32 d) {
  gpu::DeviceState& state = *GetDeviceState();
  if (m == kInlineArray) {
    if (walk.primitive != 0) walk.words.push_back(d);
  } else if (m >= kVertexArrayFormats && m < kVertexArrayFormatsEnd) {
    walk.formats[(m - kVertexArrayFormats) / 4] = d;
    state.regs[RegisterIndex(m)] = d;
    // Stays set until the end of the block, so every later primitive in it uses these formats.
    walk.own_formats = true;
  } else if (m == kBeginEnd) {
    if (d != 0) {
      walk.words.clear();
      walk.primitive = d;
    } else if (walk.primitive != 0) {
      DrawBlockPrimitive(mem, walk);
      walk.primitive = 0;
    }
  } else if (m <= kLastRegisterMethod) {
    state.regs[RegisterIndex(m)] = d;
  }
}

void WalkBlock(uint8_t* mem, u32 start, u32 end) {
  BlockWalk walk;
  u32 p = start;
  // The end comes from the game and may lie before the start, so it is compared before the
  // unsigned subtraction.
  while (end >= p && end - p >= 4) {
    const PushCommand c = Decode(mem, p, end);
    if (!c.runnable) {
      if (end_push_stop_line.Take()) {
        log::Write(log::Severity::kInfo,
                   "d3d: EndPush stops at command %08X, %u bytes before the end", c.word,
                   end - c.data);
      }
      return;
    }
    for (u32 j = 0; j < c.count; ++j) {
      RunBlockMethod(mem, walk, c.Method(j), Load<u32>(mem, c.data + 4 * j));
    }
    p = c.After();
  }
}

}  // namespace

PushState push_state;
PrimitiveState primitive_state;

// Walks from the last read position up to put. It does nothing without a buffer, during another
// walk, or when put lies behind the reader or past the end of the buffer.
void RunPushedCommands(uint8_t* mem, u32 put) {
  ++runs;
  PushState& ps = push_state;
  if (ps.read == 0 || ps.walking || put < ps.read || uint64_t{put} > uint64_t{ps.base} + ps.size) {
    return;
  }
  // Whatever ends the walk, what it did not run is dropped.
  struct Walking {
    explicit Walking(u32 end) : end_(end) { push_state.walking = true; }
    ~Walking() {
      push_state.read = end_;
      push_state.walking = false;
    }
    u32 end_;
  } walking(put);

  u32 p = ps.read;
  while (put - p >= 4) {
    const PushCommand c = Decode(mem, p, put);
    if (!c.runnable) return;
    if (!Uncounted(c.method)) stateChangeCount.fetch_add(1, std::memory_order_relaxed);
    if (!RunWholeCommand(mem, c)) {
      for (u32 j = 0; j < c.count; ++j) {
        RunMethod(mem, c.Method(j), Load<u32>(mem, c.data + 4 * j));
      }
    }
    p = c.After();
  }
}

u32 AllocatePushBuffer(uint8_t* mem, u32 bytes) {
  last_request = bytes;
  const auto library = Deref(mem, kLibrary);
  // Pending commands must run before the buffer can be freed or rewound below.
  RunPushedCommands(mem, library.push_put());
  PushState& ps = push_state;
  // Rounds up to whole pages and adds a spare one: 0x10000 bytes want 0x11000, while 0x9000 want
  // 0xA000 and are raised to the smallest buffer.
  uint64_t wanted = (uint64_t{bytes} + 8191) & ~uint64_t{4095};
  if (wanted < 0x11000) wanted = kSmallestBuffer;
  if (ps.size < wanted) {
    const u32 block =
        wanted <= 0xFFFFF000u
            ? memory::AllocateContiguous(mem, static_cast<u32>(wanted), 0, 0xFFFFFFFF, 4096)
            : 0;
    if (block != 0) {
      // Freed only once the new block exists, so a failure keeps the old buffer in use.
      if (ps.base != 0) memory::FreeContiguous(ps.base);
      ps.base = block;
      ps.size = static_cast<u32>(wanted);
    } else if (allocation_failed_line.Take()) {
      log::Write(log::Severity::kInfo, "d3d: no %u bytes for the push buffer, keeping %u",
                 static_cast<u32>(std::min<uint64_t>(wanted, 0xFFFFFFFF)), ps.size);
    }
  }
  // Without a block the library finds no room and asks again.
  library.push_put() = ps.base;
  library.push_threshold() = ps.base != 0 ? ps.base + ps.size - kSparePage : 0;
  ps.read = ps.base;
  return ps.base;
}

u32 hle_D3DDevice_BeginPush(Env& g, u32 count) {
  const DeviceEntry entry(g.mem);
  // Computed in 64 bits and clamped: 0x40000000 words would otherwise wrap to a request of 0
  // bytes.
  const uint64_t bytes = 4 * uint64_t{count};
  const u32 at = AllocatePushBuffer(g.mem, static_cast<u32>(std::min<uint64_t>(bytes, 0xFFFFFFFF)));
  push_state.opened_at = at;
  return at;
}

u32 hle_D3DDevice_EndPush(Env& g, u32 end) {
  const DeviceEntry entry(g.mem);
  const u32 start = push_state.opened_at;
  // Cleared at once, so a second EndPush without a new BeginPush walks nothing.
  push_state.opened_at = 0;
  if (start != 0) WalkBlock(g.mem, start, end);
  // Rewinds the buffer for the next user. BeginPush left the library's write position at the read
  // position, so unless that has moved, the block is not walked a second time here.
  AllocatePushBuffer(g.mem, 0);
  return end;
}

uint64_t PushedCommandRunsForTest() {
  return runs;
}

u32 LastPushRequestForTest() {
  return last_request;
}

void ResetPushBufferForTest() {
  primitive_state = PrimitiveState{};
  packedShaders().clear();
  for (log::LineBudget* line :
       {&allocation_failed_line, &inline_shader_dropped_line, &inline_fvf_dropped_line,
        &end_push_stop_line, &end_push_own_dropped_line, &end_push_dropped_line}) {
    line->ResetForTest();
  }
}

}  // namespace qv::d3d

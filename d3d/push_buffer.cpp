#include "d3d/push_buffer.h"

#include <algorithm>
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

constexpr uint32_t kSparePage = 4096;
constexpr uint64_t kSmallestBuffer = 0x10000;
constexpr u32 kStopBits = 0xA0030003;
constexpr u32 kSameMethodBit = 0x40000000;
constexpr uint32_t kVertexConstantWords = 4 * gpu::kVertexConstantCount;

// Methods of the walk.
constexpr uint32_t kBeginEnd = 0x17FC;
constexpr uint32_t kArrayElements16 = 0x1800;
constexpr uint32_t kArrayElement32 = 0x1808;
constexpr uint32_t kDrawArrays = 0x1810;
constexpr uint32_t kInlineArray = 0x1818;
constexpr uint32_t kConstantLoad = 0x1EA4;
constexpr uint32_t kConstantsFirst = 0xB80;
constexpr uint32_t kConstantsEnd = 0xC00;
constexpr uint32_t kVertexArrayFormats = 0x1760;
constexpr uint32_t kVertexArrayFormatsEnd = 0x17A0;
constexpr uint32_t kLastRegisterMethod = 0x1FFF;

uint64_t runs = 0;  // under the device lock
uint32_t last_request = 0;

log::LineBudget allocation_failed_line{4};
log::LineBudget inline_shader_dropped_line{8};
log::LineBudget inline_fvf_dropped_line{8};
log::LineBudget end_push_stop_line{8};
log::LineBudget end_push_own_dropped_line{8};
log::LineBudget end_push_dropped_line{8};

bool PushLogOn() {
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
std::map<const gpu::VertexShader*, PackedShader>& packedShaders() {
  static auto* const shaders = new std::map<const gpu::VertexShader*, PackedShader>();
  return *shaders;
}

const std::shared_ptr<gpu::VertexShader>& PackedCopy(
    const std::shared_ptr<gpu::VertexShader>& record) {
  PackedShader& entry = packedShaders()[record.get()];
  if (!entry.packed) {
    auto packed = std::make_shared<gpu::VertexShader>(*record);
    packed->strides = {};
    uint32_t sum = 0;
    for (gpu::VertexAttribute& a : packed->attributes) {
      if (a.stream == -1) continue;
      a.stream = 0;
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
                    uint32_t primitive, const std::vector<uint32_t>& words, uint32_t stride) {
  gpu::DeviceState& state = *GetDeviceState();
  std::shared_ptr<gpu::VertexShader> previous = state.vertexShader;
  const u32 previous_handle = state.vertexShaderHandle;
  state.vertexShader = shader;
  state.vertexShaderHandle = handle;
  const uint32_t bytes = static_cast<uint32_t>(4 * words.size());
  DrawUserVertices(mem, primitive, bytes / stride, reinterpret_cast<const uint8_t*>(words.data()),
                   stride);
  state.vertexShader = std::move(previous);
  state.vertexShaderHandle = previous_handle;
}

void DrawInlineWords(uint8_t* mem, uint32_t primitive, const std::vector<uint32_t>& words) {
  const gpu::DeviceState& state = *GetDeviceState();
  const uint32_t bytes = static_cast<uint32_t>(4 * words.size());
  if ((state.vertexShaderHandle & 1) != 0 && state.vertexShader) {
    const std::shared_ptr<gpu::VertexShader> packed = PackedCopy(state.vertexShader);
    const uint32_t stride = packed->strides[0];
    if (stride != 0 && bytes % stride == 0) {
      DrawWithShader(mem, packed, state.vertexShaderHandle, primitive, words, stride);
    } else if (inline_shader_dropped_line.Take()) {
      log::Write(log::Severity::kInfo,
                 "d3d: pushed inline vertices dropped, %u bytes of vertices of %u (shader %08X)",
                 bytes, stride, state.vertexShaderHandle);
    }
    return;
  }
  const uint32_t stride = CurrentVertexStride();
  if (stride != 0 && bytes % stride == 0) {
    DrawUserVertices(mem, primitive, bytes / stride, reinterpret_cast<const uint8_t*>(words.data()),
                     stride);
  } else if (inline_fvf_dropped_line.Take()) {
    log::Write(log::Severity::kInfo,
               "d3d: pushed inline vertices dropped, %u bytes of vertices of %u", bytes, stride);
  }
}

void Begin(uint32_t primitive) {
  PrimitiveState& ps = primitive_state;
  ps.primitive = primitive;
  ps.attributeMask = 0;
  ps.vertices.clear();
  ps.indices.clear();
  ps.arrays.clear();
  ps.inlineWords.clear();
}

void End(uint8_t* mem) {
  PrimitiveState& ps = primitive_state;
  if (ps.indices.empty() && ps.arrays.empty() && ps.inlineWords.empty()) {
    DrawImmediateVertices(mem);
    return;
  }
  const uint32_t primitive = ps.primitive;
  ps.primitive = 0;
  if (!CurrentBackend() || primitive == 0) return;
  // The flush's first step is left out: this is the walk.
  if (CopyDeferredStates(mem, *GetDeviceState())) {
    stateChangeCount.fetch_add(1, std::memory_order_relaxed);
  }
  if (!ps.indices.empty()) {
    Draw(mem, {.primitive = primitive,
               .count = static_cast<uint32_t>(ps.indices.size()),
               .index_copy = reinterpret_cast<const uint8_t*>(ps.indices.data())});
  }
  for (const ArrayRun& run : ps.arrays)
    Draw(mem, {.primitive = primitive, .start = run.first, .count = run.count});
  if (!ps.inlineWords.empty()) DrawInlineWords(mem, primitive, ps.inlineWords);
  ps.indices.clear();
  ps.arrays.clear();
  ps.inlineWords.clear();
}

float AsFloat(u32 d) {
  float f;
  std::memcpy(&f, &d, 4);
  return f;
}

// A write of vertex data into register r; `completes` when it ends a vertex.
void VertexData(uint32_t r, bool completes) {
  PrimitiveState& ps = primitive_state;
  if (ps.primitive == 0) return;
  ps.attributeMask |= 1u << r;
  if (completes && r == 0) ps.vertices.push_back(ps.attributeValues);
}

void ConstantWord(u32 d) {
  PrimitiveState& ps = primitive_state;
  if (ps.constantLoad < kVertexConstantWords) {
    auto* words = reinterpret_cast<uint8_t*>(GetDeviceState()->vertexConstants.data());
    std::memcpy(words + 4 * ps.constantLoad, &d, 4);
  }
  ps.constantLoad += 1;
}

void UnknownMethod(uint32_t m, u32 d) {
  if (!PushLogOn()) return;
  auto flag = primitive_state.logged[(m >> 2) & 0x7FF];
  if (flag) return;
  flag = true;
  log::Write(log::Severity::kInfo, "d3d: pushed method %04X (%08X) not run", m, d);
}

void RunMethod(uint8_t* mem, uint32_t m, u32 d) {
  PrimitiveState& ps = primitive_state;
  auto& reg = ps.attributeValues;
  const bool open = ps.primitive != 0;
  if (m == kBeginEnd) {
    if (d != 0) {
      Begin(d);
    } else {
      End(mem);
    }
  } else if (m == kArrayElements16) {
    if (open) {
      ps.indices.push_back(static_cast<uint16_t>(d));
      ps.indices.push_back(static_cast<uint16_t>(d >> 16));
    }
  } else if (m == kArrayElement32) {
    if (open) ps.indices.push_back(static_cast<uint16_t>(d));
  } else if (m == kDrawArrays) {
    if (open) ps.arrays.push_back({d & 0xFFFFFF, (d >> 24) + 1});
  } else if (m == kInlineArray) {
    if (open) ps.inlineWords.push_back(d);
  } else if (m == kConstantLoad) {
    ps.constantLoad = d * 4;
  } else if (m >= kConstantsFirst && m < kConstantsEnd) {
    ConstantWord(d);
  } else if (m >= 0x1880 && m <= 0x18FC) {
    const uint32_t r = (m - 0x1880) / 8;
    const bool y = (m & 4) != 0;
    reg[r][y ? 1 : 0] = AsFloat(d);
    reg[r][2] = 0.0f;
    reg[r][3] = 1.0f;
    VertexData(r, y);
  } else if (m >= 0x1940 && m <= 0x197C) {
    const uint32_t r = (m - 0x1940) / 4;
    for (int k = 0; k < 4; ++k) reg[r][k] = static_cast<float>(((d >> (8 * k)) & 0xFF) / 255.0);
    VertexData(r, true);
  } else if (m >= 0x1A00 && m <= 0x1AFC) {
    const uint32_t r = (m - 0x1A00) / 16;
    const uint32_t k = (m >> 2) & 3;
    reg[r][k] = AsFloat(d);
    VertexData(r, k == 3);
  } else if (m >= 0x1500 && m <= 0x1508) {
    const uint32_t k = (m - 0x1500) / 4;
    reg[0][k] = AsFloat(d);
    reg[0][3] = 1.0f;
    VertexData(0, k == 2);
  } else if (m >= 0x1518 && m <= 0x1524) {
    const uint32_t k = (m - 0x1518) / 4;
    reg[0][k] = AsFloat(d);
    VertexData(0, k == 3);
  } else {
    UnknownMethod(m, d);
  }
}

bool Uncounted(uint32_t m) {
  return m == kArrayElements16 || m == kArrayElement32 || m == kDrawArrays || m == kInlineArray ||
         m == kBeginEnd || m == kConstantLoad;
}

// Runs one whole command whose data words start at `data`; false when it goes word by word.
bool RunWholeCommand(uint8_t* mem, uint32_t m0, bool same_method, uint32_t data, uint32_t n) {
  PrimitiveState& ps = primitive_state;
  if (m0 == kInlineArray && same_method) {
    if (ps.primitive != 0) {
      const size_t at = ps.inlineWords.size();
      ps.inlineWords.resize(at + n);
      std::memcpy(ps.inlineWords.data() + at, mem + data, 4 * uint64_t{n});
    }
    return true;
  }
  if (m0 == kArrayElements16 && same_method) {
    if (ps.primitive != 0) {
      for (uint32_t j = 0; j < n; ++j) {
        const u32 d = Load<u32>(mem, data + 4 * j);
        ps.indices.push_back(static_cast<uint16_t>(d));
        ps.indices.push_back(static_cast<uint16_t>(d >> 16));
      }
    }
    return true;
  }
  if (m0 >= kConstantsFirst && m0 < kConstantsEnd && (same_method || m0 + 4 * n <= kConstantsEnd)) {
    if (ps.constantLoad < kVertexConstantWords) {
      const uint32_t words = std::min(n, kVertexConstantWords - ps.constantLoad);
      auto* constants = reinterpret_cast<uint8_t*>(GetDeviceState()->vertexConstants.data());
      std::memcpy(constants + 4 * ps.constantLoad, mem + data, 4 * words);
    }
    ps.constantLoad += n;
    return true;
  }
  return false;
}

// EndPush's walk state.
struct BlockWalk {
  std::vector<uint32_t> words;
  std::array<u32, gpu::kVertexRegisterCount> formats{};
  uint32_t primitive = 0;
  bool own_formats = false;
};

// A temporary record laid out by the block's own vertex-array formats.
std::shared_ptr<gpu::VertexShader> OwnFormatRecord(const BlockWalk& walk) {
  const gpu::DeviceState& state = *GetDeviceState();
  auto record = std::make_shared<gpu::VertexShader>();
  if ((state.vertexShaderHandle & 1) != 0 && state.vertexShader) {
    record->program = state.vertexShader->program;
    record->type = state.vertexShader->type;
  }
  uint32_t sum = 0;
  for (uint32_t r = 0; r < gpu::kVertexRegisterCount; ++r) {
    const u32 format = walk.formats[r] & 0xFF;
    if ((format >> 4) == 0) continue;
    record->attributes[r] = {0, sum, format};
    sum += gpu::GuestElementSize(format);
  }
  record->strides[0] = sum;
  return record;
}

void DrawBlockPrimitive(uint8_t* mem, const BlockWalk& walk) {
  const uint32_t bytes = static_cast<uint32_t>(4 * walk.words.size());
  if (walk.own_formats) {
    const std::shared_ptr<gpu::VertexShader> record = OwnFormatRecord(walk);
    const uint32_t sum = record->strides[0];
    if (sum != 0 && bytes % sum == 0) {
      DrawWithShader(mem, record, GetDeviceState()->vertexShaderHandle | 1, walk.primitive,
                     walk.words, sum);
    } else if (end_push_own_dropped_line.Take()) {
      log::Write(log::Severity::kInfo,
                 "d3d: EndPush primitive %u dropped, %u bytes of vertices of %u (own formats)",
                 walk.primitive, bytes, sum);
    }
    return;
  }
  const uint32_t stride = CurrentVertexStride();
  if (stride != 0 && bytes % stride == 0) {
    DrawUserVertices(mem, walk.primitive, bytes / stride,
                     reinterpret_cast<const uint8_t*>(walk.words.data()), stride);
  } else if (end_push_dropped_line.Take()) {
    log::Write(log::Severity::kInfo,
               "d3d: EndPush primitive %u dropped, %u bytes of vertices of %u", walk.primitive,
               bytes, stride);
  }
}

void RunBlockMethod(uint8_t* mem, BlockWalk& walk, uint32_t m, u32 d) {
  gpu::DeviceState& state = *GetDeviceState();
  if (m == kInlineArray) {
    if (walk.primitive != 0) walk.words.push_back(d);
  } else if (m >= kVertexArrayFormats && m < kVertexArrayFormatsEnd) {
    walk.formats[(m - kVertexArrayFormats) / 4] = d;
    state.regs[RegisterIndex(m)] = d;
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

void WalkBlock(uint8_t* mem, uint32_t start, uint32_t end) {
  BlockWalk walk;
  uint32_t p = start;
  while (end >= p && end - p >= 4) {
    const u32 c = Load<u32>(mem, p);
    const uint32_t n = (c >> 18) & 0x7FF;
    const uint64_t after = uint64_t{p} + 4;
    if ((c & kStopBits) != 0 || after + 4 * uint64_t{n} > end) {
      if (end_push_stop_line.Take()) {
        log::Write(log::Severity::kInfo,
                   "d3d: EndPush stops at command %08X, %u bytes before the end", c,
                   static_cast<uint32_t>(end - after));
      }
      return;
    }
    const uint32_t m0 = c & 0x1FFC;
    const bool same_method = (c & kSameMethodBit) != 0;
    for (uint32_t j = 0; j < n; ++j) {
      RunBlockMethod(mem, walk, same_method ? m0 : m0 + 4 * j, Load<u32>(mem, p + 4 + 4 * j));
    }
    p = static_cast<uint32_t>(after + 4 * uint64_t{n});
  }
}

}  // namespace

PushState push_state;
PrimitiveState primitive_state;

void RunPushedCommands(uint8_t* mem, uint32_t put) {
  ++runs;
  PushState& ps = push_state;
  if (ps.read == 0 || ps.walking || put < ps.read || uint64_t{put} > uint64_t{ps.base} + ps.size) {
    return;
  }
  // Whatever ends the walk, what it did not run is dropped.
  struct Walking {
    explicit Walking(uint32_t end) : end_(end) { push_state.walking = true; }
    ~Walking() {
      push_state.read = end_;
      push_state.walking = false;
    }
    uint32_t end_;
  } walking(put);

  uint32_t p = ps.read;
  while (put - p >= 4) {
    const u32 c = Load<u32>(mem, p);
    if ((c & kStopBits) != 0) return;
    const uint32_t n = (c >> 18) & 0x7FF;
    const uint32_t data = p + 4;
    if (uint64_t{data} + 4 * uint64_t{n} > put) return;
    const uint32_t m0 = c & 0x1FFC;
    const bool same_method = (c & kSameMethodBit) != 0;
    if (!Uncounted(m0)) stateChangeCount.fetch_add(1, std::memory_order_relaxed);
    if (!RunWholeCommand(mem, m0, same_method, data, n)) {
      for (uint32_t j = 0; j < n; ++j) {
        RunMethod(mem, same_method ? m0 : m0 + 4 * j, Load<u32>(mem, data + 4 * j));
      }
    }
    p = data + 4 * n;
  }
}

uint32_t AllocatePushBuffer(uint8_t* mem, uint32_t bytes) {
  last_request = bytes;
  const auto library = Deref(mem, kLibrary);
  RunPushedCommands(mem, library.push_put());
  PushState& ps = push_state;
  uint64_t wanted = (uint64_t{bytes} + 8191) & ~uint64_t{4095};
  if (wanted < 0x11000) wanted = kSmallestBuffer;
  if (ps.size < wanted) {
    const u32 block =
        wanted <= 0xFFFFF000u
            ? memory::AllocateContiguous(mem, static_cast<uint32_t>(wanted), 0, 0xFFFFFFFF, 4096)
            : 0;
    if (block != 0) {
      if (ps.base != 0) memory::FreeContiguous(ps.base);
      ps.base = block;
      ps.size = static_cast<uint32_t>(wanted);
    } else if (allocation_failed_line.Take()) {
      log::Write(log::Severity::kInfo, "d3d: no %u bytes for the push buffer, keeping %u",
                 static_cast<uint32_t>(std::min<uint64_t>(wanted, 0xFFFFFFFF)), ps.size);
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
  const uint64_t bytes = 4 * uint64_t{count};
  const u32 at =
      AllocatePushBuffer(g.mem, static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFFF)));
  push_state.openedAt = at;
  return at;
}

u32 hle_D3DDevice_EndPush(Env& g, u32 end) {
  const DeviceEntry entry(g.mem);
  const uint32_t start = push_state.openedAt;
  push_state.openedAt = 0;
  if (start != 0) WalkBlock(g.mem, start, end);
  AllocatePushBuffer(g.mem, 0);
  return end;
}

uint64_t PushedCommandRunsForTest() {
  return runs;
}

uint32_t LastPushRequestForTest() {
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

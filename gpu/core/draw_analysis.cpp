/*
 * Turns point draws into squares while a switch is set, and builds the text a draw adds to its
 * trace line. The first edits the assembled draw in place, and only when its points need no index
 * list. The second only reads: it scans vertex data for a position box and a texture coordinate
 * range, looking at no more than 65536 vertices and keeping the text within 255 characters.
 */
#include "gpu/core/draw_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/core/vertex_layout.h"
#include "runtime/memory.h"

namespace qv::gpu {

std::atomic<uint8_t> pointsAsSquares{0};
std::atomic<DrawBoxHook> drawBoxHook{nullptr};

namespace {

log::LineBudget g_squares_line{1};
log::LineBudget g_single_pixels_line{1};

constexpr uint32_t kPointSpriteEnable = 118;  // render state
constexpr size_t kMaxText = 255;
constexpr uint32_t kMaxVerticesLooked = 65536;
// Starting extremes that any accepted position replaces, as Good stops at 1e7. If no value
// qualifies they are printed as they stand.
constexpr float kUnreachedMin = 1e30f;
constexpr float kUnreachedMax = -1e30f;

void Append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& text, const char* format, ...) {
  // The limit applies twice: vsnprintf cuts the single piece, and the resize below cuts the whole
  // text.
  char piece[kMaxText + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  text.append(piece);
  if (text.size() > kMaxText) text.resize(kMaxText);
}

// Copied rather than cast, because a vertex offset need not be aligned for a float.
float FloatAt(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool Good(float v) {
  return !std::isnan(v) && v >= -1e7f && v <= 1e7f;
}

// Vertices of a buffer that hold `bytes` past the offset.
uint32_t VerticesHolding(const VertexBufferView& b, uint32_t offset, uint32_t bytes) {
  // The buffer must hold at least offset + bytes, or the subtraction wraps. The last vertex needs
  // only its own bytes, not a full stride: size 96, offset 16, bytes 8, stride 24 gives 72 / 24 +
  // 1 = 4.
  return static_cast<uint32_t>(
      std::min<uint64_t>((uint64_t{b.size} - offset - bytes) / b.stride + 1, kMaxVerticesLooked));
}

}  // namespace

void SetPointsAsSquaresForTest(bool on) {
  pointsAsSquares.store(on ? 1 : 0);
  g_squares_line.ResetForTest();
  g_single_pixels_line.ResetForTest();
}

void PointsAsSquares(const DeviceState& state, AssembledVertices& draw) {
  if (draw.topology != kTopologyPoints || (pointsAsSquares.load() & 1) == 0) return;
  // Only a list held by the draw itself, with one entry per vertex, may be dropped. If it reads 0,
  // 1, 2, ... it picks the same vertices as no list would.
  if (draw.index_count != 0 && draw.indices == draw.index_list.data() &&
      draw.index_list.size() == draw.vertex_count && draw.index_count == draw.index_list.size()) {
    bool identity = true;
    for (uint32_t k = 0; k < draw.index_count && identity; ++k) identity = draw.index_list[k] == k;
    if (identity) {
      draw.draw_count = draw.index_count;
      draw.index_count = 0;
      draw.indices = nullptr;
      draw.base_vertex = 0;
    }
  }
  if (draw.index_count == 0 && draw.draw_count != 0) {
    draw.topology = kTopologySquares;
    if (g_squares_line.Take()) {
      log::Write(log::Severity::kAlways, "gpu: points drawn as squares of their size (%s)",
                 state.render_states[kPointSpriteEnable] != 0 ? "sprites" : "not sprites");
    }
  } else if (g_single_pixels_line.Take()) {
    log::Write(log::Severity::kAlways,
               "gpu: an indexed point draw drawn as points (one pixel each)");
  }
}

// Gives up with empty text until register 0 has a usable buffer, so the later parts can rely on
// the head being there.
std::string DescribeDraw(const uint8_t* mem, const AssembledVertices& draw) {
  std::string text;
  if ((draw.attribute_mask & 1) == 0) return text;
  const AssembledInput& v0 = draw.inputs[0];
  if (v0.buffer >= draw.buffer_count) return text;
  const VertexBufferView& b = draw.buffers[v0.buffer];
  if (b.data == nullptr || b.stride == 0) return text;

  const uintptr_t at = reinterpret_cast<uintptr_t>(b.data);
  const uintptr_t base = reinterpret_cast<uintptr_t>(mem);
  // The guest address is the distance from mem; a pointer outside the 4 GB space shows as 0.
  const uint32_t guest =
      at >= base && at - base < memory::kSpaceSize ? static_cast<uint32_t>(at - base) : 0;
  Append(text, " | v0 %08X stride %u fmt %u", guest, b.stride, v0.format);

  // Both formats begin with three floats, 12 bytes; a fourth is not read.
  if ((v0.format == dxgi::kR32G32B32A32Float || v0.format == dxgi::kR32G32B32Float) &&
      b.size >= uint64_t{v0.offset} + 12) {
    const uint32_t n = VerticesHolding(b, v0.offset, 12);
    float lo[3] = {kUnreachedMin, kUnreachedMin, kUnreachedMin};
    float hi[3] = {kUnreachedMax, kUnreachedMax, kUnreachedMax};
    uint32_t bad = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* p = b.data + v0.offset + uint64_t{b.stride} * i;
      const float x = FloatAt(p), y = FloatAt(p + 4), z = FloatAt(p + 8);
      const bool gx = Good(x), gy = Good(y), gz = Good(z);
      if (!gx || !gy || !gz) ++bad;
      // An axis counts only when those before it are good: x 7, y NaN, z 8 widens the x range
      // alone and adds one to bad.
      if (gx) lo[0] = std::min(lo[0], x), hi[0] = std::max(hi[0], x);
      if (gx && gy) lo[1] = std::min(lo[1], y), hi[1] = std::max(hi[1], y);
      if (gx && gy && gz) lo[2] = std::min(lo[2], z), hi[2] = std::max(hi[2], z);
    }
    Append(text, " box %.1f %.1f %.1f .. %.1f %.1f %.1f bad %u", lo[0], lo[1], lo[2], hi[0], hi[1],
           hi[2], bad);
  }

  constexpr uint32_t kTexCoord0 = 9;
  const bool uv_fed = (draw.attribute_mask >> kTexCoord0) & 1;
  const AssembledInput& uv = draw.inputs[kTexCoord0];
  if (uv_fed && uv.format == dxgi::kR32G32Float && uv.buffer < draw.buffer_count && !text.empty() &&
      text.size() <= kMaxText) {
    const VertexBufferView& ub = draw.buffers[uv.buffer];
    if (ub.data != nullptr && ub.stride != 0 && ub.size >= uint64_t{uv.offset} + 8) {
      const uint32_t n = VerticesHolding(ub, uv.offset, 8);
      float lo[2] = {kUnreachedMin, kUnreachedMin};
      float hi[2] = {kUnreachedMax, kUnreachedMax};
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = ub.data + uv.offset + uint64_t{ub.stride} * i;
        for (int c = 0; c < 2; ++c) {
          const float v = FloatAt(p + 4 * c);
          // There is no range filter here. A NaN still drops out, since std::min and std::max
          // return their first argument when the comparison is false.
          lo[c] = std::min(lo[c], v);
          hi[c] = std::max(hi[c], v);
        }
      }
      Append(text, " uv %.2f %.2f .. %.2f %.2f", lo[0], lo[1], hi[0], hi[1]);
      return text;
    }
  }
  if (!text.empty() && text.size() <= kMaxText) {
    // "other-format" also appears for a two-float register whose buffer is absent or too short for
    // one pair.
    Append(text, " uv-reg9 %s", uv_fed ? "other-format" : "none");
  }
  return text;
}

}  // namespace qv::gpu

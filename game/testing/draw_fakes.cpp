/*
 * Puts fakes at the engine's drawing entries, so that game code under test draws into host vectors
 * instead. Each drawing call adds a log line in call order, and vertices and indices are copied
 * out of guest memory during the call, because the game may reuse its buffers afterwards. The
 * near-z query answers without a line.
 */
#include "game/testing/draw_fakes.h"

#include <cmath>
#include <cstring>

#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/table.h"

namespace qv::game::testing {
namespace {

// The zero check keeps memcpy away from the null pointer an empty vector may give.
std::vector<u8> Copy(const Env& g, u32 at, u32 bytes) {
  std::vector<u8> out(bytes);
  if (bytes != 0) std::memcpy(out.data(), g.mem + at, bytes);
  return out;
}

}  // namespace

// All three components are read before any is stored, so out and in may be the same vector. For
// (3, 0, 4) it stores (0.6, 0, 0.8) and returns 5.
f64 NormalizeVector(Env& g, u32 out, u32 in) {
  double v[3], n = 0;
  for (u32 j = 0; j < 3; ++j) {
    v[j] = g.Load<f32>(in + 4 * j);
    n += v[j] * v[j];
  }
  n = std::sqrt(n);
  for (u32 j = 0; j < 3; ++j) g.Store<f32>(out + 4 * j, static_cast<f32>(v[j] / n));
  return n;
}

DrawFakes::DrawFakes()
    : state_(sym::game::EngineSetRenderState.address,
             [this](u32 s, u32 v) {
               log.push_back("state " + std::to_string(s) + " " + std::to_string(v));
               return 1u;
             }),
      transform_(
          sym::game::Immediate3DTransform.address,
          [this](Env& g, u32 vertices, u32 count, u32 matrix, u32 flags) {
            log.push_back("transform " + std::to_string(count) + " " + std::to_string(flags));
            // The batch is recorded before the result is chosen, so a transform made to fail still
            // appears in the log and in batches.
            batches.push_back({Copy(g, vertices, count * 36), matrix, flags});
            return transform_result != 0 ? vertices : 0u;
          }),
      draw_(sym::game::Immediate3DDraw.address,
            [this](u32 primitive) {
              log.push_back("draw " + std::to_string(primitive));
              return 1u;
            }),
      indexed_(
          sym::game::Immediate3DDrawIndexed.address,
          [this](Env& g, u32 primitive, u32 at, u32 count) {
            log.push_back("indexed " + std::to_string(primitive) + " " + std::to_string(count));
            std::vector<u16> list(count);
            for (u32 i = 0; i < count; ++i) list[i] = g.Load<u16>(at + 2 * i);
            indices.push_back(std::move(list));
            return 1u;
          }),
      end_(sym::game::Immediate3DEnd.address,
           [this] {
             log.push_back("end");
             return 1u;
           }),
      near_z_fake_(sym::game::Screen2DNearZ.address, [this] { return f64{near_z}; }),
      draw_2d_(sym::game::Draw2DPrimitive.address,
               [this](Env& g, u32 primitive, u32 vertices, u32 count) {
                 log.push_back("2d " + std::to_string(primitive) + " " + std::to_string(count));
                 draws.push_back({primitive, vertices, Copy(g, vertices, count * 28)});
                 return 1u;
               }) {}

std::vector<std::string> DrawFakes::States() const {
  std::vector<std::string> out;
  for (const std::string& line : log) {
    // Drops the 6 characters of "state ", so "state 12 1" becomes "12 1".
    if (line.starts_with("state ")) out.push_back(line.substr(6));
  }
  return out;
}

// The offset is in bytes and unchecked: vertex 2 of a 3-D batch starts at 72.
f32 DrawFakes::F32At(const std::vector<u8>& bytes, u32 offset) {
  f32 v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}
u32 DrawFakes::U32At(const std::vector<u8>& bytes, u32 offset) {
  u32 v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

}  // namespace qv::game::testing

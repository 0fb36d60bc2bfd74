/*
 * Records immediate-mode calls twice over, as structures a test can inspect and as a text log it
 * can compare whole. Transform opens a new batch, and the draws and ends that follow are attached
 * to the newest one, so a draw or an end before the first transform aborts the program. Render
 * states are kept in a list of their own, and only the log shows where they fall between the
 * batches.
 */
#include "engine/testing/recording_immediate.h"

#include <cstdio>
#include <cstdlib>

#include "symbols/engine/pipelines.h"

namespace qv::testing {
namespace {

constexpr uint32_t kVertexSize = 36;
constexpr uint32_t kMatrixFloats = 16;

std::string Format(const char* format, auto... values) {
  char line[256];
  // A piece longer than 255 characters is cut off, which is why the callers build long lines from
  // many short pieces.
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

}  // namespace

u32 RecordingImmediate::InstallFakes() {
  fakes_.MethodAt(sym::game::Immediate3DTransform.address, this, &RecordingImmediate::Transform);
  fakes_.MethodAt(sym::game::Immediate3DDrawIndexed.address, this,
                  &RecordingImmediate::DrawIndexed);
  fakes_.MethodAt(sym::game::Immediate3DEnd.address, this, &RecordingImmediate::End);
  return fakes_.Method(this, &RecordingImmediate::SetRenderState);
}

// A refusal still pending from RefuseTransform stays in force.
void RecordingImmediate::Clear() {
  batches.clear();
  states.clear();
  log.clear();
}

u32 RecordingImmediate::Transform(Env& g, u32 vertices, u32 count, u32 matrix, u32 flags) {
  RecordedBatch batch{vertices, count, {}, {}, flags, false, {}, 0};
  log += Format("transform %u flags 0x%x matrix", count, flags);
  for (uint32_t i = 0; i < kMatrixFloats; ++i) {
    batch.matrix.push_back(g.Load<f32>(matrix + 4 * i));
    // The flag word is shown as the integer it is.
    log += i == 3 ? Format(" 0x%x", g.Load<u32>(matrix + 12))
                  : Format(" %.9g", static_cast<double>(batch.matrix.back()));
  }
  log += "\n";
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = vertices + i * kVertexSize;
    const RecordedVertex v{g.Load<f32>(at),      g.Load<f32>(at + 4),  g.Load<f32>(at + 8),
                           g.Load<u32>(at + 24), g.Load<f32>(at + 28), g.Load<f32>(at + 32)};
    batch.vertices.push_back(v);
    log += Format("  %.9g %.9g %.9g 0x%08x %.9g %.9g\n", static_cast<double>(v.x),
                  static_cast<double>(v.y), static_cast<double>(v.z), v.colour,
                  static_cast<double>(v.u), static_cast<double>(v.v));
  }
  // The countdown hits zero on the nth call and then stays there: RefuseTransform(2) accepts one
  // transform, refuses the next and accepts those after it. Testing for zero first keeps the
  // unsigned counter from wrapping.
  if (refuse_countdown_ != 0 && --refuse_countdown_ == 0) {
    batch.refused = true;
    log += "  refused\n";
  }
  // Read before the batch is moved away. A refused batch is stored as well, so draws or ends
  // issued in spite of the refusal are attached to it and can be seen.
  const bool refused = batch.refused;
  batches.push_back(std::move(batch));
  return refused ? 0 : vertices;
}

u32 RecordingImmediate::DrawIndexed(Env& g, u32 primitive, u32 indices, u32 count) {
  RecordedDraw draw{primitive, {}};
  log += Format("draw %u count %u:", primitive, count);
  for (uint32_t i = 0; i < count; ++i) {
    draw.indices.push_back(g.Load<u16>(indices + 2 * i));
    log += Format(" %u", draw.indices.back());
  }
  log += "\n";
  if (batches.empty()) std::abort();
  batches.back().draws.push_back(std::move(draw));
  return 1;
}

u32 RecordingImmediate::End() {
  log += "end\n";
  if (batches.empty()) std::abort();
  ++batches.back().ends;
  return 1;
}

u32 RecordingImmediate::SetRenderState(u32 state, u32 value) {
  states.emplace_back(state, value);
  log += Format("state %u 0x%x\n", state, value);
  return 1;
}

}  // namespace qv::testing

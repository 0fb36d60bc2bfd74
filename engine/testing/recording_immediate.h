#pragma once
// A 3-D immediate mode that records what the 2-D drawing gives it, at the table entries of
// game::Immediate3DTransform, game::Immediate3DDrawIndexed and game::Immediate3DEnd: every
// batch's vertices, count, matrix and flags, each draw's primitive type and index list,
// each end, and the render states set in between (through the engine device's set-state
// word). It can be told to refuse transforms. A fixture installs its fakes with InstallFakes.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/testing/fake.h"
#include "runtime/guest.h"

namespace qv::testing {

// The words of an immediate-mode vertex the 2-D drawing writes.
struct RecordedVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
  friend bool operator==(const RecordedVertex&, const RecordedVertex&) = default;
};

struct RecordedDraw {
  uint32_t primitive;
  std::vector<uint16_t> indices;
};

struct RecordedBatch {
  uint32_t address;  // of the vertices handed over
  uint32_t count;
  std::vector<RecordedVertex> vertices;
  std::vector<float> matrix;  // its 16 words as floats, the flag word (+12) too
  uint32_t flags;
  bool refused = false;
  std::vector<RecordedDraw> draws;
  uint32_t ends = 0;
};

class RecordingImmediate {
 public:
  RecordingImmediate() = default;
  RecordingImmediate(const RecordingImmediate&) = delete;
  RecordingImmediate& operator=(const RecordingImmediate&) = delete;

  // The fakes over the three table entries; the render-state fake at a stand-in, whose address
  // it gives for the device record.
  u32 InstallFakes();

  u32 Transform(Env& g, u32 vertices, u32 count, u32 matrix, u32 flags);
  u32 DrawIndexed(Env& g, u32 primitive, u32 indices, u32 count);
  u32 End();
  u32 SetRenderState(u32 state, u32 value);

  // The nth transform from now (1: the next) is refused; 0 refuses none.
  void RefuseTransform(uint32_t n) { refuse_countdown_ = n; }
  void Clear();

  std::vector<RecordedBatch> batches;
  // (state, value) in the order set.
  std::vector<std::pair<uint32_t, uint32_t>> states;
  // Every call as a line, vertices and matrices included: the golden log.
  std::string log;

 private:
  uint32_t refuse_countdown_ = 0;
  FakeSet fakes_;
};

}  // namespace qv::testing

#pragma once
// The engine's drawing seen by the game's own drawing tests: render states, immediate-mode
// batches (their vertices and indices copied when they are transformed) and 2-D primitive
// draws (their vertices copied), all in one ordered log of short lines.

#include <string>
#include <string_view>
#include <vector>

#include "game/testing/fake.h"

namespace qv::game::testing {

// The table entry of a function named at run time (0 when the table has no such row).
// A body for a fake of game::Vec3Normalize: out = in / |in|, giving |in|.
f64 NormalizeVector(Env& g, u32 out, u32 in);

struct Batch3D {
  std::vector<u8> vertices;  // count x 36 bytes
  u32 matrix;
  u32 flags;
};
struct Draw2D {
  u32 primitive;
  u32 vertices_at;
  std::vector<u8> vertices;  // count x 28 bytes
};

class DrawFakes {
 public:
  DrawFakes();

  // "state 1 0", "transform 6 25", "draw 3", "indexed 1 24", "end", "2d 4 4".
  std::vector<std::string> log;
  std::vector<Batch3D> batches;
  std::vector<std::vector<u16>> indices;
  std::vector<Draw2D> draws;
  u32 transform_result = 1;  // 0 fails every transform
  f32 near_z = 0.25f;

  // The states set, in order, as "state value" lines only.
  std::vector<std::string> States() const;
  // Vertex i of a 3-D batch: its position, colour and texture coordinates.
  static f32 F32At(const std::vector<u8>& bytes, u32 offset);
  static u32 U32At(const std::vector<u8>& bytes, u32 offset);

 private:
  Fake<u32(u32, u32)> state_;
  Fake<u32(u32, u32, u32, u32)> transform_;
  Fake<u32(u32)> draw_;
  Fake<u32(u32, u32, u32)> indexed_;
  Fake<u32()> end_;
  Fake<f64()> near_z_fake_;
  Fake<u32(u32, u32, u32)> draw_2d_;
};

}  // namespace qv::game::testing

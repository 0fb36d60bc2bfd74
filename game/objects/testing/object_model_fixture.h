#pragma once
// The fixture of game objects' models, with the engine faked (the engine's ModelFixture boots
// the real world modules instead): fakes of the engine's matrix and box maths
// (rigid matrices, so results can be worked out by hand), of the part and child walks over
// planted models and frames, and planters of frames, models, parts and geometries.

#include <array>
#include <optional>
#include <vector>

#include "game/testing/game_fixture.h"

namespace qv::game::testing {

using Vec = std::array<f32, 3>;

Vec LoadVec(const Env& g, u32 at);
void StoreVec(const Env& g, u32 at, Vec v);
// A point (row vector) through a matrix of rows right, up, at and position.
Vec TransformPoint(const Env& g, Vec p, u32 matrix);

class ObjectModelFixture : public GameFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A frame whose modelling and world matrix is the identity moved to `position`; its
  // children are listed after it.
  u32 PlantFrame(Vec position, std::vector<u32> children = {});
  // A model listing its parts after its frame.
  u32 PlantModel(u32 frame, std::vector<u32> parts);
  // A geometry of n vertices and `targets` keys (vertex i of key t at (i, 2i, 3i) + 100 t).
  u32 PlantGeometry(u32 n, u32 targets);
  u32 PlantPart(u32 frame, u32 geometry);
  // A box {max; min}.
  u32 PlantBox(Vec max, Vec min);
  Vec Read(u32 at) { return LoadVec(env(), at); }

  using Fn1 = Fake<u32(u32)>;
  using Fn2 = Fake<u32(u32, u32)>;
  using Fn3 = Fake<u32(u32, u32, u32)>;
  using Fn4 = Fake<u32(u32, u32, u32, u32)>;
  std::optional<Fn1> world;
  std::optional<Fn2> invert;
  std::optional<Fn3> multiply;
  std::optional<Fn4> points;
  std::optional<Fn2> box_from_point;
  std::optional<Fn2> box_add_point;
  std::optional<Fn3> for_all_parts;
  std::optional<Fn3> for_all_children;
  std::optional<Fake<void(u32, f32)>> init_pair;
};

void ExpectVec(Vec got, Vec want, const char* what);

}  // namespace qv::game::testing

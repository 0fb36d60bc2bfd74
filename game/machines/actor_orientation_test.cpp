// The actor's matrix rebuilt from directions, from the motion record's velocity and from its
// point's direction vectors, and the facing frame recovered from it.

#include "game/machines/actor_orientation.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/matrix.h"
#include "game/machines/testing/actor_places_fixture.h"
#include "symbols/game/machines.h"

namespace qv::game::places_testing::actor_orientation_test {
namespace {

// The position (5, 6, 7) has three different values, so the tests can see that rebuilding the axes
// neither scales, turns nor swaps it.
class ActorOrientation : public ActorPlacesFixture {
 protected:
  void SetUp() override {
    ActorPlacesFixture::SetUp();
    const ActorRecord a = Actor();
    a.position()[0] = 5.0f;
    a.position()[1] = 6.0f;
    a.position()[2] = 7.0f;
  }
  Matrix M() { return Actor().transform(); }
  ActorMotion Motion() { return env()[Guest<ActorMotion>{actor + kActorMotionOffset}]; }
  // All sixteen words are taken, the non-float ones included, so comparing two copies also catches
  // a change of flags that ExpectRow would miss.
  std::vector<u32> Words() {
    std::vector<u32> words;
    for (u32 i = 0; i < 16; ++i) words.push_back(M().words()[i]);
    return words;
  }
  // Rows are 16 bytes apart and hold three floats; the fourth word is not a coordinate and is
  // skipped.
  void ExpectRow(u32 row, std::array<f32, 3> v, const char* what) {
    for (u32 k = 0; k < 3; ++k) {
      EXPECT_NEAR(env().Load<f32>(M().Address() + 16 * row + 4 * k), v[k], 1e-5) << what << k;
    }
  }
};

// Builds a matrix with a turn, recovers the frame with the same turn, and expects unit axes with
// at reversed.
TEST_F(ActorOrientation, GetActorFacingMatrixUndoesTheTurnAndTheScale) {
  Env g = env();
  // Zero is passed as the object: the function must find the actor without it.
  CallThiscall<void>(sym::game::OrientActorMatrixFromVectors.address, 0u, Vector(0, 0, 3),
                     Vector(0, 2, 0), 0x100u);
  // The turn is the low byte only: none here.
  ExpectRow(0, {2, 0, 0}, "right");
  ExpectRow(1, {0, 2, 0}, "up");
  ExpectRow(2, {0, 0, 2}, "at");
  ExpectRow(3, {5, 6, 7}, "position");
  // A quarter turn about +y carries the at axis from (0, 0, 2) to (2, 0, 0).
  OrientActorMatrixFromVectors(g, Guest<ActorMotion>{0}, Vector(0, 0, 3), Vector(0, 2, 0), 1);
  ExpectRow(2, {2, 0, 0}, "turned at");
  ExpectRow(3, {5, 6, 7}, "turned position");
  const u32 out = Allocate(Matrix::kSize);
  CallThiscall<void>(sym::game::GetActorFacingMatrix.address, 0u, out, 1u);
  const f32 expected[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {5, 6, 7}};
  for (u32 row = 0; row < 4; ++row) {
    for (u32 k = 0; k < 3; ++k) {
      EXPECT_NEAR(g.Load<f32>(out + 16 * row + 4 * k), expected[row][k], 1e-5) << row << k;
    }
  }
  // The actor's own (turned) matrix in place without the turn back: its position kept, no
  // change marked.
  M().flags() = 0x20003;
  // No turn back is asked for, so the turned at axis (2, 0, 0) is just negated and made unit,
  // giving (-1, 0, 0).
  GetActorFacingMatrix(g, Guest<ActorMotion>{0}, M().Address(), 0);
  ExpectRow(2, {-1, 0, 0}, "in place at");
  ExpectRow(3, {5, 6, 7}, "in place position");
  EXPECT_EQ(u32{M().flags()}, 0x20003u);
}

TEST_F(ActorOrientation, OrientActorMatrixFromVectorsLeavesTheMatrixForNullDirections) {
  Env g = env();
  // A valid build comes first, so that the words compared later are those of a real frame.
  OrientActorMatrixFromVectors(g, Guest<ActorMotion>{0}, Vector(0, 0, 3), Vector(0, 2, 0), 0);
  const auto before = Words();
  OrientActorMatrixFromVectors(g, Guest<ActorMotion>{0}, Vector(0, 0, 0), Vector(0, 2, 0), 0);
  OrientActorMatrixFromVectors(g, Guest<ActorMotion>{0}, Vector(1, 0, 0), Vector(0, 0, 0), 0);
  // The record's own velocity is non-zero, which leaves the null argument as the one reason to
  // stop.
  Motion().velocity()[0] = 3.0f;
  OrientActorToVelocity(g, Guest<ActorMotion>{actor + kActorMotionOffset}, Vector(0, 0, 0), 0);
  EXPECT_EQ(Words(), before);
  // The null check must come before the mode is asked for.
  EXPECT_TRUE(CallsOf("ActorMotionTestMode").empty());
}

TEST_F(ActorOrientation, OrientActorToVelocityFacesAgainstTheMotion) {
  const ActorMotion m = Motion();
  m.velocity()[0] = 3.0f;
  // The record's y must not matter: 9 here still gives a level at axis.
  m.velocity()[1] = 9.0f;
  m.velocity()[2] = 4.0f;
  m.jump_impulse() = 2.0f;
  CallThiscall<void>(sym::game::OrientActorToVelocity.address, m.Address(), Vector(1, 2, 3), 0u);
  // (3, 4) has length 5, so the reversed unit heading is (-0.6, 0, -0.8), doubled by the scale.
  ExpectRow(2, {-1.2f, 0, -1.6f}, "at");
  ExpectRow(0, {-1.6f, 0, 1.2f}, "right");
  ExpectRow(1, {0, 2, 0}, "up");
  ExpectRow(3, {5, 6, 7}, "position");
  EXPECT_EQ(CallsOf("ActorMotionTestMode").at(0).words, (std::vector<u32>{m.Address(), 0u}));
  // In the jumping mode the at axis dips by the velocity's y over the jump impulse.
  test_mode_answer = 1;
  Env g = env();
  OrientActorToVelocity(g, PointerTo(m), Vector(0, 2, 0), 0);
  // y is -2 / 2 = -1 on top of a unit heading, so the length is the root of 2. Dividing by it and
  // scaling by 2 gives the factor s.
  const f32 s = 2.0f / std::sqrt(2.0f);
  ExpectRow(2, {-0.6f * s, -s, -0.8f * s}, "dipping at");
}

TEST_F(ActorOrientation, OrientActorToPointVectorTurnsAlongTheChosenDirection) {
  Env g = env();
  const u32 node = AddWalkable(0x4000001, 0x2000001, {{0, 0, 0, 1}, {0, 0, 0, 1}});
  // The large translation would swamp the unit direction if it were applied, so the expected (0,
  // 0, 2) also shows that it is not.
  Translate(node, 100, 100, 100);
  // A quarter turn about up: direction 2, (-1, 0, 0), leaves the child's matrix as +z.
  const Matrix turned = env()[Guest<Matrix>{Node(node).matrix()}];
  // Right becomes (0, 0, -1), so the direction (-1, 0, 0) maps to minus right, which is +z.
  turned.right()[0] = 0.0f;
  turned.right()[2] = -1.0f;
  turned.at()[0] = 1.0f;
  turned.at()[2] = 0.0f;
  StandOn(0x4000001, 1);
  CallThiscall<void>(sym::game::OrientActorToPointVector.address, 0u, 2u);
  ExpectRow(2, {0, 0, 2}, "at");
  ExpectRow(1, {0, 2, 0}, "up");
  ExpectRow(3, {5, 6, 7}, "position");
  const auto before = Words();
  // Spot 2 lies past the two points, and 0x4000009 is no child of the scene. Either must leave the
  // matrix alone.
  for (const auto& [id, spot] : std::vector<std::pair<u32, u32>>{{0x4000001, 2}, {0x4000009, 0}}) {
    StandOn(id, spot);
    OrientActorToPointVector(g, Guest<ActorMotion>{0}, 0);
    EXPECT_EQ(Words(), before) << id << " " << spot;
  }
  // Spot 0 is valid, so the changed type alone has to stop the call.
  Attr(node).type() = 0;
  StandOn(0x4000001, 0);
  OrientActorToPointVector(g, Guest<ActorMotion>{0}, 0);
  EXPECT_EQ(Words(), before);
}

}  // namespace
}  // namespace qv::game::places_testing::actor_orientation_test

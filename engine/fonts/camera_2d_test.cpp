/*
 * Checks the 2-D camera through guest calls by symbol name, on a module block that the fixture
 * opens with a camera already set. The tests plant values in the cached flags, matrices and saved
 * function, then look at which of them a call leaves, clears or rebuilds. Expected matrices follow
 * from a doubled view window of 2 by 1.5 and a depth of 1.
 */
#include "engine/fonts/camera_2d.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/testing/two_d_fixture.h"
#include "symbols/table.h"

namespace qv::camera_2d_test {
namespace {

using testing::HostMatrix;
using testing::Word;

// The guest address that a hooked camera carries as its end-update word.
constexpr uint32_t kForwarder = 0x14BDC0;

class Camera2D : public testing::TwoDFixture {
 protected:
  void SetUp() override {
    TwoDFixture::SetUp();
    Open();
  }
  HostMatrix ToWorld() { return Read(Call("game::Get2DToWorldMatrix", {})); }
  // Reads the word from the guest camera itself, so it shows whether the hook is installed.
  uint32_t EndUpdateWord() { return env()[Guest<game::Camera>{camera}].end_update().Get().address; }
};

using SetPositiveFloatParam = Camera2D;
using Set2DCamera = Camera2D;
using Camera2DEndUpdateForwarder = Camera2D;
using Get2DToWorldMatrix = Camera2D;
using Is2DMirrored = Camera2D;

// The flatness cache is marked valid up front because a new depth must clear the matrices only.
TEST_F(SetPositiveFloatParam, TakesOnlyValuesAboveTheZeroConstant) {
  Block().flatness_valid() = 1;
  for (const float refused : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    // Marked again on each round, so that a refusal that cleared the flag would show.
    Block().matrices_valid() = 1;
    EXPECT_EQ(Call("game::SetPositiveFloatParam", {Word(refused)}), 0u) << refused;
    EXPECT_EQ(f32{Block().depth()}, 1.0f);
    EXPECT_EQ(Block().matrices_valid(), 1u);
  }
  EXPECT_EQ(Call("game::SetPositiveFloatParam", {Word(2.5f)}), 1u);
  EXPECT_EQ(f32{Block().depth()}, 2.5f);
  EXPECT_EQ(Block().matrices_valid(), 0u);
  EXPECT_EQ(Block().flatness_valid(), 1u);
}

TEST_F(Set2DCamera, RefusesNoCameraAndNoRaster) {
  // This camera's raster word is expected to read zero, which is what gets it refused.
  const uint32_t bare = Allocate(game::Camera::kSize);
  Block().matrices_valid() = 1;
  EXPECT_EQ(Call("game::Set2DCamera", {bare}), 0u);
  EXPECT_EQ(Call("game::Get2DCamera", {}), camera);
  EXPECT_EQ(Block().matrices_valid(), 1u);
  // Answers 0 like the refusal above, yet this call does change the state: the camera is gone
  // afterwards.
  EXPECT_EQ(Call("game::Set2DCamera", {0}), 0u);
  EXPECT_EQ(Call("game::Get2DCamera", {}), 0u);
}

TEST_F(Set2DCamera, HooksTheEndUpdateOnceAndKeepsTheFlatnessCache) {
  EXPECT_EQ(Block().saved_end_update(), end_update);
  EXPECT_EQ(EndUpdateWord(), kForwarder);
  EXPECT_EQ(f32{Block().view_width2()}, 2.0f);
  EXPECT_EQ(f32{Block().view_height2()}, 1.5f);
  EXPECT_EQ(f32{Block().raster_width()}, 640.0f);
  EXPECT_EQ(f32{Block().raster_height()}, 480.0f);
  // A marker in place of the real function: hooking the same camera a second time would overwrite
  // it.
  Block().saved_end_update() = 0x1234;
  Block().flatness_valid() = 1;
  Block().matrices_valid() = 1;
  EXPECT_EQ(Call("game::Set2DCamera", {camera}), 1u);
  EXPECT_EQ(Block().saved_end_update(), 0x1234u);
  EXPECT_EQ(Block().flatness_valid(), 1u);
  EXPECT_EQ(Block().matrices_valid(), 0u);
  // A camera that already forwards is not hooked again, even when it is not the 2-D one.
  const uint32_t other = Allocate(132);
  // Offset 28 is the end-update word and offset 96 the raster, without which the camera would be
  // refused.
  env().Store<u32>(other + 28, kForwarder);
  env().Store<u32>(other + 96, raster);
  ASSERT_EQ(Call("game::Set2DCamera", {0}), 0u);
  EXPECT_EQ(Call("game::Set2DCamera", {other}), 1u);
  EXPECT_EQ(Block().saved_end_update(), 0x1234u);
}

TEST_F(Camera2DEndUpdateForwarder, GoesOnAtTheSavedFunctionWithItsCallersFrame) {
  // Enters through the camera's own word, as an engine call would, with the forwarder's declared
  // shape. The answer and the count come from the saved function.
  const testing::CallResult r =
      CallCheckedAt(EndUpdateWord(), game::FindSymbol(kForwarder)->shape, {camera});
  EXPECT_EQ(r.eax, 0x5A5Au);
  EXPECT_EQ(end_updates, 1u);
}

TEST_F(Get2DToWorldMatrix, MapsTheShorterViewSideOntoOneUnit) {
  const HostMatrix m = ToWorld();
  // s = 1.5 (the doubled view window is 2 x 1.5), depth 1, origin at the far corner.
  EXPECT_EQ(m.rows[0], (std::array<float, 3>{-1.5f, 0, 0}));
  EXPECT_EQ(m.rows[1], (std::array<float, 3>{0, 1.5f, 0}));
  EXPECT_EQ(m.rows[2], (std::array<float, 3>{0, 0, 1}));
  EXPECT_EQ(m.rows[3], (std::array<float, 3>{1.0f, -0.75f, 0}));
  const HostMatrix from = Read(Call("game::GetCameraTo2DMatrix", {}));
  // The inverse belongs to the camera matrix, so this product is the identity only while the
  // camera's world matrix is the identity too.
  ExpectNear(testing::HostProduct(m, from), HostMatrix::Identity());
  ASSERT_EQ(Call("game::SetPositiveFloatParam", {Word(2.0f)}), 1u);
  // The offsets grow with the depth: 0.5 * 2 * 2 = 2 and -(0.5 * 2 * 1.5) = -1.5.
  EXPECT_EQ(ToWorld().rows[3], (std::array<float, 3>{2.0f, -1.5f, 0}));
}

TEST_F(Get2DToWorldMatrix, BuildsTheCameraMatricesOnceAndTheWorldMatrixEveryTime) {
  ToWorld();
  EXPECT_EQ(Block().matrices_valid(), 1u);
  const uint32_t to_camera = Block().to_camera().address;
  // Offset 48 is the x translation. A rebuild would put 1 back, so the 7 surviving below proves
  // the cached matrix was used.
  env().Store<f32>(to_camera + 48, 7.0f);
  // The camera moves: its frame's world matrix follows without any invalidation.
  env().Store<f32>(Call("game::FrameGetWorldMatrix", {frame}) + 52, 10.0f);
  const HostMatrix m = ToWorld();
  EXPECT_EQ(m.rows[3][0], 7.0f);
  EXPECT_EQ(m.rows[3][1], 10.0f - 0.75f);
}

TEST_F(Get2DToWorldMatrix, ParallelCamerasTakeTheUnitDepth) {
  SetCamera(1.0f, 0.75f, 2);
  // Were this depth used, the first entry would be -6 and the origin (4, -3).
  ASSERT_EQ(Call("game::SetPositiveFloatParam", {Word(4.0f)}), 1u);
  const HostMatrix m = ToWorld();
  EXPECT_EQ(m.rows[0][0], -1.5f);
  EXPECT_EQ(m.rows[3], (std::array<float, 3>{1.0f, -0.75f, 0}));
}

TEST_F(Get2DToWorldMatrix, WithoutACameraIsThatOfACameraAtTheOrigin) {
  // The view sizes outlive the camera, which is why the origin below is unchanged.
  ASSERT_EQ(Call("game::Set2DCamera", {0}), 0u);
  const HostMatrix m = ToWorld();
  EXPECT_EQ(m.rows[3], (std::array<float, 3>{1.0f, -0.75f, 0}));
  EXPECT_EQ(m, Read(Block().to_camera().address));
}

TEST_F(Is2DMirrored, TheNegatedCameraAxisMirrorsUntilTheCtmFlipsIt) {
  EXPECT_EQ(Call("game::Is2DMirrored", {}), 1u);
  // Negating x in the current matrix turns the determinant from -2.25 to 2.25.
  ASSERT_EQ(Call("game::CtmScale", {Word(-1.0f), Word(1.0f)}), 1u);
  EXPECT_EQ(Call("game::Is2DMirrored", {}), 0u);
}

}  // namespace
}  // namespace qv::camera_2d_test

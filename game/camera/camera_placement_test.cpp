// The camera's placement, turning and zoom on an engine camera with a real frame, through
// the engine's own matrix, frame and vector routines: the look-at's rows against an oracle,
// the frame contract after a placement, the orbit's limits, the methods by mode, turning in
// both placements and the zoom in both projections.

#include "game/camera/camera_placement.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/cameras.h"
#include "game/camera/testing/camera_fixture.h"
#include "runtime/math/math.h"
#include "symbols/engine/core.h"
#include "symbols/game/camera.h"

namespace qv::game::camera_placement_test {
namespace {

using testing::Bits;
using testing::CameraFixture;
using testing::Rows;
using testing::Vec;

constexpr u32 kSelf = 0x5000;
constexpr u32 kLookAtPoint = 0x3338F0;

// Adds an oracle to the camera fixture. Its helpers repeat the expected arithmetic in a fixed
// order, so the tests can ask for equal bits and not just for close values.
class CameraPlacement : public CameraFixture {
 protected:
  void SetUp() override {
    CameraFixture::SetUp();
    MakeCamera({4, 5, 6});
    State().projection() = 1;
  }
  // The engine's normalisation and cross product, step by step.
  Vec Unit(Vec v) const {
    // P is applied after each product, sum and root because the results are compared bit by bit
    // under several precision settings. Merging these steps, or summing in another order, could
    // change the last bit.
    const double len = P(
        math::Sqrt(P(P(P(double{v[0]} * v[0]) + P(double{v[1]} * v[1])) + P(double{v[2]} * v[2]))));
    const double inv = P(1.0 / len);
    return {static_cast<f32>(P(v[0] * inv)), static_cast<f32>(P(v[1] * inv)),
            static_cast<f32>(P(v[2] * inv))};
  }
  Vec Cross(Vec a, Vec b) const {
    auto c = [&](f32 p, f32 q, f32 r, f32 s) {
      return static_cast<f32>(P(P(double{p} * q) - P(double{r} * s)));
    };
    // The operand order fixes the sign: (0, 1, 0) crossed with (0, 0, 1) gives 1 * 1 - 0 * 0 = 1
    // in x, so up crossed with at is the right row.
    return {c(a[1], b[2], a[2], b[1]), c(a[2], b[0], a[0], b[2]), c(a[0], b[1], a[1], b[0])};
  }
  // The eye of an orbit, through the routine the look-at uses.
  Vec OrbitEye(Vec c, f32 yaw, f32 pitch, f32 d) {
    // The eye comes from the game's own routine, so a comparison with it shows that the caller
    // used the right centre and orbit values; it does not check the orbit formula itself.
    const u32 out = Allocate(12);
    CallCdecl(sym::game::OrbitPoint.address, out, c[0], c[1], c[2], yaw, pitch, d);
    return LoadVec(out);
  }
  std::vector<u8> Bytes(u32 at, u32 size) { return {mem + at, mem + at + size}; }
  Ref<u32> MatrixFlags() { return env()[Guest<game::Matrix>{frame() + 16}].flags(); }
  u32 SetOrbit(f32 yaw, f32 pitch, f32 d) {
    return CallCdecl(sym::game::CameraSetOrbit.address, yaw, pitch, d);
  }
};

// Equal bits are stricter than equal floats: 0.0 and -0.0 differ here, and so do results one
// rounding step apart.
void ExpectBits(Vec got, Vec want) {
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(Bits(got[i]), Bits(want[i])) << i << ": " << got[i];
}

TEST_F(CameraPlacement, CameraLookAtRowsAgainstTheOracle) {
  struct Case {
    Vec point;
    f32 yaw, pitch, distance;
    bool with_up;
    Vec up;
  };
  const Case cases[] = {{{1, 2, 3}, 30, 20, 50, false, {}},
                        {{-7, 0.5f, 11}, 215, -35, 12.5f, false, {}},
                        {{0, 0, 0}, 100, 10, 3, true, {0.2f, 3, -0.1f}}};
  std::vector<u32> rights;
  ForEachPrecision([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.yaw);
      SetOrbitValues({9, 9, 9}, c.yaw, c.pitch, c.distance);
      const u32 point = PlantVec(c.point);
      const u32 up = c.with_up ? PlantVec(c.up) : 0;
      // The type bits are set beforehand so that finding them clear after the call proves that the
      // look-at cleared them.
      MatrixFlags() = kMatrixTypeBits;
      EXPECT_EQ(CallCdecl(sym::game::CameraLookAt.address, point, up), 1u);
      const Vec eye = OrbitEye(c.point, c.yaw, c.pitch, c.distance);
      const Vec at = Unit({static_cast<f32>(P(double{c.point[0]} - eye[0])),
                           static_cast<f32>(P(double{c.point[1]} - eye[1])),
                           static_cast<f32>(P(double{c.point[2]} - eye[2]))});
      const Vec right = Unit(Cross(c.with_up ? Unit(c.up) : Vec{0, 1, 0}, at));
      const Vec up_row = Unit(Cross(at, right));
      const Rows m = Matrix();
      ExpectBits(m[3], eye);
      ExpectBits(m[2], at);
      ExpectBits(m[0], right);
      ExpectBits(m[1], up_row);
      EXPECT_EQ(MatrixFlags() & kMatrixTypeBits, 0u);
      const CameraFrame f = Frame();
      ExpectBits({f.eye_x(), f.eye_y(), f.eye_z()}, eye);
      ExpectBits({f.look_x(), f.look_y(), f.look_z()}, c.point);
      EXPECT_EQ(f.yaw(), c.yaw) << "the state's angles are not wrapped here";
      rights.push_back(Bits(m[0][0]));
    }
  });
  // Each setting appends three entries, so index 1 and index 1 + 3 = 4 are the second case under
  // the first two settings. Equal bits would mean the precision had no effect on this row and the
  // loop tested nothing more.
  EXPECT_NE(rights[1], rights[1 + std::size(cases)]) << "the settings give different rows";
}

TEST_F(CameraPlacement, CameraLookAtWithoutACameraOrAPoint) {
  const u32 point = PlantVec({1, 2, 3});
  const Rows before = Matrix();
  // A point of 0 fails although the camera is present; the second call fails for the opposite
  // reason. Neither may write the matrix or the look-at point, whose x would otherwise read 1.
  EXPECT_EQ(CallCdecl(sym::game::CameraLookAt.address, 0u, 0u), 0u);
  State().camera() = 0;
  EXPECT_EQ(CallCdecl(sym::game::CameraLookAt.address, point, 0u), 0u);
  EXPECT_EQ(Matrix(), before);
  EXPECT_EQ(Frame().look_x(), 0.0f);
}

TEST_F(CameraPlacement, CameraLookAtWithDistanceZeroRecordsTheEnginesError) {
  // With distance 0 the eye falls on the point, so the at direction has no length to normalise.
  // The call still returns 1 and writes the position row; the trouble shows in the error pair read
  // below.
  SetOrbitValues({}, 30, 20, 0);
  const u32 point = PlantVec({1, 2, 3});
  EXPECT_EQ(CallCdecl(sym::game::CameraLookAt.address, point, 0u), 1u);
  ExpectBits(Matrix()[3], {1, 2, 3});
  const u32 error = Allocate(8);
  CallCdecl(sym::game::ErrorGet.address, error);
  EXPECT_EQ(env().Load<u32>(error), 1u);
  EXPECT_EQ(env().Load<u32>(error + 4), 25u);
}

TEST_F(CameraPlacement, CameraSetOrbitThenTheFrameContract) {
  SetOrbitValues({1, 2, 3}, 0, 0, 1);
  ForEachPrecision([&] {
    EXPECT_EQ(SetOrbit(30, 20, 50), 1u);
    const Vec eye = OrbitEye({1, 2, 3}, 30, 20, 50);
    ExpectBits(Matrix()[3], eye);
    // Both frame getters, a direct read and the listener's heading agree.
    const u32 a = Allocate(36);
    const u32 b = Allocate(36);
    EXPECT_EQ(CallThiscall(sym::game::CameraGetFrame.address, kSelf, a), a);
    EXPECT_EQ(CallCdecl(sym::game::CameraStateGetFrame.address, b), b);
    // The frame is nine floats, 36 bytes: the eye at offset 0, the look-at point at 12, then yaw
    // at 24, pitch at 28 and distance at 32.
    EXPECT_EQ(Bytes(a, 36), Bytes(0x3338E4, 36));
    EXPECT_EQ(Bytes(b, 36), Bytes(0x3338E4, 36));
    ExpectBits(LoadVec(a), eye);
    EXPECT_EQ(env().Load<f32>(a + 24), 30.0f);
    EXPECT_EQ(env().Load<f32>(a + 28), 20.0f);
    EXPECT_EQ(env().Load<f32>(a + 32), 50.0f);
    // The matrix gives the orbit back within rounding.
    CallCdecl<void>(sym::game::CameraOrbitFromFrame.address);
    EXPECT_NEAR(Frame().yaw(), 30.0f, 1e-3f);
    EXPECT_NEAR(Frame().pitch(), 20.0f, 1e-3f);
    ExpectBits({Frame().eye_x(), Frame().eye_y(), Frame().eye_z()}, eye);
    // Puts the centre and the orbit back, so that the next precision setting does not start from
    // the rounded values just read out of the matrix.
    SetOrbitValues({1, 2, 3}, 0, 0, 1);
  });
}

TEST_F(CameraPlacement, CameraSetOrbitLimitsWithAndWithoutACamera) {
  struct Case {
    f32 yaw, pitch, distance;
    f32 yaw_after, pitch_after, distance_after;
  };
  // Yaw wraps into one turn: 400 gives 40, -30 gives 330 and 360 gives 0. A pitch of 90 or 95
  // becomes 89, yet 89.5 passes unchanged, so 89 is the replacement value and not the threshold.
  // Distances of 0 and -5 become 1, while 0.5 is kept.
  const Case cases[] = {{400, 95, -5, 40, 89, 1},
                        {-30, 90, 0, 330, 89, 1},
                        {360, -90, 0.5f, 0, -89, 0.5f},
                        {10, 89.5f, 2, 10, 89.5f, 2},
                        {10, -89.5f, 2, 10, -89.5f, 2}};
  for (const bool with_camera : {true, false}) {
    State().camera() = with_camera ? camera() : 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.yaw << " " << c.pitch << " " << with_camera);
      // Without a camera the result is 0, but the limited orbit values are stored all the same.
      EXPECT_EQ(SetOrbit(c.yaw, c.pitch, c.distance), with_camera ? 1u : 0u);
      EXPECT_EQ(Bits(Frame().yaw()), Bits(c.yaw_after));
      EXPECT_EQ(Bits(Frame().pitch()), Bits(c.pitch_after));
      EXPECT_EQ(Bits(Frame().distance()), Bits(c.distance_after));
    }
  }
}

TEST_F(CameraPlacement, MethodsDoNothingInModes2To5AndWithoutACamera) {
  const u32 step = sym::game::CameraStep.address;
  const u32 a = sym::game::CameraApplyValueA.address;
  const u32 b = sym::game::CameraApplyValueB.address;
  State().orbit() = 1;
  SetOrbitValues({1, 2, 3}, 30, 20, 50);
  // The entry -1 selects mode 0 with the camera removed, and the methods must then return
  // 0xFFFFFFFF. It comes last because it clears the camera that the other entries need.
  for (const s32 mode : {2, 3, 4, 5, -1}) {
    SCOPED_TRACE(mode);
    State().mode() = mode == -1 ? 0 : mode;
    if (mode == -1) State().camera() = 0;
    const std::vector<u8> state = Bytes(0x333860, CameraState::kSize);
    const Rows matrix = Matrix();
    EXPECT_EQ(CallThiscall(step, kSelf, 7.0f, 8.0f, 9.0f), static_cast<u32>(mode));
    EXPECT_EQ(CallThiscall(a, kSelf, 5.0f), static_cast<u32>(mode));
    EXPECT_EQ(CallThiscall(b, kSelf, 5.0f), static_cast<u32>(mode));
    EXPECT_EQ(Bytes(0x333860, CameraState::kSize), state);
    EXPECT_EQ(Matrix(), matrix);
  }
  // The controller's zoom acts in any mode.
  State().camera() = camera();
  State().mode() = 3;
  EXPECT_EQ(CallThiscall(sym::game::CameraControllerZoom.address, kSelf, 5.0f), 1u);
  EXPECT_EQ(Frame().distance(), 55.0f);
}

TEST_F(CameraPlacement, CameraStepByPlacement) {
  const u32 step = sym::game::CameraStep.address;
  State().mode() = 1;
  State().orbit() = 1;
  SetOrbitValues({}, 0, 0, 10);
  EXPECT_EQ(CallThiscall(step, kSelf, 7.0f, 8.0f, 9.0f), 1u);
  ExpectBits({Frame().look_x(), Frame().look_y(), Frame().look_z()}, {7, 8, 9});
  // With yaw and pitch 0 the eye lies on the positive x side of the look-at point, at the orbit's
  // distance: 7 + 10 = 17.
  ExpectBits(Matrix()[3], {17, 8, 9});
  // Placed directly, the position moves and the orbit is read back.
  State().mode() = 0;
  State().orbit() = 0;
  SetMatrix({Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{0, 0, 1}, Vec{0, 0, 0}});
  EXPECT_EQ(CallThiscall(step, kSelf, -1.0f, 2.0f, 3.0f), 1u);
  ExpectBits(Matrix()[3], {-1, 2, 3});
  ExpectBits({Frame().eye_x(), Frame().eye_y(), Frame().eye_z()}, {-1, 2, 3});
  // The look-at point read back lies 100 along the at row, 3 + 100 = 103 in z; the distance of 10
  // set earlier is replaced.
  ExpectBits({Frame().look_x(), Frame().look_y(), Frame().look_z()}, {-1, 2, 103});
  EXPECT_EQ(Frame().distance(), 100.0f);
}

TEST_F(CameraPlacement, TurningInBothPlacements) {
  State().mode() = 1;
  // Orbiting: the state functions take the value as the angle, the methods as a change.
  State().orbit() = 1;
  SetOrbitValues({1, 2, 3}, 30, 20, 50);
  ForEachPrecision([&] {
    // The calls below build on one another, so each setting has to start from the same orbit. Yaw
    // 370 wraps to 10, and then 10 - 15 = -5 wraps to 355.
    SetOrbitValues({1, 2, 3}, 30, 20, 50);
    EXPECT_EQ(CallCdecl(sym::game::CameraStateTurnPitch.address, 25.0f), 1u);
    EXPECT_EQ(Frame().pitch(), 25.0f);
    EXPECT_EQ(CallCdecl(sym::game::CameraStateTurnYaw.address, 370.0f), 1u);
    EXPECT_EQ(Frame().yaw(), 10.0f);
    EXPECT_EQ(CallThiscall(sym::game::CameraApplyValueA.address, kSelf, 0.1f), 1u);
    EXPECT_EQ(Bits(Frame().pitch()), Bits(static_cast<f32>(P(0.1f + 25.0))));
    EXPECT_EQ(CallThiscall(sym::game::CameraApplyValueB.address, kSelf, -15.0f), 1u);
    EXPECT_EQ(Frame().yaw(), 355.0f);
    ExpectBits(Matrix()[3], OrbitEye({1, 2, 3}, 355, Frame().pitch(), 50));
  });
  // Placed directly: the matrix turns about its own position.
  State().orbit() = 0;
  struct Case {
    const char* what;
    u32 entry;
    f32 yaw, pitch;
  };
  // The unturned matrix looks along z, which reads back as yaw 270. A yaw turn of 30 lowers that
  // to 240, and a pitch turn of 30 leaves 270 and gives pitch 30.
  const Case cases[] = {{"yaw", sym::game::CameraStateTurnYaw.address, 240, 0},
                        {"pitch", sym::game::CameraStateTurnPitch.address, 270, 30},
                        {"method yaw", sym::game::CameraApplyValueB.address, 240, 0},
                        {"method pitch", sym::game::CameraApplyValueA.address, 270, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetMatrix({Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{0, 0, 1}, Vec{4, 5, 6}});
    // The name's prefix picks the calling convention, so a new row for a controller method must
    // start with "method" or it is called without its self.
    const bool method = std::string_view(c.what).starts_with("method");
    EXPECT_EQ(method ? CallThiscall(c.entry, kSelf, 30.0f) : CallCdecl(c.entry, 30.0f), 1u);
    ExpectBits(Matrix()[3], {4, 5, 6});
    EXPECT_NEAR(Frame().yaw(), c.yaw, 1e-3f);
    EXPECT_NEAR(Frame().pitch(), c.pitch, 1e-3f);
    ExpectBits({Frame().eye_x(), Frame().eye_y(), Frame().eye_z()}, {4, 5, 6});
  }
  // About the at row the view direction stays.
  SetMatrix({Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{0, 0, 1}, Vec{4, 5, 6}});
  CallCdecl<void>(sym::game::CameraRotateInPlace.address, 30.0f, 2u);
  ExpectBits(Matrix()[2], {0, 0, 1});
  EXPECT_NEAR(Matrix()[0][1], 0.5f, 1e-6f);
  // Any other axis turns nothing.
  const Rows before = Matrix();
  CallCdecl<void>(sym::game::CameraRotateInPlace.address, 30.0f, 3u);
  EXPECT_EQ(Matrix(), before);
}

TEST_F(CameraPlacement, CameraStateZoomInBothProjections) {
  const u32 zoom = sym::game::CameraStateZoom.address;
  // Perspective, orbiting: the distance grows.
  State().orbit() = 1;
  SetOrbitValues({1, 2, 3}, 30, 20, 50);
  EXPECT_EQ(CallCdecl(zoom, 5.0f), 1u);
  EXPECT_EQ(Frame().distance(), 55.0f);
  ExpectBits(Matrix()[3], OrbitEye({1, 2, 3}, 30, 20, 55));
  // Perspective, direct: the camera moves along its at row.
  State().orbit() = 0;
  SetMatrix({Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{0, 0, 1}, Vec{4, 5, 6}});
  EXPECT_EQ(CallCdecl(zoom, 10.0f), 1u);
  ExpectBits(Matrix()[3], {4, 5, 16});
  ExpectBits({Frame().eye_x(), Frame().eye_y(), Frame().eye_z()}, {4, 5, 16});
  EXPECT_EQ(Frame().yaw(), 270.0f);
  // Parallel: the window grows with its aspect ratio kept, through the engine's setter.
  State().projection() = 0;
  const Camera c = env()[Guest<Camera>{camera()}];
  std::vector<u32> heights;
  ForEachPrecision([&] {
    // The zoom changes the window, so it is set again for each setting. 0.3 and 0.7 have no exact
    // float, which lets the precision show in the result.
    c.window_x() = 0.3f;
    c.window_y() = 0.7f;
    EXPECT_EQ(CallCdecl(zoom, 0.1f), 1u);
    const f32 w = static_cast<f32>(P(0.3f + double{0.1f}));
    // The height grows by amount * height / width, 0.7 + 0.1 * 0.7 / 0.3, about 0.933, and is
    // rounded after each step in that order.
    const f32 h = static_cast<f32>(P(0.7f + P(P(double{0.1f} * 0.7f) / 0.3f)));
    EXPECT_EQ(Bits(c.window_x()), Bits(w));
    EXPECT_EQ(Bits(c.window_y()), Bits(h));
    EXPECT_EQ(Bits(State().window_width()), Bits(w));
    EXPECT_EQ(Bits(State().window_height()), Bits(h));
    heights.push_back(Bits(h));
  });
  EXPECT_NE(heights[0], heights[1]) << "the settings give different windows";
  c.window_x() = 1.0f;
  c.window_y() = 0.75f;
  EXPECT_EQ(CallCdecl(zoom, 0.5f), 1u);
  EXPECT_EQ(c.window_x(), 1.5f);
  EXPECT_EQ(c.window_y(), 1.125f);
  EXPECT_EQ(State().window_height() / State().window_width(), 0.75f);
  // Without a camera nothing moves.
  State().camera() = 0;
  EXPECT_EQ(CallCdecl(zoom, 0.5f), 0u);
  EXPECT_EQ(c.window_x(), 1.5f);
}

}  // namespace
}  // namespace qv::game::camera_placement_test

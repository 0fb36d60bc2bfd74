/*
 * Boots the engine, calls its camera functions by symbol name, and holds the guest memory they
 * leave behind against values worked out on the host. Most tests take the same path: create a
 * camera, put it on a frame, set its parameters, then run a begin- and end-update so that the
 * queued frame gives the camera its corners, planes, box and view matrix. The expected volume
 * comes from HostCorners in double precision, while the fixture's readers fetch the guest's
 * records by byte offset. Device behaviour is scripted by slot number, and the calls the device
 * saw are read back. The clone tests need a different start, since their plugin has to be
 * registered before the engine opens.
 */
#include "engine/transforms/cameras.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/device.h"
#include "engine/testing/booted_engine.h"
#include "engine/testing/image_ledger.h"

namespace qv::cameras_test {
namespace {

using testing::HostMatrix;
using testing::Word;
using Error = std::pair<uint32_t, uint32_t>;
using Vec = std::array<double, 3>;

// The image's constants as tests plant them: k and c one half map the window onto 0..1.
constexpr float kWindowScale = testing::ledger::kWindowScale;
constexpr float kScreenCentre = testing::ledger::kScreenCentre;
// The share of the device's depth range that is kept free at each end, so near and far do not land
// on the range's exact limits.
constexpr float kDepthMargin = testing::ledger::kDepthMargin;
// What TakeError gives when no error is waiting. Taking an error clears it, so a test can check
// for this value after it has taken an expected one.
const Error kNoError{0, 0x80000000};
// Errors raised with core codes (top bit set) are kept under module 0.

constexpr uint32_t kPlaneOffset = 152;
// The three blocks lie end to end: six planes of 20 bytes from 152 reach 272, two box vectors of
// 12 bytes reach 296, and eight corners of 12 bytes reach 392, the lowest offset a plugin may get.
constexpr uint32_t kBoxOffset = 272;
constexpr uint32_t kCornerOffset = 296;
// The signs run round the window as (+,+), (-,+), (-,-), (+,-). Corners 0 to 3 are at the near
// distance and 4 to 7 at the far one in the same order, so i % 4 finds a corner's signs.
constexpr double kCornerS[4] = {1, -1, -1, 1};
constexpr double kCornerT[4] = {1, 1, -1, -1};

// A host copy of one clip plane. The normal points out of the volume, so a point p is on the inner
// side when Dot(normal, p) - distance is negative. A sign byte is 1 when its component's sign bit
// is clear and 0 when it is set.
struct Plane {
  std::array<float, 3> normal;
  float distance;
  std::array<uint8_t, 3> signs;
};

// Works in double, so the host's expected values carry far less rounding than the single-precision
// guest results they are compared with.
double Dot(const Vec& a, const Vec& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// Gives a + s * b. Three nested calls take a camera-space point along the frame's axes into the
// world.
Vec Combine(const Vec& a, double s, const Vec& b) {
  return {a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2]};
}
Vec ToVec(const std::array<float, 3>& v) {
  return {v[0], v[1], v[2]};
}

// The view a camera's parameters describe, as the host computes it from the frame's world
// matrix: corners, then screen positions through the view matrix.
struct HostCamera {
  // w and h are measured from the window's middle to its edge: a window of 1 x 1 spans -1 to 1 at
  // distance 1. The initialisers in the tests follow the order of these fields.
  bool perspective = true;
  double w = 1, h = 1, ox = 0, oy = 0, n = 1, f = 2;
};

// Gives the corners in the guest's order, index 4 * far + i, so the two arrays can be compared
// element by element.
std::array<Vec, 8> HostCorners(const HostCamera& cam, const HostMatrix& frame) {
  const Vec right = ToVec(frame.rows[0]), up = ToVec(frame.rows[1]), at = ToVec(frame.rows[2]),
            pos = ToVec(frame.rows[3]);
  std::array<Vec, 8> corners;
  for (int i = 0; i < 4; ++i) {
    for (int far = 0; far < 2; ++far) {
      // Distance along the frame's third axis, not along the slanted edge of the volume.
      const double d = far ? cam.f : cam.n;
      // Camera-space: the eye moved by the offset, the window at distance 1 unmoved.
      double x, y;
      // At d = 1 the offset cancels out and x is just the window's edge; at d = 0 x is -ox, the
      // eye. With w 0.75, ox 0.125 and d 20, the positive edge is -0.125 + 20 * 0.875 = 17.375.
      if (cam.perspective) {
        x = -cam.ox + d * (kCornerS[i] * cam.w + cam.ox);
        y = cam.oy + d * (kCornerT[i] * cam.h - cam.oy);
      } else {
        // Without perspective the window keeps its size and the offset only slants the volume.
        // With the same numbers the positive edge is 0.125 * 19 + 0.75 = 3.125, and at d = 1 it is
        // again 0.75.
        x = -cam.ox * (1 - d) + kCornerS[i] * cam.w;
        y = cam.oy * (1 - d) + kCornerT[i] * cam.h;
      }
      // This is the row vector (x, y, d, 1) times the world matrix, whose rows are the right, up
      // and at axes and the position.
      corners[4 * far + i] = Combine(Combine(Combine(pos, x, right), y, up), d, at);
    }
  }
  return corners;
}

// The tolerance is absolute for values up to 1 and relative above that, because the spacing of
// floats grows with their size: 1e-5 allows 2e-4 around a value of 20.
void ExpectClose(const std::array<float, 3>& got, const Vec& want, double tolerance) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(got[i], want[i], tolerance * std::max(1.0, std::fabs(want[i])))
        << "component " << i;
  }
}

// Fixture for all the camera tests. Its helpers wrap the guest calls and check that each gives
// back the address it should, so a failed set-up step shows where it happens. The aliases below
// only give each group of tests its own suite name; they are all this one class.
class Cameras : public testing::BootedEngineFixture {
 protected:
  // The base set-up comes first, and the constants are planted before any test creates a camera,
  // since creation already works out the depth mapping.
  void SetUp() override {
    BootedEngineFixture::SetUp();
    PlantImageData(testing::LedgerData(
        {game::kCameraWindowScale, game::kCameraScreenCentre, game::kCameraDepthMargin}));
  }

  // Uses EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
  uint32_t Create() {
    const uint32_t camera = CallNamed("game::CameraCreate", {});
    EXPECT_NE(camera, 0u);
    return camera;
  }
  // Gives a view onto the camera's guest memory, not a snapshot: reads see later changes, and
  // tests assign through it to plant field values.
  game::Camera C(uint32_t camera) { return env()[Guest<game::Camera>{camera}]; }
  // The window and offset setters take a guest address, so the two floats are planted as 8 bytes
  // and their address is returned.
  uint32_t Pair(float x, float y) {
    const float v[2] = {x, y};
    return PlantBytes(v, 8);
  }
  uint32_t NewFrame() {
    const uint32_t frame = CallNamed("game::FrameCreate", {});
    EXPECT_NE(frame, 0u);
    return frame;
  }
  // Attaching marks the frame dirty, so the next Update computes the camera's volume even if
  // nothing else changes.
  void Place(uint32_t camera, uint32_t frame) {
    EXPECT_EQ(CallNamed("game::ObjectSetFrame", {camera, frame}), camera);
  }
  // Sets all the parameters through the engine's own setters, each of which returns the camera
  // when it succeeds. The corners and planes follow only at the next Update.
  void Configure(uint32_t camera, const HostCamera& cam) {
    const uint32_t kind = cam.perspective ? game::kPerspective : game::kParallel;
    EXPECT_EQ(CallNamed("game::CameraSetProjection", {camera, kind}), camera);
    EXPECT_EQ(CallNamed("game::CameraSetViewWindow",
                        {camera, Pair(static_cast<float>(cam.w), static_cast<float>(cam.h))}),
              camera);
    EXPECT_EQ(CallNamed("game::CameraSetViewOffset",
                        {camera, Pair(static_cast<float>(cam.ox), static_cast<float>(cam.oy))}),
              camera);
    EXPECT_EQ(CallNamed("game::CameraSetNearClip", {camera, Word(static_cast<float>(cam.n))}),
              camera);
    EXPECT_EQ(CallNamed("game::CameraSetFarClip", {camera, Word(static_cast<float>(cam.f))}),
              camera);
  }
  // A begin- and end-update, which synchronise the queued frames.
  void Update(uint32_t camera) {
    // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
    ASSERT_EQ(CallNamed("game::CameraBeginUpdate", {camera}), camera);
    ASSERT_EQ(CallNamed("game::CameraEndUpdate", {camera}), camera);
  }
  // Corners are 12 bytes apart, so corner 4, the first far one, is at 296 + 48 = 344.
  std::array<float, 3> Corner(uint32_t camera, uint32_t i) {
    return ReadVec(camera + kCornerOffset + 12 * i);
  }
  // Each plane takes 20 bytes: the normal, the distance at 12 and the sign bytes at 16 to 18.
  // Plane 2 begins at 152 + 40 = 192.
  Plane PlaneOf(uint32_t camera, uint32_t i) {
    const uint32_t at = camera + kPlaneOffset + 20 * i;
    return {ReadVec(at),
            env().Load<f32>(at + 12),
            {env().Load<u8>(at + 16), env().Load<u8>(at + 17), env().Load<u8>(at + 18)}};
  }
  // The sphere is passed by address as x, y, z and radius. The answer is 0 for outside, 1 for
  // crossing and 2 for inside.
  uint32_t TestSphere(uint32_t camera, std::array<float, 4> sphere) {
    return CallNamed("game::CameraTestSphere", {camera, PlantBytes(sphere.data(), 16)});
  }
  // The depth mapping's screen depths for the near and the far plane.
  std::pair<double, double> MappedDepths(uint32_t camera) {
    // Perspective depth is scale / z + offset, parallel depth scale * z + offset. For near 1, far
    // 2 and a range of 0 to 1 without a margin, perspective would need scale -2 and offset 2 (-2 +
    // 2 = 0 and -1 + 2 = 1), parallel scale 1 and offset -1.
    const game::Camera c = C(camera);
    const double scale = c.depth_scale(), offset = c.depth_offset();
    const double n = c.near_clip(), f = c.far_clip();
    if (c.projection() == game::kPerspective) return {scale / n + offset, scale / f + offset};
    return {scale * n + offset, scale * f + offset};
  }
  // The near plane belongs at the low end of the device's range moved in by the margin, and the
  // far plane at the high end moved in by the same amount.
  static void ExpectMappedOntoTheScreenRange(std::pair<double, double> depths) {
    const double margin = kDepthMargin * (testing::kFakeFarZ - testing::kFakeNearZ);
    EXPECT_NEAR(depths.first, testing::kFakeNearZ + margin, 1e-5);
    EXPECT_NEAR(depths.second, testing::kFakeFarZ - margin, 1e-5);
  }
  // The standard function calls of one slot the device saw.
  std::vector<std::vector<uint32_t>> StandardCalls(uint32_t slot) {
    // The whole name is compared, so slot 1 does not pick up the calls of slot 10. The log also
    // holds calls from earlier in the test, which is why callers compare counts or look at the
    // last entry.
    std::vector<std::vector<uint32_t>> seen;
    for (const testing::DeviceCallSeen& call : Calls()) {
      if (call.function == "standard " + std::to_string(slot)) seen.push_back(call.arguments);
    }
    return seen;
  }
};

using CameraCreate = Cameras;
using CameraSyncToFrame = Cameras;
using CameraTestSphere = Cameras;
using CameraSetProjection = Cameras;
using CameraSetNearClip = Cameras;
using CameraBeginUpdate = Cameras;
using CameraClear = Cameras;
using CameraShowRaster = Cameras;
using CameraDestroy = Cameras;
using CameraModuleOpen = Cameras;

// Everything here is read straight after creation, with no frame, setter or update in between.
TEST_F(CameraCreate, SetsTheDefaultsAndMapsTheDepthRange) {
  const uint32_t camera = Create();
  const game::Camera c = C(camera);
  EXPECT_EQ(c.kind(), 4u);
  EXPECT_EQ(c.subkind(), 0u);
  EXPECT_EQ(c.flags(), 0u);
  EXPECT_EQ(c.private_flags(), 0u);
  EXPECT_EQ(c.frame().Get().address, 0u);
  EXPECT_EQ(c.projection(), 1u);
  // These three fields hold guest function addresses, and begin- and end-update go through the
  // last two, so a new camera must already point at the defaults.
  EXPECT_EQ(c.sync().Get().address, SymbolNamed("game::CameraSyncToFrame"));
  EXPECT_EQ(c.begin_update().Get().address, SymbolNamed("game::CameraBeginUpdateDefault"));
  EXPECT_EQ(c.end_update().Get().address, SymbolNamed("game::CameraEndUpdateDefault"));
  EXPECT_EQ(env().Load<u32>(camera + 44), 0u);  // the view matrix's flag word
  EXPECT_EQ(c.raster(), 0u);
  EXPECT_EQ(c.second_raster(), 0u);
  // The window's inverses are stored next to the window and have to agree with it; for a window of
  // 1 x 1 all four are 1.
  for (const float v : {f32{c.window_x()}, f32{c.window_y()}, f32{c.inverse_window_x()},
                        f32{c.inverse_window_y()}}) {
    EXPECT_EQ(v, 1.0f);
  }
  EXPECT_EQ(c.offset_x(), 0.0f);
  EXPECT_EQ(c.offset_y(), 0.0f);
  EXPECT_EQ(env().Load<u32>(camera + 128), 0x3D4CCCCDu);
  EXPECT_EQ(c.far_clip(), 10.0f);
  EXPECT_EQ(c.further_distance(), 5.0f);
  // Creation has to compute the mapping itself, as no setter has run yet.
  ExpectMappedOntoTheScreenRange(MappedDepths(camera));
  EXPECT_EQ(CallNamed("game::CameraDestroy", {camera}), 1u);
}

TEST_F(CameraCreate, GivesNullWhenThePoolYieldsNothing) {
  // No camera exists yet, so the pool has to allocate memory for the first one, and that is the
  // allocation made to fail.
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::CameraCreate", {}), 0u);
  EXPECT_EQ(TakeError(), Error(0, 0x80000013));
}

// The identity frame, window 1 x 1, no offset, near 1 and far 2.
TEST_F(CameraSyncToFrame, GivesTheCornersPlanesAndBoxOfBothProjections) {
  // What one projection should give. The bottom normal is not listed, because the test derives it
  // from the top one.
  struct Case {
    bool perspective;
    std::array<std::array<float, 3>, 8> corners;
    std::array<float, 3> left;
    std::array<float, 3> top;
    std::array<float, 3> right;
    HostMatrix view;
    uint32_t view_flags;  // perspective: not orthogonal; parallel: orthogonal axes
  };
  // One over the square root of 2. The window reaches 1 at distance 1, so the perspective sides
  // slope at 45 degrees, and the right plane x = z has the unit normal (r, 0, -r).
  const float r = 0.70710678f;
  // The view matrices show where the halves go. In perspective, corner (2, 2, 2) gets x = 2 * 0.5
  // + 2 * 0.5 = 2, and dividing by depth 2 gives 1. In parallel, the half is in the position row,
  // so x = 1 gives 0.5 + 0.5 = 1 with no division.
  const Case cases[] = {
      {true,
       {{{1, 1, 1},
         {-1, 1, 1},
         {-1, -1, 1},
         {1, -1, 1},
         {2, 2, 2},
         {-2, 2, 2},
         {-2, -2, 2},
         {2, -2, 2}}},
       {-r, 0, -r},
       {0, r, -r},
       {r, 0, -r},
       {{{{0.5f, 0, 0}, {0, 0.5f, 0}, {0.5f, 0.5f, 1}, {0, 0, 0}}}},
       0},
      {false,
       {{{1, 1, 1},
         {-1, 1, 1},
         {-1, -1, 1},
         {1, -1, 1},
         {1, 1, 2},
         {-1, 1, 2},
         {-1, -1, 2},
         {1, -1, 2}}},
       {-1, 0, 0},
       {0, 1, 0},
       {1, 0, 0},
       {{{{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 1}, {0.5f, 0.5f, 0}}}},
       2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.perspective ? "perspective" : "parallel");
    ForEachPrecision([&] {
      // Each precision gets a fresh camera and frame, so no result of the previous run can pass
      // for a new one.
      const uint32_t camera = Create();
      Place(camera, NewFrame());
      Configure(camera, {test.perspective, 1, 1, 0, 0, 1, 2});
      Update(camera);
      for (uint32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(::testing::Message() << "corner " << i);
        ExpectNear(Corner(camera, i), test.corners[i]);
      }
      // The far and near planes are compared exactly, since their expected values have exact
      // single-precision forms; the side planes hold rounded roots and get a tolerance.
      const Plane far = PlaneOf(camera, game::kFarPlane);
      EXPECT_EQ(far.normal, (std::array<float, 3>{0, 0, 1}));
      EXPECT_EQ(far.distance, 2.0f);
      EXPECT_EQ(far.signs, (std::array<uint8_t, 3>{1, 1, 1}));
      const Plane near = PlaneOf(camera, game::kNearPlane);
      // The near plane faces back towards the eye, so z >= 1 becomes -z <= -1. Floats compare -0
      // equal to 0, so this line would accept either zero; the sign bytes below tell them apart.
      EXPECT_EQ(near.normal, (std::array<float, 3>{-0.0f, -0.0f, -1}));
      EXPECT_EQ(near.distance, -1.0f);
      EXPECT_EQ(near.signs, (std::array<uint8_t, 3>{0, 0, 0}));  // -0 has its sign bit set
      const Plane left = PlaneOf(camera, game::kLeftPlane);
      ExpectNear(left.normal, test.left);
      // The perspective sides pass through the eye, here the origin, so their distance is 0. The
      // parallel left side is x = -1 with normal (-1, 0, 0), which gives 1.
      EXPECT_NEAR(left.distance, test.perspective ? 0.0f : 1.0f, 1e-6f);
      EXPECT_EQ(left.signs[0], 0u);
      ExpectNear(PlaneOf(camera, game::kTopPlane).normal, test.top);
      const Plane right = PlaneOf(camera, game::kRightPlane);
      ExpectNear(right.normal, test.right);
      EXPECT_EQ(right.signs[0], 1u);
      const Plane bottom = PlaneOf(camera, game::kBottomPlane);
      // The bottom plane is the top one mirrored in y: (0, r, -r) becomes (0, -r, -r).
      ExpectNear(bottom.normal, {0, -test.top[1], test.top[2]});
      EXPECT_EQ(bottom.signs[1], 0u);
      // The box is stored with its high corner first. In perspective the far corners set its
      // width, 1 * 2 = 2, and its lowest z is still the near distance 1.
      const float edge = test.perspective ? 2.0f : 1.0f;
      ExpectNear(ReadVec(camera + kBoxOffset), {edge, edge, 2});
      ExpectNear(ReadVec(camera + kBoxOffset + 12), {-edge, -edge, 1});
      const HostMatrix view = Read(camera + 32);
      EXPECT_EQ(view, test.view);
      EXPECT_EQ(view.flags, test.view_flags);
    });
  }
}

// A camera on a frame its parent moves: the volume the host computes from the world
// matrix, which the view matrix maps onto the screen's 0..1 square at the near and the
// far distance.
TEST_F(CameraSyncToFrame, OnAMovedFrameGivesTheViewVolumeTheHostComputes) {
  // A rotation about (1, 2, 2) / 3 by an angle with cos 0.6 and sin 0.8, then a move.
  HostMatrix turn;
  // The axis has length 1 (1/9 + 4/9 + 4/9) and 0.36 + 0.64 = 1, so the matrix is a true rotation
  // without further normalising.
  const double ax[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
  const double co = 0.6, si = 0.8;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // The cross-product matrix is laid out for row vectors, the transpose of the usual column
      // form. Entry [0][1] of the result is 0.4 * (1/3) * (2/3) + 0.8 * (2/3), about 0.622.
      const double cross[3][3] = {{0, ax[2], -ax[1]}, {-ax[2], 0, ax[0]}, {ax[1], -ax[0], 0}};
      turn.rows[r][c] =
          static_cast<float>((r == c ? co : 0) + (1 - co) * ax[r] * ax[c] + si * cross[r][c]);
    }
  }
  turn.rows[3] = {3, -1, 4};
  HostMatrix lift = HostMatrix::Identity();
  lift.rows[3] = {0.5f, 10, -2};
  // The child's matrix comes first and the parent's second, as in the engine. The parent only
  // moves, so the position becomes (3, -1, 4) + (0.5, 10, -2) = (3.5, 9, 2).
  const HostMatrix world = testing::HostProduct(turn, lift);

  for (const bool perspective : {true, false}) {
    SCOPED_TRACE(perspective ? "perspective" : "parallel");
    ForEachPrecision([&] {
      const uint32_t parent = NewFrame();
      const uint32_t frame = NewFrame();
      EXPECT_EQ(CallNamed("game::FrameAddChild", {parent, frame}), parent);
      const uint32_t camera = Create();
      Place(camera, frame);
      // Near 0.5 lies in front of the window and far 20 behind it, so the offset moves the near
      // and far corners in opposite directions and a wrong sign would show.
      const HostCamera cam{perspective, 0.75, 0.5, 0.125, -0.25, 0.5, 20};
      Configure(camera, cam);
      // This first update leaves the camera with the volume of the unmoved frame. The moves below
      // must queue the root again, or the second update would keep these old values.
      Update(camera);
      EXPECT_EQ(CallNamed("game::FrameTransform", {frame, Plant(turn, 0), 0}), frame);
      EXPECT_EQ(CallNamed("game::FrameTranslate", {parent, PlantVec(lift.rows[3]), 0}), parent);
      Update(camera);
      // Checks the world matrix of the frame itself, which the camera's results are built on.
      ExpectNear(Read(frame + 80), world);

      const std::array<Vec, 8> want = HostCorners(cam, world);
      std::array<float, 3> low{}, high{};
      for (uint32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(::testing::Message() << "corner " << i);
        const std::array<float, 3> got = Corner(camera, i);
        ExpectClose(got, want[i], 1e-5);
        for (int a = 0; a < 3; ++a) {
          // The first corner starts both limits; starting from zero would pull the origin into the
          // box. The limits come from the guest's own corners so that the box can be compared
          // exactly.
          low[a] = i == 0 ? got[a] : std::min(low[a], got[a]);
          high[a] = i == 0 ? got[a] : std::max(high[a], got[a]);
        }
        // The view matrix takes the corner to the window's edges and its distance.
        const HostMatrix view = Read(camera + 32);
        // The host's corner, not the guest's, goes through the guest's view matrix, so an error in
        // the corners cannot hide one in the matrix.
        Vec v{};
        for (int c = 0; c < 3; ++c) {
          v[c] = want[i][0] * view.rows[0][c] + want[i][1] * view.rows[1][c] +
                 want[i][2] * view.rows[2][c] + view.rows[3][c];
        }
        const double depth = i < 4 ? cam.n : cam.f;
        EXPECT_NEAR(v[2], depth, 1e-4 * depth);
        // Only perspective divides by depth. The window's edges must then land on 0.5 + 0.5 = 1
        // and 0.5 - 0.5 = 0.
        const double divide = perspective ? v[2] : 1.0;
        EXPECT_NEAR(v[0] / divide, kScreenCentre + kWindowScale * kCornerS[i % 4], 1e-4);
        EXPECT_NEAR(v[1] / divide, kScreenCentre + kWindowScale * kCornerT[i % 4], 1e-4);
      }
      // The box is a plain minimum and maximum of stored corners with no arithmetic to round, so
      // equality holds.
      EXPECT_EQ(ReadVec(camera + kBoxOffset), high);
      EXPECT_EQ(ReadVec(camera + kBoxOffset + 12), low);

      // Each plane holds its face's four corners, has the others behind it, is of unit
      // length and carries its normal's signs.
      const int faces[6][4] = {{4, 5, 6, 7}, {0, 1, 2, 3}, {1, 2, 5, 6},
                               {0, 1, 4, 5}, {0, 3, 4, 7}, {2, 3, 6, 7}};
      // The mean of the eight corners, which lies inside because the volume is convex. It serves
      // as a point that must be behind all six planes.
      Vec centre{};
      for (const Vec& corner : want) centre = Combine(centre, 1.0 / 8, corner);
      for (uint32_t p = 0; p < 6; ++p) {
        SCOPED_TRACE(::testing::Message() << "plane " << p);
        const Plane plane = PlaneOf(camera, p);
        const Vec normal = ToVec(plane.normal);
        EXPECT_NEAR(Dot(normal, normal), 1.0, 1e-5);
        for (int a = 0; a < 3; ++a)
          EXPECT_EQ(plane.signs[a], std::signbit(plane.normal[a]) ? 0 : 1);
        for (uint32_t i = 0; i < 8; ++i) {
          // The signed distance of the corner from the plane, positive on the outside.
          const double s = Dot(normal, want[i]) - plane.distance;
          const bool on_face =
              std::find(std::begin(faces[p]), std::end(faces[p]), i) != std::end(faces[p]);
          if (on_face) {
            // The tolerance is wider here, since a small error in the normal grows with the
            // corner's distance from the eye, up to 20 or more.
            EXPECT_NEAR(s, 0.0, 1e-3) << "corner " << i;
          } else {
            EXPECT_LT(s, 0.0) << "corner " << i;
          }
        }
        EXPECT_LT(Dot(normal, centre) - plane.distance, 0.0);
      }
      const float middle[4] = {static_cast<float>(centre[0]), static_cast<float>(centre[1]),
                               static_cast<float>(centre[2]), 0.1f};
      EXPECT_EQ(TestSphere(camera, {middle[0], middle[1], middle[2], middle[3]}), 2u);
      // Moving the frame has no effect on the depth mapping, which depends on the projection and
      // the clip distances.
      ExpectMappedOntoTheScreenRange(MappedDepths(camera));
    });
  }
}

TEST_F(CameraTestSphere, GivesInsideCrossingAndOutside) {
  const uint32_t camera = Create();
  Place(camera, NewFrame());
  Configure(camera, {true, 1, 1, 0, 0, 1, 2});
  Update(camera);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::array<float, 4> sphere;
    uint32_t result;
  };
  // A sphere crosses when its centre is nearer to a plane than its radius. At z 1.95 the far plane
  // is 0.05 away, less than 0.1. At x -1.4, z 1.5 the left plane is 0.7071 * 0.1, about 0.07,
  // away. At z 3 the centre is 1 beyond the far plane, more than the radius 0.5.
  const Case cases[] = {
      {{0, 0, 1.5f, 0.1f}, 2},      // inside
      {{0, 0, 1.95f, 0.1f}, 1},     // crosses the far plane
      {{0, 0, 3, 0.5f}, 0},         // beyond it
      {{-1.4f, 0, 1.5f, 0.1f}, 1},  // crosses the left plane
      {{0, 5, 1.5f, 0.1f}, 0},      // above the top plane
      {{nan, 0, 1.5f, 0.1f}, 2},    // a NaN comparison counts as inside
      {{0, 0, 1.5f, nan}, 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(::testing::Message() << test.sphere[0] << ", " << test.sphere[1] << ", "
                                      << test.sphere[2] << " r " << test.sphere[3]);
    ForEachPrecision([&] { EXPECT_EQ(TestSphere(camera, test.sphere), test.result); });
  }
}

TEST_F(CameraSetProjection, RefusesAKindOtherThanOneOrTwo) {
  const uint32_t camera = Create();
  const uint32_t frame = NewFrame();
  Place(camera, frame);
  // Empties the queue, so that the check after the refused call shows that call queued nothing.
  Update(camera);
  const float scale = C(camera).depth_scale();
  EXPECT_EQ(CallNamed("game::CameraSetProjection", {camera, 3}), 0u);
  EXPECT_EQ(TakeError(), Error(0, game::kErrorBadProjection));
  EXPECT_EQ(C(camera).projection(), 1u);
  // A refused kind must leave the mapping alone as well as the projection, or the two would no
  // longer fit together.
  EXPECT_EQ(C(camera).depth_scale(), scale);
  EXPECT_TRUE(Queued().empty());

  EXPECT_EQ(CallNamed("game::CameraSetProjection", {camera, 2}), camera);
  EXPECT_EQ(C(camera).projection(), 2u);
  EXPECT_EQ(Queued(), (std::vector<uint32_t>{frame}));
  // The setter redoes the mapping at once, without waiting for an update: the formula changes from
  // scale / z to scale * z, so the old numbers would be wrong.
  ExpectMappedOntoTheScreenRange(MappedDepths(camera));
  EXPECT_EQ(TakeError(), kNoError);
}

TEST_F(CameraSetNearClip, OnACameraWithoutAFrameUpdatesTheMappingAndMarksNothing) {
  const uint32_t camera = Create();
  const float scale = C(camera).depth_scale(), offset = C(camera).depth_offset();
  EXPECT_EQ(CallNamed("game::CameraSetNearClip", {camera, Word(0.5f)}), camera);
  EXPECT_EQ(C(camera).near_clip(), 0.5f);
  EXPECT_NE(C(camera).depth_scale(), scale);
  EXPECT_NE(C(camera).depth_offset(), offset);
  ExpectMappedOntoTheScreenRange(MappedDepths(camera));
  EXPECT_TRUE(Queued().empty());

  // The other setters mark nothing either; on a frame every one of them queues its root.
  EXPECT_EQ(CallNamed("game::CameraSetViewWindow", {camera, Pair(2, 4)}), camera);
  // The setter refreshes the inverses with the window: 1 / 2 = 0.5 and 1 / 4 = 0.25.
  EXPECT_EQ(C(camera).inverse_window_x(), 0.5f);
  EXPECT_EQ(C(camera).inverse_window_y(), 0.25f);
  EXPECT_EQ(CallNamed("game::CameraSetViewOffset", {camera, Pair(0.25f, -1)}), camera);
  EXPECT_EQ(C(camera).offset_y(), -1.0f);
  EXPECT_TRUE(Queued().empty());
  // The camera sits on a child frame, so the queue shows whether the root was queued or just the
  // camera's own frame.
  const uint32_t parent = NewFrame(), frame = NewFrame();
  EXPECT_EQ(CallNamed("game::FrameAddChild", {parent, frame}), parent);
  Place(camera, frame);
  // The projection is passed as a plain number, the clip distances as float bits and the others as
  // addresses. The camera already has projection 1, so setting the same value again must queue the
  // root too.
  const struct {
    const char* setter;
    uint32_t argument;
  } setters[] = {{"game::CameraSetNearClip", Word(0.25f)},
                 {"game::CameraSetFarClip", Word(50)},
                 {"game::CameraSetViewWindow", Pair(1, 1)},
                 {"game::CameraSetViewOffset", Pair(0, 0)},
                 {"game::CameraSetProjection", 1}};
  for (const auto& s : setters) {
    SCOPED_TRACE(s.setter);
    // Empties the queue before each setter, so the entry found afterwards comes from that setter
    // alone.
    Update(camera);
    ASSERT_TRUE(Queued().empty());
    EXPECT_EQ(CallNamed(s.setter, {camera, s.argument}), camera);
    EXPECT_EQ(Queued(), (std::vector<uint32_t>{parent}));
  }
}

TEST_F(CameraBeginUpdate, BracketsTheDeviceAndTheCurrentCamera) {
  const uint32_t camera = Create();
  Place(camera, NewFrame());
  for (const uint32_t begin_answer : {1u, 0u}) {
    SCOPED_TRACE(begin_answer);
    // Each pass starts with no current camera, so the value found below was written by this
    // begin-update.
    env().Store<u32>(game::kCurrentCamera, 0);
    ScriptStandard(1, [&](Env&, uint32_t, uint32_t, uint32_t) { return begin_answer; });
    // A bit pattern that a computed corner does not have. It survives unless the sync writes the
    // camera's corners.
    env().Store<u32>(camera + kCornerOffset, 0xFFFFFFFF);
    const size_t before = StandardCalls(1).size();
    EXPECT_EQ(CallNamed("game::CameraBeginUpdate", {camera}), begin_answer ? camera : 0u);
    ASSERT_EQ(StandardCalls(1).size(), before + 1);
    EXPECT_EQ(StandardCalls(1).back(), (std::vector<uint32_t>{0, camera, 0}));
    // The camera stays current even when refused; only the first update has a queued
    // frame, which gives the camera its volume.
    EXPECT_EQ(env().Load<u32>(game::kCurrentCamera), camera);
    EXPECT_EQ(env().Load<u32>(camera + kCornerOffset) != 0xFFFFFFFFu, begin_answer == 1);
  }
  for (const uint32_t end_answer : {0u, 1u}) {
    SCOPED_TRACE(end_answer);
    // The refusal comes first on purpose: the camera has to be still current for the second,
    // accepted call to clear it.
    ScriptStandard(10, [&](Env&, uint32_t, uint32_t, uint32_t) { return end_answer; });
    EXPECT_EQ(CallNamed("game::CameraEndUpdate", {camera}), end_answer ? camera : 0u);
    EXPECT_EQ(StandardCalls(10).back(), (std::vector<uint32_t>{0, camera, 0}));
    EXPECT_EQ(env().Load<u32>(game::kCurrentCamera), end_answer ? 0u : camera);
  }
  EXPECT_EQ(TakeError(), kNoError);
}

TEST_F(CameraBeginUpdate, CallsTheCamerasOwnFunctions) {
  std::vector<std::string> own_calls;
  // The fakes return the camera plus 1 and plus 2, values the default functions do not give, so
  // the test sees that the own function's result is passed back unchanged.
  const testing::Fake<u32(u32)> own_begin([&own_calls](u32 camera) {
    own_calls.push_back("begin");
    return camera + 1;
  });
  const testing::Fake<u32(u32)> own_end([&own_calls](u32 camera) {
    own_calls.push_back("end");
    return camera + 2;
  });
  const uint32_t camera = Create();
  C(camera).begin_update() = own_begin.fn();
  C(camera).end_update() = own_end.fn();
  EXPECT_EQ(CallNamed("game::CameraBeginUpdate", {camera}), camera + 1);
  EXPECT_EQ(CallNamed("game::CameraEndUpdate", {camera}), camera + 2);
  EXPECT_EQ(own_calls, (std::vector<std::string>{"begin", "end"}));
  // With its own functions in place the camera never reaches the device or the current-camera
  // word; both belong to the default functions.
  EXPECT_TRUE(StandardCalls(1).empty());
  EXPECT_EQ(env().Load<u32>(game::kCurrentCamera), 0u);
}

TEST_F(CameraClear, PassesTheColourAndModeToTheDevice) {
  const uint32_t camera = Create();
  // The colour is passed on by address: the device gets the guest pointer, not the colour's value.
  const uint32_t colour = PlantWords({0x80402010});
  for (const uint32_t answer : {1u, 0u}) {
    ScriptStandard(21, [&](Env&, uint32_t, uint32_t, uint32_t) { return answer; });
    EXPECT_EQ(CallNamed("game::CameraClear", {camera, colour, 3}), answer ? camera : 0u);
    EXPECT_EQ(StandardCalls(21).back(), (std::vector<uint32_t>{camera, colour, 3}));
  }
}

TEST_F(CameraShowRaster, ShowsTheCamerasRaster) {
  uint32_t show_result = 0;
  // (raster, device argument, flags)
  const testing::Fake<u32(u32, u32, u32)> show(
      SymbolNamed("game::RasterShow"), [&show_result](u32, u32, u32) { return show_result; });
  const uint32_t camera = Create();
  // The two rasters differ, so the arguments show that the first one is used.
  C(camera).raster() = 0x5000;
  C(camera).second_raster() = 0x6000;
  for (const uint32_t result : {0x5000u, 0u}) {
    show_result = result;
    EXPECT_EQ(CallNamed("game::CameraShowRaster", {camera, 7, 1}), result ? camera : 0u);
    // Must stop the test here, since back() on an empty list is undefined.
    ASSERT_FALSE(show.calls().empty());
    EXPECT_EQ(show.calls().back().args, std::make_tuple(0x5000u, 7u, 1u));
  }
}

TEST_F(CameraDestroy, UnlinksFromTheFrameAndGivesTheSlotBack) {
  const uint32_t frame = NewFrame();
  const uint32_t camera = Create();
  const uint32_t other = Create();
  Place(camera, frame);
  Place(other, frame);
  EXPECT_EQ(CallNamed("game::CameraDestroy", {camera}), 1u);
  // These words are the next and previous links of the frame's object list. With one object left,
  // both point at that object's own link, 8 bytes into it.
  EXPECT_EQ(env().Load<u32>(frame + 144), other + 8);
  EXPECT_EQ(env().Load<u32>(frame + 148), other + 8);
  // The pool gives the slot out again.
  EXPECT_EQ(Create(), camera);
}

TEST_F(CameraModuleOpen, HoldsThePoolWhileTheEngineRuns) {
  // The camera module's block lies at an offset from the engine's globals, and its first word
  // holds the pool.
  const uint32_t block = game::kEngineGlobals + env().Load<u32>(game::kCameraModuleOffset);
  EXPECT_EQ(env().Load<u32>(game::kCameraModuleOffset), 0x18Cu);
  EXPECT_NE(env().Load<u32>(block), 0u);
  EXPECT_EQ(env().Load<u32>(game::kCameraModuleCount), 1u);
  // A camera is left alive on purpose: shutting down has to release the pool even while slots are
  // in use.
  Create();
  ShutDown();
  EXPECT_EQ(env().Load<u32>(block), 0u);
  EXPECT_EQ(env().Load<u32>(game::kCameraModuleCount), 0u);
}

// Cameras with a plugin registered before the engine opens.
class CameraClone : public Cameras {
 protected:
  // Tells the base set-up not to boot, which leaves SetUp below to run the steps in its own order.
  CameraClone() { boot_in_setup = false; }
  void SetUp() override {
    Cameras::SetUp();
    InitAsGame();
    RegisterStartUpPlugins();
    // Each fake records its call. The constructor writes a marker and the copy writes the source's
    // marker plus 1, so 0x11111112 can only come from a copy of constructed data.
    const uint32_t construct =
        AddFake<u32(u32, u32, u32)>([this](Env& g, u32 camera, u32 offset, u32 size) {
          plugin_calls.push_back("construct");
          EXPECT_EQ(size, 8u);
          g.Store<u32>(camera + offset, 0x11111111);
          return camera;
        });
    const uint32_t destruct = AddFake<u32(u32, u32, u32)>([this](u32 camera, u32, u32) {
      plugin_calls.push_back("destruct");
      return camera;
    });
    const uint32_t copy = AddFake<u32(u32, u32, u32, u32)>(
        [this](Env& g, u32 destination, u32 source, u32 offset, u32) {
          plugin_calls.push_back("copy");
          g.Store<u32>(destination + offset, g.Load<u32>(source + offset) + 1);
          return destination;
        });
    const s32 offset = static_cast<s32>(
        CallNamed("game::CameraRegisterPlugin", {8, 0x1FE, construct, destruct, copy}));
    // Compared as signed, so a negative failure value is caught too. Plugin data cannot start
    // before 392, where the corners end.
    ASSERT_GE(offset, 392);
    plugin_offset = static_cast<uint32_t>(offset);
    EXPECT_EQ(CallNamed("game::CameraGetPluginOffset", {0x1FE}), plugin_offset);
    EXPECT_EQ(CallNamed("game::CameraGetPluginOffset", {0x1FD}), 0xFFFFFFFFu);
    OpenWithFakeDevice();
    SelectGameVideoMode();
    Start();
  }

  uint32_t plugin_offset = 0;
  std::vector<std::string> plugin_calls;
};

TEST_F(CameraClone, CopiesTheParametersAndPluginDataOntoTheSameFrame) {
  const uint32_t frame = NewFrame();
  const uint32_t camera = Create();
  EXPECT_EQ(env().Load<u32>(camera + plugin_offset), 0x11111111u);
  Place(camera, frame);
  Configure(camera, {false, 0.75, 0.5, 0.125, -0.25, 0.5, 20});
  Update(camera);
  // An empty queue here means the entry checked after cloning was put there by the clone.
  ASSERT_TRUE(Queued().empty());
  const game::Camera c = C(camera);
  // These fields get values that a new camera does not have, so defaults cannot pass for copies.
  c.further_distance() = 7.0f;
  c.raster() = 0x5000;
  c.second_raster() = 0x6000;
  const uint32_t begin = SymbolNamed("game::CameraStubTrue");
  c.begin_update() = GuestFn<u32(u32)>{begin};
  // A made-up sync address, planted after the last update so that it is never called. The clone
  // must get the standard sync function and not this one.
  c.sync() = GuestFn<u32(u32)>{0x1234};

  const uint32_t copy = CallNamed("game::CameraClone", {camera});
  ASSERT_NE(copy, 0u);
  const game::Camera k = C(copy);
  EXPECT_EQ(k.frame().Get().address, frame);
  // Putting the clone on the frame marks the frame dirty, so the next sync gives the clone its own
  // volume.
  EXPECT_EQ(Queued(), (std::vector<uint32_t>{frame}));
  EXPECT_EQ(k.projection(), 2u);
  EXPECT_EQ(k.begin_update().Get().address, begin);
  EXPECT_EQ(k.end_update().Get().address, SymbolNamed("game::CameraEndUpdateDefault"));
  EXPECT_EQ(k.sync().Get().address, SymbolNamed("game::CameraSyncToFrame"));
  // Compared as raw bytes, so the clone must match in every bit and not just in value.
  EXPECT_EQ(GuestBytes(copy + 104, 36), GuestBytes(camera + 104, 36));
  EXPECT_EQ(k.raster(), 0x5000u);
  EXPECT_EQ(k.second_raster(), 0x6000u);
  EXPECT_EQ(k.depth_scale(), c.depth_scale());
  EXPECT_EQ(k.depth_offset(), c.depth_offset());
  EXPECT_EQ(env().Load<u32>(copy + plugin_offset), 0x11111112u);
  // One construct for the original and one for the clone, then the copy: the clone's plugin data
  // is constructed before it is copied over.
  EXPECT_EQ(plugin_calls, (std::vector<std::string>{"construct", "construct", "copy"}));

  EXPECT_EQ(CallNamed("game::CameraDestroy", {copy}), 1u);
  EXPECT_EQ(plugin_calls.back(), "destruct");
  // A pool that yields nothing: no clone.
  FailAllocation(1);
  // The original and these three fill the block's four slots, one of them given back by the
  // destroyed clone. The next clone needs a new block, and that allocation fails.
  for (int i = 0; i < 3; ++i) Create();  // the rest of the first block
  EXPECT_EQ(CallNamed("game::CameraClone", {camera}), 0u);
  EXPECT_EQ(TakeError(), Error(0, 0x80000013));
}

}  // namespace
}  // namespace qv::cameras_test

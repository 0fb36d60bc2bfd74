/*
 * Prepares guest memory for camera tests: SetUp plants the float and double constants at their
 * fixed addresses and an empty dirty-frame list, and MakeCamera then builds a frame and a camera
 * and records them for the other helpers. Matrix and SetMatrix work on that recorded frame, so
 * MakeCamera has to come first.
 */
#include "game/camera/testing/camera_fixture.h"

#include <bit>
#include <numbers>

#include "engine/core/image_data.h"
#include "engine/transforms/cameras.h"

namespace qv::game::testing {

u32 Bits(f32 v) {
  return std::bit_cast<u32>(v);
}

void CameraFixture::SetUp() {
  GameFixture::SetUp();
  constexpr double kPi = std::numbers::pi;
  PlantF32At(0x2B9B30, 0.0f);
  PlantF32At(0x2B9BD4, 1.0f);
  PlantF32At(0x2B9B28, -1.0f);
  PlantF32At(0x2BAC70, 360.0f);
  PlantF32At(0x2B9D18, 90.0f);
  PlantF32At(0x2BAEBC, -90.0f);
  PlantF32At(0x2B9D20, 180.0f);
  PlantF32At(0x2BAE88, static_cast<f32>(kPi));
  PlantF32At(0x2B9B24, 0.0001f);
  PlantF32At(0x2BA7CC, 100.0f);
  PlantF64At(0x2BAE78, kPi);
  PlantF64At(0x2BAE68, 180.0);
  PlantF64At(0x2BAE90, kPi / 2);
  PlantF64At(0x2BAEA0, 3 * kPi / 2);
  PlantF64At(0x2BAEB0, 1.0);
  PlantF32At(kDegreesToRadians, static_cast<f32>(kPi / 180));
  // The engine's dirty-frame list, empty.
  env().Store<u32>(kDirtyFrames, kDirtyFrames);
  // Both words point back at the list head itself, which is how a circular list reads as empty.
  env().Store<u32>(kDirtyFrames + 4, kDirtyFrames);
}

u32 CameraFixture::MakeCamera(Vec position) {
  Env g = env();
  frame_ = Allocate(game::Frame::kSize);
  const game::Frame f = g[Guest<game::Frame>{frame_}];
  f.root() = Guest<game::Frame>{frame_};
  // Needs frame_ to be set already, as the rows are written relative to it.
  SetMatrix({Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{0, 0, 1}, position});
  g[f.modelling()].flags() = kMatrixTypeBits;
  camera_ = Allocate(Camera::kSize);
  const Camera c = g[Guest<Camera>{camera_}];
  c.frame() = Guest<game::Frame>{frame_};
  c.window_x() = 1.0f;
  c.window_y() = 0.75f;
  State().camera() = camera_;
  return camera_;
}

std::array<f32, 9> CameraFixture::FrameValues(u32 at) {
  std::array<f32, 9> values{};
  for (u32 i = 0; i < 9; ++i) values[i] = env().Load<f32>(at + 4 * i);
  return values;
}

// Rows start 16 bytes into the frame and lie 16 apart, so the position, row 3, is at 16 + 48 = 64.
Rows CameraFixture::Matrix() {
  Rows rows{};
  for (u32 r = 0; r < 4; ++r) rows[r] = LoadVec(frame_ + 16 + 16 * r);
  return rows;
}

void CameraFixture::SetMatrix(const Rows& rows) {
  for (u32 r = 0; r < 4; ++r) {
    // Writes three floats per row and leaves the fourth word alone, so flags stored there survive.
    for (u32 i = 0; i < 3; ++i) env().Store<f32>(frame_ + 16 + 16 * r + 4 * i, rows[r][i]);
  }
}

u32 CameraFixture::PlantVec(Vec v) {
  return PlantWords({Bits(v[0]), Bits(v[1]), Bits(v[2])});
}

Vec CameraFixture::LoadVec(u32 at) {
  return {env().Load<f32>(at), env().Load<f32>(at + 4), env().Load<f32>(at + 8)};
}

void CameraFixture::SetOrbitValues(Vec look, f32 yaw, f32 pitch, f32 distance) {
  const CameraFrame f = Frame();
  f.look_x() = look[0];
  f.look_y() = look[1];
  f.look_z() = look[2];
  f.yaw() = yaw;
  f.pitch() = pitch;
  f.distance() = distance;
}

}  // namespace qv::game::testing
